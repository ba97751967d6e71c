/*
 * Shows a panel of up to four projects recommended for the signed-in student. The constructor
 * builds the panel and starts _loadStudentData detached. That coroutine fetches the profile, then
 * all projects, keeps what recommend returns, and rebuilds the panel before emitting loaded.
 * _buildPanel replaces the single content widget each time and picks one of three states: a
 * loading card, a hidden section when there is no profile, or the panel holding either a ratio
 * grid of project cards or an empty notice. Tapping a card opens a details dialog built from a
 * copy of that project.
 */
#include "core/widgets/home/personalized_student_section.h"

#include "core/api/supabase_manager.h"
#include "core/models/student_profile_service.h"
#include "core/widgets/projects/project_form_kit.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/ratio_grid_layout.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QColor kGrey600(0x75, 0x75, 0x75);
const QColor kAmber(0xFF, 0xC1, 0x07);
// Padding and border of the recommendation panel. Both feed the panel's stylesheet and margins and
// the grid's width inset, so they must change together.
constexpr int kPanelPadding = 24;
constexpr int kPanelBorder = 1;
} // namespace

PersonalizedStudentSection::PersonalizedStudentSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studentSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    _buildPanel();
    // The panel is built first so the current state shows at once; the load runs detached and
    // rebuilds the panel when it ends.
    base::startDetached(_loadStudentData());
}

// Case-sensitive. Each level accepts difficulties up to its own: Intermediate accepts Beginner and
// Intermediate but not Advanced. Any other skill level matches nothing.
bool PersonalizedStudentSection::_isSkillLevelMatch(const QString& difficultyLevel, const QString& skillLevel) {
    if (skillLevel == QLatin1String("Beginner")) return difficultyLevel == QLatin1String("Beginner");
    if (skillLevel == QLatin1String("Intermediate")) {
        return difficultyLevel == QLatin1String("Beginner") || difficultyLevel == QLatin1String("Intermediate");
    }
    if (skillLevel == QLatin1String("Advanced")) {
        return difficultyLevel == QLatin1String("Beginner") || difficultyLevel == QLatin1String("Intermediate") ||
               difficultyLevel == QLatin1String("Advanced");
    }
    return false;
}

// A case-insensitive substring test of each interest, first against the category and then against
// every tag when tags are present. The interest "bio" matches the category "Biology". Returns on
// the first hit; with no interests, nothing matches.
bool PersonalizedStudentSection::matchesInterests(const ProjectModel& project, const QStringList& interests) {
    const QString category = project.projectCategory.toLower();
    for (const QString& interest : interests) {
        const QString needle = interest.toLower();
        if (category.contains(needle)) return true;
        if (project.tags) {
            for (const QString& tag : *project.tags) {
                if (tag.toLower().contains(needle)) return true;
            }
        }
    }
    return false;
}

// A project is kept when it matches an interest or the skill level, and the result is cut to four.
// From six projects with two matching, those two are returned. With none matching, the first four
// projects are returned and hasMatches, when given, is set false. An empty list gives an empty
// result.
QList<ProjectModel> PersonalizedStudentSection::recommend(const QList<ProjectModel>& projects,
                                                          const StudentProfile& student, bool* hasMatches) {
    QList<ProjectModel> matches;
    for (const ProjectModel& p : projects) {
        if (matchesInterests(p, student.interests) || _isSkillLevelMatch(p.difficultyLevel, student.skillLevel)) {
            matches.append(p);
        }
    }
    if (hasMatches) *hasMatches = !matches.isEmpty();
    return matches.isEmpty() ? projects.mid(0, 4) : matches.mid(0, 4);
}

// Breakpoints of the page width: 1200 and up gives 4 columns, 900 to 1199 gives 3, 600 to 899
// gives 2, and below 600 gives 1.
int PersonalizedStudentSection::columnsForWidth(int width) {
    if (width >= 1200) return 4;
    if (width >= 900) return 3;
    if (width >= 600) return 2;
    return 1;
}

// Returns 0 when no grid exists, in the loading, hidden or empty states. Otherwise it asks the
// grid for its column count at the grid's current width.
int PersonalizedStudentSection::gridColumns() const {
    auto* grid = dynamic_cast<ui::RatioGridLayout*>(m_grid);
    return grid ? grid->columnsFor(grid->geometry().width()) : 0;
}

