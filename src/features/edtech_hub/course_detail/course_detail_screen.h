#pragma once
// One course, the learner's home inside it: a collapsing header with the
// course picture (and a play button for its introduction video), the
// information block with the learner's progress, and a pinned tab bar over
// "Content" (a card per topic, opening the topic page), "Notes" (each
// topic's lesson, expandable) and "Progress".
//
// A topic counts as completed when the signed-in learner has completed it
// (their own rows of user_topic_progress), never by the shared
// topics.is_completed flag; offline, or when that read fails, nothing shows
// completed. Marking complete happens on the topic page, which calls back
// here to write the completion; the figures are read again once it succeeded.

#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/services/supabase_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class CircularProgressIndicator;
class CollapsingHeaderView;
class NetworkImage;
class TabStrip;
} // namespace ui

class CourseProgressCircle;

class CourseDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CourseDetailScreen(CourseModel course, QWidget* parent = nullptr);

    // Shows the course in a sheet that may take the window's full height
    // (how the framework grid and the course studio open it).
    static QCoro::Task<void> showAsSheet(QWidget* from, CourseModel course);

    const CourseModel course;

    // ---- state (read by tests) ----
    const QList<TopicModel>& topics() const { return m_topics; }
    const std::optional<CourseProgress>& progress() const { return m_progress; }
    bool isLoading() const { return m_isLoading; }
    ui::CollapsingHeaderView* view() const { return m_view; }
    ui::TabStrip* tabs() const { return m_tabs; }
    QWidget* tabPage(int index) const;

    QCoro::Task<void> _loadCourseData();
    QCoro::Task<void> _openTopicDetail(TopicModel topic, int index);
    QCoro::Task<void> _playIntroVideo();
    static QString _getTotalDuration(const QList<TopicModel>& topics);

private:
    void _buildHeader();
    void _buildInfoBlock();
    void _refresh();
    void _refreshContentTab();
    void _refreshNotesTab();
    void _refreshProgressTab();
    void _showTab(int index);
    QCoro::Task<void> _loadHeaderImage();
    QString signedInUserId() const;

    edtech::SupabaseService m_service;
    QList<TopicModel> m_topics;
    std::optional<CourseProgress> m_progress;
    bool m_isLoading = true;

    ui::CollapsingHeaderView* m_view = nullptr;
    ui::NetworkImage* m_image = nullptr;
    ui::CircularProgressIndicator* m_imageSpinner = nullptr;
    QLabel* m_title = nullptr;
    CourseProgressCircle* m_circle = nullptr;
    QLabel* m_lessonsChip = nullptr;
    QLabel* m_durationChip = nullptr;
    QPushButton* m_manageQuizzes = nullptr;
    ui::TabStrip* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QVBoxLayout* m_notesLayout = nullptr;
    QVBoxLayout* m_progressLayout = nullptr;
    QList<QPair<QString, QString>> m_notesShown;  // (id, notes) of the rows in the Notes tab
};
