// Sign-up, sign-in, onboarding and sign-out as a user goes through them, on the
// root view against the local backend (e-mail confirmation off: sign-up
// returns a session).
#include "screen_helpers.h"

#include "core/models/student_profile_service.h"
#include "core/screens/auth/legal_pages.h"
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/screens/onboarding/onboarding_screen.h"
#include "core/widgets/home/app_drawer.h"
#include "platform/base/console.h"
#include "platform/ui/fonts.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

using namespace screens_test;

namespace {

// The one password for every account; the tests check it never reaches the console.
const QString kPassword = QStringLiteral("s3cret-Passw0rd");

class AuthFlow : public AppFixture {
protected:
    // The top route's page, or null when that page is not an onboarding screen.
    OnboardingScreen* onboarding() const { return qobject_cast<OnboardingScreen*>(nav()->currentPage()); }

    // Fills the current page's fields and presses the main button without waiting for the reply.
    void signInOnScreen(const QString& email, const QString& password) {
        type("emailField", email);
        type("passwordField", password);
        clickMain();
    }
    QPushButton* onboardingButton(const char* name) const { return onboarding()->findChild<QPushButton*>(name); }
    // Walks to the last step with "Next" and presses "Get Started".
    void finishOnboarding() {
        OnboardingScreen* s = onboarding();
        while (s->currentStep() + 1 < s->totalSteps()) {
            click(onboardingButton("forwardButton"));
            // The pause lets each step change settle before the next click.
            QTest::qWait(350);
        }
        ASSERT_EQ(onboardingButton("forwardButton")->text(), "Get Started");
        click(onboardingButton("forwardButton"));
    }
    // True only when the root route is on top and the gate shows its signed-in screen.
    bool signedInPageShown() const {
        return nav()->currentRouteName() == "/" && gate() && gate()->showing() == AuthGate::Showing::SignedIn;
    }
    // Reads the raw_user_meta_data of the user with that e-mail straight from the database as a
    // JSON object.
    static QJsonObject metadataOf(const QString& email) {
        return QJsonDocument::fromJson(LocalBackend::instance()
                                           .sql("select raw_user_meta_data::text from auth.users where email = '" +
                                                email + "'")
                                           .toUtf8())
            .object();
    }
};

// The consents are checked in order, terms first and then payment, each with an orange bar. While
// either is missing, nothing is sent and the screen never starts loading.
TEST_F(AuthFlow, SignUpNeedsBothConsentsAndSendsNothingWithout) {
    switchPage();
    type("fullNameField", "Asha Mrema");
    type("emailField", "asha@example.com");
    type("passwordField", kPassword);

    clickMain();
    EXPECT_EQ(barText(), "Please accept the Terms of Service and Privacy Policy to continue.");
    EXPECT_TRUE(barHasColour(ui::Colors::orange()));

    // The bar is cleared so the second message is not read alongside the first.
    ui::MessageBarHost::of(app.get())->clear();
    tickConsents(true, false);
    clickMain();
    EXPECT_EQ(barText(), "Please acknowledge the payment notice to continue.");
    EXPECT_TRUE(barHasColour(ui::Colors::orange()));

    QTest::qWait(200);
    EXPECT_FALSE(authScreen()->isLoading());
    EXPECT_EQ(count("auth.users"), 0) << "nothing was sent";
}

// The fields are typed with surrounding spaces to show that the name, e-mail and password are
// trimmed before sending.
TEST_F(AuthFlow, SignUpWithASessionRecordsTheConsentOnceAndLeavesTheSignInScreen) {
    base::ConsoleCapture console;
    switchPage();
    type("fullNameField", "  Asha Mrema ");
    type("emailField", "  asha@example.com ");
    type("passwordField", " " + kPassword + " ");
    tickConsents(true, true);
    clickMain();
    EXPECT_TRUE(authScreen()->isLoading());

    // The gate replaces the screen when the session starts; the diagnostics
    // and the consent write still finish.
    ASSERT_TRUE(waitUntil([&] { return console.contains("[LEGAL] Legal consent recorded successfully"); },
                          std::chrono::seconds(15)))
        << console.text().toStdString();
    // The signed-in page has replaced the screen, so the message for sign-ups that get no session
    // must not appear.
    EXPECT_TRUE(signedInPageShown());
    EXPECT_NE(barText(), "Success! Please check your email for a confirmation link.");

    EXPECT_EQ(count("auth.users where email = 'asha@example.com'"), 1) << "the e-mail is sent trimmed";
    EXPECT_EQ(count("public.legal_acceptances"), 1) << "one consent row per sign-up";
    EXPECT_EQ(count("public.legal_acceptances where terms_version = '1.0.0' and payment_consent"), 1);
    const QJsonObject metadata = metadataOf("asha@example.com");
    // No role was picked, and the drop-down's starting entry is stored as employee.
    EXPECT_EQ(metadata.value("role").toString(), "employee") << "the untouched drop-down stores employee";
    EXPECT_EQ(metadata.value("full_name").toString(), "Asha Mrema");
    EXPECT_TRUE(metadata.value("legal_consent_accepted").toBool());
    EXPECT_EQ(metadata.value("privacy_version").toString(), "1.0.0");
    // The consent time is written without a Z suffix.
    EXPECT_FALSE(metadata.value("consent_timestamp").toString().endsWith('Z'));

    // The password went out trimmed: it signs in as typed without spaces.
    runTask(client().auth().signOut());
    // A sign-in with the password typed without spaces succeeds, so the stored password was the
    // trimmed one.
    EXPECT_NO_THROW(runTask(client().auth().signInWithPassword("asha@example.com", kPassword)));

    const QStringList expected{"🔵 [SIGNUP] Starting signup process...", "🔵 [SIGNUP] Email: asha@example.com",
                               "🔵 [SIGNUP] Role: employee", "🔵 [SIGNUP] Full Name: Asha Mrema",
                               "✅ [SIGNUP] Legal consent: true", "✅ [SIGNUP] Payment consent: true",
                               "✅ [SIGNUP] Auth signup successful", "🔍 [VERIFY] Checking if user exists in database...",
                               "✅ [VERIFY] User found in database", "📝 [LEGAL] Recording legal consent..."};
    // Each diagnostic line appears exactly once, so a sign-up path that ran twice would show here.
    for (const QString& line : expected) EXPECT_EQ(console.count(line), 1) << line.toStdString();
    EXPECT_FALSE(console.contains(kPassword)) << "the password is never printed";
}

// Switching pages keeps the e-mail and password, but a round trip back to sign-up clears both
// consent ticks.
TEST_F(AuthFlow, SwitchingPagesClearsConsentsAndKeepsCredentials) {
    type("emailField", "kim@example.com");
    type("passwordField", "abc");
    switchPage();
    EXPECT_EQ(authScreen()->currentPage(), 1);
    EXPECT_EQ(field<QLineEdit>("emailField")->text(), "kim@example.com");
    EXPECT_EQ(field<QLineEdit>("passwordField")->text(), "abc");
    tickConsents(true, true);
    EXPECT_TRUE(authScreen()->acceptedLegalTerms());
    EXPECT_TRUE(authScreen()->page(1)->findChild<PaymentConsentWidget*>()->checkBox()->isChecked());

    // Unticking reports an empty value, stored as false.
    tickConsents(true, false);
    EXPECT_FALSE(authScreen()->acceptedLegalTerms());
    tickConsents(true, false);

    // Two switches go to sign-in and back, and the consent state does not survive them.
    switchPage();
    switchPage();
    EXPECT_FALSE(authScreen()->acceptedLegalTerms());
    EXPECT_FALSE(authScreen()->acceptedPaymentNotice());
    EXPECT_FALSE(authScreen()->page(1)->findChild<LegalCheckboxWidget*>()->checkBox()->isChecked());
    EXPECT_EQ(field<QLineEdit>("emailField")->text(), "kim@example.com");

    // The eye button shows and hides the password on both pages.
    QLineEdit* password = field<QLineEdit>("passwordField");
    // The visibility action sits inside the line edit. Triggering it on the sign-up field also
    // switches the sign-in field at index 0.
    QAction* eye = password->findChild<QAction*>("passwordVisibility");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->toolTip(), "Show password");
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), "Hide password");
    EXPECT_EQ(field<QLineEdit>("passwordField", 0)->echoMode(), QLineEdit::Normal);
}

