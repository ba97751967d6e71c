/*
 * Shows one course: a collapsing header with the course picture and, when there is an intro video,
 * a play button; an information block with title, description, lesson and duration chips, a
 * progress circle and a quiz button; and three tab pages (Content, Notes, Progress) in a stacked
 * widget under a pinned tab strip. The constructor builds all of this, then starts two detached
 * loads: the header image source and the course data. `_loadCourseData` fills `m_topics` and
 * `m_progress`, clears `m_isLoading` and calls `_refresh`, which rewrites the chips, circle and
 * button visibility and rebuilds all three tabs. Each coroutine keeps a QPointer to the screen and
 * stops if the screen was destroyed while it waited.
 */
#include "features/edtech_hub/course_detail/course_detail_screen.h"

#include "core/storage/isar_service.h"
#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/course_detail/course_figures.h"
#include "features/edtech_hub/course_detail/quiz_pages.h"
#include "features/edtech_hub/course_detail/topic_detail_screen.h"
#include "features/edtech_hub/course_detail/video_route.h"
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "features/edtech_hub/models/course_links.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/richtext/html_view.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/collapsing_header_view.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using wstyle::withOpacity;

namespace {

// kLightGrey is also the default card border, the header's fill and the unfilled part of the bar
// and the circle.
const QColor kNearBlack(0x21, 0x21, 0x21);
const QColor kGreyText(0x75, 0x75, 0x75);
const QColor kLightGrey(0xE0, 0xE0, 0xE0);
const QColor kDarkGreen(0x1B, 0x5E, 0x20);

// The stack shows only its current page, and is only as high as that page.
void showOnly(QStackedWidget* stack, int index) {
    // Every page but the current one gets an Ignored vertical policy, so it adds nothing to the
    // stack's size hint; a QStackedWidget otherwise takes its largest page's size, and a short
    // Progress tab would be as tall as a long Content list.
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(index);
    // Makes the enclosing layout measure the stack again at once, so the height follows the newly
    // shown page.
    stack->updateGeometry();
}

// The rule is scoped to the object name, so it does not reach child frames such as the QLabels
// inside, which are QFrames too and would otherwise each draw the border.
QWidget* card(QWidget* parent, const QString& name, const QColor& border = kLightGrey, int borderWidth = 1) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: %2px solid %3; border-radius: 12px; }")
                             .arg(name)
                             .arg(borderWidth)
                             .arg(border.name(QColor::HexArgb)));
    wstyle::softShadow(frame, 12, 2, 18);
    return frame;
}

// A chip of the information block: an icon and a small bold text on a tint.
QFrame* statChip(QWidget* parent, const QString& icon, const QString& text, const QColor& color, QLabel** textLabel) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("statChip"));
    // The tint is the chip's colour at 10 % opacity, behind text and icon in the full colour.
    chip->setStyleSheet(QStringLiteral("QFrame#statChip { background: %1; border-radius: 16px; }").arg(wstyle::css(withOpacity(color, 0.1))));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(wstyle::iconLabel(icon, color, 16, chip));
    auto* label = wstyle::text(text, 12, QFont::Bold, color, chip);
    row->addWidget(label);
    *textLabel = label;
    // Maximum keeps the chip at its hint width; the stretch after the chips takes the rest of the
    // row.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// The header picture with its gradient; the play button sits above it.
class CourseHeaderBackground : public QWidget {
public:
    // The layers are laid out by hand in resizeEvent, not by a layout, so they can lie on top of
    // each other.
    explicit CourseHeaderBackground(QWidget* parent = nullptr) : QWidget(parent) {}
    // Any layer may be null; the play button is null when the course has no video.
    void setLayered(QWidget* image, QWidget* gradient, QWidget* spinner, QWidget* play) {
        m_image = image;
        m_gradient = gradient;
        m_spinner = spinner;
        m_play = play;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The picture and the gradient cover the whole header; only the spinner and the play
        // button are centred.
        if (m_image) m_image->setGeometry(rect());
        if (m_gradient) m_gradient->setGeometry(rect());
        if (m_spinner) m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        // The play disc is centred and pushed 8 px down: in a 400×250 header the 72 px disc lands
        // at (164, 97).
        if (m_play) m_play->move((width() - m_play->width()) / 2, (height() - m_play->height()) / 2 + 8);
    }
    // This grey shows wherever the picture does not cover, for example around a placeholder drawn
    // with the contain fit.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kLightGrey); }

private:
    QWidget* m_image = nullptr;
    QWidget* m_gradient = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_play = nullptr;
};

