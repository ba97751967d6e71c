/*
 * The framework catalogue page. The constructor builds a title, a stacked body and a floating "Add
 * Course" button, then starts two detached coroutines: the framework read and the role check.
 * _loadFrameworks swaps the spinner page for a list page or a retryable error page through
 * replacePage, and a generation counter drops results of reads that a newer read has replaced.
 * Tapping a card or its "View Courses" button pushes FrameworkCoursesScreen through the Navigator,
 * and the details dialog reaches the same push when it closes with its "explore" answer. The add
 * button sits outside every layout, so _placeAddButton moves it after each resize and each page
 * swap, and a created course restarts the read.
 */
#include "features/edtech_hub/courses/course_list_screen.h"

#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/courses/framework_courses_screen.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using base::consolePrint;
using catalogue::countText;
using catalogue::replacePage;
using catalogue::textLabel;

namespace {

// Framework cards (and the column they sit in) grow no wider than this.
constexpr int kCardMaxWidth = 800;

// Decodes each item as UTF-8 so the emoji and bullets survive, then joins the items with newlines;
// an empty item gives a blank line, e.g. {"a", "", "b"} becomes "a\n\nb".
QString lines(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) out << QString::fromUtf8(item);
    return out.join(QLatin1Char('\n'));
}

// The function-local static is built on the first call only and returned by reference, as in
// wroText and fllText, so the long text is joined once per process.
const QString& customText() {
    static const QString text = lines({
        "🎓 Custom STEM Curriculum", "",
        "A comprehensive, age-appropriate learning pathway designed to build robotics and STEM skills progressively.",
        "",
        "📚 Three Age Categories:",
        "• Explorers (10-13): Discovery & Wonder", "  Focus on hands-on learning with immediate results", "",
        "• Innovators (14-16): Integration & Design", "  Problem-solving with multi-component systems", "",
        "• Architects (17-20): Engineering & Optimization", "  Professional practices and team collaboration", "",
        "🎯 Three Complexity Levels:",
        "• Level 1 - Foundations (2-4 hours)", "  Single concept projects with immediate feedback", "",
        "• Level 2 - Integration (1-2 weeks)", "  Multiple components, system thinking", "",
        "• Level 3 - Mastery (3-6 weeks)", "  Complex systems, professional standards", "",
        "Perfect for building a strong foundation from beginner to advanced levels!"});
    return text;
}

const QString& wroText() {
    static const QString text = lines({
        "🤖 World Robot Olympiad (WRO)", "",
        "An international robotics competition for young people around the world.", "",
        "🌍 Age Categories:", "• Elementary (8-12 years)", "• Junior (11-15 years)", "• Senior (14-19 years)",
        "• University (17-25 years)", "",
        "🏆 Competition Categories:", "• RoboMission: Set challenges on game mat",
        "• RoboSports: Sports-themed challenges", "• Future Innovators: Real-world problem solving",
        "• Future Engineers: Self-driving car challenge", "",
        "🎯 Benefits:", "✓ International competition experience", "✓ Team collaboration skills",
        "✓ Creative problem solving", "✓ STEM education through hands-on activities", "",
        "Join thousands of students worldwide competing in WRO!"});
    return text;
}

const QString& fllText() {
    static const QString text = lines({
        "🎮 FIRST LEGO League (FLL)", "",
        "Hands-on STEM program for youth using LEGO robotics.", "",
        "👥 Three Divisions:",
        "• Discover (4-6 years)", "  Introduction to STEM for youngest learners", "",
        "• Explore (6-10 years)", "  Foundation building with teamwork focus", "",
        "• Challenge (9-16 years)", "  Full competition with multiple components", "",
        "🎯 Three Main Components:",
        "1. Robot Game (33%)", "   Autonomous robot missions on themed mat", "",
        "2. Innovation Project (33%)", "   Research and present solutions", "",
        "3. Core Values (34%)", "   Teamwork and gracious professionalism", "",
        "💡 Core Values:", "✓ Discovery", "✓ Innovation", "✓ Impact", "✓ Inclusion", "✓ Teamwork", "✓ Fun", "",
        "Prepare for real-world challenges while having fun!"});
    return text;
}