// The links in the consent label push the legal pages by route. The terms page has 15 section
// titles and the privacy page 16, and neither visit ticks the box.
TEST_F(AuthFlow, LegalLinksOpenTheirPagesWithoutTicking) {
    switchPage();
    auto* legal = authScreen()->page(1)->findChild<LegalCheckboxWidget*>();
    emit legal->textLabel()->linkActivated("terms");
    ASSERT_EQ(nav()->currentRouteName(), "/terms");
    auto* terms = qobject_cast<TermsOfServiceScreen*>(nav()->currentPage());
    ASSERT_NE(terms, nullptr);
    QStringList titles;
    for (QLabel* l : terms->findChildren<QLabel*>("sectionTitle")) titles << l->text();
    EXPECT_EQ(titles.size(), 15);
    EXPECT_EQ(titles.first(), "1. Acceptance of Terms");
    EXPECT_EQ(titles.last(), "15. Contact Information");
    // The app bar action pops the terms page back to the root route.
    click(terms->findChild<QToolButton*>("appBarAction"));
    ASSERT_EQ(nav()->currentRouteName(), "/");

    emit legal->textLabel()->linkActivated("privacy");
    auto* privacy = qobject_cast<PrivacyPolicyScreen*>(nav()->currentPage());
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->findChildren<QLabel*>("sectionTitle").size(), 16);
    nav()->pop();
    EXPECT_FALSE(authScreen()->acceptedLegalTerms()) << "a link tap does not tick the box";
}