// Transparent at the top to black at 70 % at the bottom.
class BottomGradient : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        // Alpha 178 of 255 is the 70 % black at the bottom edge.
        g.setColorAt(1, QColor(0, 0, 0, 178));
        p.fillRect(rect(), g);
    }
};

// A circular button of the header: a white disc (90 %) with a soft shadow
// and a blue play icon.
QToolButton* playDisc(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("introPlayButton"));
    button->setToolTip(QStringLiteral("Play introduction"));
    button->setCursor(Qt::PointingHandCursor);
    // A fixed 72 px square with a 36 px border radius makes the button a full circle.
    button->setFixedSize(72, 72);
    button->setIcon(ui::materialIcon(QStringLiteral("play_arrow"), ui::Colors::blue(), 40));
    button->setIconSize(QSize(40, 40));
    // Alpha 230 of 255 is the 90 % white of the disc.
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,230); border: none; border-radius: 36px; }"));
    wstyle::softShadow(button, 20, 4, 60);
    return button;
}

// Back to whatever showed the course: its sheet or dialog, else its route.
void leave(QWidget* screen) {
    // The walk goes from the screen up its parents: the first full-height sheet or QDialog found
    // means the screen was shown in one, and that is closed instead of popping a route.
    for (QWidget* w = screen; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("fullHeightSheet") || qobject_cast<QDialog*>(w)) {
            ui::closeDialog(screen);
            return;
        }
    }
    // Each ancestor in turn is offered to the navigator, since the page it holds may be a wrapper
    // around this screen; the first successful pop ends the walk. With neither a sheet nor a
    // navigator, the button does nothing.
    if (ui::Navigator* nav = ui::Navigator::of(screen))
        for (QWidget* w = screen; w; w = w->parentWidget())
            if (nav->popPage(w)) return;
}

// A topic's notes, expandable; the lesson is rendered on first expansion.
class NotesRow : public QFrame {
public:
    // The notes are kept as text; no lesson view exists until the row is first opened.
    NotesRow(const QString& heading, QString notes, QWidget* parent)
        : QFrame(parent), m_heading(heading), m_notes(std::move(notes)) {
        setObjectName(QStringLiteral("notesRow"));
        setStyleSheet(QStringLiteral("QFrame#notesRow { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_toggle = new QPushButton(this);
        m_toggle->setObjectName(QStringLiteral("notesRowToggle"));
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setCheckable(true);
        m_toggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; background: transparent;"
                                               " padding: 14px 16px; font-size: 15px; font-weight: 700; color: #212121; }"));
        // The heading is cut to the row's width: a long title never widens the page.
        m_toggle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_toggle->setMinimumWidth(0);
        m_toggle->setText(ui::plainButtonText(heading));
        m_toggle->setIcon(ui::materialIcon(QStringLiteral("expand_more"), kGreyText, 22));
        // Right-to-left direction moves the icon to the other side of the text, so the arrow
        // trails the heading.
        m_toggle->setLayoutDirection(Qt::RightToLeft);
        m_layout->addWidget(m_toggle);
        // A click toggles the checked state and the new state drives setExpanded.
        QObject::connect(m_toggle, &QPushButton::toggled, this, [this](bool open) { setExpanded(open); });
    }
    void setExpanded(bool open) {
        // The lesson view is built only once; later toggles just show or hide it.
        if (open && !m_lesson) {
            auto* view = LessonRichText::buildLessonView(m_notes, this);
            view->setObjectName(QStringLiteral("lessonView"));
    view->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));  // no form-field frame
            m_lesson = view;
            m_lesson->setContentsMargins(16, 0, 16, 12);
            m_layout->addWidget(m_lesson);
        }
        // When the row is closed before ever being opened there is no view to hide.
        if (m_lesson) m_lesson->setVisible(open);
        m_toggle->setIcon(ui::materialIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), kGreyText, 22));
        // The guard stops a loop: setting the check emits toggled, which calls setExpanded again
        // with the same value, and then the states match.
        if (m_toggle->isChecked() != open) m_toggle->setChecked(open);
    }
    QWidget* lesson() const { return m_lesson; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        // Room for the padding and the arrow.
        const int room = std::max(0, width() - 32 - 22 - 16);
        // The full heading is elided each time, not the shown text, so widening the row brings the
        // cut part back.
        m_toggle->setText(ui::plainButtonText(m_toggle->fontMetrics().elidedText(m_heading, Qt::ElideRight, room)));
    }

