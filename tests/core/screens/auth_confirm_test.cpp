// Sign-up when the backend asks for e-mail confirmation: the answer carries no
// session, so the screen stays, the consent comes from the account's creation
// and the success bar is shown.
#include "screen_helpers.h"

#include "platform/base/console.h"

#include <QComboBox>

using namespace screens_test;

namespace {

// Turns on e-mail confirmation in the local backend after the base setup, so sign-up returns no
// session.
class ConfirmationRequired : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        LocalBackend::instance().sql("update auth.settings set confirm_email = true");
    }
};

// The role drop-down is set to index 0, which is stored as student in the check at the end.
TEST_F(ConfirmationRequired, SignUpShowsSuccessAndKeepsOneConsentRow) {
    base::ConsoleCapture console;
    switchPage();
    type("fullNameField", "Upendo Said");
    QComboBox* role = field<QComboBox>("roleField");
    // setCurrentIndex does not emit activated, so the signal is emitted by hand the way a user's
    // pick would emit it.
    role->setCurrentIndex(0);
    emit role->activated(0);
    type("emailField", "upendo@example.com");
    type("passwordField", "a-Strong-pass-9");
    tickConsents(true, true);
    clickMain();

    // The wait also ends if the screen is gone, so the next assertion can report that case instead
    // of timing out.
    ASSERT_TRUE(waitUntil([&] { return !authScreen() || !authScreen()->isLoading(); }, std::chrono::seconds(15)));
    ASSERT_NE(authScreen(), nullptr) << "no session: the screen stays";
    EXPECT_EQ(barText(), "Success! Please check your email for a confirmation link.");
    EXPECT_TRUE(barHasColour(ui::Colors::green()));
    // Gives the return to the sign-in page time to finish before the page index is read.
    QTest::qWait(350);
    EXPECT_EQ(authScreen()->currentPage(), 0) << "back on the sign-in page";
    EXPECT_EQ(field<QLineEdit>("emailField")->text(), "upendo@example.com");
    EXPECT_TRUE(authScreen()->acceptedLegalTerms()) << "the consent flags keep their values";
    EXPECT_TRUE(authScreen()->acceptedPaymentNotice());
    EXPECT_EQ(gate()->showing(), AuthGate::Showing::SignIn);

    // Without a session nothing can be read or written as the user: the
    // account's creation recorded the consent, exactly once.
    EXPECT_EQ(console.count("⚠️ [VERIFY] User NOT found in database - trigger may have failed"), 1);
    EXPECT_TRUE(console.contains("❌ [LEGAL] Error recording consent: "));
    // Exactly one consent row exists, with both flags true, joined to the user through the e-mail.
    EXPECT_EQ(count("public.legal_acceptances l join auth.users u on u.id = l.user_id "
                    "where u.email = 'upendo@example.com' and l.terms_accepted and l.payment_consent"),
              1);
    EXPECT_EQ(LocalBackend::instance().sql("select raw_user_meta_data->>'role' from auth.users"), "student");
}

// An invalid e-mail and a one-letter password are refused by the auth service. The bar shows the
// auth error in the theme's error colour, the console prints a 4xx status code, and no user is
// created.
TEST_F(ConfirmationRequired, ARefusedSignUpShowsTheAuthError) {
    base::ConsoleCapture console;
    switchPage();
    type("emailField", "not-an-email");
    type("passwordField", "x");
    tickConsents(true, true);
    clickMain();
    ASSERT_TRUE(waitUntil([&] { return !authScreen()->isLoading(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(barText().startsWith("Auth Error: ")) << barText().toStdString();
    EXPECT_TRUE(barHasColour(FlavorConfig::instance().theme->errorColor));
    EXPECT_TRUE(console.contains("❌ [SIGNUP] Auth exception: "));
    EXPECT_TRUE(console.contains("❌ [SIGNUP] Status code: 4"));
    EXPECT_EQ(count("auth.users"), 0);
}

} // namespace