// Matches codes exactly and case-sensitively; any other code, including an empty one, falls back
// to the hero banner.
QString cardPicture(const QString& code) {
    if (code == QStringLiteral("CUSTOM")) return QStringLiteral("assets/custom 2.jpg");
    if (code == QStringLiteral("WRO")) return QStringLiteral("assets/custom 3.jpg");
    if (code == QStringLiteral("FLL")) return QStringLiteral("assets/custom 1.jpg");
    return QStringLiteral("assets/images/branding/hero_banner.jpg");
}

// Takes the colour by value, so the caller's colour keeps its own alpha; `alpha` is on Qt's 0–255
// scale.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// One figure of the details dialog: icon, value in bold, label in grey.
QWidget* _buildStatColumn(const QString& icon, const QString& value, const QString& label, const QColor& color,
                          QWidget* parent) {
    // Zero margins and centred children let the three columns, each given stretch 1 by the caller,
    // line up evenly in the figures row.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(catalogue::iconLabel(icon, color, 24, box), 0, Qt::AlignHCenter);
    auto* number = textLabel(value, QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(color.name()), box);
    number->setAlignment(Qt::AlignHCenter);
    column->addWidget(number);
    auto* caption = textLabel(label, QStringLiteral("font-size: 12px; color: #757575;"), box);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    return box;
}

// Only the width is fixed; the height follows the row the rule is added to.
QFrame* verticalRule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: #D0D0D0;"));
    return line;
}

} // namespace

// The add button is a child of this screen but is never added to `layout`, so it floats over
// m_body and is positioned by hand.
CourseListScreen::CourseListScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("courseListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = textLabel(QStringLiteral("ZOZA Zezuzer"),
                            QStringLiteral("font-size: 18px; font-weight: 600; color: #212121; padding: 12px;"), this);
    title->setObjectName(QStringLiteral("courseListTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_addButton = new QPushButton(ui::materialIcon(QStringLiteral("add"), Qt::white, 20), QStringLiteral("Add Course"),
                                  this);
    m_addButton->setObjectName(QStringLiteral("addCourseButton"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border: none;"
                                              " border-radius: 24px; padding: 12px 20px; font-weight: 600; }"
                                              "QPushButton:hover { background: #1565C0; }"));
    // Stays hidden until _checkUserRole finishes and allows course creation; m_isCheckingRole
    // starts true for that wait.
    m_addButton->hide();
    // The click returns at once; _addCourse checks by itself whether the screen still exists after
    // its dialog.
    connect(m_addButton, &QPushButton::clicked, this, [this] { base::startDetached(_addCourse()); });

    // The spinner appears synchronously here, then the framework read and the role check run side
    // by side and may finish in either order.
    _fetchFrameworkStats();
    base::startDetached(_checkUserRole());
}

// Because the add button lives outside the layout, nothing else moves it when the screen changes
// size.
void CourseListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void CourseListScreen::_placeAddButton() {
    m_addButton->adjustSize();
    // Pins the button 16px from the bottom-right corner, e.g. a 400×800 screen with a 150×48
    // button gives (234, 736); raise keeps it stacked above its sibling m_body.
    m_addButton->move(width() - m_addButton->width() - 16, height() - m_addButton->height() - 16);
    m_addButton->raise();
}

// May be called while a read is still running (Retry, a created course); each call starts a fresh
// read, and the generation check in _loadFrameworks makes only the newest one show its result.
void CourseListScreen::_fetchFrameworkStats() {
    auto* spinner = ui::centeredProgress(m_body);
    replacePage(m_body, spinner);
    m_loading = true;
    base::startDetached(_loadFrameworks());
}