private:
    QString m_heading;
    QString m_notes;
    QVBoxLayout* m_layout;
    QPushButton* m_toggle;
    QWidget* m_lesson = nullptr;
};

// A horizontal bar filled to a fraction.
class LinearBar : public QWidget {
public:
    // The fraction is fixed at construction; the Progress tab builds a new bar on each refresh.
    LinearBar(double fraction, QColor color, QWidget* parent) : QWidget(parent), m_fraction(fraction), m_color(color) {
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kLightGrey);
        p.drawRoundedRect(rect(), 4, 4);
        // Out-of-range values are clamped: 1.2 fills the whole bar, −0.1 draws only the grey
        // track.
        const double f = std::clamp(m_fraction, 0.0, 1.0);
        if (f > 0) {
            p.setBrush(m_color);
            // The fill is as wide as the fraction of the bar: 0.45 of a 300 px bar is 135 px, with
            // the same rounded ends as the track.
            p.drawRoundedRect(QRectF(0, 0, width() * f, height()), 4, 4);
        }
    }

private:
    double m_fraction;
    QColor m_color;
};

} // namespace

// The learner's progress: an arc filled to the percentage, the whole
// percentage in its centre.
class CourseProgressCircle : public QWidget {
public:
    explicit CourseProgressCircle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("progressCircle"));
        setFixedSize(64, 64);
    }
    // The rounded text becomes the accessible name, which text() returns and paintEvent draws, so
    // screen readers and the picture share one string.
    void setPercentage(double percentage) {
        m_percentage = percentage;
        setAccessibleName(course_figures::wholePercent(percentage) + QStringLiteral("%"));
        update();
    }
    QString text() const { return accessibleName(); }
    // The colour is derived from the percentage on each call, so the arc and the text always match
    // the current value.
    QColor color() const { return course_figures::progressColor(m_percentage); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 4 px inset keeps the 6 px pen, 3 px each side of the line, inside the 64 px widget.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(kLightGrey, 6));
        p.drawEllipse(box);
        const double f = std::clamp(m_percentage / 100.0, 0.0, 1.0);
        p.setPen(QPen(color(), 6, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree: the start 90 × 16 is twelve o'clock, and a
        // negative span runs clockwise, so 25 % gives −1440, a quarter turn to three o'clock.
        p.drawArc(box, 90 * 16, -int(std::round(f * 360 * 16)));
        p.setPen(color());
        p.setFont(wstyle::inter(14, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    double m_percentage = 0;
};

// The order matters: the collapsing view must exist before the header and information block are
// added to it, and the chips, circle and tab pages must exist before `_refresh` writes them.
CourseDetailScreen::CourseDetailScreen(CourseModel course_, QWidget* parent)
    : QWidget(parent), course(std::move(course_)) {
    setObjectName(QStringLiteral("courseDetail"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#courseDetail { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ui::CollapsingHeaderView(this);
    m_view->setHeaderHeights(250, 56);
    m_view->setCollapsedColor(QColor(0x19, 0x76, 0xD2));
    layout->addWidget(m_view);
    _buildHeader();
    _buildInfoBlock();

    m_tabs = new ui::TabStrip({QStringLiteral("Content"), QStringLiteral("Notes"), QStringLiteral("Progress")});
    m_tabs->setColors(ui::Colors::blue(), ui::Colors::grey(), 3);
    m_view->setPinnedBar(m_tabs);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("courseTabs"));
    // The three pages are made in tab order, so index 0 is Content, 1 Notes and 2 Progress; each
    // column pointer is kept so the refresh methods can clear and refill its page.
    for (QVBoxLayout** target : {&m_contentLayout, &m_notesLayout, &m_progressLayout}) {
        auto* page = new QWidget(m_pages);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(16, 16, 16, 24);
        l->setSpacing(12);
        l->setAlignment(Qt::AlignTop);
        *target = l;
        m_pages->addWidget(page);
    }
    m_view->setBody(m_pages);
    connect(m_tabs, &ui::TabStrip::currentChanged, this, [this](int index) { _showTab(index); });
    // The first page is shown before any data is loaded; `_refresh` then fills the pages with the
    // state at construction.
    _showTab(0);
    _refresh();

    // Both loads run detached and are not awaited here; the screen is usable while they run.
    base::startDetached(_loadHeaderImage());
    base::startDetached(_loadCourseData());
}

QCoro::Task<void> CourseDetailScreen::showAsSheet(QWidget* from, CourseModel course) {
    // The screen is created without a parent and handed to the sheet, which shows it at full
    // height.
    co_await ui::showModalBottomSheet(from, new CourseDetailScreen(std::move(course)), ui::SheetHeight::fullHeight);
}

QWidget* CourseDetailScreen::tabPage(int index) const { return m_pages->widget(index); }

void CourseDetailScreen::_showTab(int index) { showOnly(m_pages, index); }

// Returns an empty string when the client is not initialised or no one is signed in; `_refresh`
// treats empty as signed out.
QString CourseDetailScreen::signedInUserId() const {
    if (!supa::SupabaseClient::isInitialized()) return {};
    const auto user = supa::SupabaseClient::instance().auth().currentUser();
    return user ? user->id : QString();
}

void CourseDetailScreen::_buildHeader() {
    auto* background = new CourseHeaderBackground;
    m_image = new ui::NetworkImage(background);
    m_image->setObjectName(QStringLiteral("courseImage"));
    m_image->setFit(ui::NetworkImage::Fit::cover);
    m_image->setPlaceholderColor(kLightGrey);
    m_image->setFallbackIcon(QStringLiteral("broken_image"), ui::Colors::grey(), kLightGrey, 48);
    auto* gradient = new BottomGradient(background);
    // The gradient lies over the picture but lets mouse events through to what is beneath.
    gradient->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageSpinner = new ui::CircularProgressIndicator(background, 32);
    QToolButton* play = nullptr;
    // Without an intro video there is no play button, and setLayered gets a null for it.
    if (course.videoUrl) {
        play = playDisc(background);
        connect(play, &QToolButton::clicked, this, [this] { base::startDetached(_playIntroVideo()); });
    }
    background->setLayered(m_image, gradient, m_imageSpinner, play);
    m_view->setHeaderBackground(background);

    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,64); border: none; border-radius: 20px; }"));
    connect(back, &QToolButton::clicked, this, [this] { leave(this); });
    m_view->toolbar()->addWidget(back);
    m_view->toolbar()->addStretch(1);
}

void CourseDetailScreen::_buildInfoBlock() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("courseInfo"));
    block->setAttribute(Qt::WA_StyledBackground, true);
    block->setStyleSheet(QStringLiteral("QWidget#courseInfo { background: white; }"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    // Members' titles wrap and end with an ellipsis: they never widen the page.
    m_title = wstyle::elidedText(course.title, 3, 22, QFont::Bold, kNearBlack, block);
    m_title->setObjectName(QStringLiteral("courseTitle"));
    texts->addWidget(m_title);
    auto* description = wstyle::text(course.description, 14, QFont::Normal, kGreyText, block);
    description->setObjectName(QStringLiteral("courseDescription"));
    description->setWordWrap(true);
    texts->addWidget(description);
    top->addLayout(texts, 1);
    m_circle = new CourseProgressCircle(block);
    m_circle->hide();
    top->addWidget(m_circle, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(statChip(block, QStringLiteral("play_lesson"), QString(), ui::Colors::blue(), &m_lessonsChip));
    chips->addWidget(statChip(block, QStringLiteral("schedule"), QString(), ui::Colors::green(), &m_durationChip));
    // The level chip's label is not kept: its text stays "Beginner" and `_refresh` never changes
    // it.
    QLabel* level = nullptr;
    chips->addWidget(statChip(block, QStringLiteral("signal_cellular_alt"), QStringLiteral("Beginner"), ui::Colors::orange(), &level));
    chips->addStretch(1);
    column->addLayout(chips);

    m_manageQuizzes = new QPushButton(QStringLiteral("Manage Quizzes"), block);
    m_manageQuizzes->setObjectName(QStringLiteral("manageQuizzesButton"));
    m_manageQuizzes->setIcon(ui::materialIcon(QStringLiteral("quiz"), Qt::white, 20));
    m_manageQuizzes->setCursor(Qt::PointingHandCursor);
    m_manageQuizzes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                                  " padding: 12px; font-weight: 600; font-size: 14px; }")
                                       .arg(ui::Colors::orange().name()));
    connect(m_manageQuizzes, &QPushButton::clicked, this, [this] {
        // The navigator is held in a QPointer and checked before the push, since it may be gone by
        // the time the coroutine runs; the quiz page is built from `m_topics` as they are at the
        // click.
        if (auto* nav = ui::Navigator::of(this)) base::startDetached([](QPointer<ui::Navigator> n, QWidget* page) -> QCoro::Task<void> {
            if (n) co_await n->push(page);
        }(nav, quiz_pages::quizManagementScreen(m_topics)));
    });
    column->addWidget(m_manageQuizzes);
    m_view->addBlock(block);
}

// The URL and id are copied before the await, because the screen may be destroyed meanwhile; after
// it only `self` is used, and only once it is checked.
QCoro::Task<void> CourseDetailScreen::_loadHeaderImage() {
    QPointer<CourseDetailScreen> self(this);
    const QString url = course.imageUrl;
    const QString id = course.id;
    const QString source = co_await IsarService::instance().getImageSource(url, id);
    if (!self) co_return;
    self->m_imageSpinner->hide();
    // The bundled placeholder is shown whole on its own grey.
    if (source == course_links::placeholderImageUrl()) self->m_image->setFit(ui::NetworkImage::Fit::contain);
    // A local path is given along with the original URL; anything else is loaded as a network URL.
    if (course_links::isLocalPath(source)) self->m_image->setSource(source, url);
    else self->m_image->setUrl(source);
}

// The service and course id are copied before any await, since the screen may close while the
// reads run.
QCoro::Task<void> CourseDetailScreen::_loadCourseData() {
    QPointer<CourseDetailScreen> self(this);
    edtech::SupabaseService service = m_service;
    const QString courseId = course.id;
    try {
        // The three reads run at the same time; one update when all are in.
        auto topicsRead = service.getTopicsForCourse(courseId);
        auto progressRead = service.getCourseProgress(courseId);
        auto completedRead = service.getCompletedTopicIds(courseId);
        QList<TopicModel> topics = co_await std::move(topicsRead);
        std::optional<CourseProgress> progress = co_await std::move(progressRead);
        const QSet<QString> completed = co_await std::move(completedRead);
        if (!self) co_return;
        // Each topic is marked done when its id is in the completed set: with ids {a, b}
        // completed, only those two cards turn green.
        for (TopicModel& topic : topics) topic.isCompleted = completed.contains(topic.id);
        self->m_topics = topics;
        self->m_progress = progress;
        self->m_isLoading = false;
        self->_refresh();
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading course: ") + base::errorText(e));
        if (!self) co_return;
        // On a failed read the spinner still goes away; topics and progress keep their previous
        // values, so a first load that fails shows "No Content Available".
        self->m_isLoading = false;
        self->_refresh();
    }
}

QCoro::Task<void> CourseDetailScreen::_openTopicDetail(TopicModel topic, int index) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Without a navigator the topic is not opened.
    if (!nav) co_return;
    QPointer<CourseDetailScreen> self(this);
    // The topic page writes the completion itself; this page, if still open, reads its figures again.
    auto* page = new TopicDetailScreen(topic, course.title, index, [self] {
        if (self) base::startDetached(self->_loadCourseData());
    });
    co_await nav->push(page, QStringLiteral("/topic"));
}

