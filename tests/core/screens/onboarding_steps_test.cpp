// The onboarding pages as a user sees them, without a backend: which steps a
// role gets, the buttons, and how choices show on the later pages.
#include "core/screens/auth/auth_provider.h"
#include "core/screens/auth/legal_consent.h"
#include "core/screens/onboarding/onboarding_screen.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "platform/ui/fonts.h"
#include "platform/ui/page_view.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QDir>
#include <QJsonDocument>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Flavour configuration is initialized once for the whole suite. Each test then builds its own
// screens, which it owns.
class OnboardingSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FlavorConfig::initialize(); }

    // Each call returns a separate, shown 1000×900 screen, so a test can open a fresh screen
    // alongside an earlier one.
    std::unique_ptr<OnboardingScreen> open(const QString& role) {
        auto screen = std::make_unique<OnboardingScreen>(role);
        screen->resize(1000, 900);
        screen->show();
        return screen;
    }
    static QString stepLabel(OnboardingScreen& s) { return s.findChild<QLabel*>("stepLabel")->text(); }
    static QPushButton* forward(OnboardingScreen& s) { return s.findChild<QPushButton*>("forwardButton"); }
    static QString title(OnboardingScreen& s) {
        return s.stepPage(s.currentStep())->findChild<QLabel*>("stepTitle")->text();
    }
    // Searches only the current step's page and returns the first child with the given object name
    // whose property equals the value, or null if there is none.
    static QWidget* card(OnboardingScreen& s, const char* name, const char* property, const QString& value) {
        for (QWidget* w : s.stepPage(s.currentStep())->findChildren<QWidget*>(name))
            if (w->property(property).toString() == value) return w;
        return nullptr;
    }
    // A failed ASSERT here returns only from this helper, not from the test. The click at (20, 20)
    // lands inside the card.
    static void tapInterest(OnboardingScreen& s, const QString& interest) {
        QWidget* c = card(s, "interestCard", "interest", interest);
        ASSERT_NE(c, nullptr) << interest.toStdString();
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 20));
    }
    static QString bannerText(OnboardingScreen& s) {
        return s.stepPage(s.currentStep())->findChild<QLabel*>("bannerText")->text();
    }
    // Clicks forward, then waits up to 5000 ms for the page view to stop moving, so the next check
    // reads the new step.
    static void next(OnboardingScreen& s) {
        QTest::mouseClick(forward(s), Qt::LeftButton);
        // The slide to the next step has ended (its length varies on a busy machine).
        auto* pages = s.findChild<ui::PageView*>();
        ASSERT_NE(pages, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([pages] { return !pages->isMoving(); }, 5000));
    }
    std::unique_ptr<OnboardingScreen> screen;
};

// The role text is matched without regard to case ("Student", "MANAGEMENT"), and the app bar shows
// it in capitals. Employer and employee get the same two steps, and admin gets a single step.
TEST_F(OnboardingSteps, RoleDecidesTheSteps) {
    struct Case {
        QString role;
        QString appBar;
        QStringList titles;
    };
    const std::vector<Case> cases{
        {"Student", "Welcome STUDENT", {"What interests you?", "What's your skill level?", "Discover Projects"}},
        {"community", "Welcome COMMUNITY", {"Connect Your Child", "Community Challenge"}},
        {"employer", "Welcome EMPLOYER", {"What skills are you looking for?", "Top Student Profiles"}},
        {"employee", "Welcome EMPLOYEE", {"What skills are you looking for?", "Top Student Profiles"}},
        {"MANAGEMENT", "Welcome MANAGEMENT", {"Management Dashboard", "Quick Access Tools"}},
        {"admin", "Welcome ADMIN", {"Welcome!"}},
    };
    for (const Case& c : cases) {
        auto s = open(c.role);
        SCOPED_TRACE(c.role.toStdString());
        EXPECT_EQ(s->findChild<QLabel*>("appBarTitle")->text(), c.appBar);
        ASSERT_EQ(s->totalSteps(), c.titles.size());
        for (int i = 0; i < c.titles.size(); ++i) {
            // The label counts from 1. On the last step the forward button reads "Get Started"
            // instead of "Next".
            EXPECT_EQ(stepLabel(*s), QStringLiteral("Step %1 of %2").arg(i + 1).arg(c.titles.size()));
            EXPECT_EQ(title(*s), c.titles[i]);
            const bool last = i + 1 == c.titles.size();
            EXPECT_EQ(forward(*s)->text(), last ? "Get Started" : "Next");
            if (!last) next(*s);
        }
        // With one step, the bar is full from the start and the button is enabled.
        if (c.titles.size() == 1) {
            EXPECT_EQ(s->findChild<QProgressBar*>("stepProgress")->value(), 1000) << "a full bar from the start";
            EXPECT_TRUE(forward(*s)->isEnabled());
        }
    }
}

