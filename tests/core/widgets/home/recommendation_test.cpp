// The home page's recommendation rules for a student profile.
#include "core/widgets/home/personalized_student_section.h"

#include <gtest/gtest.h>

namespace {

// The name is category/difficulty, so picks can be identified by name. Tags are assigned only when
// given, so projects without tags keep ProjectModel's default.
ProjectModel project(const QString& category, const QString& difficulty, QStringList tags = {}) {
    ProjectModel p;
    p.projectCategory = category;
    p.difficultyLevel = difficulty;
    if (!tags.isEmpty()) p.tags = tags;
    p.projectName = category + "/" + difficulty;
    return p;
}

} // namespace

// The difficulty is the first argument and the student's level the second. Beginner matches only
// Beginner; Intermediate matches Beginner and Intermediate; Advanced matches Advanced and
// Beginner.
TEST(RecommendationTest, SkillLevelTable) {
    const struct {
        const char* student;
        const char* difficulty;
        bool match;
    } cases[] = {
        {"Beginner", "Beginner", true},         {"Beginner", "Intermediate", false},
        {"Intermediate", "Beginner", true},     {"Intermediate", "Intermediate", true},
        {"Intermediate", "beginner", false},    {"Intermediate", "Advanced", false},
        {"Advanced", "Advanced", true},         {"Advanced", "Beginner", true},
        {"Expert", "Beginner", false},
    };
    for (const auto& c : cases) {
        // Matching is case-sensitive ("beginner" fails), and an unlisted student level such as
        // "Expert" matches nothing tried here.
        EXPECT_EQ(PersonalizedStudentSection::_isSkillLevelMatch(c.difficulty, c.student), c.match)
            << c.student << " / " << c.difficulty;
    }
}

TEST(RecommendationTest, InterestMatching) {
    // The category "IoT" does not contain the whole interest "IoT & Hardware", so there is no
    // match.
    EXPECT_FALSE(PersonalizedStudentSection::matchesInterests(project("IoT", "Advanced"), {"IoT & Hardware"}));
    EXPECT_TRUE(PersonalizedStudentSection::matchesInterests(project("Robotics", "Advanced"), {"Robotics"}));
    // A tag matches when it contains the interest regardless of case: "Mini ROBOTICS kit" contains
    // "robotics".
    EXPECT_TRUE(PersonalizedStudentSection::matchesInterests(project("Art", "Advanced", {"Mini ROBOTICS kit"}), {"robotics"}));
    // With no interests, nothing matches, even a project with tags.
    EXPECT_FALSE(PersonalizedStudentSection::matchesInterests(project("Art", "Advanced", {"paint"}), {}));
}

// All ten projects are Advanced, so for a Beginner student no skill level matches. Only interests
// can pick here.
TEST(RecommendationTest, PicksMatchesOrTheFourNewest) {
    QList<ProjectModel> ten;
    for (int i = 0; i < 10; ++i) ten.append(project(QString("Cat%1").arg(i), "Advanced"));
    ten[2].projectCategory = "Robotics";
    ten[5].tags = QStringList{"robotics"};
    ten[8].projectCategory = "Applied Robotics";

    // Category "Robotics" (index 2), tag "robotics" (5) and category "Applied Robotics" (8) match.
    // They come back in list order even though their difficulty is above the student's level.
    StudentProfile student{{"Robotics"}, "Beginner"};
    bool matched = false;
    QList<ProjectModel> picked = PersonalizedStudentSection::recommend(ten, student, &matched);
    EXPECT_TRUE(matched);
    ASSERT_EQ(picked.size(), 3);
    EXPECT_EQ(picked[0].projectName, ten[2].projectName);
    EXPECT_EQ(picked[2].projectName, ten[8].projectName);

    // No project mentions "Music", so matched is false and the first four projects come back.
    picked = PersonalizedStudentSection::recommend(ten, StudentProfile{{"Music"}, "Beginner"}, &matched);
    EXPECT_FALSE(matched);
    ASSERT_EQ(picked.size(), 4);
    // The fourth fallback pick is ten[3], so the fallback follows the list's order.
    EXPECT_EQ(picked[3].projectName, ten[3].projectName);

    // No interests, but the skill level matches: matches without an interest mark.
    ten[6].difficultyLevel = "Beginner";
    // With no interests, only the skill rule applies. Of the ten, only ten[6] is Beginner, the one
    // difficulty an Intermediate student matches, so it alone is picked.
    picked = PersonalizedStudentSection::recommend(ten, StudentProfile{{}, "Intermediate"}, &matched);
    EXPECT_TRUE(matched);
    ASSERT_EQ(picked.size(), 1);
}