QCoro::Task<void> CourseDetailScreen::_playIntroVideo() {
    // Without an intro video there is nothing to play.
    if (!course.videoUrl) co_return;
    QPointer<CourseDetailScreen> self(this);
    const QString url = *course.videoUrl;
    const QString id = course.id;
    const QString source = co_await IsarService::instance().getVideoSource(url, id);
    if (!self) co_return;
    // The source may differ from the course's video URL; it is what the storage service returns
    // for that URL and course.
    co_await video_route::play(self, source, QStringLiteral("Course Introduction"));
}

QString CourseDetailScreen::_getTotalDuration(const QList<TopicModel>& topics) {
    return course_figures::totalDuration(topics);
}

void CourseDetailScreen::_refresh() {
    // The chips show the count of loaded topics and their summed duration, e.g. "4 Lessons".
    m_lessonsChip->setText(QStringLiteral("%1 Lessons").arg(m_topics.size()));
    m_durationChip->setText(_getTotalDuration(m_topics));
    // The circle is hidden when there is no progress record at all.
    m_circle->setVisible(m_progress.has_value());
    if (m_progress) m_circle->setPercentage(m_progress->progressPercentage);
    const QString me = signedInUserId();
    // The quiz button shows only when someone is signed in and created this course; an empty id
    // never matches, even an empty `createdBy`.
    m_manageQuizzes->setVisible(!me.isEmpty() && course.createdBy == me);
    _refreshContentTab();
    _refreshNotesTab();
    _refreshProgressTab();
    // The current tab is shown again because its rebuilt page may have a new height.
    _showTab(m_tabs->currentIndex());
}

