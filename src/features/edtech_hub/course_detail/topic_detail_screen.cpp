/*
 * Shows one topic of a course: a collapsing header (a black banner with a play button and offline
 * badge for a video topic, a blue banner with an article icon otherwise), a chip row, a facts row,
 * the lesson notes panel, the watch and quiz buttons and a floating Mark Complete button.
 * Everything is built once in the constructor; afterwards only the flags for completed, quiz
 * found, quiz check running, video downloaded and saving change, and _refresh turns them into
 * visibility, texts and colours. Each coroutine sets flags and then calls _refresh. Each holds a
 * QPointer to the page and checks it after an await, because the page can be closed while a lookup
 * or save runs. Marking complete writes through the service and, on success, calls the callback
 * the page was given.
 */
#include "features/edtech_hub/course_detail/topic_detail_screen.h"

#include "core/storage/isar_service.h"
#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/course_detail/quiz_pages.h"
#include "features/edtech_hub/course_detail/video_route.h"
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/collapsing_header_view.h"
#include "platform/ui/colors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using wstyle::withOpacity;

namespace {

// Dark colour for the title and headings; the grey is for the facts row and the quiz check line.
const QColor kNearBlack(0x21, 0x21, 0x21);
const QColor kGreyText(0x75, 0x75, 0x75);

// The banner of a topic without a video: a diagonal blue gradient with a
// large article icon; with a video: black, darkening towards the bottom.
class TopicHeaderBackground : public QWidget {
public:
    // m_video picks one of the two paintings in paintEvent.
    TopicHeaderBackground(bool video, QWidget* parent = nullptr) : QWidget(parent), m_video(video) {}
    void setCentre(QWidget* centre) { m_centre = centre; }
    void setBadge(QWidget* badge) { m_badge = badge; }

protected:
    // Centres the play button or icon, 12 px below the middle, and pins the badge 20 px from the
    // right edge and 60 px from the top; e.g. at width 400 a 150 px badge sits at x 230.
    void resizeEvent(QResizeEvent*) override {
        if (m_centre) m_centre->move((width() - m_centre->width()) / 2, (height() - m_centre->height()) / 2 + 12);
        if (m_badge) m_badge->move(width() - 20 - m_badge->width(), 60);
    }
    // For video the black fill is overlaid by a gradient from transparent at the top to alpha 178
    // of 255 at the bottom.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_video) {
            p.fillRect(rect(), Qt::black);
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(1, QColor(0, 0, 0, 178));
            p.fillRect(rect(), g);
        } else {
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, QColor(0x1E, 0x88, 0xE5));
            g.setColorAt(1, QColor(0x15, 0x65, 0xC0));
            p.fillRect(rect(), g);
        }
    }

private:
    bool m_video;
    QWidget* m_centre = nullptr;
    QWidget* m_badge = nullptr;
};

// An icon and a text in one colour, as the facts row shows them.
QWidget* fact(QWidget* parent, const QString& name, const QString& icon, const QString& text, const QColor& color) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The icon is 18 px and the text 13 px; both use the one colour passed in.
    row->addWidget(wstyle::iconLabel(icon, color, 18, box));
    row->addWidget(wstyle::text(text, 13, QFont::Medium, color, box));
    return box;
}

// The colour is written into the stylesheet once; _refresh rebuilds the whole stylesheet of the
// watch button when its colour has to change.
QPushButton* wideButton(QWidget* parent, const QString& name, const QString& text, const QString& icon, const QColor& color) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ui::materialIcon(icon, Qt::white, 20));
    button->setIconSize(QSize(20, 20));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                         " padding: 14px; font-size: 15px; font-weight: 600; }")
                              .arg(color.name()));
    return button;
}

} // namespace