// The service's own message is shown unchanged, the button works again and no session exists.
TEST_F(AuthFlow, WrongPasswordShowsTheServiceMessageInTheErrorColour) {
    createUser("juma@example.com", kPassword, {{"role", "employee"}, {"onboarding_completed", true}});
    signInOnScreen("juma@example.com", "wrong-password");
    ASSERT_TRUE(waitUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), "Invalid login credentials");
    EXPECT_TRUE(barHasColour(FlavorConfig::instance().theme->errorColor));
    EXPECT_FALSE(authScreen()->isLoading());
    EXPECT_TRUE(field<QPushButton>("mainButton")->isEnabled());
    EXPECT_FALSE(client().auth().currentSession());
}

// refusedPath makes the test network refuse requests to the token endpoint, so sign-in fails
// without a reply.
TEST_F(AuthFlow, SignInWithTheBackendUnreachableShowsTheErrorOnThePage) {
    TestNetwork::refusedPath = "/auth/v1/token";
    base::ConsoleCapture console;
    type("emailField", "juma@example.com");
    type("passwordField", kPassword);
    clickMain();
    ASSERT_TRUE(waitUntil([&] { return !barText().isEmpty(); })) << console.text().toStdString();
    EXPECT_TRUE(barText().startsWith("Network error: ")) << barText().toStdString();
    EXPECT_TRUE(barHasColour(FlavorConfig::instance().theme->errorColor));
    EXPECT_TRUE(console.contains("❌ Network error: ")) << "still printed as before";
    EXPECT_FALSE(console.contains(kPassword));
    ASSERT_TRUE(waitUntil([&] { return !authScreen()->isLoading(); }));
    EXPECT_TRUE(field<QPushButton>("mainButton")->isEnabled());
}

// Return submits whichever page is shown: on sign-in it signs in, and on sign-up it runs the
// consent check first.
TEST_F(AuthFlow, ReturnInThePasswordFieldSubmitsTheForm) {
    createUser("juma@example.com", kPassword, {{"role", "employee"}, {"onboarding_completed", true}});
    type("emailField", "juma@example.com");
    type("passwordField", kPassword);
    QTest::keyClick(field<QLineEdit>("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); })) << barText().toStdString();

    runTask(client().auth().signOut());
    ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));
    switchPage();
    type("passwordField", kPassword);
    QTest::keyClick(field<QLineEdit>("passwordField"), Qt::Key_Return);
    EXPECT_EQ(barText(), "Please accept the Terms of Service and Privacy Policy to continue.") << "sign-up page: signs up";
}

