#pragma once
// The social page of the dashboard: four pages in one stack, created
// together and kept alive, chosen in a bottom navigation bar — "Feed",
// "Discover", "Chat" and "Profile" (the member's social profile). Pages not
// built yet are titled placeholders.

#include <QWidget>

class QStackedWidget;

class SocialFeedScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialFeedScreen(QWidget* parent = nullptr);

    int selectedTab() const;
    void selectTab(int index);
    QWidget* page(int index) const;

private:
    void _redrawNavigation();

    QStackedWidget* m_pages = nullptr;
    QList<QWidget*> m_items;
};
