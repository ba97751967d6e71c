#pragma once
// The main screen's side navigation: a collapsible rail with one entry for
// the home page and one for each enabled feature, in the order of the
// dashboard's pages (so an entry's index is its page's index), the ed-tech
// hub's three tab sub-entries, and "Logout" at the foot.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QVariantAnimation;
class QVBoxLayout;
class QWidget;

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 300;
    static constexpr int kCollapsedWidth = 120;

    AppDrawer(int selectedIndex, std::function<void(int)> onItemTapped, std::function<void(QString)> onSubSection,
              QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selectedIndex; }
    bool isExpanded() const { return isExpanded_; }
    bool isVirtualLabsExpanded() const { return isVirtualLabsExpanded_; }
    // The entry widget labelled `label` (expanded or short label), or null.
    QWidget* entry(const QString& label) const;
    // Labels of the list's entries in order, as shown now (short labels when collapsed).
    QStringList entryLabels() const;
    QVariantAnimation* widthAnimation() const { return _widthAnimation; }

    void _toggleDrawer();

signals:
    void signOutFinished();

protected:
    // Presses on the rail's empty space stay on the rail (in a narrow window
    // they would otherwise reach the drawer's backdrop and close it).
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct NavigationItem {
        QString label;
        QString shortLabel;
        QString icon;
    };

    void rebuild();
    QWidget* _buildHeader();
    QWidget* _buildNavItem(const QString& icon, const QString& label, const QString& shortLabel, int index,
                           bool isLogout = false);
    QWidget* _buildVirtualLabsDropdown(const QString& icon, const QString& label, const QString& shortLabel, int index);
    QWidget* _buildSubNavItem(const QString& icon, const QString& label, const QString& key);
    void signOut();

    int m_selectedIndex;
    std::function<void(int)> onItemTapped;
    std::function<void(QString)> onSubSection;
    bool isExpanded_ = true;
    bool isVirtualLabsExpanded_ = false;
    QVariantAnimation* _widthAnimation;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};