// Order matters: the view must exist before the header and body fill it, and every widget _refresh
// touches must exist before the first _refresh; the two lookups start last, after the page is
// fully built.
TopicDetailScreen::TopicDetailScreen(TopicModel topic_, QString courseTitle_, int topicIndex_, OnComplete onComplete,
                                     QWidget* parent)
    : QWidget(parent), topic(std::move(topic_)), courseTitle(std::move(courseTitle_)), topicIndex(topicIndex_),
      m_onComplete(std::move(onComplete)) {
    setObjectName(QStringLiteral("topicDetail"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#topicDetail { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ui::CollapsingHeaderView(this);
    layout->addWidget(m_view);
    // Seeded from the topic passed in; only a successful _markAsComplete changes it afterwards.
    m_isCompleted = topic.isCompleted;
    _buildHeader();
    _buildContent();

    // Parented to the page rather than to the scrolling body, so it floats over the content at a
    // fixed corner.
    m_fab = new QPushButton(this);
    m_fab->setObjectName(QStringLiteral("markCompleteButton"));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 28px;"
                                        " padding: 0 22px; font-size: 15px; font-weight: 600; }"
                                        "QPushButton:disabled { background: %2; }")
                             .arg(ui::Colors::green().name(), wstyle::css(withOpacity(ui::Colors::green(), 0.75))));
    m_fab->setFixedHeight(56);
    wstyle::softShadow(m_fab, 18, 4, 70);
    // Each click starts a detached save; a click while saving or after completion returns at once
    // inside _markAsComplete.
    connect(m_fab, &QPushButton::clicked, this, [this] { base::startDetached(_markAsComplete()); });
    _refresh();

    base::startDetached(_checkForQuiz());
    base::startDetached(_checkVideoDownloadStatus());
}

// Reads the toolbar label built in _buildHeader, e.g. "Lesson 3" for index 2.
QString TopicDetailScreen::headerTitle() const { return m_headerTitle->text(); }

// Empty when the client has not been initialised or nobody is signed in; _refresh relies on an
// empty id never matching a topic's creator.
QString TopicDetailScreen::signedInUserId() const {
    if (!supa::SupabaseClient::isInitialized()) return {};
    const auto user = supa::SupabaseClient::instance().auth().currentUser();
    return user ? user->id : QString();
}

void TopicDetailScreen::_buildHeader() {
    // The header's layout depends on whether the topic has a video URL at all; the download check
    // and playback use playableVideoUrl instead.
    const bool video = topic.videoUrl.has_value();
    // A video topic gets a 250 px header and any other topic 150 px; the second height, 56, is the
    // same for both.
    m_view->setHeaderHeights(video ? 250 : 150, 56);
    m_view->setCollapsedColor(video ? QColor(Qt::black) : QColor(0x1E, 0x88, 0xE5));
    auto* background = new TopicHeaderBackground(video);
    background->setObjectName(video ? QStringLiteral("videoHeader") : QStringLiteral("bannerHeader"));
    if (video) {
        auto* play = new QToolButton(background);
        play->setObjectName(QStringLiteral("headerPlayButton"));
        play->setToolTip(QStringLiteral("Play video"));
        play->setCursor(Qt::PointingHandCursor);
        play->setFixedSize(80, 80);
        play->setIcon(ui::materialIcon(QStringLiteral("play_arrow"), Qt::white, 48));
        play->setIconSize(QSize(48, 48));
        play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,77); border: 3px solid white;"
                                           " border-radius: 40px; }"));
        connect(play, &QToolButton::clicked, this, [this] { base::startDetached(_playVideo()); });
        background->setCentre(play);
        // The badge is hidden here; _refresh shows it once the download check reports the video
        // saved.
        auto* badge = new QFrame(background);
        badge->setObjectName(QStringLiteral("offlineBadge"));
        badge->setStyleSheet(QStringLiteral("QFrame#offlineBadge { background: %1; border-radius: 14px; }").arg(ui::Colors::green().name()));
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(10, 5, 12, 5);
        row->setSpacing(6);
        row->addWidget(wstyle::iconLabel(QStringLiteral("offline_pin"), Qt::white, 16, badge));
        row->addWidget(wstyle::text(QStringLiteral("Available Offline"), 12, QFont::Bold, Qt::white, badge));
        badge->adjustSize();
        badge->hide();
        m_offlineBadge = badge;
        background->setBadge(badge);
    } else {
        auto* icon = wstyle::iconLabel(QStringLiteral("article"), Qt::white, 72, background);
        background->setCentre(icon);
    }
    m_view->setHeaderBackground(background);

    // Pops this page from the navigator it was pushed on; outside a navigator the button does
    // nothing.
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    m_view->toolbar()->addWidget(back);
    // topicIndex counts from zero, so index 0 reads "Lesson 1".
    m_headerTitle = wstyle::text(QStringLiteral("Lesson %1").arg(topicIndex + 1), 20, QFont::Bold, Qt::white);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_view->toolbar()->addWidget(m_headerTitle);
    m_view->toolbar()->addStretch(1);
}

