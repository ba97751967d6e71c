#pragma once
// What the employer's and the employee's screens share: a light-grey screen
// whose tab buttons switch a stack of tab pages, the window's providers
// (looked up when the screen is first shown; a change rebuilds the page on
// the next turn of the event loop) and the way into live tracking.

#include "core/models/hr_payroll_model.h"

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AuthProvider;
class EmployeeProvider;
class JobProvider;
class QStackedWidget;
class QVBoxLayout;

namespace hr {

class TabButtons;

class JobsDashboard : public QWidget {
    Q_OBJECT
public:
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int index);

protected:
    // How a tab page scrolls.
    enum class Scrolling { none, scroll, pullToRefresh };

    // `role` names the screen ("<role>Dashboard") and its tab pages ("<role>TabPage").
    JobsDashboard(const QString& role, QWidget* parent);

    // The screen's column; what stands above the tabs goes in first.
    QVBoxLayout* column() const { return m_column; }
    // Adds the row of tab buttons (labels and icon names; on a strip with
    // `strip`) with `barMargins` around it, and the stack of pages below.
    void addTabs(const QList<QPair<QString, QString>>& labelsAndIcons, bool strip, const QMargins& barMargins);
    // The usual margins of a tab page's content.
    static QMargins pageMargins() { return {16, 12, 16, 24}; }
    // Adds the next tab's page and returns the layout of its content;
    // `onRefresh` runs on pull-to-refresh.
    QVBoxLayout* addTabPage(Scrolling scrolling, const QMargins& margins,
                            std::function<QCoro::Task<void>()> onRefresh = {});

    void showEvent(QShowEvent* event) override;
    // Once, on the first show, after the providers were looked up.
    virtual void firstShown() = 0;
    // Builds the selected tab again.
    virtual void rebuild() = 0;
    void scheduleRebuild();
    void _navigateToJobTracking(const Job& job);

    QPointer<AuthProvider> m_auth;
    QPointer<JobProvider> m_jobs;
    QPointer<EmployeeProvider> m_employees;
    int m_selectedTab = 0;
    TabButtons* m_tabButtons = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<QVBoxLayout*> m_tabContent;

private:
    QString m_role;
    QVBoxLayout* m_column;
    bool m_started = false;
    bool m_rebuildScheduled = false;
};

} // namespace hr
