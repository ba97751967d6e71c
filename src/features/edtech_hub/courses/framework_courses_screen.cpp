/*
 * Shows one framework's courses as a page: an app bar in the framework's primary colour with a
 * back button that pops this page off its navigator, a 200px picture header, and below them a
 * stacked body whose page is swapped between a spinner, an error page, an empty state and a
 * scrolling card grid. The constructor builds the fixed parts and starts the first read.
 * _fetchCourses shows the spinner and starts _loadCourses detached. That read awaits the course
 * service and, if the screen still exists and no newer read has begun, shows the result and emits
 * coursesShown. A saved edit on an owned card starts a fresh read through the same path.
 */
#include "features/edtech_hub/courses/framework_courses_screen.h"

#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/courses/course_card.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/ratio_grid_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using catalogue::countText;
using catalogue::replacePage;
using catalogue::textLabel;

namespace {

// Gives the signed-in user's id, or nothing when the backend client was never initialised or
// nobody is signed in. Testing isInitialized before instance() lets the grid still be built, with
// no edit actions, when no client exists.
std::optional<QString> signedInUserId() {
    if (!supa::SupabaseClient::isInitialized()) return std::nullopt;
    const auto user = supa::SupabaseClient::instance().auth().currentUser();
    if (!user) return std::nullopt;
    return user->id;
}

} // namespace