// The Content tab has three states: a spinner while loading, an empty notice when no topics were
// found, and one card per topic otherwise.
void CourseDetailScreen::_refreshContentTab() {
    ui::clearLayout(m_contentLayout);
    QWidget* page = m_pages->widget(0);
    if (m_isLoading) {
        auto* spinner = new ui::CircularProgressIndicator(page);
        spinner->setObjectName(QStringLiteral("contentSpinner"));
        m_contentLayout->addSpacing(40);
        m_contentLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_topics.isEmpty()) {
        m_contentLayout->addSpacing(40);
        m_contentLayout->addWidget(wstyle::iconLabel(QStringLiteral("playlist_remove"), ui::Colors::grey(), 64, page), 0,
                                   Qt::AlignHCenter);
        auto* heading = wstyle::text(QStringLiteral("No Content Available"), 18, QFont::Bold, kNearBlack, page);
        m_contentLayout->addWidget(heading, 0, Qt::AlignHCenter);
        auto* note = wstyle::text(QStringLiteral("This course doesn't have any topics yet."), 14, QFont::Normal, kGreyText, page);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        m_contentLayout->addWidget(note);
        return;
    }
    for (int i = 0; i < m_topics.size(); ++i) {
        const TopicModel& topic = m_topics[i];
        const bool done = topic.isCompleted;
        auto* frame = new ui::TapFrame(page);
        frame->setObjectName(QStringLiteral("topicCard"));
        frame->setProperty("topicId", topic.id);
        frame->setProperty("completed", done);
        // A completed topic has a 2 px green border at 30 % opacity; an open one a 1 px light grey
        // border.
        frame->setStyleSheet(QStringLiteral("QFrame#topicCard { background: white; border: %1px solid %2; border-radius: 12px; }")
                                 .arg(done ? 2 : 1)
                                 .arg(done ? wstyle::css(withOpacity(ui::Colors::green(), 0.3)) : wstyle::css(kLightGrey)));
        wstyle::softShadow(frame, 12, 2, 14);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        auto* badge = new QLabel(frame);
        badge->setObjectName(QStringLiteral("topicBadge"));
        badge->setFixedSize(48, 48);
        badge->setAlignment(Qt::AlignCenter);
        if (done) {
            badge->setPixmap(ui::materialIcon(QStringLiteral("check"), Qt::white, 28).pixmap(28, 28));
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(ui::Colors::green().name()));
        } else {
            // Open topics show their place in the course, starting at 1: the third topic reads
            // "3".
            badge->setText(QString::number(i + 1));
            badge->setFont(wstyle::inter(18, QFont::Bold));
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                                     .arg(wstyle::css(withOpacity(ui::Colors::blue(), 0.1)), ui::Colors::blue().name()));
        }
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        auto* title = wstyle::elidedText(topic.title, 2, 15, QFont::Bold, done ? kDarkGreen : kNearBlack, frame);
        title->setObjectName(QStringLiteral("topicTitle"));
        texts->addWidget(title);
        // The facts row is added only when the topic has a video or a duration.
        if (topic.videoUrl || topic.duration) {
            auto* facts = new QHBoxLayout;
            facts->setSpacing(4);
            if (topic.videoUrl) {
                facts->addWidget(wstyle::iconLabel(QStringLiteral("play_circle"), ui::Colors::blue(), 16, frame));
                facts->addWidget(wstyle::text(QStringLiteral("Video"), 12, QFont::Medium, ui::Colors::blue(), frame));
                facts->addSpacing(12);
            }
            if (topic.duration) {
                facts->addWidget(wstyle::iconLabel(QStringLiteral("schedule"), ui::Colors::grey(), 16, frame));
                facts->addWidget(wstyle::text(QStringLiteral("%1 min").arg(topic.duration->count()), 12, QFont::Normal,
                                              kGreyText, frame));
            }
            facts->addStretch(1);
            texts->addLayout(facts);
        }
        row->addLayout(texts, 1);
        row->addWidget(wstyle::iconLabel(QStringLiteral("arrow_forward_ios"), ui::Colors::grey(), 16, frame));
        // The topic is copied into the lambda so the tap still opens it after a refresh has
        // replaced `m_topics`.
        const TopicModel opened = topic;
        connect(frame, &ui::TapFrame::tapped, this, [this, opened, i] { base::startDetached(_openTopicDetail(opened, i)); });
        m_contentLayout->addWidget(frame);
    }
}