// Tapping a card toggles that interest. The banner counts selections in the singular or plural and
// falls back to the prompt when none are left.
TEST_F(OnboardingSteps, InterestsToggleInOrderAndDriveTheBanner) {
    auto s = open("student");
    EXPECT_EQ(bannerText(*s), "Select at least one interest to personalize your experience!");
    tapInterest(*s, "Data Science");
    EXPECT_EQ(bannerText(*s), "1 interest selected! Great choices! 🎯");
    tapInterest(*s, "Robotics");
    tapInterest(*s, "Cybersecurity");
    EXPECT_EQ(bannerText(*s), "3 interests selected! Great choices! 🎯");
    tapInterest(*s, "Cybersecurity");
    EXPECT_EQ(s->selectedInterests(), (QStringList{"Data Science", "Robotics"}));
    tapInterest(*s, "Data Science");
    tapInterest(*s, "Data Science");
    // Removing and then re-adding an interest moves it to the end of the selection order.
    EXPECT_EQ(s->selectedInterests(), (QStringList{"Robotics", "Data Science"})) << "re-added at the end";
    EXPECT_TRUE(card(*s, "interestCard", "interest", "Robotics")->property("selected").toBool());
    // Only pictures that failed to load get a fallbackIcon property, so its absence means each
    // bundled picture loaded.
    for (QLabel* picture : s->stepPage(0)->findChildren<QLabel*>("interestPicture"))
        EXPECT_FALSE(picture->property("fallbackIcon").isValid()) << "the bundled pictures load";
    tapInterest(*s, "Robotics");
    tapInterest(*s, "Data Science");
    EXPECT_EQ(bannerText(*s), "Select at least one interest to personalize your experience!");
}

// With no interest chosen, the last student step keeps "Get Started" disabled while Skip stays
// available.
TEST_F(OnboardingSteps, StudentLastStepNeedsAnInterest) {
    auto s = open("student");
    next(*s);
    next(*s);
    ASSERT_EQ(s->currentStep(), 2);
    EXPECT_EQ(forward(*s)->text(), "Get Started");
    EXPECT_FALSE(forward(*s)->isEnabled());
    EXPECT_TRUE(s->findChild<QPushButton*>("skipButton")->isEnabled());
}