QCoro::Task<void> CourseListScreen::_loadFrameworks() {
    QPointer<CourseListScreen> self(this);
    // The generation is taken before the await. Example: read 1 takes 1, Retry starts read 2,
    // which takes 2; when read 1 resumes, 1 ≠ 2, so it returns without touching the page,
    // m_loading or the signal.
    const int generation = ++m_readGeneration;
    QList<FrameworkStats> frameworks;
    QString error;
    // Any std::exception becomes error text so the screen can show the error page instead of the
    // coroutine failing silently.
    try {
        frameworks = co_await edtech::SupabaseService().getFrameworkStats();
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // `self` is tested first because the screen may have been destroyed during the await, and
    // reading m_readGeneration would then touch freed memory.
    if (!self || generation != m_readGeneration) co_return;
    m_loading = false;
    // frameworksShown is emitted after either outcome, so listeners learn the read finished even
    // when it failed.
    if (!error.isEmpty()) {
        _showError(error);
    } else {
        m_frameworks = frameworks;
        _showList();
    }
    emit frameworksShown();
}

// A failed role check counts as "not allowed": it is only logged, and the button stays hidden.
QCoro::Task<void> CourseListScreen::_checkUserRole() {
    QPointer<CourseListScreen> self(this);
    bool allowed = false;
    try {
        allowed = co_await edtech::SupabaseService().canCreateCourses();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error checking user role: ") + base::errorText(e));
        allowed = false;
    }
    // If the screen is gone, m_isCheckingRole is never cleared, but no one can read it then.
    if (!self) co_return;
    m_canCreateCourses = allowed;
    m_isCheckingRole = false;
    m_addButton->setVisible(allowed);
    // Positions the button now that it may have just become visible, using its current size rather
    // than the one from the last resize.
    _placeAddButton();
}

// The list is read again only when the dialog reports a created course and the screen still
// exists.
QCoro::Task<void> CourseListScreen::_addCourse() {
    QPointer<CourseListScreen> self(this);
    const bool created = co_await catalogue::openAddCourse(this);
    if (self && created) _fetchFrameworkStats();
}

void CourseListScreen::_showError(const QString& error) {
    // The Retry lambda captures `this`; the error page is a child of m_body, so it cannot outlive
    // the screen it calls back into.
    replacePage(m_body, catalogue::errorPage(error, [this] { _fetchFrameworkStats(); }, m_body));
}

void CourseListScreen::_showList() {
    QWidget* page = nullptr;
    // An empty framework list is shown as a plain centred message, not as an error.
    if (m_frameworks.isEmpty()) {
        auto* label = textLabel(QStringLiteral("No frameworks available"),
                                QStringLiteral("font-size: 16px; color: #757575;"), m_body);
        label->setAlignment(Qt::AlignCenter);
        page = label;
    } else {
        auto* scroll = new QScrollArea(m_body);
        scroll->setObjectName(QStringLiteral("frameworkList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        content->setObjectName(QStringLiteral("frameworkListContent"));
        // One centred column, as wide as a card may be.
        auto* centre = new QHBoxLayout(content);
        // The 80px bottom margin lets the last card scroll clear of the add button, which sits
        // 16px above the bottom edge.
        centre->setContentsMargins(16, 16, 16, 80);
        auto* inner = new QWidget(content);
        inner->setMaximumWidth(kCardMaxWidth);
        centre->addWidget(inner);
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);
        column->addWidget(_buildBanner());
        // One card per framework in m_frameworks order, under the banner; the final stretch keeps
        // a short list at the top.
        for (const FrameworkStats& framework : m_frameworks) column->addWidget(_buildFrameworkCard(framework));
        column->addStretch(1);
        scroll->setWidget(content);
        page = scroll;
    }
    // After the swap the button is placed and raised again so it stays above the new page.
    replacePage(m_body, page);
    _placeAddButton();
}

// The two stretches centre the icon, title and text vertically inside the fixed 200px banner.
QWidget* CourseListScreen::_buildBanner() {
    auto* banner = new catalogue::PictureBox;
    banner->setObjectName(QStringLiteral("learningPathBanner"));
    banner->setFixedHeight(200);
    banner->setCornerRadius(16);
    banner->setBaseColor(QColor(0x15, 0x65, 0xC0));
    banner->setPicture(catalogue::assetPicture(QStringLiteral("assets/custom 1.jpg")));
    banner->setGradient(QColor(0x0D, 0x47, 0xA1, 225), QColor(0x42, 0xA5, 0xF5, 200), true);
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(catalogue::iconLabel(QStringLiteral("rocket_launch"), Qt::white, 40, banner));
    column->addWidget(textLabel(QStringLiteral("Choose Your Learning Path"),
                                QStringLiteral("font-size: 24px; font-weight: 700; color: white;"), banner));
    auto* text = textLabel(QStringLiteral("Select a program that matches your goals and experience level. Each pathway "
                                          "is designed to build your skills progressively."),
                           QStringLiteral("font-size: 14px; color: rgba(255,255,255,230);"), banner);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return banner;
}

// Each lambda captures `framework` by value, so every card keeps its own copy even after
// m_frameworks is replaced by a later read.
QWidget* CourseListScreen::_buildFrameworkCard(const FrameworkStats& framework) {
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("frameworkCard"));
    card->setAccessibleName(framework.name);
    card->setMaximumSize(kCardMaxWidth, 400);
    // The card height stays between 320 and 400px; its width grows to at most kCardMaxWidth.
    card->setMinimumHeight(320);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(card, &ui::TapFrame::tapped, this, [this, framework] { _openFramework(framework); });
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* picture = new catalogue::PictureBox(card);
    picture->setCornerRadius(20);
    picture->setBaseColor(framework.color.shade(700));
    picture->setPicture(catalogue::assetPicture(cardPicture(framework.code)));
    // The darkening plus a gradient from transparent to the framework colour at alpha 235 puts a
    // near-solid colour band under the white text at the bottom.
    picture->setDarken(0.3);
    picture->setGradient(Qt::transparent, withAlpha(framework.color.primary, 235));
    stack->addWidget(picture);

    // The layout is set on the picture itself, so the icon, name, count chip and buttons are drawn
    // over the image.
    auto* column = new QVBoxLayout(picture);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(catalogue::frameworkIconBox(framework, 32, picture), 0, Qt::AlignLeft);
    auto* name = textLabel(framework.name, QStringLiteral("font-size: 26px; font-weight: 700; color: white;"), picture);
    name->setObjectName(QStringLiteral("frameworkName"));
    name->setWordWrap(true);
    column->addWidget(name);
    auto* chip = textLabel(countText(framework.courseCount, QStringLiteral("Course")),
                           QStringLiteral("background: rgba(255,255,255,60); color: white; font-weight: 600;"
                                          " border-radius: 12px; padding: 4px 12px;"),
                           picture);
    chip->setObjectName(QStringLiteral("frameworkCourseCount"));
    column->addWidget(chip, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* view = new QPushButton(ui::materialIcon(QStringLiteral("school"), framework.color.shade(800), 20),
                                 QStringLiteral("View Courses"), picture);
    view->setCursor(Qt::PointingHandCursor);
    view->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: none; border-radius: 10px;"
                                       " padding: 10px 16px; font-weight: 700; }")
                            .arg(framework.color.shade(800).name()));
    connect(view, &QPushButton::clicked, this, [this, framework] { _openFramework(framework); });
    buttons->addWidget(view, 1);
    auto* details = new QPushButton(ui::materialIcon(QStringLiteral("info_outline"), Qt::white, 20),
                                    QStringLiteral("Details"), picture);
    details->setCursor(Qt::PointingHandCursor);
    details->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 2px solid white;"
                                          " border-radius: 10px; padding: 8px 16px; font-weight: 600; }"));
    // The details dialog is awaited in a detached coroutine, so the click handler returns at once.
    connect(details, &QPushButton::clicked, this,
            [this, framework] { base::startDetached(_showFrameworkDetails(framework)); });
    buttons->addWidget(details);
    column->addLayout(buttons);
    return card;
}

