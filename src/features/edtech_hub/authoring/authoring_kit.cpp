/*
 * Builds the widgets that the course screens share: labelled fields, headings, outlined and busy
 * buttons, and the editable topic list. FormField wraps either a QLineEdit or a QPlainTextEdit and
 * marks failed validation with an "error" property, which the formStyle() sheet matches.
 * TopicListEditor keeps m_topics as its only model. After each add, edit, delete or reorder it
 * rebuilds every card and emits topicsChanged. Cards find their topic by id when clicked, and the
 * editor and delete dialogs run as detached coroutines guarded by QPointer.
 */
#include "features/edtech_hub/authoring/authoring_kit.h"

#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/authoring/topic_edit_dialog.h"
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/reorderable_list.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace authoring {

// %1 is the primary colour's name and %2 the primary colour at 8% opacity; the [error="true"]
// selectors match the dynamic property that FormField::validate sets.
QString formStyle() {
    const QString primary = wstyle::primary().name();
    return QStringLiteral(
               "QLineEdit, QPlainTextEdit, QComboBox { background: #FAFAFA; border: 1px solid #D0D0D0;"
               " border-radius: 10px; padding: 9px 12px; font-size: 14px; color: rgba(0,0,0,222); }"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %1; }"
               "QLineEdit:disabled { background: #EEEEEE; color: #9E9E9E; }"
               "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QComboBox[error=\"true\"] {"
               " border: 2px solid #F44336; }"
               "QPushButton#outlinedButton { color: %1; background: white; border: 1px solid %1; border-radius: 10px;"
               " padding: 10px 14px; font-weight: 600; }"
               "QPushButton#outlinedButton:disabled { color: #9E9E9E; border-color: #D0D0D0; }"
               "QPushButton#outlinedButton:hover { background: %2; }")
        .arg(primary, wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.08)));
}

// ---- FormField ----

FormField::FormField(const QString& label, const QString& hint, int lines, Validator validator, QWidget* parent)
    : QWidget(parent), m_validator(std::move(validator)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(wstyle::text(label, 14, QFont::DemiBold, QColor(0, 0, 0, 190), this));
    // Any lines value above 1 gives a multi-line box; 1, 0 or a negative value gives a single-line
    // edit, so exactly one of m_line and m_box is ever set.
    if (lines > 1) {
        m_box = new QPlainTextEdit(this);
        m_box->setPlaceholderText(hint);
        // Without this, Tab would insert a tab character instead of moving on to the next field.
        m_box->setTabChangesFocus(true);
        const int lineHeight = m_box->fontMetrics().lineSpacing();
        // The height fits `lines` text lines plus 24 px; for example, a line spacing of 17 and 4
        // lines gives 17*4+24 = 92 px.
        m_box->setFixedHeight(lineHeight * lines + 24);
        m_box->setAccessibleName(label);
        connect(m_box, &QPlainTextEdit::textChanged, this, &FormField::textChanged);
        column->addWidget(m_box);
    } else {
        m_line = new QLineEdit(this);
        m_line->setPlaceholderText(hint);
        m_line->setAccessibleName(label);
        connect(m_line, &QLineEdit::textChanged, this, &FormField::textChanged);
        column->addWidget(m_line);
    }
    // The error label sits under the input and stays hidden until validate() yields a message.
    m_error = wstyle::text(QString(), 12, QFont::Normal, ui::Colors::red(), this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->hide();
    column->addWidget(m_error);
}

QWidget* FormField::input() const { return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_box); }

void FormField::setSuffix(const QString& suffix) {
    // Multi-line fields take no suffix.
    if (!m_line) return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int at = column->indexOf(m_line);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The row is inserted at the line edit's own index, so the label stays above it and the error
    // label below; the edit is then moved into the row with stretch 1.
    column->insertLayout(at, row);
    column->removeWidget(m_line);
    row->addWidget(m_line, 1);
    auto* label = wstyle::text(suffix, 14, QFont::Normal, QColor(0x75, 0x75, 0x75), this);
    label->setObjectName(QStringLiteral("fieldSuffix"));
    row->addWidget(label);
}

QString FormField::text() const { return m_line ? m_line->text() : m_box->toPlainText(); }

void FormField::setText(const QString& text) {
    if (m_line) m_line->setText(text);
    else m_box->setPlainText(text);
}

bool FormField::validate() {
    // A field with no validator always passes, because the message is empty.
    const QString message = m_validator ? m_validator(text()) : QString();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    QWidget* field = input();
    field->setProperty("error", !message.isEmpty());
    // Qt does not re-evaluate property selectors on setProperty alone; unpolish and polish make
    // the red error border appear or disappear.
    field->style()->unpolish(field);
    field->style()->polish(field);
    return message.isEmpty();
}

