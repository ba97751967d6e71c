#pragma once
// The dashboard's home page: the welcome banner, the quick actions, the
// student recommendations, the statistics grid and the reports row, top to
// bottom, 32 apart. Breakpoints are taken on the width the page is given.

#include <QWidget>

#include <functional>

class QBoxLayout;
class QFrame;
class QLabel;
class StatsGrid;
class PersonalizedStudentSection;
class ModernWelcomeBanner;

class QuickActionsRow : public QWidget {
    Q_OBJECT
public:
    explicit QuickActionsRow(QWidget* parent = nullptr);

    // Whether the buttons stand under the heading (the row is too narrow
    // for the heading and all three side by side).
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_row;
    QLabel* m_heading;
    QWidget* m_buttons;

    QWidget* _buildQuickAction(const QString& icon, const QString& label, const QColor& accent,
                               std::function<void()> onTap);
    void _openCreateProject();
};

class MainContent : public QWidget {
    Q_OBJECT
public:
    explicit MainContent(QWidget* parent = nullptr);

    // Whether the reports and insights cards stand side by side (width > 1024).
    bool reportsSideBySide() const;
    static bool sideBySideForWidth(int width) { return width > 1024; }

    ModernWelcomeBanner* banner() const { return m_banner; }
    StatsGrid* statsGrid() const { return m_stats; }
    PersonalizedStudentSection* studentSection() const { return m_student; }
    QFrame* reportsCard() const { return m_reports; }
    QFrame* insightsCard() const { return m_insights; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeReports(int width);

    ModernWelcomeBanner* m_banner;
    StatsGrid* m_stats;
    PersonalizedStudentSection* m_student;
    QFrame* m_reports;
    QFrame* m_insights;
    QBoxLayout* m_reportsRow;
};
