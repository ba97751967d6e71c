#pragma once
// The catalogue's first page: the curriculum frameworks as picture cards with
// their course counts, a details dialog for each, and, for course creators,
// the "Add Course" button. Reads through its own ed-tech data access, so it
// works offline from the local cache.

#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class CourseListScreen : public QWidget {
    Q_OBJECT
public:
    explicit CourseListScreen(QWidget* parent = nullptr);

    bool canCreateCourses() const { return m_canCreateCourses; }
    bool isCheckingRole() const { return m_isCheckingRole; }
    bool isLoading() const { return m_loading; }
    const QList<FrameworkStats>& frameworks() const { return m_frameworks; }
    QPushButton* addCourseButton() const { return m_addButton; }

    // Starts the framework read again (what "Retry" and a created course do).
    void _fetchFrameworkStats();
    // The details dialog of one framework.
    QCoro::Task<void> _showFrameworkDetails(FrameworkStats framework);
    // The fixed details text of a known framework code, else `description`.
    static QString frameworkDetailsText(const QString& code, const QString& description);

signals:
    // The framework read finished (its view is shown).
    void frameworksShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _loadFrameworks();
    QCoro::Task<void> _checkUserRole();
    QCoro::Task<void> _addCourse();
    QWidget* _buildFrameworkCard(const FrameworkStats& framework);
    QWidget* _buildBanner();
    void _showList();
    void _showError(const QString& error);
    void _openFramework(const FrameworkStats& framework);
    void _placeAddButton();

    QStackedWidget* m_body = nullptr;
    QPushButton* m_addButton = nullptr;
    QList<FrameworkStats> m_frameworks;
    bool m_canCreateCourses = false;
    bool m_isCheckingRole = true;
    bool m_loading = false;
    int m_readGeneration = 0;
};