// isVisibleTo(this) reports the message even while the field itself sits on a hidden page, which a
// plain isVisible() would not.
QString FormField::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

FormField::Validator requiredText(const QString& message) {
    // Only the empty string fails; text made only of spaces passes, since nothing trims it.
    return [message](const QString& text) { return text.isEmpty() ? message : QString(); };
}

QWidget* heading(const QString& title, const QString& line, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* head = wstyle::text(title, 16, QFont::Bold, QColor(0, 0, 0, 222), box);
    head->setWordWrap(true);
    column->addWidget(head);
    // With an empty line, only the bold title is added.
    if (!line.isEmpty()) {
        auto* sub = wstyle::text(line, 13, QFont::Normal, QColor(0x75, 0x75, 0x75), box);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    return box;
}

QPushButton* outlinedButton(const QString& text, const QString& icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("outlinedButton"));
    // An empty icon name leaves the button without an icon.
    if (!icon.isEmpty()) button->setIcon(ui::materialIcon(icon, wstyle::primary(), 20));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// ---- BusyButton ----

QWidget* bottomBar(BusyButton* button, QWidget* parent) {
    // WA_StyledBackground lets the stylesheet background and top border paint on this plain
    // QWidget.
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#bottomBar { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 12);
    // The button is reparented into the bar, so the bar's row lays it out at full width.
    button->setParent(bar);
    row->addWidget(button);
    return bar;
}

// The label is kept in m_text so setBusy(false) can restore it after the text was cleared.
BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_text(text) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                 " font-size: 16px; font-weight: 600; padding: 12px; }"
                                 "QPushButton:disabled { background: %2; }")
                      .arg(wstyle::primary().name(), wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.6))));
    m_spinner = new ui::CircularProgressIndicator(this, 22);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
}

void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    setEnabled(!busy);
    // The text is cleared while busy so only the spinner shows.
    setText(busy ? QString() : m_text);
    // The spinner is centred from the button's current size; for example, a 300x48 button with a
    // 22x22 spinner puts it at (139, 13).
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->setVisible(busy);
}

// ---- the topic list ----

QWidget* _buildEmptyTopicsState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("emptyTopicsState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(wstyle::iconLabel(QStringLiteral("playlist_add"), QColor(0xBD, 0xBD, 0xBD), 80, box), 0,
                      Qt::AlignHCenter);
    auto* title = wstyle::text(QStringLiteral("No Topics Added Yet"), 18, QFont::DemiBold, QColor(0x61, 0x61, 0x61), box);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = wstyle::text(QStringLiteral("Add topics to structure your course content"), 14, QFont::Normal,
                              QColor(0x75, 0x75, 0x75), box);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addStretch(1);
    return box;
}

TopicListEditor::TopicListEditor(Cards cards, QWidget* parent) : QWidget(parent), m_cards(cards) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(wstyle::iconLabel(QStringLiteral("playlist_play"), wstyle::primary(), 24, this));
    header->addWidget(wstyle::text(QStringLiteral("Course Topics"), 18, QFont::Bold, QColor(0, 0, 0, 222), this));
    header->addStretch(1);
    m_count = wstyle::text(QString(), 14, QFont::DemiBold, wstyle::primary(), this);
    m_count->setObjectName(QStringLiteral("topicCount"));
    header->addWidget(m_count);
    column->addLayout(header);

    m_empty = _buildEmptyTopicsState(this);
    // The empty state and the scroll area both take stretch 1, and rebuild() shows exactly one of
    // them.
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(m_scroll);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new ui::ReorderableList(holder);
    holderColumn->addWidget(m_list);
    holderColumn->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);
    // A drag in the list reports old and new positions, which _reorderTopics applies to m_topics.
    connect(m_list, &ui::ReorderableList::reordered, this, &TopicListEditor::_reorderTopics);

    m_add = outlinedButton(QStringLiteral("Add Topic"), QStringLiteral("add"), this);
    m_add->setMinimumHeight(44);
    connect(m_add, &QPushButton::clicked, this, [this] { _addNewTopic(); });
    column->addWidget(m_add);
    // The first rebuild shows the empty state and "0 Topics" before any topic is set.
    rebuild();
}

void TopicListEditor::setTopics(QList<TopicData> topics) {
    m_topics = std::move(topics);
    rebuild();
}

QString TopicListEditor::countText() const { return m_count->text(); }

QWidget* TopicListEditor::card(int index) const { return m_list->row(index); }

