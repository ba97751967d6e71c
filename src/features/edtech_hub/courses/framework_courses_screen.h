#pragma once
// One framework's courses: a coloured header and a two-column grid of course
// cards. Opened as a page of its own from the catalogue; reads the courses
// anew each time it is opened (offline from the local cache).

#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class CourseCard;
class QStackedWidget;

class FrameworkCoursesScreen : public QWidget {
    Q_OBJECT
public:
    explicit FrameworkCoursesScreen(FrameworkStats framework, QWidget* parent = nullptr);

    const FrameworkStats& framework() const { return m_framework; }
    QList<CourseCard*> cards() const { return m_cards; }
    bool isLoading() const { return m_loading; }

    // Starts the course read again ("Retry", a saved edit).
    void _fetchCourses();

signals:
    // The course read finished and its view is in place.
    void coursesShown();

private:
    QCoro::Task<void> _loadCourses();
    QCoro::Task<void> _editCourse(CourseModel course);
    void _showCourses(const QList<CourseModel>& courses);
    void _showError(const QString& error);
    QWidget* _buildHeader();

    const FrameworkStats m_framework;
    QStackedWidget* m_body = nullptr;
    QList<CourseCard*> m_cards;
    bool m_loading = false;
    int m_readGeneration = 0;
};
