#pragma once
// Pieces shared by the add-course and edit-course screens and the topic
// editor: text fields with a label and a validator message, headings, the
// bottom button with its busy state, and the editable topic list.

#include "features/edtech_hub/authoring/topic_data.h"

#include <QCoroTask>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class ReorderableList;
class CircularProgressIndicator;
} // namespace ui

namespace authoring {

// The look of the authoring forms (fields, buttons, cards).
QString formStyle();

// A labelled text field (one line, or `lines` lines) with a hint and an
// optional validator; the validator's message shows under the field.
class FormField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<QString(const QString& text)>;
    FormField(const QString& label, const QString& hint, int lines = 1, Validator validator = {},
              QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Runs the validator: shows its message (or hides it) and says whether
    // the text passed.
    bool validate();
    QString errorText() const;
    QLineEdit* line() const { return m_line; }
    QPlainTextEdit* box() const { return m_box; }
    QWidget* input() const;
    // A text shown after a one-line field ("minutes").
    void setSuffix(const QString& suffix);

signals:
    void textChanged();

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_box = nullptr;
    QLabel* m_error;
    Validator m_validator;
};

// "Title is required"-style validator: the message when the text is empty.
FormField::Validator requiredText(const QString& message);

// A bold heading with an optional line under it.
QWidget* heading(const QString& title, const QString& line = {}, QWidget* parent = nullptr);
// A full-width outlined button with a Material icon.
QPushButton* outlinedButton(const QString& text, const QString& icon, QWidget* parent = nullptr);

// The full-width filled button of a bottom bar; while busy it shows a
// spinner instead of its text and cannot be pressed.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    QString m_text;
    ui::CircularProgressIndicator* m_spinner;
    bool m_busy = false;
};

// The white bar at the bottom of a course screen holding its one busy button.
QWidget* bottomBar(BusyButton* button, QWidget* parent);

// Counts the operations that keep a button busy: it is pressable again only
// when every one of them has ended.
class BusyCounter {
public:
    explicit BusyCounter(std::function<void(bool busy)> changed) : m_changed(std::move(changed)) {}
    void begin() { if (m_count++ == 0) m_changed(true); }
    void end() { if (m_count > 0 && --m_count == 0) m_changed(false); }
    bool busy() const { return m_count > 0; }

private:
    int m_count = 0;
    std::function<void(bool)> m_changed;
};

// The topics of a course: a header with the count, the empty state or the
// topic cards (reordered by dragging), and "Add Topic". Adds and edits go
// through the topic editor sheet; nothing is written to the backend.
class TopicListEditor : public QWidget {
    Q_OBJECT
public:
    // The add screen's cards end with "Video attached"; the edit screen's
    // with chips for the video, the PDFs and the duration.
    enum class Cards { videoLine, chips };
    explicit TopicListEditor(Cards cards, QWidget* parent = nullptr);

    void setTopics(QList<TopicData> topics);
    const QList<TopicData>& topics() const { return m_topics; }

    void _addNewTopic();
    void _editTopic(int index);
    QCoro::Task<void> _deleteTopic(int index);
    void _reorderTopics(int oldIndex, int newIndex);

    ui::ReorderableList* list() const { return m_list; }
    QPushButton* addTopicButton() const { return m_add; }
    QWidget* card(int index) const;
    QString countText() const;

signals:
    void topicsChanged();
    // A topic saved in the editor sheet (added or edited).
    void topicSaved(const QString& id);

private:
    void rebuild();
    QWidget* _buildTopicCard(int index);

    Cards m_cards;
    QList<TopicData> m_topics;
    QLabel* m_count;
    QWidget* m_empty;
    QScrollArea* m_scroll;
    ui::ReorderableList* m_list;
    QPushButton* m_add;
};

// The empty topic list: a large icon, "No Topics Added Yet" and its line.
QWidget* _buildEmptyTopicsState(QWidget* parent = nullptr);

} // namespace authoring
