#pragma once
// Onboarding after the first sign-in: a few step pages chosen by the user's
// role, a progress line and a bottom bar with "Skip" and "Next" /
// "Get Started". Finishing saves a student's choices, marks onboarding done in
// the user's metadata and returns to the root route.

#include <QCoroTask>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace ui {
class CircularProgressIndicator;
class PageView;
}

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(const QString& role, QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    enum class Step {
        studentInterests,
        studentSkillLevel,
        studentDiscovery,
        communityConnect,
        communityChallenge,
        employerSkills,
        employerStudents,
        managementOverview,
        managementTools,
        welcome,
    };

    const QString role;

    // State as the user sees it (for tests and accessibility).
    int currentStep() const { return m_currentStep; }
    int totalSteps() const { return m_totalSteps; }
    const std::vector<Step>& steps() const { return m_steps; }
    bool isSaving() const { return m_isSaving; }
    QString skillLevel() const { return m_skillLevel; }
    QStringList selectedInterests() const { return m_selectedInterests; }
    QStringList selectedSkills() const { return m_selectedSkills; }
    QWidget* stepPage(int index) const;

    // The icon of an interest; an outlined star for any other text.
    static QString _getIconForInterest(const QString& interest);

private:
    void _initializeSteps();
    QWidget* _buildProgressIndicator();
    QWidget* _buildBottomNavigation();
    void _next();
    void _skip();
    QCoro::Task<void> _complete();
    QCoro::Task<void> _saveStudentProfile(QString userId);
    void _saveCommunityProfile();
    void _saveEmployerProfile();
    void _saveManagementProfile();

    // Step pages (onboarding_steps.cpp).
    QWidget* buildStep(Step step);
    QWidget* _buildStudentInterestsStep();
    QWidget* _buildStudentSkillLevelStep();
    QWidget* _buildStudentDiscoveryStep();
    QWidget* _buildCommunityConnectStep();
    QWidget* _buildCommunityChallengeStep();
    QWidget* _buildEmployerSkillsStep();
    QWidget* _buildEmployerStudentsStep();
    QWidget* _buildManagementOverviewStep();
    QWidget* _buildManagementToolsStep();
    QWidget* _buildDefaultStep();
    QWidget* _buildSkillLevelButton(const QString& level, const QString& description, const QString& icon,
                                    const QColor& colour, const QString& bullets);
    QWidget* _buildProjectCard(const QString& title, const QString& description, const QString& icon,
                               const QColor& colour, const QString& skillLevel, const QStringList& tags);
    QWidget* _buildStudentProfileCard(const QString& name, const QString& rank, const QString& skills,
                                      const QColor& colour);
    QWidget* _buildFeatureItem(const QString& icon, const QString& title, const QString& description);
    QWidget* _buildToolCard(const QString& name, const QString& icon, const QColor& colour, const QString& imagePath);

    // Redraws what depends on the state: the progress line, the buttons and
    // the pages that show choices.
    void redraw();
    bool stepShowsChoices(Step step) const;
    void toggleInterest(const QString& interest);
    void chooseSkillLevel(const QString& level);
    void toggleSkill(const QString& skill, bool selected);

    ui::PageView* _pageController = nullptr;
    std::vector<QScrollArea*> m_pages;
    int m_currentStep = 0;
    std::vector<Step> m_steps;
    int m_totalSteps = 0;
    bool m_isSaving = false;
    QString m_skillLevel;
    QString m_previousSkillLevel;
    QStringList m_selectedInterests;
    QStringList m_selectedSkills;
    const QStringList interestOptions;
    const QStringList skillOptions;

    QLabel* m_stepLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_skipButton = nullptr;
    QPushButton* m_forwardButton = nullptr;
    ui::CircularProgressIndicator* m_forwardSpinner = nullptr;
};
