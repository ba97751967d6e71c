/*
 * Builds the hub's one screen: an app bar with a title and a menu button, above a stack that holds
 * one page per tab. The constructor calls _build, which reads _currentScreen for the first title
 * and page, so that field must be set in the initializer list first. Choosing a menu entry calls
 * selectScreen, which keeps the title, _currentScreen and the visible stack index in step. Both
 * _build and selectScreen use the enum value cast to int as the stack index, so the pages must be
 * added in the order of those values. On the first show, showEvent decides once whether the bar
 * gets a back button.
 */
#include "features/edtech_hub/hub/edtech_hub_screen.h"

#include "core/widgets/placeholder_page.h"
#include "features/edtech_hub/courses/course_list_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "features/edtech_hub/leaderboard/leaderboard_screen.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"

#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the order of both the menu entries and the stacked pages. That order must follow the enum
// values, because int(screen) is the stack index and std::size_t(screen) indexes m_pageOf's three
// slots.
constexpr std::array<EdTechScreen, 3> kScreens = {EdTechScreen::courses, EdTechScreen::socialForum,
                                                  EdTechScreen::leaderboard};

QString iconOf(EdTechScreen screen) {
    switch (screen) {
    case EdTechScreen::courses: return QStringLiteral("school");
    case EdTechScreen::socialForum: return QStringLiteral("group");
    case EdTechScreen::leaderboard: return QStringLiteral("leaderboard");
    }
    // A value outside the three cases gets an empty icon name.
    return {};
}

// The page of each tab, made without arguments.
QWidget* makePage(EdTechScreen screen) {
    switch (screen) {
    case EdTechScreen::courses: return new CourseListScreen;
    case EdTechScreen::socialForum: return new SocialForumScreen;
    case EdTechScreen::leaderboard: return new LeaderboardScreen;
    }
    // A value outside the three cases gets no page.
    return nullptr;
}

} // namespace

EdtechHubScreen::EdtechHubScreen(EdTechScreen initialScreen, QWidget* parent)
    : QWidget(parent), m_initialScreen(initialScreen), _currentScreen(initialScreen) {
    setObjectName(QStringLiteral("edtechHub"));
    setProperty("showsBackButton", true);
    _build();
}

void EdtechHubScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The check runs once. The flag is set before any early return, so a first show with no
    // navigator, or with nothing to pop, is never tried again on later shows.
    if (m_routeChecked) return;
    m_routeChecked = true;
    // A route of its own above another one: the bar gets the way back.
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav || !nav->canPop()) return;
    // Walks up from the parent, not from the hub itself. The first ancestor the navigator reports
    // as the current route turns the back button on.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (nav->isCurrent(w)) {
            m_appBar->showBackButton();
            return;
        }
    }
}

void EdtechHubScreen::_build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar = new ui::PageAppBar(edTechScreenTitle(_currentScreen), this);
    m_menuButton = new QToolButton(m_appBar);
    m_menuButton->setObjectName(QStringLiteral("appBarAction"));
    m_menuButton->setIcon(ui::materialIcon(QStringLiteral("more_vert"), QColor(0, 0, 0, 222), 24));
    m_menuButton->setIconSize(QSize(24, 24));
    m_menuButton->setToolTip(QStringLiteral("Show menu"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // InstantPopup opens the menu on any press. The style sheet below hides the arrow Qt draws on
    // a button that has a menu.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_menuButton);
    for (EdTechScreen screen : kScreens) {
        QAction* entry = m_menu->addAction(ui::materialIcon(iconOf(screen), QColor(0, 0, 0, 138), 24),
                                           edTechScreenTitle(screen));
        // Each entry captures its own tab by value, so every lambda still holds the right tab
        // after the loop ends.
        connect(entry, &QAction::triggered, this, [this, screen] { selectScreen(screen); });
    }
    m_menuButton->setMenu(m_menu);
    m_appBar->addAction(m_menuButton);
    layout->addWidget(m_appBar);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("hubPages"));
    for (EdTechScreen screen : kScreens) {
        QWidget* page = makePage(screen);
        // page() looks pages up here by tab, without going through the stack.
        m_pageOf[std::size_t(screen)] = page;
        m_pages->addWidget(page);
    }
    m_pages->setCurrentIndex(int(_currentScreen));
    // Stretch 1 gives the stack all the height left under the app bar.
    layout->addWidget(m_pages, 1);
}

QWidget* EdtechHubScreen::page(EdTechScreen screen) const { return m_pageOf[std::size_t(screen)]; }

QString EdtechHubScreen::title() const { return m_appBar->title(); }

void EdtechHubScreen::selectScreen(EdTechScreen screen) {
    // Choosing the tab already shown does nothing, so the title and page are not set again.
    if (screen == _currentScreen) return;
    _currentScreen = screen;
    m_appBar->setTitle(edTechScreenTitle(screen));
    m_pages->setCurrentIndex(int(screen));
}