void CourseDetailScreen::_refreshNotesTab() {
    QList<QPair<QString, QString>> shown;
    // Each row is keyed by id and title joined by a newline, together with the notes, so a change
    // to any of these rebuilds the tab.
    for (const TopicModel& topic : m_topics) shown.append({topic.id + QLatin1Char('\n') + topic.title, topic.notes});
    // `_refresh` runs after every load, including after returning from a topic; rebuilding then
    // would collapse every opened row.
    if (shown == m_notesShown && m_notesLayout->count() > 0) return;  // keep what the learner opened
    m_notesShown = shown;
    ui::clearLayout(m_notesLayout);
    for (int i = 0; i < m_topics.size(); ++i) {
        const TopicModel& topic = m_topics[i];
        // Headings are numbered from 1, as "1. Introduction".
        auto* row = new NotesRow(QStringLiteral("%1. %2").arg(i + 1).arg(topic.title), topic.notes, m_pages->widget(1));
        m_notesLayout->addWidget(row);
    }
}

void CourseDetailScreen::_refreshProgressTab() {
    ui::clearLayout(m_progressLayout);
    QWidget* page = m_pages->widget(2);
    // Without a progress record the summary shows 0 completed and 0 %.
    const qint64 completed = m_progress ? m_progress->completedTopics : 0;
    const double percentage = m_progress ? m_progress->progressPercentage : 0.0;
    const QColor color = course_figures::progressColor(percentage);

    auto* summary = card(page, QStringLiteral("progressCard"));
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(wstyle::text(QStringLiteral("Course Progress"), 16, QFont::Bold, kNearBlack, summary));
    head->addStretch(1);
    // The count takes the completed figure from the progress record, not from the topics' flags:
    // "2/5" means two of five loaded topics.
    auto* count = wstyle::text(QStringLiteral("%1/%2").arg(completed).arg(m_topics.size()), 14, QFont::Medium, kGreyText, summary);
    count->setObjectName(QStringLiteral("progressCount"));
    head->addWidget(count);
    column->addLayout(head);
    // The bar takes a fraction, so 40 % becomes 0.4.
    auto* bar = new LinearBar(percentage / 100.0, color, summary);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setProperty("color", color);
    column->addWidget(bar);
    auto* percent = wstyle::text(course_figures::wholePercent(percentage) + QStringLiteral("% Complete"), 13, QFont::Medium,
                                 color, summary);
    percent->setObjectName(QStringLiteral("progressPercent"));
    column->addWidget(percent);
    m_progressLayout->addWidget(summary);

    for (const TopicModel& topic : m_topics) {
        const bool done = topic.isCompleted;
        auto* row = new QWidget(page);
        row->setObjectName(QStringLiteral("progressRow"));
        row->setProperty("completed", done);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(12);
        auto* badge = new QLabel(row);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(ui::materialIcon(done ? QStringLiteral("check") : QStringLiteral("radio_button_unchecked"),
                                          done ? QColor(Qt::white) : ui::Colors::grey(), 20)
                             .pixmap(20, 20));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                                 .arg(done ? ui::Colors::green().name() : kLightGrey.name()));
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wstyle::elidedText(topic.title, 2, 14, QFont::DemiBold, kNearBlack, row));
        texts->addWidget(wstyle::text(done ? QStringLiteral("Completed") : QStringLiteral("Not started"), 12, QFont::Normal,
                                      done ? ui::Colors::green() : kGreyText, row));
        line->addLayout(texts, 1);
        // Only completed topics get the star at the end of their row.
        if (done) line->addWidget(wstyle::iconLabel(QStringLiteral("star"), QColor(0xFF, 0xC1, 0x07), 22, row));
        m_progressLayout->addWidget(row);
    }
}