// Without a Navigator above this widget, tapping does nothing.
void CourseListScreen::_openFramework(const FrameworkStats& framework) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    // The navigator and framework are passed as parameters, not captured, because a coroutine
    // lambda's captures live in the temporary lambda object, which is destroyed after the first
    // suspension; parameters are copied into the coroutine frame.
    base::startDetached([](ui::Navigator* n, FrameworkStats f) -> QCoro::Task<void> {
        co_await n->push(new FrameworkCoursesScreen(f), QStringLiteral("/framework_courses"));
    }(nav, framework));
}

// Only the exact codes CUSTOM, WRO and FLL get fixed text; every other code shows the stored
// description, even when it is empty.
QString CourseListScreen::frameworkDetailsText(const QString& code, const QString& description) {
    if (code == QStringLiteral("CUSTOM")) return customText();
    if (code == QStringLiteral("WRO")) return wroText();
    if (code == QStringLiteral("FLL")) return fllText();
    return description;
}

// The dialog is parented to the window, not the screen; `self` guards the work after the await,
// when the screen may already be gone.
QCoro::Task<void> CourseListScreen::_showFrameworkDetails(FrameworkStats framework) {
    QPointer<CourseListScreen> self(this);
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("frameworkDetails"));
    dialog->setWindowTitle(framework.name);
    dialog->setMaximumSize(500, 600);
    // Height is min(600, window height − 40), e.g. a 500px window gives a 460px dialog and a 900px
    // window gives 600.
    dialog->resize(500, std::min(600, window() ? window()->height() - 40 : 600));
    dialog->setStyleSheet(QStringLiteral("#frameworkDetails { background: white; }"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new catalogue::PictureBox(dialog);
    header->setObjectName(QStringLiteral("detailsHeader"));
    header->setFixedHeight(150);
    header->setBaseColor(framework.color.primary);
    header->setPicture(catalogue::assetPicture(catalogue::brandingBackground(framework.code)));
    header->setPictureOpacity(0.35);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 8, 8, 16);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeDetails"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(ui::materialIcon(QStringLiteral("close"), Qt::white, 24));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // Closing through this button gives no "explore" answer, so the framework is not opened.
    connect(close, &QToolButton::clicked, dialog, [close] { ui::closeDialog(close); });
    headerColumn->addWidget(close, 0, Qt::AlignRight);
    headerColumn->addStretch(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(catalogue::iconLabel(framework.icon, Qt::white, 36, header));
    auto* name = textLabel(framework.name, QStringLiteral("font-size: 22px; font-weight: 700; color: white;"), header);
    name->setWordWrap(true);
    titleRow->addWidget(name, 1);
    headerColumn->addLayout(titleRow);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 20, 24, 20);
    bodyColumn->setSpacing(20);
    auto* text = textLabel(frameworkDetailsText(framework.code, framework.description),
                           QStringLiteral("font-size: 14px; color: #424242;"), body);
    text->setObjectName(QStringLiteral("frameworkDetailsText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bodyColumn->addWidget(text);
    auto* figures = new QFrame(body);
    figures->setObjectName(QStringLiteral("detailsFigures"));
    // Alpha 28 gives a faint tint; HexArgb is needed because QColor::name() with no argument
    // writes #RRGGBB and would drop the alpha.
    figures->setStyleSheet(QStringLiteral("#detailsFigures { background: %1; border-radius: 12px; }")
                               .arg(withAlpha(framework.color.primary, 28).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(figures);
    row->setContentsMargins(12, 16, 12, 16);
    row->addWidget(_buildStatColumn(QStringLiteral("school"), QString::number(framework.courseCount),
                                    QStringLiteral("Courses"), framework.color.primary, figures), 1);
    row->addWidget(verticalRule(figures));
    row->addWidget(_buildStatColumn(QStringLiteral("people"), QStringLiteral("0"), QStringLiteral("Enrolled"),
                                    framework.color.primary, figures), 1);
    row->addWidget(verticalRule(figures));
    row->addWidget(_buildStatColumn(QStringLiteral("star"), QStringLiteral("4.8"), QStringLiteral("Rating"),
                                    framework.color.primary, figures), 1);
    bodyColumn->addWidget(figures);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto* footer = new QWidget(dialog);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 12, 24, 20);
    auto* explore = new QPushButton(QStringLiteral("Explore Courses"), footer);
    explore->setObjectName(QStringLiteral("exploreCourses"));
    explore->setCursor(Qt::PointingHandCursor);
    explore->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                          " padding: 12px; font-size: 15px; font-weight: 700; }")
                               .arg(framework.color.primary.name()));
    // Closes the dialog with the answer "explore", which the await below checks for.
    connect(explore, &QPushButton::clicked, dialog, [explore] { ui::closeDialog(explore, QStringLiteral("explore")); });
    footerRow->addWidget(explore);
    layout->addWidget(footer);

    // Only the "explore" answer opens the framework; the close button or any other way of
    // dismissing the dialog just returns.
    const QVariant answer = co_await ui::showDialog(dialog);
    if (self && answer.toString() == QStringLiteral("explore")) _openFramework(framework);
}
