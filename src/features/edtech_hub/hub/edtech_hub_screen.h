#pragma once
// The ed-tech hub: one screen with three tabs, the course catalogue, the
// community forum and the points leaderboard. All three pages are created
// when the hub is, so each starts loading at once, and they stay alive side
// by side: switching tabs changes the title and the visible page, never
// rebuilds or reloads a page. The tab is chosen from the app bar's menu.
// Opened as a screen of its own (a pushed route), its app bar has a back
// button; the widget says so in its property "showsBackButton".

#include "core/widgets/screen_directory.h"

#include <QWidget>

#include <array>

class QMenu;
class QStackedWidget;
class QToolButton;

namespace ui {
class PageAppBar;
}

class EdtechHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit EdtechHubScreen(EdTechScreen initialScreen = EdTechScreen::courses, QWidget* parent = nullptr);

    EdTechScreen initialScreen() const { return m_initialScreen; }
    EdTechScreen currentScreen() const { return _currentScreen; }
    // The page of a tab (alive whether shown or not).
    QWidget* page(EdTechScreen screen) const;
    QString title() const;
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }

    // What choosing a menu entry does: shows that tab's page and title.
    void selectScreen(EdTechScreen screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build();

    const EdTechScreen m_initialScreen;
    EdTechScreen _currentScreen;
    ui::PageAppBar* m_appBar = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<QWidget*, 3> m_pageOf{};
    bool m_routeChecked = false;
};