void TopicDetailScreen::_buildContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("topicContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);

    auto* top = new QHBoxLayout;
    auto* courseChip = wstyle::chip(courseTitle, ui::Colors::blue(), withOpacity(ui::Colors::blue(), 0.1), 12, content);
    courseChip->setObjectName(QStringLiteral("courseChip"));
    // A long course title is cut to leave room for "Completed" on a narrow page.
    courseChip->setText(courseChip->fontMetrics().elidedText(courseTitle, Qt::ElideRight, 240));
    courseChip->setToolTip(ui::plainToolTip(courseTitle));
    courseChip->setProperty("clampsText", true);
    top->addWidget(courseChip);
    top->addStretch(1);
    // Always built; _refresh shows it only while the topic counts as completed.
    auto* done = new QFrame(content);
    done->setObjectName(QStringLiteral("completedChip"));
    done->setStyleSheet(QStringLiteral("QFrame#completedChip { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(wstyle::css(withOpacity(ui::Colors::green(), 0.1)), ui::Colors::green().name()));
    auto* doneRow = new QHBoxLayout(done);
    doneRow->setContentsMargins(10, 4, 12, 4);
    doneRow->setSpacing(4);
    doneRow->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 16, done));
    doneRow->addWidget(wstyle::text(QStringLiteral("Completed"), 12, QFont::Bold, ui::Colors::green(), done));
    m_completedChip = done;
    top->addWidget(done);
    column->addLayout(top);

    auto* title = wstyle::elidedText(topic.title, 6, 24, QFont::Bold, kNearBlack, content);
    title->setObjectName(QStringLiteral("topicTitle"));
    column->addWidget(title);

    auto* facts = new QWidget(content);
    facts->setObjectName(QStringLiteral("topicFacts"));
    auto* flow = new ui::FlowLayout(facts, 20, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The duration fact exists only for topics with a duration, shown as whole minutes, e.g. "12
    // min read".
    if (topic.duration) {
        m_durationFact = fact(facts, QStringLiteral("durationFact"), QStringLiteral("schedule"),
                              QStringLiteral("%1 min read").arg(topic.duration->count()), kGreyText);
        flow->addWidget(m_durationFact);
    }
    // Both video facts are created up front and _refresh shows exactly one, depending on whether
    // the video is downloaded.
    if (topic.videoUrl) {
        m_videoOnlineFact = fact(facts, QStringLiteral("videoFact"), QStringLiteral("play_circle"),
                                 QStringLiteral("Video included"), ui::Colors::blue());
        m_videoOfflineFact = fact(facts, QStringLiteral("videoOfflineFact"), QStringLiteral("offline_pin"),
                                  QStringLiteral("Video (offline)"), ui::Colors::green());
        flow->addWidget(m_videoOnlineFact);
        flow->addWidget(m_videoOfflineFact);
    }
    // Created even when no quiz exists; hidden by _refresh until the quiz check finds one.
    m_quizFact = fact(facts, QStringLiteral("quizFact"), QStringLiteral("quiz"), QStringLiteral("Quiz available"),
                      ui::Colors::orange());
    flow->addWidget(m_quizFact);
    column->addWidget(facts);

    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("lessonPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#lessonPanel { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(wstyle::iconLabel(QStringLiteral("description"), ui::Colors::blue(), 22, panel));
    heading->addWidget(wstyle::text(QStringLiteral("Lesson Notes"), 17, QFont::Bold, kNearBlack, panel));
    heading->addStretch(1);
    panelColumn->addLayout(heading);
    // Its text, icon and visibility are left to _refresh, which shows it only to the topic's
    // creator.
    m_quizEditButton = new QPushButton(panel);
    m_quizEditButton->setObjectName(QStringLiteral("quizEditButton"));
    m_quizEditButton->setCursor(Qt::PointingHandCursor);
    m_quizEditButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1.5px solid %1;"
                                                   " border-radius: 10px; padding: 10px; font-weight: 600; }")
                                        .arg(ui::Colors::orange().name()));
    connect(m_quizEditButton, &QPushButton::clicked, this, [this] { base::startDetached(_openQuizEditor()); });
    panelColumn->addWidget(m_quizEditButton);
    auto* lesson = LessonRichText::buildLessonView(topic.notes, panel);
    lesson->setObjectName(QStringLiteral("lessonView"));
    lesson->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));  // no form-field frame
    panelColumn->addWidget(lesson);
    column->addWidget(panel);

    // Only video topics get a watch button; its text and icon are set later by _refresh.
    if (topic.videoUrl) {
        m_watchButton = wideButton(content, QStringLiteral("watchVideoButton"), QString(), QStringLiteral("play_circle"),
                                   ui::Colors::blue());
        connect(m_watchButton, &QPushButton::clicked, this, [this] { base::startDetached(_playVideo()); });
        column->addWidget(m_watchButton);
    }
    m_takeQuizButton = wideButton(content, QStringLiteral("takeQuizButton"), QStringLiteral("Take Quiz"), QStringLiteral("quiz"),
                                  ui::Colors::orange());
    connect(m_takeQuizButton, &QPushButton::clicked, this, [this] { base::startDetached(_startQuiz()); });
    column->addWidget(m_takeQuizButton);

    // Visible only while the quiz check is running, between construction and the end of
    // _checkForQuiz.
    auto* checking = new QWidget(content);
    checking->setObjectName(QStringLiteral("checkingQuiz"));
    auto* checkingRow = new QHBoxLayout(checking);
    checkingRow->setContentsMargins(0, 0, 0, 0);
    checkingRow->addStretch(1);
    auto* spinner = new ui::CircularProgressIndicator(checking, 16);
    spinner->setStrokeWidth(2);
    checkingRow->addWidget(spinner);
    checkingRow->addWidget(wstyle::text(QStringLiteral("Checking for quiz..."), 13, QFont::Normal, kGreyText, checking));
    checkingRow->addStretch(1);
    m_checkingQuiz = checking;
    column->addWidget(checking);
    column->addSpacing(100);  // room for the floating button
    m_view->setBody(content);
}