QCoro::Task<void> PersonalizedStudentSection::_loadStudentData() {
    QPointer<PersonalizedStudentSection> self(this);
    const std::optional<StudentProfile> profile = co_await StudentProfileService::getMyProfile();
    // The widget may be destroyed during either await, so no member is touched before self is
    // checked.
    if (!self) co_return;
    // With no profile, loading ends and the rebuild hides the section. loaded is still emitted, so
    // listeners learn that loading ended.
    if (!profile) {
        isLoading_ = false;
        _buildPanel();
        emit loaded();
        co_return;
    }
    const QList<ProjectModel> projects = co_await projectService.getAllProjects();
    if (!self) co_return;
    bool matched = false;
    // The members are set before the rebuild, which reads them. loaded comes last, so a listener
    // sees the finished panel.
    recommendedProjects_ = recommend(projects, *profile, &matched);
    studentProfile_ = profile;
    hasMatches_ = matched;
    isLoading_ = false;
    _buildPanel();
    emit loaded();
}

void PersonalizedStudentSection::_buildPanel() {
    // The old content leaves the layout at once but is deleted through deleteLater, which waits
    // for the event loop. m_grid is cleared with it because the grid belonged to that content.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
        m_grid = nullptr;
    }
    // While loading, a white card with a spinner shows, and the section is made visible even if an
    // earlier state hid it.
    if (isLoading_) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("loadingCard"));
        card->setStyleSheet(QStringLiteral("QFrame#loadingCard { background: white; border-radius: 16px; }"));
        wstyle::softShadow(card);
        auto* l = new QVBoxLayout(card);
        l->setContentsMargins(32, 32, 32, 32);
        l->addWidget(new ui::CircularProgressIndicator(card), 0, Qt::AlignCenter);
        m_content = card;
        m_layout->addWidget(card);
        setVisible(true);
        return;
    }
    // Loaded without a profile, the section is hidden and holds no content, so it takes no room in
    // the page's layout.
    if (!studentProfile_) {
        setVisible(false);
        return;
    }
    setVisible(true);
    const QColor theme = wstyle::primary();
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("recommendationPanel"));
    // The first arg fills %1 and %2. The second then fills %3, the lowest marker left, with the
    // 1px border.
    panel->setStyleSheet(QStringLiteral("QFrame#recommendationPanel { background: %1; border: %3px solid %2; border-radius: 16px; }")
                             .arg(wstyle::css(wstyle::withOpacity(theme, 0.05)), wstyle::css(wstyle::withOpacity(theme, 0.3)))
                             .arg(kPanelBorder));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* bulb = new QFrame(panel);
    bulb->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; border: none;").arg(theme.name()));
    auto* bulbLayout = new QHBoxLayout(bulb);
    bulbLayout->setContentsMargins(10, 10, 10, 10);
    bulbLayout->addWidget(wstyle::iconLabel(QStringLiteral("lightbulb"), Qt::white, 24));
    header->addWidget(bulb, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* heading = wstyle::text(QStringLiteral("Recommended For You"), 20, QFont::Bold);
    heading->setWordWrap(true);  // narrow pages: the skill pill keeps its room
    titles->addWidget(heading);
    // Only the first three interests are named: with Robotics, Coding, Art and Music it reads
    // "Based on your interests: Robotics, Coding, Art". Without matches, the text says all
    // projects are shown, since recommend then returns the first four.
    const QString subtitle = hasMatches_ ? QStringLiteral("Based on your interests: ") +
                                               studentProfile_->interests.mid(0, 3).join(QStringLiteral(", "))
                                         : QStringLiteral("No matches yet - Showing all available projects");
    auto* sub = wstyle::text(subtitle, 13, QFont::Normal, kGrey600);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    titles->addWidget(sub);
    header->addLayout(titles, 1);
    auto* pill = new QFrame(panel);
    pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; border: none;")
                            .arg(wstyle::css(wstyle::withOpacity(theme, 0.15))));
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(10, 4, 10, 4);
    pillLayout->addWidget(wstyle::iconLabel(QStringLiteral("stars"), theme, 16));
    auto* level = wstyle::text(studentProfile_->skillLevel, 12, QFont::DemiBold, theme);
    level->setObjectName(QStringLiteral("skillLevel"));
    pillLayout->addWidget(level);
    header->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(24);

    // Reached only when the project list itself was empty, since recommend otherwise falls back to
    // the first four projects.
    if (recommendedProjects_.isEmpty()) {
        column->addWidget(wstyle::iconLabel(QStringLiteral("search"), QColor(0xBD, 0xBD, 0xBD), 48), 0, Qt::AlignHCenter);
        auto* empty = wstyle::text(QStringLiteral("No matching projects yet"), 16, QFont::DemiBold, QColor(0x61, 0x61, 0x61));
        column->addWidget(empty, 0, Qt::AlignHCenter);
        auto* hint = wstyle::text(QStringLiteral("Check back soon for projects matching your interests!"), 13,
                                  QFont::Normal, QColor(0x9E, 0x9E, 0x9E));
        column->addWidget(hint, 0, Qt::AlignHCenter);
    } else {
        auto* gridHost = new QWidget(panel);
        // Columns follow the page's width, as every breakpoint of the home
        // page does: the grid's own width less the panel's padding and border.
        const int inset = 2 * (kPanelPadding + kPanelBorder);
        auto* grid = new ui::RatioGridLayout([inset](int width) { return columnsForWidth(width + inset); }, 0.85, 16, gridHost);
        // Each card is built without a parent and is reparented into gridHost by the layout.
        for (const ProjectModel& p : recommendedProjects_) grid->addWidget(_buildProjectCard(p));
        m_grid = grid;
        column->addWidget(gridHost);
        column->addSpacing(20);
        auto* viewAll = new QPushButton(QStringLiteral("View All Projects"), panel);
        viewAll->setFlat(true);
        viewAll->setCursor(Qt::PointingHandCursor);
        viewAll->setIcon(ui::materialIcon(QStringLiteral("arrow_forward"), theme, 18));
        viewAll->setLayoutDirection(Qt::RightToLeft);
        viewAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; padding: 6px 12px; }").arg(theme.name()));
        connect(viewAll, &QPushButton::clicked, this,
                [this] { ui::showMessageBar(this, QStringLiteral("View all projects feature coming soon!"), {}, 4000); });
        column->addWidget(viewAll, 0, Qt::AlignHCenter);
    }
    m_content = panel;
    m_layout->addWidget(panel);
}