// The e-mail and password carry stray spaces both at creation and at sign-in. Onboarding is pushed
// as the only route before the gate reacts.
TEST_F(AuthFlow, StudentSignInOpensOnboardingWhichSavesTheProfileAndReturnsToTheRoot) {
    const QString id = createUser("  neema@example.com", kPassword, {{"role", "student"}, {"full_name", "Neema"}});
    base::ConsoleCapture console;
    signInOnScreen("  neema@example.com ", " " + kPassword);
    ASSERT_TRUE(waitUntil([&] { return onboarding() != nullptr; })) << "onboarding opens before the gate reacts";
    EXPECT_EQ(nav()->routeNames(), QStringList{"/onboarding"});
    EXPECT_EQ(onboarding()->role, "student");

    // Robotics then Data Science, level Intermediate.
    for (const QString interest : {"Robotics", "Data Science"}) {
        // Cards are found by their interest property, not their text, and clicked at a point
        // inside them.
        for (QWidget* card : onboarding()->stepPage(0)->findChildren<QWidget*>("interestCard"))
            if (card->property("interest") == interest) QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    }
    click(onboardingButton("forwardButton"));
    QTest::qWait(350);
    for (QWidget* card : onboarding()->stepPage(1)->findChildren<QWidget*>("levelCard"))
        if (card->property("level") == "Intermediate") QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, 20));
    finishOnboarding();

    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }, std::chrono::seconds(10))) << console.text().toStdString();
    EXPECT_EQ(barText(), "Profile setup complete! Welcome aboard! 🎉");
    EXPECT_EQ(console.count("Student profile saved: 2 interests, level: Intermediate"), 1);
    EXPECT_EQ(LocalBackend::instance().sql("select array_to_json(interests)::text || skill_level from "
                                           "student_profiles where user_id = '" + id + "'"),
              "[\"Robotics\",\"Data Science\"]Intermediate");
    EXPECT_TRUE(metadataOf("neema@example.com").value("onboarding_completed").toBool());
    // The row goes out in its fixed key order.
    QByteArray sentRow;
    // The last body sent to the student_profiles path is kept, so the key order of the row that
    // went out can be checked.
    for (const auto& [path, body] : TestNetwork::sent)
        if (path.endsWith("/student_profiles")) sentRow = body;
    EXPECT_TRUE(QRegularExpression(R"(^\{"user_id":"[^"]+","interests":\["Robotics","Data Science"\],)"
                                   R"("skill_level":"Intermediate","updated_at":"[^"]+"\}$)")
                    .match(QString::fromUtf8(sentRow))
                    .hasMatch())
        << sentRow.toStdString();

    // Reading the profile back through the service shows the row is visible to the signed-in user.
    const std::optional<StudentProfile> profile = runTask(StudentProfileService::getMyProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->interests, (QStringList{"Robotics", "Data Science"}));
    EXPECT_EQ(profile->skillLevel, "Intermediate");

    // Sign-out from the main screen's rail: a fresh sign-in screen on page 0.
    auto* dashboard = qobject_cast<DashboardScreen*>(gate()->currentScreen());
    ASSERT_NE(dashboard, nullptr);
    // The rail entry is found by its label and clicked at its centre.
    QWidget* logout = dashboard->rail()->entry("Logout");
    ASSERT_NE(logout, nullptr);
    QTest::mouseClick(logout, Qt::LeftButton, {}, logout->rect().center());
    ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));
    // Sign-out gives a new sign-in screen on page 0 with empty fields.
    EXPECT_EQ(authScreen()->currentPage(), 0);
    EXPECT_TRUE(field<QLineEdit>("emailField")->text().isEmpty());
    EXPECT_TRUE(field<QLineEdit>("passwordField")->text().isEmpty());
    EXPECT_FALSE(runTask(StudentProfileService::getMyProfile())) << "signed out: no profile";
}

// A session that arrives while another page covers the gate is held back until that page is
// popped, and then it is applied.
TEST_F(AuthFlow, ASessionThatArrivesWhileAPageCoversTheGateIsShownWhenItCloses) {
    createUser("imani@example.com", kPassword, {{"role", "employee"}, {"onboarding_completed", true}});
    signInOnScreen("imani@example.com", kPassword);
    // While the request runs, nothing on the screen leaves it.
    ASSERT_TRUE(authScreen()->isLoading());
    // While loading, the switch button and the consent widget are disabled.
    EXPECT_FALSE(field<QPushButton>("switchButton", 0)->isEnabled());
    EXPECT_FALSE(authScreen()->page(1)->findChild<LegalCheckboxWidget*>()->isEnabled());
    // A page opened over the gate anyway (from elsewhere) while the reply arrives.
    const QPointer<AuthGate> covered = gate();
    const QPointer<AuthScreen> signIn = authScreen();
    nav()->push(new TermsOfServiceScreen, "/terms");
    ASSERT_TRUE(waitUntil([&] { return client().auth().currentSession().has_value() && signIn && !signIn->isLoading(); }));
    // The short pause gives the gate a chance to react to the session before the check that it did
    // not.
    QTest::qWait(50);
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->showing(), AuthGate::Showing::SignIn) << "covered, the gate waits";
    nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); })) << "the newest session is applied when shown again";
}

