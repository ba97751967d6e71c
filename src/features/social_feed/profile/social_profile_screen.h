#pragma once
// The signed-in member's social profile: header with avatar, figures, name
// lines and handles, the "Edit Profile", "Earnings" and "Share Profile"
// actions, and two tabs: "Posts" (a grid of the member's feed posts, opening
// the posts viewer) and "Courses" (the course studio: the member's courses
// with their figures, preview, share, edit and analytics). Without a social
// profile it invites the member to create one.

#include "features/edtech_hub/models/course_model.h"
#include "features/social_feed/data/api_service.h"
#include "features/social_feed/data/profile_tab.h"
#include "features/social_feed/data/user_profile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
namespace ui {
class CollapsingAppBar;
class PullToRefresh;
}

class SocialProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialProfileScreen(QWidget* parent = nullptr);
    ~SocialProfileScreen() override;

    // The studio's figures and texts.
    static QString _formatNumber(qint64 n);
    // The age of a course: "Ny ago" (over 365 days), "Nmo ago" (over 30),
    // "Today" (under a day, also in the future), else "Nd ago".
    static QString _formatDate(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
    // The application link "Copy Link" puts on the clipboard: the course id only.
    static QString courseLink(const QString& courseId);

    QCoro::Task<void> _loadUserProfile();
    QCoro::Task<void> _navigateToEditProfile(bool isNewProfile, std::optional<UserProfile> profile);

    // State, for tests.
    bool isLoading() const { return isLoading_; }
    const std::optional<UserProfile>& userProfile() const { return userProfile_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    ProfileTab selectedTab() const { return selectedTab_; }
    bool isLoadingTab() const { return m_tabLoading; }
    const QList<QJsonObject>& posts() const { return m_posts; }
    const QList<CourseModel>& courses() const { return m_courses; }
    bool canCreateCourses() const { return m_canCreateCourses; }
    ui::PullToRefresh* refreshArea() const { return m_scroll; }
    void selectTab(ProfileTab tab);

private:
    QCoro::Task<QList<QJsonObject>> _fetchUserPosts(QString userId) const;
    QCoro::Task<QList<CourseModel>> _fetchUserCourses(QString userId) const;
    QCoro::Task<void> _loadTab();
    QCoro::Task<void> _viewCourseDetails(CourseModel course);
    QCoro::Task<void> _shareCourse(CourseModel course);
    void _showCourseAnalytics(const CourseModel& course);
    void _openAddCourse();
    void _openEditCourse(const CourseModel& course);
    void _openEarnings();

    void _redraw();
    void _redrawTab();
    QWidget* _buildBody();
    QWidget* _buildProfileScreen();
    QWidget* _buildEmptyProfileScreen();
    QWidget* _buildErrorScreen();
    QWidget* _buildLoading();
    ui::CollapsingAppBar* _buildAppBar(const QString& title, bool withSettings);
    QWidget* _buildStatColumn(const QString& label, const QString& value);
    QWidget* _buildTabButton(const QString& icon, bool selected, const QString& label, ProfileTab tab);
    QWidget* _buildSocialLink(const QString& network, const QString& handle);
    QWidget* _buildEmptyState(const QString& icon, const QString& line, const QString& title,
                              const QString& actionLabel = {}, std::function<void()> action = {});
    QWidget* _buildPostsTab();
    QWidget* _buildPostGridItem(const QJsonObject& post, int index);
    QWidget* _buildCoursesTab();
    QWidget* _buildStudioHeader();
    QWidget* _buildAnalyticsCard(const QString& icon, const QString& label, const QString& value);
    QWidget* _buildCourseStudioCard(const CourseModel& course);
    QWidget* _buildCourseStatChip(const QColor& colour, const QString& icon, const QString& text);

    ApiService apiService;
    std::optional<UserProfile> userProfile_;
    bool isLoading_ = true;
    std::optional<QString> errorMessage_;
    ProfileTab selectedTab_ = ProfileTab::posts;
    QList<QJsonObject> m_posts;
    QList<CourseModel> m_courses;
    bool m_canCreateCourses = false;  // the backend's creator rule, read with the courses
    bool m_tabLoading = false;
    int m_tabGeneration = 0;

    QVBoxLayout* m_frame = nullptr;     // the page: the scrolling body
    QPointer<ui::CollapsingAppBar> m_appBar; // over the body's top, while a profile view shows
    QWidget* m_current = nullptr;
    ui::PullToRefresh* m_scroll = nullptr;
    QWidget* m_tabHost = nullptr;
    QList<QWidget*> m_tabButtons;
};
