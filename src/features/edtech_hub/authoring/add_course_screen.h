/*
 * Declares the widget for creating a course, whose three public coroutines perform the create and
 * the image and video uploads. Its accessors hand out the inner widgets (tabs, fields, topic list,
 * media buttons, category dropdowns) and parts of its state. The chosen framework is kept as an
 * optional id plus a code string. Each category kind has two members: a chosen value in Categories
 * and an optional list of that kind's entries. Busy state is counted by a BusyCounter, which
 * reports busy from its first begin() until the end() that balances the last one.
 */
#pragma once
// The page on which a course creator makes a new course: the framework and
// its categories, the details and media, and the ordered topics; "Create
// Course" writes the course and its topics in one backend transaction.
// Closes with true after a successful create.

#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/models/curriculum_categories.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class TabStrip;
}

namespace authoring {

class BusyButton;
class BusyCounter;
class FormField;
class TopicListEditor;

class AddCourseScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddCourseScreen(QWidget* parent = nullptr);
    ~AddCourseScreen() override;

    QCoro::Task<void> _createCourse();
    QCoro::Task<void> _uploadCourseImage();
    QCoro::Task<void> _uploadCourseVideo();
    // Selects a framework as a tap on its card does.
    void selectFramework(const QString& id);

    ui::TabStrip* tabs() const { return m_tabs; }
    int currentTab() const;
    QPushButton* createButton() const;
    FormField* titleField() const { return m_title; }
    FormField* descriptionField() const { return m_description; }
    FormField* videoUrlField() const { return m_videoUrl; }
    TopicListEditor* topicList() const { return m_topics; }
    QWidget* frameworkPage() const { return m_frameworkContent; }
    QPushButton* imageButton() const { return m_imageButton; }
    QPushButton* videoButton() const { return m_videoButton; }
    // The dropdown labelled `label` of the shown category section, or null.
    QComboBox* categoryDropdown(const QString& label) const;
    bool frameworksLoaded() const { return m_frameworksLoaded; }
    QString courseId() const { return m_courseId; }
    // One slot per category kind, each a std::optional<QString>, the same type whose pointer
    // dropdown() takes as its store.
    struct Categories {
        std::optional<QString> customAge, complexity, wroAge, wroCompetition, fllDivision;
    };
    const Categories& categories() const { return m_categories; }

private:
    QCoro::Task<void> loadFrameworks();
    QCoro::Task<void> loadCategories();
    void _buildFrameworkSelectionTab();
    QWidget* _buildCourseDetailsTab();
    QWidget* _buildMediaSection(bool image);
    QWidget* frameworkCard(const FrameworkModel& framework);
    QWidget* categorySection();
    // entries is an optional list of (QString, (QString, QString)) triples, and store has the type
    // of a Categories field, so a field of m_categories can be passed in.
    QWidget* dropdown(const QString& label, const QString& icon, const QString& message,
                      const std::optional<QList<std::pair<QString, QPair<QString, QString>>>>& entries,
                      std::optional<QString>* store);
    void refreshMedia();
    void showTab(int index);
    void _showErrorSnackBar(const QString& text);
    bool validateForm();

    QString m_courseId;
    ui::TabStrip* m_tabs;
    QStackedWidget* m_pages;
    BusyButton* m_create;
    // Held through unique_ptr because BusyCounter is a plain class, not a QObject, so no Qt parent
    // owns it.
    std::unique_ptr<BusyCounter> m_busy;
    bool m_creating = false;

    QScrollArea* m_frameworkScroll;
    QWidget* m_frameworkContent = nullptr;
    bool m_frameworksLoaded = false;
    std::optional<QList<FrameworkModel>> m_frameworks;
    std::optional<QString> m_frameworkId;
    QString m_frameworkCode;
    Categories m_categories;
    std::optional<QList<CustomAgeCategory>> m_customAges;
    std::optional<QList<CustomComplexityLevel>> m_complexities;
    std::optional<QList<WroAgeCategory>> m_wroAges;
    std::optional<QList<WroCompetitionCategory>> m_wroCompetitions;
    std::optional<QList<FllDivision>> m_fllDivisions;
    // The combo box and label widget of each category dropdown currently on screen.
    QList<QPair<QComboBox*, QLabel*>> m_shownDropdowns;

    FormField* m_title;
    FormField* m_description;
    FormField* m_videoUrl;
    std::optional<QString> m_imageUrl;
    std::optional<QString> m_uploadedVideo;
    QWidget* m_imagePreview = nullptr;
    QWidget* m_videoPreview = nullptr;
    QPushButton* m_imageButton = nullptr;
    QPushButton* m_videoButton = nullptr;
    TopicListEditor* m_topics;
};

} // namespace authoring