// Keeps the floating button 20 px from the bottom-right corner; in an 800×600 page a 180×56 button
// lands at (600, 524). raise() keeps it above the body.
void TopicDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_fab) {
        m_fab->adjustSize();
        m_fab->move(width() - m_fab->width() - 20, height() - m_fab->height() - 20);
        m_fab->raise();
    }
}

// Pure function of the flags: it may run any number of times and always gives the same widgets for
// the same flags.
void TopicDetailScreen::_refresh() {
    const bool video = topic.videoUrl.has_value();
    if (m_offlineBadge) m_offlineBadge->setVisible(video && m_isVideoDownloaded);
    m_completedChip->setVisible(m_isCompleted);
    if (m_videoOnlineFact) m_videoOnlineFact->setVisible(!m_isVideoDownloaded);
    if (m_videoOfflineFact) m_videoOfflineFact->setVisible(m_isVideoDownloaded);
    m_quizFact->setVisible(m_hasQuiz);
    const QString me = signedInUserId();
    // Creating or editing a quiz is offered only to a signed-in learner whose id equals the
    // topic's createdBy.
    m_quizEditButton->setVisible(!me.isEmpty() && topic.createdBy == me);
    m_quizEditButton->setText(m_hasQuiz ? QStringLiteral("Edit Quiz") : QStringLiteral("Create Quiz"));
    m_quizEditButton->setIcon(ui::materialIcon(m_hasQuiz ? QStringLiteral("edit") : QStringLiteral("add"), ui::Colors::orange(), 20));
    if (m_watchButton) {
        m_watchButton->setText(m_isVideoDownloaded ? QStringLiteral("Watch Video (Offline)") : QStringLiteral("Watch Video"));
        m_watchButton->setIcon(ui::materialIcon(m_isVideoDownloaded ? QStringLiteral("offline_pin") : QStringLiteral("play_circle"),
                                                Qt::white, 20));
        // Green marks a downloaded video and blue an online one, for both the stylesheet and the
        // stored property.
        const QColor colour = m_isVideoDownloaded ? ui::Colors::green() : ui::Colors::blue();
        m_watchButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                                    " padding: 14px; font-size: 15px; font-weight: 600; }")
                                         .arg(colour.name()));
        // Keeps the chosen colour readable from the button without parsing its stylesheet.
        m_watchButton->setProperty("colour", colour);
    }
    m_takeQuizButton->setVisible(m_hasQuiz);
    m_checkingQuiz->setVisible(m_isCheckingQuiz);
    // Once completed the button disappears; while saving it stays shown but disabled, reading
    // "Saving...".
    m_fab->setVisible(!m_isCompleted);
    m_fab->setEnabled(!m_isSaving);
    m_fab->setText(m_isSaving ? QStringLiteral("Saving...") : QStringLiteral("Mark Complete"));
    // The spinner is stopped before the check icon is set and started again only while saving, so
    // each refresh starts from the same state.
    ui::ButtonSpinner* spinner = ui::ButtonSpinner::of(m_fab, Qt::white, 20);
    spinner->setSpinning(false);
    m_fab->setIcon(ui::materialIcon(QStringLiteral("check"), Qt::white, 20));
    spinner->setSpinning(m_isSaving);
    // The text change alters the width, so the button is resized and placed again here, not only
    // on page resize.
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 20, height() - m_fab->height() - 20);
    m_fab->raise();
}