// A refused sign-up request appears as supa::NetworkException in the console and as an Unexpected
// Error bar.
TEST_F(AuthFlow, ASignUpThatFailsOnTheWayNamesTheErrorTypeReadably) {
    TestNetwork::refusedPath = "/auth/v1/signup";
    switchPage();
    type("fullNameField", "Upendo");
    type("emailField", "upendo@example.com");
    type("passwordField", kPassword);
    tickConsents(true, true);
    base::ConsoleCapture console;
    clickMain();
    ASSERT_TRUE(waitUntil([&] { return console.contains("❌ [SIGNUP] Error type: "); }));
    EXPECT_EQ(console.count("❌ [SIGNUP] Error type: supa::NetworkException"), 1) << console.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !authScreen()->isLoading(); }));
    EXPECT_TRUE(barText().startsWith("Unexpected Error: ")) << barText().toStdString();
}

// A student whose onboarding is done and a user with no role both skip onboarding, and their
// session is kept.
TEST_F(AuthFlow, DoneOrRolelessUsersGoStraightToTheSignedInPage) {
    const std::vector<std::pair<QString, QJsonObject>> cases{
        {"done@example.com", {{"role", "student"}, {"onboarding_completed", true}}},
        {"norole@example.com", {{"full_name", "No Role"}}},
    };
    for (const auto& [email, metadata] : cases) {
        createUser(email, kPassword, metadata);
        // Each round waits for the sign-in screen that returns after the previous round's
        // sign-out.
        ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));
        signInOnScreen(email, kPassword);
        ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); })) << email.toStdString();
        EXPECT_EQ(onboarding(), nullptr);
        EXPECT_TRUE(client().auth().sessionKept());
        runTask(client().auth().signOut());
    }
}

// Every role other than student goes through onboarding and sets only onboarding_completed.
// Employer and employee print the same saved line, admin prints none, and no student profile row
// is written.
TEST_F(AuthFlow, EveryOtherRoleFinishesWithOnlyTheMetadataFlag) {
    const std::vector<std::pair<QString, QString>> roles{{"employer", "Employer profile saved"},
                                                         {"employee", "Employer profile saved"},
                                                         {"community", "Community profile saved"},
                                                         {"management", "Management profile saved"},
                                                         {"admin", ""}};
    for (const auto& [role, savedLine] : roles) {
        SCOPED_TRACE(role.toStdString());
        const QString email = role + "@example.com";
        createUser(email, kPassword, {{"role", role}});
        ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));
        base::ConsoleCapture console;
        signInOnScreen(email, kPassword);
        ASSERT_TRUE(waitUntil([&] { return onboarding() != nullptr; }));
        // The community connect field is filled so the check below can show its text is never
        // printed.
        if (role == "community") QTest::keyClicks(onboarding()->findChild<QLineEdit*>("connectField"), "kid@example.com");
        finishOnboarding();
        ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }));
        EXPECT_TRUE(metadataOf(email).value("onboarding_completed").toBool());
        EXPECT_EQ(console.count("Onboarding Complete"), 1);
        if (!savedLine.isEmpty()) {
            EXPECT_EQ(console.count(savedLine), 1);
        }
        EXPECT_FALSE(console.contains("kid@example.com")) << "the connect field goes nowhere";
        runTask(client().auth().signOut());
    }
    EXPECT_EQ(count("public.student_profiles"), 0);
}