QWidget* PersonalizedStudentSection::_buildProjectCard(const ProjectModel& project) {
    const QColor theme = wstyle::primary();
    // Only an interest match marks a card. A project chosen by skill level alone, or by the
    // fallback, gets the plain 1px grey border and no Match badge.
    const bool marked = studentProfile_ && matchesInterests(project, studentProfile_->interests);
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("projectCard"));
    card->setProperty("match", marked);
    card->setStyleSheet(QStringLiteral("QFrame#projectCard { background: white; border-radius: 12px; border: %1px solid %2; }")
                            .arg(marked ? 2 : 1)
                            .arg(marked ? wstyle::css(wstyle::withOpacity(theme, 0.3)) : QStringLiteral("#E0E0E0")));
    wstyle::softShadow(card, 10, 2, 15);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* band = new QFrame(card);
    // A fixed 120 band, so every card's body starts at the same height whatever the badges hold.
    band->setFixedHeight(120);
    band->setStyleSheet(QStringLiteral("background: %1; border: none; border-top-left-radius: 12px; border-top-right-radius: 12px;")
                            .arg(wstyle::css(wstyle::withOpacity(theme, 0.15))));
    auto* bandGrid = new QGridLayout(band);
    bandGrid->setContentsMargins(8, 8, 8, 8);
    const QColor difficulty = projectkit::difficultyColor(project.difficultyLevel);
    auto* diffBadge = wstyle::chip(project.difficultyLevel, Qt::white, difficulty, 10);
    diffBadge->setObjectName(QStringLiteral("difficultyBadge"));
    // The band's grid puts the difficulty badge top-left at (0,0), the match badge top-right at
    // (0,2) and the icon at (1,1). Row 1 and column 1 take all the stretch, so the icon sits
    // centred below the badges.
    bandGrid->addWidget(diffBadge, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    if (marked) {
        auto* match = new QFrame(band);
        match->setObjectName(QStringLiteral("matchBadge"));
        match->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(kAmber.name()));
        auto* ml = new QHBoxLayout(match);
        ml->setContentsMargins(6, 2, 8, 2);
        ml->setSpacing(2);
        ml->addWidget(wstyle::iconLabel(QStringLiteral("star"), Qt::white, 12));
        ml->addWidget(wstyle::text(QStringLiteral("Match"), 10, QFont::Bold, Qt::white));
        bandGrid->addWidget(match, 0, 2, Qt::AlignRight | Qt::AlignTop);
    }
    bandGrid->addWidget(wstyle::iconLabel(QStringLiteral("account_tree"), theme, 40), 1, 1, Qt::AlignCenter);
    bandGrid->setRowStretch(1, 1);
    bandGrid->setColumnStretch(1, 1);
    layout->addWidget(band);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(6);
    body->addWidget(wstyle::chip(project.projectCategory, theme, wstyle::withOpacity(theme, 0.1), 10), 0, Qt::AlignLeft);
    // Name and description: two lines each at most, cut with an ellipsis.
    auto* name = wstyle::elidedText(project.projectName, 2, 15, QFont::Bold);
    name->setObjectName(QStringLiteral("projectName"));
    body->addWidget(name);
    auto* description = wstyle::elidedText(project.projectDescription, 2, 12, QFont::Normal, kGrey600);
    description->setObjectName(QStringLiteral("projectDescription"));
    description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The description takes the spare height (stretch 1), which keeps the duration and donor row
    // at the bottom of the card.
    body->addWidget(description, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(wstyle::iconLabel(QStringLiteral("schedule"), kGrey600, 14));
    // A missing duration shows as "0w", and as "0 weeks" in the dialog.
    auto* weeks = wstyle::text(QString::number(project.estimatedDurationWeeks.value_or(0)) + QStringLiteral("w"), 12,
                               QFont::Normal, kGrey600);
    weeks->setObjectName(QStringLiteral("duration"));
    bottom->addWidget(weeks);
    bottom->addStretch(1);
    bottom->addWidget(wstyle::iconLabel(QStringLiteral("person"), kGrey600, 14));
    bottom->addWidget(wstyle::text(QString::number(project.donorCount), 12, QFont::Normal, kGrey600));
    body->addLayout(bottom);
    layout->addLayout(body, 1);

    // The project is captured by value, so the dialog gets a copy that does not depend on
    // recommendedProjects_, which a later load replaces.
    connect(card, &ui::TapFrame::tapped, this, [this, project] { _showProjectDetails(project); });
    return card;
}

