#pragma once
// The entry to the jobs module: it shows each signed-in user the dashboard
// of their role, and lets management and community users choose between
// the employer's and the employee's dashboard. It follows every session
// change; the choice is never stored.

#include <QWidget>

class QVBoxLayout;

class HrPayrollLandingScreen : public QWidget {
    Q_OBJECT
public:
    // What the page shows.
    enum class View { loading, employer, employee, chooser };

    explicit HrPayrollLandingScreen(QWidget* parent = nullptr);

    View view() const { return m_view; }
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* _buildRoleSelectionScreen();
    QWidget* _buildRoleCard(const QString& title, const QString& subtitle, const QString& iconName, const QColor& color,
                            void (HrPayrollLandingScreen::*action)());
    void _navigateToEmployerDashboard();
    void _navigateToEmployeeDashboard();

    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    View m_view = View::loading;
    bool m_built = false;
    bool m_connected = false;
};