// The role written with a capital still opens student onboarding. Skip starts one save; while it
// runs, the forward button is an empty, disabled spinner, and a second Skip starts nothing.
TEST_F(AuthFlow, StudentSkipSavesEmptyChoicesOnceAndALaterFinishReplacesThem) {
    const QString id = createUser("baraka@example.com", kPassword, {{"role", "Student"}});
    base::ConsoleCapture console;
    signInOnScreen("baraka@example.com", kPassword);
    ASSERT_TRUE(waitUntil([&] { return onboarding() != nullptr; }));
    click(onboardingButton("skipButton"));
    EXPECT_TRUE(onboarding()->isSaving());
    EXPECT_FALSE(onboardingButton("forwardButton")->isEnabled()) << "the spinner ignores taps";
    EXPECT_TRUE(onboardingButton("forwardButton")->text().isEmpty());
    EXPECT_TRUE(onboardingButton("skipButton")->isEnabled());
    click(onboardingButton("skipButton"));
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }));
    EXPECT_EQ(console.count("Onboarding Complete"), 1) << "a second Skip starts no second save";
    EXPECT_EQ(console.count("Student profile saved: 0 interests, level: "), 1);
    EXPECT_EQ(LocalBackend::instance().sql("select cardinality(interests) || skill_level from student_profiles"),
              "0Beginner");

    // Finishing again keeps one row with the later choices. Finishing
    // replaces only the onboarding route: the route below it stays.
    const QString firstUpdate = LocalBackend::instance().sql("select updated_at::text from student_profiles");
    // The current page is held in a QPointer to show it outlives the replacement of the onboarding
    // route.
    const QPointer<QWidget> below = nav()->currentPage();
    auto* again = new OnboardingScreen("student");
    nav()->push(again, "/onboarding");
    for (QWidget* card : again->stepPage(0)->findChildren<QWidget*>("interestCard"))
        if (card->property("interest") == "Cybersecurity") QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    finishOnboarding();
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }));
    EXPECT_EQ(count("public.student_profiles"), 1);
    EXPECT_EQ(LocalBackend::instance().sql("select array_to_json(interests)::text from student_profiles where "
                                           "user_id = '" + id + "'"),
              "[\"Cybersecurity\"]");
    EXPECT_NE(LocalBackend::instance().sql("select updated_at::text from student_profiles"), firstUpdate);
    // Posted deletions are run so that replaced routes are really gone before the route names are
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two root routes remain: the page that was kept and the one that replaced onboarding.
    EXPECT_EQ(nav()->routeNames(), (QStringList{"/", "/"}));
    EXPECT_TRUE(below) << "the route below onboarding was kept";
}

// With no signed-in user, the save fails. The error is printed and shown, the screen stays with
// its choices, and the forward button reads Next again.
TEST_F(AuthFlow, CompletionWithoutAUserKeepsTheScreenAndItsChoices) {
    auto* screen = new OnboardingScreen("student");
    nav()->push(screen, "/onboarding");
    for (QWidget* card : screen->stepPage(0)->findChildren<QWidget*>("interestCard"))
        if (card->property("interest") == "Robotics") QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    base::ConsoleCapture console;
    click(onboardingButton("skipButton"));
    ASSERT_TRUE(waitUntil([&] { return !onboarding()->isSaving(); }));
    EXPECT_EQ(console.count("Error completing onboarding: Exception: No user logged in"), 1);
    EXPECT_EQ(barText(), "Error saving profile: Exception: No user logged in");
    EXPECT_EQ(onboarding(), screen);
    EXPECT_EQ(screen->selectedInterests(), QStringList{"Robotics"});
    EXPECT_TRUE(onboardingButton("forwardButton")->isEnabled());
    EXPECT_EQ(onboardingButton("forwardButton")->text(), "Next");
}

// No row gives no profile, a null skill_level reads as Beginner, and a real timestamp in
// onboarding_completed_at reads normally.
TEST_F(AuthFlow, StudentProfileReadFailuresGiveNone) {
    const QString id = createUser("zawadi@example.com", kPassword, {{"role", "student"}});
    runTask(client().auth().signInWithPassword("zawadi@example.com", kPassword));
    EXPECT_FALSE(runTask(StudentProfileService::getMyProfile())) << "no row";

    // The row is inserted directly, bypassing the service, to get a null skill level.
    LocalBackend::instance().sql("insert into student_profiles (user_id, interests, skill_level) values ('" + id +
                                 "', '{Robotics}', null)");
    std::optional<StudentProfile> profile = runTask(StudentProfileService::getMyProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->skillLevel, "Beginner");

    LocalBackend::instance().sql("update student_profiles set onboarding_completed_at = now()");
    EXPECT_TRUE(runTask(StudentProfileService::getMyProfile())) << "a real date-time reads normally";
}