void TopicListEditor::rebuild() {
    // The count is always plural, as in "1 Topics".
    m_count->setText(QString::number(m_topics.size()) + QStringLiteral(" Topics"));
    // Every card is dropped and rebuilt from m_topics, so the position badges and card order
    // always match the model.
    m_list->clear();
    for (int i = 0; i < m_topics.size(); ++i) m_list->addRow(_buildTopicCard(i));
    m_empty->setVisible(m_topics.isEmpty());
    m_scroll->setVisible(!m_topics.isEmpty());
}

namespace {
QWidget* chipWith(const QString& icon, const QColor& color, const QString& text, QWidget* parent) {
    auto* chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("topicChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    // The chip background is the chip colour at 10% opacity, and its text is that colour darkened
    // to 130.
    chip->setStyleSheet(QStringLiteral("#topicChip { background: %1; border-radius: 10px; }")
                            .arg(wstyle::css(wstyle::withOpacity(color, 0.1))));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(wstyle::iconLabel(icon, color, 14, chip));
    auto* label = wstyle::text(text, 12, QFont::Medium, color.darker(130), chip);
    label->setObjectName(QStringLiteral("chipText"));
    row->addWidget(label);
    return chip;
}
} // namespace

QWidget* TopicListEditor::_buildTopicCard(int index) {
    const TopicData& topic = m_topics.at(index);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("topicCard"));
    // Each card carries its topic's id as the "topicId" property.
    card->setProperty("topicId", topic.id);
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#topicCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // The badge shows the 1-based position, so index 0 shows "1".
    auto* badge = wstyle::text(QString::number(index + 1), 14, QFont::Bold, wstyle::primary(), card);
    badge->setObjectName(QStringLiteral("positionBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(32, 32);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                             .arg(wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.12))));
    top->addWidget(badge);
    auto* title = wstyle::elidedText(topic.title, 2, 15, QFont::Bold, QColor(0, 0, 0, 222), card);
    title->setObjectName(QStringLiteral("topicTitle"));
    top->addWidget(title, 1);
    auto* edit = new QToolButton(card);
    edit->setObjectName(QStringLiteral("editTopicButton"));
    edit->setIcon(ui::materialIcon(QStringLiteral("edit"), wstyle::primary(), 20));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setAccessibleName(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    const QString id = topic.id;
    // Looks up the topic's current index by id when clicked, returning the first match or -1 if no
    // topic has that id any more, so a press acts on the topic the card shows.
    auto positionOf = [this, id] {
        for (int i = 0; i < m_topics.size(); ++i)
            if (m_topics[i].id == id) return i;
        return -1;
    };
    connect(edit, &QToolButton::clicked, this, [this, positionOf] {
        if (int i = positionOf(); i >= 0) _editTopic(i);
    });
    top->addWidget(edit);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("deleteTopicButton"));
    remove->setIcon(ui::materialIcon(QStringLiteral("delete"), ui::Colors::red(), 20));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QToolButton::clicked, this, [this, positionOf] {
        // The delete runs as a detached coroutine because it waits on a confirmation dialog.
        if (int i = positionOf(); i >= 0) base::startDetached(_deleteTopic(i));
    });
    top->addWidget(remove);
    column->addLayout(top);

    // The lesson as a reader sees its words, not its markup.
    const QString notesText = LessonRichText::_parseHtmlToQuill(topic.notes).toPlainText().simplified();
    // Notes that are empty, or contain only whitespace after markup is stripped, add no line to
    // the card.
    if (!notesText.isEmpty()) {
        auto* notes = wstyle::elidedText(notesText, 2, 13, QFont::Normal, QColor(0x75, 0x75, 0x75), card);
        notes->setObjectName(QStringLiteral("topicNotes"));
        column->addWidget(notes);
    }
    // In videoLine mode only an attached video is shown; PDFs and duration appear only as chips.
    if (m_cards == Cards::videoLine) {
        if (topic.videoUrl) {
            auto* row = new QHBoxLayout;
            row->setSpacing(4);
            row->addWidget(wstyle::iconLabel(QStringLiteral("play_circle"), ui::Colors::green(), 16, card));
            row->addWidget(wstyle::text(QStringLiteral("Video attached"), 12, QFont::Medium, ui::Colors::green(), card));
            row->addStretch(1);
            column->addLayout(row);
        }
    } else {
        auto* chips = new QWidget(card);
        auto* flow = new ui::FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        if (topic.videoUrl) flow->addWidget(chipWith(QStringLiteral("play_circle"), ui::Colors::green(), QStringLiteral("Video"), chips));
        if (!topic.pdfUrls.isEmpty()) {
            const auto n = topic.pdfUrls.size();
            flow->addWidget(chipWith(QStringLiteral("picture_as_pdf"), ui::Colors::red(),
                                     QString::number(n) + QStringLiteral(" PDF") + (n > 1 ? QStringLiteral("s") : QString()),
                                     chips));
        }
        if (topic.durationMinutes)
            flow->addWidget(chipWith(QStringLiteral("timer"), ui::Colors::blue(),
                                     QString::number(*topic.durationMinutes) + QStringLiteral(" min"), chips));
        // With no chips, the empty container is deleted so the card gets no blank gap.
        if (flow->count() > 0) column->addWidget(chips);
        else delete chips;
    }
    return card;
}

void TopicListEditor::_addNewTopic() {
    // The sheet completes later; the QPointer turns a callback that arrives after this editor is
    // destroyed into a no-op.
    QPointer<TopicListEditor> self(this);
    // std::nullopt opens the sheet for a new topic, and the saved topic is appended at the end of
    // the list.
    base::startDetached(TopicEditDialog::open(this, std::nullopt, [self](const TopicData& topic) {
        if (!self) return;
        self->m_topics.append(topic);
        self->rebuild();
        emit self->topicSaved(topic.id);
        emit self->topicsChanged();
    }));
}

void TopicListEditor::_editTopic(int index) {
    if (index < 0 || index >= m_topics.size()) return;
    QPointer<TopicListEditor> self(this);
    // The id, not the index, identifies the topic when the sheet returns, because the list may
    // have been reordered meanwhile.
    const QString id = m_topics.at(index).id;
    base::startDetached(TopicEditDialog::open(this, m_topics.at(index), [self, id](const TopicData& topic) {
        if (!self) return;
        // The topic keeps its place even if the list moved meanwhile.
        for (TopicData& existing : self->m_topics) {
            if (existing.id == id) existing = topic;
        }
        self->rebuild();
        emit self->topicSaved(topic.id);
        emit self->topicsChanged();
    }));
}

QCoro::Task<void> TopicListEditor::_deleteTopic(int index) {
    QPointer<TopicListEditor> self(this);
    // Out-of-range indices end the coroutine without showing a dialog.
    if (index < 0 || index >= m_topics.size()) co_return;
    const QString id = m_topics.at(index).id;
    // The dialog is parented to the top-level window, not to the editor.
    auto* dialog = new QDialog(window());
    dialog->setWindowTitle(QStringLiteral("Delete Topic"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    auto* title = wstyle::text(QStringLiteral("Delete Topic"), 20, QFont::DemiBold, QColor(0, 0, 0, 222), dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    auto* text = wstyle::text(QStringLiteral("Are you sure you want to delete this topic?"), 14, QFont::Normal,
                              QColor(0, 0, 0, 180), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* confirm = new QPushButton(QStringLiteral("Delete"), dialog);
    confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ui::Colors::red().name()));
    // Cancel closes with false and Delete with true; a dialog closed any other way gives an
    // invalid answer, which also keeps the topic.
    connect(cancel, &QPushButton::clicked, dialog, [cancel] { ui::closeDialog(cancel, false); });
    connect(confirm, &QPushButton::clicked, dialog, [confirm] { ui::closeDialog(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    const QVariant answer = co_await ui::showDialog(dialog);
    // After the await, self is checked before any member is touched, and the topic is removed by
    // id, since positions may have shifted while the dialog was open.
    if (!self || !answer.isValid() || !answer.toBool()) co_return;
    for (qsizetype i = 0; i < self->m_topics.size(); ++i) {
        if (self->m_topics[i].id == id) {
            self->m_topics.removeAt(i);
            break;
        }
    }
    self->rebuild();
    emit self->topicsChanged();
}

void TopicListEditor::_reorderTopics(int oldIndex, int newIndex) {
    if (oldIndex < 0 || oldIndex >= m_topics.size()) return;
    // newIndex is taken as a drop position in the list before removal, so moving down loses one
    // slot once the topic is taken out. For example, with [a,b,c,d] and 0→3, newIndex becomes 2
    // and the result is [b,c,a,d].
    if (oldIndex < newIndex) newIndex -= 1;
    // Clamps to 0..size-1, measured before removal. For example, with 4 topics, 1→10 becomes 9 and
    // is clamped to 3, which after takeAt appends at the end; a negative target becomes 0.
    newIndex = std::clamp(newIndex, 0, int(m_topics.size()) - 1);
    const TopicData topic = m_topics.takeAt(oldIndex);
    m_topics.insert(newIndex, topic);
    rebuild();
    emit topicsChanged();
}

} // namespace authoring