FrameworkCoursesScreen::FrameworkCoursesScreen(FrameworkStats framework, QWidget* parent)
    : QWidget(parent), m_framework(std::move(framework)) {
    setObjectName(QStringLiteral("frameworkCoursesScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#frameworkCoursesScreen { background: #F5F5F5; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // App bar in the framework's colour: the name and the card's course count.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("frameworkAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is keyed to the bar's object name so the colour fills only the bar and does not
    // cascade onto its child labels.
    bar->setStyleSheet(QStringLiteral("#frameworkAppBar { background: %1; }").arg(m_framework.color.primary.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 16, 6);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] {
        // Navigator::of can yield null when the screen is not hosted by a navigator; the back
        // button then does nothing.
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    barRow->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(textLabel(m_framework.name, QStringLiteral("font-size: 18px; font-weight: 700; color: white;"), bar));
    // The count comes from the framework's stored courseCount, not from the loaded list, so it can
    // differ from the number of cards in the grid.
    auto* count = textLabel(countText(m_framework.courseCount, QStringLiteral("course")),
                            QStringLiteral("font-size: 12px; color: rgba(255,255,255,220);"), bar);
    count->setObjectName(QStringLiteral("appBarCount"));
    titles->addWidget(count);
    barRow->addLayout(titles, 1);
    layout->addWidget(bar);

    // Order matters: bar, then header, then the body with stretch 1, so only the body grows with
    // the window.
    layout->addWidget(_buildHeader());
    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    // Starting the read here means the spinner is in place the moment the page appears.
    _fetchCourses();
}

// The base colour (shade 700) fills the box under the picture, and the gradient runs from
// transparent at the top to the primary colour at alpha 235 at the bottom, darkening the strip
// where the white texts sit.
QWidget* FrameworkCoursesScreen::_buildHeader() {
    auto* header = new catalogue::PictureBox(this);
    header->setObjectName(QStringLiteral("frameworkHeader"));
    header->setFixedHeight(200);
    header->setBaseColor(m_framework.color.shade(700));
    header->setPicture(catalogue::assetPicture(catalogue::brandingBackground(m_framework.code)));
    QColor bottom = m_framework.color.primary;
    bottom.setAlpha(235);
    header->setGradient(Qt::transparent, bottom);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 16, 20, 16);
    // The stretch above the row pushes the icon and texts down to the bottom of the 200px header.
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(catalogue::frameworkIconBox(m_framework, 32, header), 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(QStringLiteral("Explore Courses"),
                               QStringLiteral("font-size: 13px; color: rgba(255,255,255,220);"), header));
    auto* name = textLabel(m_framework.name, QStringLiteral("font-size: 22px; font-weight: 700; color: white;"), header);
    name->setWordWrap(true);
    texts->addWidget(name);
    auto* chip = textLabel(countText(m_framework.courseCount, QStringLiteral("Course")) + QStringLiteral(" Available"),
                           QStringLiteral("background: rgba(255,255,255,60); color: white; font-weight: 600;"
                                          " border-radius: 10px; padding: 3px 10px;"),
                           header);
    chip->setObjectName(QStringLiteral("headerCount"));
    texts->addWidget(chip, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    column->addLayout(row);
    return header;
}

void FrameworkCoursesScreen::_fetchCourses() {
    // The card list is emptied before the spinner replaces the grid, so cards() reports none while
    // a read is running.
    m_cards.clear();
    replacePage(m_body, ui::centeredProgress(m_body));
    m_loading = true;
    // The task is not awaited; _loadCourses itself puts the result on the page when it completes.
    base::startDetached(_loadCourses());
}

QCoro::Task<void> FrameworkCoursesScreen::_loadCourses() {
    QPointer<FrameworkCoursesScreen> self(this);
    // Each read takes a new number. For example, Retry pressed while read 1 is pending gives read
    // 2 the number 2; when read 1 finishes it sees 1 != 2 and leaves the page alone.
    const int generation = ++m_readGeneration;
    const QString frameworkId = m_framework.id;
    QList<CourseModel> courses;
    QString error;
    try {
        courses = co_await edtech::SupabaseService().getCourses(frameworkId);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // self is null when the screen was deleted during the await; short-circuiting on it first
    // keeps m_readGeneration from being read on a dead object.
    if (!self || generation != m_readGeneration) co_return;
    m_loading = false;
    if (error.isEmpty()) _showCourses(courses);
    else _showError(error);
    // Emitted for both a list and an error, but only by the newest read that completes.
    emit coursesShown();
}

void FrameworkCoursesScreen::_showError(const QString& error) {
    // Retry goes back through _fetchCourses, so it gets a new generation and a spinner like any
    // other read.
    replacePage(m_body, catalogue::errorPage(error, [this] { _fetchCourses(); }, m_body));
}

void FrameworkCoursesScreen::_showCourses(const QList<CourseModel>& courses) {
    m_cards.clear();
    // An empty list gets a centred icon and two lines of text between stretches instead of a grid;
    // m_cards stays empty.
    if (courses.isEmpty()) {
        auto* page = new QWidget(m_body);
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        column->addWidget(catalogue::iconLabel(QStringLiteral("school"), QColor(0xBD, 0xBD, 0xBD), 80, page), 0,
                          Qt::AlignHCenter);
        auto* title = textLabel(QStringLiteral("No Courses Yet"),
                                QStringLiteral("font-size: 20px; font-weight: 700; color: #616161;"), page);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* text = textLabel(QStringLiteral("Courses for this framework will appear here."),
                               QStringLiteral("font-size: 14px; color: #9E9E9E;"), page);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
        replacePage(m_body, page);
        return;
    }
    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("courseGrid"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("courseGridContent"));
    // Column count is width / 320 but never below 2; for example 700px gives 2 columns and 1000px
    // gives 3.
    auto* grid = new ui::RatioGridLayout([](int width) { return std::max(2, width / 320); }, 0.8, 16, content);
    grid->setContentsMargins(16, 16, 16, 16);
    // The user id is read once and compared against every course.
    const auto userId = signedInUserId();
    for (const CourseModel& course : courses) {
        // A card counts as owned only when the course has a creator, a user is signed in, and both
        // ids are equal.
        const bool isOwner = course.createdBy && userId && *course.createdBy == *userId;
        std::function<void()> onEdit;
        if (isOwner)
            onEdit = [this, course] { base::startDetached(_editCourse(course)); };
        auto* card = new CourseCard(
            course, [this, course] { catalogue::showCourseDetail(this, course); }, onEdit, isOwner, content);
        grid->addWidget(card);
        m_cards << card;
    }
    scroll->setWidget(content);
    replacePage(m_body, scroll);
}

// The course is taken by value because the coroutine outlives the caller. The list is re-read only
// when the editor reports a change and the screen still exists.
QCoro::Task<void> FrameworkCoursesScreen::_editCourse(CourseModel course) {
    QPointer<FrameworkCoursesScreen> self(this);
    const bool changed = co_await catalogue::openEditCourse(this, course);
    if (self && changed) _fetchCourses();
}