// The provider is created on the first lookup. It emits changed once for the stream's latest value
// and once for each sign-in and sign-out after that.
TEST_F(AuthFlow, AuthProviderIsMadeAtLookupAndNotifiesOncePerSessionEvent) {
    EXPECT_FALSE(app->hasAuthProvider()) << "nothing looked it up yet";
    createUser("amani@example.com", kPassword, {{"role", "management"}});
    // A lookup from a widget under the app returns the app's own provider.
    AuthProvider* provider = AuthProvider::of(authScreen());
    ASSERT_EQ(provider, app->authProvider());
    QSignalSpy changes(provider, &AuthProvider::changed);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; })) << "the stream's latest value";
    EXPECT_FALSE(provider->currentUser());

    runTask(client().auth().signInWithPassword("amani@example.com", kPassword));
    // The count is read without waiting, because the signal has already fired when runTask
    // returns.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(provider->isManagement());
    EXPECT_FALSE(provider->isCommunity());
    EXPECT_EQ(provider->hrUser()->role, UserRole::management);
    EXPECT_EQ(provider->hrUser()->email, "amani@example.com");
    runTask(client().auth().signOut());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(provider->hrUser());
}

} // namespace

// Lays out both pages at a wide and a narrow width with the bundled fonts and the theme. For each,
// it checks that no text is cut off and saves a screenshot.
TEST_F(AuthFlow, SignInAndSignUpPagesFitWideAndNarrowWindows) {
    ui::loadBundledFonts();
    FlavorConfig::instance().theme->applyTo(*qApp);
    for (int width : {1400, 480}) {
        SCOPED_TRACE(width);
        app->resize(width, 1000);
        for (const char* page : {"signin", "signup"}) {
            QTest::qWait(50);
            const QStringList cut = testing_support::cutOffTexts(app.get());
            EXPECT_TRUE(cut.isEmpty()) << page << ":\n" << cut.join('\n').toStdString();
            testing_support::saveScreenshot(app.get(), QStringLiteral("%1-%2.png").arg(page).arg(width));
            // Two switches per width make a round trip, so each width starts again on the sign-in
            // page.
            switchPage();
        }
    }
}

// Run on its own with no credential store to reach (CMakeLists.txt gives it a
// session bus address that leads nowhere), as on a read-only home: the member
// signs in for this run and is told that the sign-in will not be kept.
class SignInWithoutCredentialStore : public AuthFlow {};

// The orange notice appears after each sign-in that cannot be kept, and not after the sign-out in
// between. After sign-out, sessionKept is true again.
TEST_F(SignInWithoutCredentialStore, SignsInForThisRunAndSaysTheSignInIsNotKept) {
    const QString notice = QStringLiteral("Your sign-in can't be saved on this computer");
    createUser("unkept@example.com", kPassword, {{"role", "student"}, {"onboarding_completed", true}});
    ui::MessageBarHost::of(app.get())->clear();  // what the sign-up above said
    ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));

    signInOnScreen("unkept@example.com", kPassword);
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }));
    EXPECT_FALSE(client().auth().sessionKept());
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith(notice); })) << barText().toStdString();
    EXPECT_TRUE(barHasColour(ui::Colors::orange())) << "an orange warning bar";
    for (int width : {1400, 480}) {
        app->resize(width, 900);
        QTest::qWait(50);
        testing_support::saveScreenshot(app.get(), QStringLiteral("sign-in-not-kept-%1.png").arg(width));
    }

    // Said again for the next sign-in, not for the sign-out between.
    ui::MessageBarHost::of(app.get())->clear();
    runTask(client().auth().signOut());
    ASSERT_TRUE(waitUntil([&] { return authScreen() != nullptr; }));
    EXPECT_TRUE(client().auth().sessionKept()) << "nothing is left to keep";
    EXPECT_TRUE(barText().isEmpty()) << barText().toStdString();
    signInOnScreen("unkept@example.com", kPassword);
    ASSERT_TRUE(waitUntil([&] { return signedInPageShown(); }));
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith(notice); })) << barText().toStdString();
}
