/*
 * Lists the given topics as cards that show whether each already has a quiz, and opens the quiz
 * editor for one of them. The constructor builds a two-page stack (progress, then the scrolling
 * card list) and starts the status read. _loadQuizStatus asks the service about each topic in
 * turn, stores a yes/no per topic id in quizStatus and then calls rebuild, which makes one card
 * per topic from those flags. A card's button runs openEditor, and a true result from the editor
 * starts the read again, so the cards come back with fresh statuses.
 */
#include "features/edtech_hub/quizzes/quiz_management_screen.h"

#include "features/edtech_hub/quizzes/quiz_creation_screen.h"
#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/quizzes/quiz_widgets.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace quiz_widgets;

QuizManagementScreen::QuizManagementScreen(QList<TopicModel> topics, QWidget* parent)
    : QWidget(parent), topics(std::move(topics)) {
    setObjectName(QStringLiteral("quizManagementScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#quizManagementScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new ui::PageAppBar(QStringLiteral("Manage Quizzes"), this);
    bar->showBackButton();
    layout->addWidget(bar);

    // Page 0 is the progress indicator and page 1 the scrolling list; rebuild and _loadQuizStatus
    // switch between them by these indices.
    m_body = new QStackedWidget(this);
    m_body->addWidget(ui::centeredProgress(m_body));
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage = new QWidget;
    m_listPage->setObjectName(QStringLiteral("topicQuizList"));
    m_list = new QVBoxLayout(m_listPage);
    m_list->setContentsMargins(16, 16, 16, 16);
    m_list->setSpacing(12);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // Runs detached, so the constructor returns at once and the list page stays hidden until the
    // read finishes and rebuild runs.
    base::startDetached(_loadQuizStatus());
}

QList<QWidget*> QuizManagementScreen::cards() const {
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget()) out << w;
    return out;
}

QWidget* QuizManagementScreen::buildCard(const TopicModel& topic, QWidget* parent) {
    // Unknown ids read as false, so a topic whose lookup has not been stored shows as having no
    // quiz.
    const bool has = hasQuiz(topic.id);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("topicQuizCard"));
    card->setProperty("topicId", topic.id);
    card->setStyleSheet(QStringLiteral("#topicQuizCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);

    auto* badge = new QFrame(card);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setFixedSize(44, 44);
    badge->setStyleSheet(QStringLiteral("#statusBadge { background: %1; border-radius: 22px; border: none; }")
                             .arg(has ? ui::Colors::green().name() : QStringLiteral("#BDBDBD")));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(catalogue::iconLabel(has ? QStringLiteral("check") : QStringLiteral("add"), Qt::white, 24, badge), 0, Qt::AlignCenter);
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = catalogue::textLabel(topic.title, QStringLiteral("color: #212121; font-size: 16px; font-weight: 600; border: none;"), card);
    title->setObjectName(QStringLiteral("topicTitle"));
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    QLabel* status = catalogue::textLabel(has ? QStringLiteral("Quiz available") : QStringLiteral("No quiz yet"),
                                QStringLiteral("color: %1; font-size: 13px; border: none;")
                                    .arg(has ? QStringLiteral("#388E3C") : QStringLiteral("#9E9E9E")),
                                card);
    status->setObjectName(QStringLiteral("quizStatus"));
    texts->addWidget(status);
    row->addLayout(texts, 1);

    const QColor tone = has ? ui::Colors::blue() : ui::Colors::orange();
    auto* open = new QPushButton(ui::materialIcon(has ? QStringLiteral("edit") : QStringLiteral("add"), Qt::white, 18),
                                 has ? QStringLiteral("Edit") : QStringLiteral("Create"), card);
    open->setObjectName(QStringLiteral("openEditorButton"));
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                       " padding: 8px 14px; font-weight: 600; font-size: 14px; }")
                            .arg(tone.name()));
    // The topic is captured by value, so the handler does not depend on the list it came from.
    connect(open, &QPushButton::clicked, this, [this, topic] { base::startDetached(openEditor(topic)); });
    row->addWidget(open);
    return card;
}

void QuizManagementScreen::rebuild() {
    ui::clearLayout(m_list);
    for (const TopicModel& topic : topics) m_list->addWidget(buildCard(topic, m_listPage));
    m_list->addStretch(1);
    // After a finished read this picks page 1; while a read is running, a rebuild keeps the
    // progress page in front.
    m_body->setCurrentIndex(m_isLoading ? 0 : 1);
}

QCoro::Task<void> QuizManagementScreen::_loadQuizStatus() {
    QPointer<QuizManagementScreen> self(this);
    // The loop walks a copy held in the coroutine frame, so it stays valid across each await even
    // if the screen is destroyed meanwhile. After each lookup the screen is touched only through
    // `self`, and only after that pointer is checked.
    const QList<TopicModel> list = topics;
    m_isLoading = true;
    ++m_loads;
    m_body->setCurrentIndex(0);
    for (const TopicModel& topic : list) {
        const QString id = topic.id;
        QList<QuizModel> quizzes;
        // A failed lookup is printed and leaves quizzes empty, so that topic is stored as false
        // and the remaining topics are still read. With topics A and B where B's request throws,
        // B's card reads "No quiz yet" and offers Create.
        try {
            edtech::SupabaseService service;
            quizzes = co_await service.getQuizForTopic(id);
        } catch (const std::exception& e) {
            base::consolePrint(QStringLiteral("Error checking quiz: ") + base::errorText(e));
        }
        if (!self) co_return;  // closed: the remaining lookups are dropped
        self->quizStatus.insert(id, !quizzes.isEmpty());
    }
    self->m_isLoading = false;
    self->rebuild();
}

QCoro::Task<void> QuizManagementScreen::openEditor(TopicModel topic) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Without a navigator above this widget, no editor is opened.
    if (!nav) co_return;
    QPointer<QuizManagementScreen> self(this);
    const QVariant saved = co_await nav->push(new QuizCreationScreen(topic.id, topic.title), QStringLiteral("/quiz/edit"));
    // Only a true result, which the editor returns on save, rereads the statuses; any other close
    // leaves the cards as they are. The pointer check covers the screen being closed while the
    // editor was open.
    if (self && saved.toBool()) co_await self->_loadQuizStatus();
}