// Lookup failures are treated as "no quiz": the error is logged and Take Quiz stays hidden, but
// the checking line still goes away.
QCoro::Task<void> TopicDetailScreen::_checkForQuiz() {
    QPointer<TopicDetailScreen> self(this);
    // The service and id are copied before the await, so the call uses no member of a page that
    // may be gone when it resumes.
    edtech::SupabaseService service = m_service;
    const QString id = topic.id;
    try {
        const QList<QuizModel> quizzes = co_await service.getQuizForTopic(id);
        if (!self) co_return;
        self->m_hasQuiz = !quizzes.isEmpty();
        self->m_isCheckingQuiz = false;
        self->_refresh();
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error checking for quiz: ") + base::errorText(e));
        if (!self) co_return;
        self->m_hasQuiz = false;
        self->m_isCheckingQuiz = false;
        self->_refresh();
    }
}

// Topics without a playable URL skip the lookup, leaving the video shown as online.
QCoro::Task<void> TopicDetailScreen::_checkVideoDownloadStatus() {
    const std::optional<QString> url = topic.playableVideoUrl();
    if (!url) co_return;
    QPointer<TopicDetailScreen> self(this);
    try {
        const bool downloaded = co_await IsarService::instance().isVideoDownloaded(*url);
        if (!self) co_return;
        self->m_isVideoDownloaded = downloaded;
        self->_refresh();
    } catch (const std::exception&) {
        // The video stays shown as online; playback still finds a saved copy.
    }
}