TEST_F(OnboardingSteps, LevelAndInterestsShapeTheProjectCards) {
    auto s = open("student");
    // Nothing chosen: no level panel or banner, every badge "Easy", no match.
    next(*s);
    EXPECT_EQ(s->stepPage(1)->findChild<QWidget*>("levelPanel"), nullptr);
    next(*s);
    EXPECT_EQ(s->stepPage(2)->findChild<QWidget*>("levelBanner"), nullptr);
    for (QLabel* badge : s->stepPage(2)->findChildren<QLabel*>("difficultyBadge")) EXPECT_EQ(badge->text(), "Easy");

    // A second, fresh screen is used, so the choices made here cannot mix with the first screen's
    // empty state.
    auto t = open("student");
    tapInterest(*t, "Robotics");
    next(*t);
    QTest::mouseClick(card(*t, "levelCard", "level", "Advanced"), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(t->skillLevel(), "Advanced");
    EXPECT_TRUE(t->stepPage(1)->findChild<QLabel*>("levelTitle")->text().contains("Advanced"));
    // Tapping the level that is already chosen keeps it rather than clearing it.
    QTest::mouseClick(card(*t, "levelCard", "level", "Advanced"), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(t->skillLevel(), "Advanced") << "tapping the chosen level keeps it";
    next(*t);
    // With Robotics and Advanced chosen, the banner names the level, only "Smart Home Assistant"
    // is flagged as matching, and every badge reads "Hard".
    EXPECT_EQ(bannerText(*t), "Projects matched to your advanced level");
    QStringList matching;
    for (QWidget* project : t->stepPage(2)->findChildren<QWidget*>("projectCard"))
        if (project->property("matches").toBool()) matching << project->property("title").toString();
    EXPECT_EQ(matching, QStringList{"Smart Home Assistant"});
    for (QLabel* badge : t->stepPage(2)->findChildren<QLabel*>("difficultyBadge")) EXPECT_EQ(badge->text(), "Hard");
    EXPECT_TRUE(forward(*t)->isEnabled());

}

// Choosing "AI & Machine Learning" makes the chatbot card match and show a match line. Only the
// tag equal to that interest is highlighted; every other tag, a Programming tag included, is not.
TEST_F(OnboardingSteps, ChatbotMatchesThroughAiButNeverHighlightsProgramming) {
    auto s = open("student");
    tapInterest(*s, "AI & Machine Learning");
    next(*s);
    next(*s);
    QWidget* chatbot = card(*s, "projectCard", "title", "AI Chatbot Creator");
    ASSERT_NE(chatbot, nullptr);
    EXPECT_TRUE(chatbot->property("matches").toBool());
    EXPECT_NE(chatbot->findChild<QLabel*>("matchLine"), nullptr);
    for (QLabel* tag : chatbot->findChildren<QLabel*>("tag"))
        EXPECT_EQ(tag->property("highlighted").toBool(), tag->text() == "AI & Machine Learning") << tag->text().toStdString();
}

// The chip list is fetched again after each click so no pointer from before a click is reused. The
// selection keeps tap order: chips[3] then chips[0] gives Teamwork, Programming, and a second tap
// on chips[3] removes Teamwork.
TEST_F(OnboardingSteps, SkillChipsToggle) {
    auto s = open("employee");
    auto chips = s->stepPage(0)->findChildren<QPushButton*>("skillChip");
    ASSERT_EQ(chips.size(), 8);
    QTest::mouseClick(chips[3], Qt::LeftButton);
    chips = s->stepPage(0)->findChildren<QPushButton*>("skillChip");
    QTest::mouseClick(chips[0], Qt::LeftButton);
    EXPECT_EQ(s->selectedSkills(), (QStringList{"Teamwork", "Programming"}));
    chips = s->stepPage(0)->findChildren<QPushButton*>("skillChip");
    QTest::mouseClick(chips[3], Qt::LeftButton);
    EXPECT_EQ(s->selectedSkills(), QStringList{"Programming"});
}

// The lookup is case-sensitive: "robotics" is not known and gets the star_border fallback.
TEST(InterestIcons, KnownInterestsAndTheStarFallback) {
    EXPECT_EQ(OnboardingScreen::_getIconForInterest("Robotics"), "precision_manufacturing");
    EXPECT_EQ(OnboardingScreen::_getIconForInterest("IoT & Hardware"), "input");
    EXPECT_EQ(OnboardingScreen::_getIconForInterest("robotics"), "star_border");
}

// --- the signed-in user as the session state reads it ---

supa::User user(const QJsonObject& metadata, std::optional<QString> updatedAt = std::nullopt) {
    // Builds a user with fixed id, email and creation time. Only the metadata and the optional
    // update time vary between tests.
    supa::User u;
    u.id = "6f1c3f3e-0000-4000-8000-000000000001";
    u.email = "neema@example.com";
    u.userMetadata = metadata;
    u.createdAt = "2026-12-01T10:00:00.123456Z";
    u.updatedAt = updatedAt;
    return u;
}

TEST(AuthProviderReadings, RolesFromMetadata) {
    struct Case {
        QJsonObject metadata;
        std::optional<QString> userRole;
        UserRole roleEnum;
        UserRole hrRole;
    };
    // Only community, management and admin, in lower case, map to a role enum. Student, "Employer"
    // and no role give unknown. The HR user falls back to employee whenever some role text is
    // present but is not one of the three; with no role text it stays unknown.
    const std::vector<Case> cases{
        {{{"role", "student"}}, "student", UserRole::unknown, UserRole::employee},
        {{}, std::nullopt, UserRole::unknown, UserRole::unknown},
        {{{"role", "community"}}, "community", UserRole::community, UserRole::community},
        {{{"role", "management"}}, "management", UserRole::management, UserRole::management},
        {{{"role", "admin"}}, "admin", UserRole::admin, UserRole::admin},
        {{{"role", "Employer"}}, "Employer", UserRole::unknown, UserRole::employee},
    };
    for (const Case& c : cases) {
        const auto u = std::optional<supa::User>(user(c.metadata));
        const QString label = QString::fromUtf8(QJsonDocument(c.metadata).toJson(QJsonDocument::Compact));
        EXPECT_EQ(AuthProvider::userRoleOf(u), c.userRole) << label.toStdString();
        EXPECT_EQ(AuthProvider::roleEnumOf(u), c.roleEnum) << label.toStdString();
        EXPECT_EQ(AuthProvider::hrUserOf(u)->role, c.hrRole) << label.toStdString();
    }
    // With no user, every reading is empty or unknown rather than throwing.
    EXPECT_FALSE(AuthProvider::userRoleOf(std::nullopt));
    EXPECT_EQ(AuthProvider::roleEnumOf(std::nullopt), UserRole::unknown);
    EXPECT_FALSE(AuthProvider::hrUserOf(std::nullopt));
    EXPECT_FALSE(AuthProvider::employeeProfileOf(std::nullopt));
}

TEST(AuthProviderReadings, UserWithoutMetadata) {
    const auto u = std::optional<supa::User>(user({}));
    EXPECT_FALSE(AuthProvider::employeeProfileOf(u));
    const HrUser hr = *AuthProvider::hrUserOf(u);
    EXPECT_EQ(hr.fullName, "");
    EXPECT_EQ(hr.role, UserRole::unknown);
    // Without an update time, the HR user's updatedAt is the creation time.
    EXPECT_EQ(hr.updatedAt, hr.createdAt) << "no update time: the creation time";
    EXPECT_EQ(hr.email, "neema@example.com");
    EXPECT_FALSE(hr.profileImageUrl);

    // Name, picture and employee profile are read from the metadata keys full_name,
    // profile_image_url and employeeProfile.
    const auto updated = std::optional<supa::User>(
        user({{"full_name", "Neema J"}, {"profile_image_url", "https://x/a.png"}, {"employeeProfile", QJsonObject{{"id", "e1"}}}},
             QString("2026-12-02T10:00:00Z")));
    EXPECT_EQ(AuthProvider::hrUserOf(updated)->fullName, "Neema J");
    EXPECT_EQ(AuthProvider::hrUserOf(updated)->profileImageUrl, "https://x/a.png");
    EXPECT_NE(AuthProvider::hrUserOf(updated)->updatedAt, AuthProvider::hrUserOf(updated)->createdAt);
    EXPECT_EQ(AuthProvider::employeeProfileOf(updated)->value("id").toString(), "e1");
}

// A metadata value of the wrong type makes the matching getter throw AppException. The exception
// is the role in hrUserOf, which gives employee instead of throwing.
TEST(AuthProviderReadings, WrongTypesFailTheirGetters) {
    const auto numericRole = std::optional<supa::User>(user({{"role", 3}}));
    EXPECT_THROW(AuthProvider::userRoleOf(numericRole), base::AppException);
    EXPECT_THROW(AuthProvider::roleEnumOf(numericRole), base::AppException);
    EXPECT_EQ(AuthProvider::hrUserOf(numericRole)->role, UserRole::employee) << "hrUser passes it on";

    EXPECT_THROW(AuthProvider::hrUserOf(std::optional<supa::User>(user({{"full_name", 5}}))), base::AppException);
    EXPECT_THROW(AuthProvider::employeeProfileOf(std::optional<supa::User>(user({{"employeeProfile", "x"}}))),
                 base::AppException);
    supa::User badDate = user({});
    badDate.createdAt = "not a time";
    // An unparseable creation time makes hrUserOf throw, since the HR user's times come from it.
    EXPECT_THROW(AuthProvider::hrUserOf(std::optional<supa::User>(badDate)), base::AppException);
}

} // namespace

// --- the consent boxes ---

namespace {

// A click reports the new value through onChanged but does not change the box; the box follows
// setValue alone. After setValue(true), a click reports std::nullopt rather than false.
TEST(ConsentBoxes, ShowTheOwnersValueAndReportTaps) {
    FlavorConfig::initialize();
    LegalCheckboxWidget legal;
    std::vector<std::optional<bool>> reported;
    int terms = 0;
    legal.onChanged = [&](std::optional<bool> v) { reported.push_back(v); };
    legal.onTermsTap = [&] { ++terms; };
    legal.show();

    QTest::mouseClick(legal.checkBox(), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], true);
    EXPECT_FALSE(legal.checkBox()->isChecked()) << "the owner decides what the box shows";
    legal.setValue(true);
    QTest::mouseClick(legal.checkBox(), Qt::LeftButton);
    EXPECT_EQ(reported.back(), std::nullopt) << "a cleared box reports an empty value";

    // Emitting linkActivated directly stands for a tap on the terms link. It calls onTermsTap and
    // leaves the tick and the reported values untouched.
    emit legal.textLabel()->linkActivated("terms");
    EXPECT_EQ(terms, 1);
    EXPECT_EQ(reported.size(), 2u) << "a link tap does not touch the tick";
    EXPECT_TRUE(legal.checkBox()->isChecked());
}

TEST(ConsentBoxes, PaymentNoticeNamesTheSupportNumberWhenSet) {
    // A set number appears in parentheses in the notice.
    qputenv("SUPPORT_WHATSAPP_NUMBER", "+255 700 000 111");
    EXPECT_TRUE(PaymentConsentWidget::noticeText().contains("contacted via WhatsApp (+255 700 000 111) before any payment"));
    qputenv("SUPPORT_WHATSAPP_NUMBER", "");
    // With the number empty and the settings path pointing at a missing file, the notice drops the
    // number and leaves no empty parentheses. Both variables are removed at the end.
    qputenv("TALLOWYN_SETTINGS", "/nonexistent/settings.ini");
    EXPECT_TRUE(PaymentConsentWidget::noticeText().contains("contacted via WhatsApp before any payment"));
    EXPECT_FALSE(PaymentConsentWidget::noticeText().contains("()"));
    qunsetenv("SUPPORT_WHATSAPP_NUMBER");
    qunsetenv("TALLOWYN_SETTINGS");
}

} // namespace

