#pragma once
// The home page's panel of recommended maker projects for a user with a
// student profile: up to four public projects that match the student's
// interests or skill level, else the four newest. Hidden for users without
// a student profile.

#include "core/models/student_profile.h"
#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/project_service.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

class PersonalizedStudentSection : public QWidget {
    Q_OBJECT
public:
    explicit PersonalizedStudentSection(QWidget* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    bool hasMatches() const { return hasMatches_; }
    const std::optional<StudentProfile>& studentProfile() const { return studentProfile_; }
    const QList<ProjectModel>& recommendedProjects() const { return recommendedProjects_; }
    int gridColumns() const;

    static bool _isSkillLevelMatch(const QString& difficultyLevel, const QString& skillLevel);
    static bool matchesInterests(const ProjectModel& project, const QStringList& interests);
    // The matching projects (first four), else the first four projects.
    static QList<ProjectModel> recommend(const QList<ProjectModel>& projects, const StudentProfile& student,
                                         bool* hasMatches);
    static int columnsForWidth(int width);

signals:
    void loaded();

private:
    QCoro::Task<void> _loadStudentData();
    void _buildPanel();
    QWidget* _buildProjectCard(const ProjectModel& project);
    void _showProjectDetails(const ProjectModel& project);

    ProjectService projectService;
    std::optional<StudentProfile> studentProfile_;
    QList<ProjectModel> recommendedProjects_;
    bool isLoading_ = true;
    bool hasMatches_ = false;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    class QLayout* m_grid = nullptr;
};