// Shows a one-second loading bar with a spinner, resolves where to play from for this course, then
// clears the bar and hands the source to the video route.
QCoro::Task<void> TopicDetailScreen::_playVideo() {
    const std::optional<QString> url = topic.playableVideoUrl();
    if (!url) co_return;
    QPointer<TopicDetailScreen> self(this);
    const QString courseId = topic.courseId;
    const QString title = topic.title;
    ui::MessageBarSpec loading;
    loading.text = QStringLiteral("Loading video...");
    loading.durationMs = 1000;
    loading.spinner = true;
    ui::MessageBarHost::of(this)->show(loading);
    QString error;
    try {
        const QString source = co_await IsarService::instance().getVideoSource(*url, courseId);
        // A source starting with '/' is logged as LOCAL, anything else as NETWORK.
        base::consolePrint(QStringLiteral("🎬 Playing ") +
                           (source.startsWith(QLatin1Char('/')) ? QStringLiteral("LOCAL") : QStringLiteral("NETWORK")) +
                           QStringLiteral(" video: ") + source);
        // If the page closed during the lookup, nothing is played and no bar is touched.
        if (!self) co_return;
        ui::MessageBarHost::of(self)->clear();
        co_await video_route::play(self, source, title);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // The error is kept in a local string and reported after the try block; a failure after the
    // page closed is only logged.
    if (error.isEmpty()) co_return;
    base::consolePrint(QStringLiteral("❌ Error playing video: ") + error);
    if (self) ui::showErrorBar(self, QStringLiteral("Failed to play video: ") + error);
}

// Pushes the quiz for this topic under "/quiz"; without a navigator nothing opens.
QCoro::Task<void> TopicDetailScreen::_startQuiz() {
    if (auto* nav = ui::Navigator::of(this)) co_await nav->push(quiz_pages::quizScreen(topic.id), QStringLiteral("/quiz"));
}

QCoro::Task<void> TopicDetailScreen::_openQuizEditor() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) co_return;
    QPointer<TopicDetailScreen> self(this);
    // Waits until the editor closes; only a true result means a quiz was saved.
    const QVariant saved = co_await nav->push(quiz_pages::quizCreationScreen(topic.id, topic.title), QStringLiteral("/quiz/edit"));
    // Runs the quiz check again so the facts, button text and Take Quiz reflect the saved quiz.
    if (self && saved.toBool()) co_await self->_checkForQuiz();
}

QCoro::Task<void> TopicDetailScreen::_markAsComplete() {
    // Guards against a second save while one runs or after the topic is already completed.
    if (m_isSaving || m_isCompleted) co_return;
    QPointer<TopicDetailScreen> self(this);
    // Callback, service and ids are copied first so the save can finish even if the page is
    // destroyed mid-way.
    OnComplete onComplete = m_onComplete;
    edtech::SupabaseService service = m_service;
    const QString topicId = topic.id;
    const QString courseId = topic.courseId;
    m_isSaving = true;
    _refresh();
    QString error;
    try {
        // A 500 ms pause before the write; closing the page during it cancels the save entirely.
        co_await base::delay(500ms);
        if (!self) co_return;  // closed during the pause: nothing is marked
        co_await service.markTopicComplete(topicId, courseId);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // Called from the local copy, so a successful write reaches the callback even when the page
    // closed during the write.
    if (error.isEmpty() && onComplete) onComplete();
    if (!self) co_return;
    self->m_isSaving = false;
    // Only success marks the topic completed; on failure the button comes back enabled for another
    // try.
    if (error.isEmpty()) self->m_isCompleted = true;
    self->_refresh();
    if (error.isEmpty())
        ui::showSuccessBar(self, QStringLiteral("Topic marked as complete!"), 4000);
    else
        ui::showErrorBar(self, QStringLiteral("Failed to mark topic as complete: ") + error);
}