// The bundled fonts and the theme are applied so the text is measured as the app draws it. For
// each role at 1400 and 480 wide, every step is checked for text that is cut off and then saved as
// a screenshot. Students pick two interests first so the later pages show selected content.
TEST_F(OnboardingSteps, EveryStepFitsWideAndNarrowWindows) {
    ui::loadBundledFonts();
    FlavorConfig::instance().theme->applyTo(*qApp);
    for (const QString role : {"student", "community", "employer", "management", "admin"}) {
        for (int width : {1400, 480}) {
            SCOPED_TRACE((role + QStringLiteral(" at %1").arg(width)).toStdString());
            auto s = std::make_unique<OnboardingScreen>(role);
            s->resize(width, 900);
            s->show();
            if (role == "student") {
                tapInterest(*s, "Robotics");
                tapInterest(*s, "Data Science");
            }
            for (int step = 0; step < s->totalSteps(); ++step) {
                // The short wait lets the page lay out before its texts are measured.
                QTest::qWait(20);
                const QStringList cut = testing_support::cutOffTexts(s.get());
                EXPECT_TRUE(cut.isEmpty()) << "step " << step + 1 << ":\n" << cut.join('\n').toStdString();
                testing_support::saveScreenshot(s.get(), QStringLiteral("onboarding-%1-%2-%3.png").arg(role).arg(step + 1).arg(width));
                if (step + 1 < s->totalSteps()) next(*s);
            }
        }
    }
}