void PersonalizedStudentSection::_showProjectDetails(const ProjectModel& project) {
    const QColor theme = wstyle::primary();
    // Parented to the window and not to the section, so a rebuild of the panel does not take the
    // dialog with it.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("projectDetailsDialog"));
    dialog->setWindowTitle(project.projectName);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialog->resize(520, 560);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 16);
    auto* title = wstyle::text(project.projectName, 20, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(dialog);
    // The content follows the scroll area's width, so wrapped texts fit across, and anything
    // taller than the dialog scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->addWidget(wstyle::chip(project.projectCategory, theme, wstyle::withOpacity(theme, 0.1)));
    const QColor difficulty = projectkit::difficultyColor(project.difficultyLevel);
    chips->addWidget(wstyle::chip(project.difficultyLevel, difficulty, wstyle::withOpacity(difficulty, 0.1)));
    chips->addStretch(1);
    col->addLayout(chips);
    col->addWidget(wstyle::text(QStringLiteral("Description"), 15, QFont::Bold));
    auto* description = wstyle::text(project.projectDescription, 13, QFont::Normal, QColor(0x42, 0x42, 0x42));
    description->setWordWrap(true);
    col->addWidget(description);
    // Each optional list gets its section only when it is present and not empty.
    if (project.learningOutcomes && !project.learningOutcomes->isEmpty()) {
        col->addWidget(wstyle::text(QStringLiteral("What You'll Learn"), 15, QFont::Bold));
        for (const QString& outcome : *project.learningOutcomes) {
            auto* line = new QHBoxLayout;
            line->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 16), 0, Qt::AlignTop);
            auto* text = wstyle::text(outcome, 13);
            text->setWordWrap(true);
            line->addWidget(text, 1);
            col->addLayout(line);
        }
    }
    if (project.skillsRequired && !project.skillsRequired->isEmpty()) {
        col->addWidget(wstyle::text(QStringLiteral("Skills Needed"), 15, QFont::Bold));
        auto* skills = new QWidget(content);
        // The skills wrap onto further lines as chips when the dialog is too narrow for them.
        auto* flow = new ui::FlowLayout(skills);
        for (const QString& skill : *project.skillsRequired) {
            flow->addWidget(wstyle::chip(skill, QColor(0x61, 0x61, 0x61), QColor(0xEE, 0xEE, 0xEE)));
        }
        col->addWidget(skills);
    }
    auto* duration = new QHBoxLayout;
    duration->addWidget(wstyle::iconLabel(QStringLiteral("schedule"), kGrey600, 16));
    auto* durationText = wstyle::text(QStringLiteral("Duration: ") +
                                          QString::number(project.estimatedDurationWeeks.value_or(0)) +
                                          QStringLiteral(" weeks"),
                                      13);
    durationText->setObjectName(QStringLiteral("durationLine"));
    duration->addWidget(durationText);
    duration->addStretch(1);
    col->addLayout(duration);
    col->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setFlat(true);
    actions->addWidget(close);
    auto* enroll = new QPushButton(QStringLiteral("Enroll Now"), dialog);
    enroll->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; font-weight: 600; }")
                              .arg(theme.name()));
    actions->addWidget(enroll);
    outer->addLayout(actions);

    connect(close, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog); });
    QPointer<PersonalizedStudentSection> self(this);
    // The dialog's parent is read before the dialog is closed, and the message bar goes to that
    // window.
    connect(enroll, &QPushButton::clicked, dialog, [dialog, self] {
        QWidget* host = dialog->parentWidget();
        ui::closeDialog(dialog);
        if (host) ui::showMessageBar(host, QStringLiteral("Project enrollment feature coming soon!"), ui::Colors::blue(), 4000);
    });
    // The dialog is shown from a detached coroutine, so this method returns at once instead of
    // waiting for the dialog to close.
    base::startDetached([](QDialog* d) -> QCoro::Task<void> { co_await ui::showDialog(d); }(dialog));
}
