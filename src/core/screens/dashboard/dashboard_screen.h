#pragma once
// The main screen of every signed-in user: the pages derived from the
// flavour's enabled features (page 0 is the home page), the side navigation
// rail (inline in windows at least 768 wide, a slide-in drawer otherwise),
// the app bar with search, store, cart and the profile header, and the rules
// that open the ed-tech hub on a chosen tab.
//
// Only the selected page exists: moving to another page discards the old
// one, and coming back builds it anew.

#include "core/widgets/screen_directory.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class AppDrawer;
class QLabel;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class QAction;
class QMenu;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 768;

    explicit DashboardScreen(QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // What the screen shows now (for tests and accessibility).
    int selectedIndex() const { return selectedIndex_; }
    const QStringList& pageTitles() const { return _pageTitles; }
    QString appBarTitle() const;
    QString virtualLabsSubSection() const { return virtualLabsSubSection_; }
    bool isWide() const;
    bool isDrawerOpen() const;
    AppDrawer* rail() const { return m_rail; }
    QWidget* currentPage() const { return m_page; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* storeButton() const { return m_storeButton; }
    QWidget* profileSection() const { return m_profileHost; }
    QMenu* profileMenu() const { return m_profileMenu; }
    bool isLoadingProfile() const { return isLoadingProfile_; }
    std::optional<QString> fullName() const { return fullName_; }
    std::optional<QString> profileAvatarUrl() const { return profileAvatarUrl_; }

    void openDrawer();
    void closeDrawer();

    static EdTechScreen _getEdTechScreenFromSubSection(const QString& subSection);
    static QString initialsFor(const std::optional<QString>& fullName);
    static QString shortNameFor(const std::optional<QString>& fullName);

signals:
    void profileLoaded();
    void searchOpened(QWidget* dialog);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PageOption {
        std::function<QWidget*()> build;
    };

    void _buildPageOptions();
    void _buildPageContent();
    QCoro::Task<void> _loadUserProfile();
    void _buildProfileSection();
    QWidget* _buildDefaultAvatar(int diameter);
    // Cuts the greeting of the profile header to the room the app bar leaves.
    void fitWelcome();
    static constexpr int kAvatarRoom = 72;  // the avatar, its ring and the paddings around them
    QString _getInitials() const { return initialsFor(fullName_); }
    QString _getShortName() const { return shortNameFor(fullName_); }
    void _onItemTapped(int index);
    void _navigateToVirtualLabsSubSection(const QString& subSection);
    QWidget* _buildAppBar();
    void applyLayout();
    void openSearch();
    void loadAvatar(QLabel* target, int diameter);

    QList<PageOption> _widgetOptions;
    QStringList _pageTitles;
    QList<bool> _needsScrollWrapper;
    int selectedIndex_ = 0;
    QString virtualLabsSubSection_ = QStringLiteral("courses");
    quint64 edTechKey = 0;
    std::optional<QString> profileAvatarUrl_;
    std::optional<QString> fullName_;
    bool isLoadingProfile_ = true;

    AppDrawer* m_rail;
    QWidget* m_body;
    QHBoxLayout* m_bodyLayout;
    QWidget* m_pageArea;
    QVBoxLayout* m_pageAreaLayout;
    QWidget* m_page = nullptr;
    quint64 m_pageKey = 0;
    int m_pageIndex = -1;
    QWidget* m_appBar = nullptr;
    QLabel* m_title;
    QPointer<QLabel> m_welcome;
    QPointer<QToolButton> m_profileButton;
    QToolButton* m_menuButton;
    QToolButton* m_searchButton;
    QToolButton* m_storeButton;
    QWidget* m_profileHost;
    QHBoxLayout* m_profileLayout;
    QMenu* m_profileMenu = nullptr;
    QWidget* m_scrim;
    bool m_wide = true;
};
