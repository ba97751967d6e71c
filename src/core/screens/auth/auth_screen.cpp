/*
 * Builds the sign-in and sign-up screen: a scrollable fixed-width column with a logo, a title, two
 * role lines and a two-page view. Page 0 is sign-in and page 1 is sign-up, each backed by the Form
 * at the same index in m_forms. The e-mail and password fields are mirrored between the pages, so
 * both submit handlers read them from page 0. Sign-in holds the session gate while it checks
 * onboarding. Sign-up checks both consents, sends the metadata, then verifies the user row and
 * records consent. setLoading locks both pages while a request runs.
 */
#include "core/screens/auth/auth_screen.h"

#include "core/api/supabase_manager.h"
#include "platform/base/json_fields.h"
#include "core/screens/auth/auth_gate.h"
#include "core/screens/auth/auth_metadata.h"
#include "core/screens/auth/legal_consent.h"
#include "core/screens/auth/legal_pages.h"
#include "core/screens/onboarding/onboarding_screen.h"
#include "flavour/flavor_config.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/type_name.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_view.h"
#include "platform/ui/progress_indicator.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// Duration of the animated switch between the two pages, used by switchPage and after a successful
// sign-up.
constexpr int kPageSwitchMs = 300;

supa::SupabaseClient& client() {
    return SupabaseManager::instance().client();
}

QColor primaryColour() {
    return FlavorConfig::instance().theme->primary;
}

QString jsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A labelled field: a small caption above the edit.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QString::fromUtf8("color: rgba(0,0,0,153); font-size: 12px; font-weight: 600;"));
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

QLineEdit* lineEdit(const QString& objectName, const QString& icon, const QString& hint, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->addAction(ui::materialIcon(icon, ui::Colors::black54(), 20), QLineEdit::LeadingPosition);
    edit->setPlaceholderText(hint);
    return edit;
}

// Each pair is the shown label and the stored value. The value is what m_selectedRole holds and
// what goes into the role metadata.
const QList<QPair<QString, QString>> kRoles{
    {QString::fromUtf8("Student"), QString::fromUtf8("student")},
    {QString::fromUtf8("Employee"), QString::fromUtf8("employee")},
    {QString::fromUtf8("Employer"), QString::fromUtf8("employer")},
    {QString::fromUtf8("Management"), QString::fromUtf8("management")},
    {QString::fromUtf8("Community"), QString::fromUtf8("community")},
};

} // namespace

AuthScreen::AuthScreen(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas gets no parent here; setWidget below makes the scroll area its owner.
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 24, 16, 24);

    auto* column = new QWidget(canvas);
    column->setFixedWidth(400);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* logo = new QLabel(column);
    logo->setObjectName(QString::fromUtf8("logo"));
    logo->setFixedSize(260, 260);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap image(QString::fromUtf8(":/assets/new_tallowyn_logo.png"));
    // A missing image leaves the label empty but keeps its 260 by 260 size, so the layout does not
    // shift.
    if (!image.isNull()) logo->setPixmap(image.scaled(260, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QString::fromUtf8("Welcome to TALLOWYN STEM Makerspace"), column);
    title->setObjectName(QString::fromUtf8("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QString::fromUtf8("font-size: 22px; font-weight: 700; color: rgba(0,0,0,222);"));
    layout->addWidget(title);

    m_roleLine = new QLabel(column);
    m_roleLine->setTextFormat(Qt::PlainText);
    m_roleDashboardLine = new QLabel(column);
    m_roleDashboardLine->setTextFormat(Qt::PlainText);
    // Both lines start hidden; refreshRoleLines shows them only while a user is signed in.
    for (QLabel* line : {m_roleLine, m_roleDashboardLine}) {
        line->setAlignment(Qt::AlignCenter);
        line->hide();
        layout->addWidget(line);
    }

    pageController = new ui::PageView(column);
    pageController->setFixedHeight(580);
    // The sign-in form must be built first, because building the sign-up page links its fields to
    // the sign-in page's Form.
    pageController->addPage(_buildAuthForm(true));
    pageController->addPage(_buildAuthForm(false));
    layout->addWidget(pageController);
    layout->addStretch(1);

    centre->addStretch(1);
    centre->addWidget(column, 0, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(canvas);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Keeps the role lines in step with session events; the direct call below covers a session
    // that already existed when this screen was made.
    client().auth().onAuthStateChange()->listen(this, [this](const supa::AuthState&) { refreshRoleLines(); });
    refreshRoleLines();
}

AuthScreen::~AuthScreen() = default;

QWidget* AuthScreen::_buildAuthForm(bool isLogin) {
    // Index 0 is the sign-in form and 1 the sign-up form, matching the page order. Fields that
    // only the sign-up page has stay null in form 0.
    Form& form = m_forms[isLogin ? 0 : 1];
    auto* page = new QWidget;
    page->setObjectName(isLogin ? QString::fromUtf8("signInPage") : QString::fromUtf8("signUpPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);

    if (!isLogin) {
        form.fullName = lineEdit(QString::fromUtf8("fullNameField"), QString::fromUtf8("person"), {}, page);
        layout->addWidget(captioned(QString::fromUtf8("Full Name"), form.fullName, page));

        form.role = new QComboBox(page);
        form.role->setObjectName(QString::fromUtf8("roleField"));
        const QIcon group = ui::materialIcon(QString::fromUtf8("group"), ui::Colors::black54(), 20);
        for (const auto& [label, value] : kRoles) form.role->addItem(group, label, value);
        // findData gives -1 for a value not in kRoles, which leaves the box with no selection.
        form.role->setCurrentIndex(form.role->findData(m_selectedRole));
        // activated fires only on a user's choice, so programmatic index changes leave
        // m_selectedRole alone.
        connect(form.role, &QComboBox::activated, this,
                [this, box = form.role](int index) { m_selectedRole = box->itemData(index).toString(); });
        layout->addWidget(captioned(QString::fromUtf8("Select Role"), form.role, page));
    }

    form.email = lineEdit(QString::fromUtf8("emailField"), QString::fromUtf8("email"), QString::fromUtf8("you@example.com"), page);
    form.email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    layout->addWidget(captioned(QString::fromUtf8("Email"), form.email, page));

    form.password = lineEdit(QString::fromUtf8("passwordField"), QString::fromUtf8("lock"), {}, page);
    form.password->setEchoMode(QLineEdit::Password);
    // The action starts without an icon; togglePasswordVisibility gives it one once both pages
    // exist.
    form.visibility = form.password->addAction(QIcon(), QLineEdit::TrailingPosition);
    form.visibility->setObjectName(QString::fromUtf8("passwordVisibility"));
    connect(form.visibility, &QAction::triggered, this, &AuthScreen::togglePasswordVisibility);
    layout->addWidget(captioned(QString::fromUtf8("Password"), form.password, page));

    if (!isLogin) {
        form.legal = new LegalCheckboxWidget(page);
        // The checkboxes follow the screen's flags. Their changes go through setLegalTerms and
        // setPaymentNotice, so a flag and its widget stay one state.
        form.legal->setValue(m_acceptedLegalTerms);
        // A null value counts as unticked.
        form.legal->onChanged = [this](std::optional<bool> value) { setLegalTerms(value.value_or(false)); };
        form.legal->onTermsTap = [this] {
            // Legal pages are not opened while a request is running, in line with the rule that
            // nothing leaves the page then.
            if (auto* nav = ui::Navigator::of(this); nav && !m_isLoading)
                nav->push(new TermsOfServiceScreen, QString::fromUtf8("/terms"));
        };
        form.legal->onPrivacyTap = [this] {
            if (auto* nav = ui::Navigator::of(this); nav && !m_isLoading)
                nav->push(new PrivacyPolicyScreen, QString::fromUtf8("/privacy"));
        };
        layout->addWidget(form.legal);

        form.payment = new PaymentConsentWidget(page);
        form.payment->setValue(m_acceptedPaymentNotice);
        form.payment->onChanged = [this](std::optional<bool> value) { setPaymentNotice(value.value_or(false)); };
        layout->addWidget(form.payment);
    }

    form.mainButton = new QPushButton(isLogin ? QString::fromUtf8("Sign In") : QString::fromUtf8("Sign Up"), page);
    form.mainButton->setObjectName(QString::fromUtf8("mainButton"));
    form.mainButton->setProperty("raised", true);
    form.mainButton->setCursor(Qt::PointingHandCursor);
    form.mainButton->setMinimumHeight(56);
    // The spinner is a child of the button; setLoading centres it over the button and shows or
    // hides it.
    form.spinner = new ui::CircularProgressIndicator(form.mainButton, 22);
    form.spinner->setColor(Qt::white);
    form.spinner->setStrokeWidth(2.5);
    form.spinner->hide();
    connect(form.mainButton, &QPushButton::clicked, this, [this, isLogin] {
        // A click while a request runs is ignored, so this screen has at most one sign-in or
        // sign-up coroutine in flight.
        if (m_isLoading) return;
        base::startDetached(isLogin ? _signIn() : _signUp());
    });
    // Return in the password field submits the form, as the button does.
    connect(form.password, &QLineEdit::returnPressed, form.mainButton, [button = form.mainButton] {
        // A disabled button means a request is running, so Return then does nothing.
        if (button->isEnabled()) button->click();
    });
    layout->addWidget(form.mainButton);

    form.switchButton = new QPushButton(isLogin ? QString::fromUtf8("Don't have an account? Sign Up")
                                                : QString::fromUtf8("Already have an account? Sign In"),
                                        page);
    form.switchButton->setObjectName(QString::fromUtf8("switchButton"));
    form.switchButton->setFlat(true);
    form.switchButton->setCursor(Qt::PointingHandCursor);
    form.switchButton->setStyleSheet(
        QString::fromUtf8("QPushButton { color: %1; border: none; padding: 8px; font-weight: 600; }")
            .arg(primaryColour().name()));
    connect(form.switchButton, &QPushButton::clicked, this, &AuthScreen::switchPage);
    layout->addWidget(form.switchButton);
    layout->addStretch(1);

    // The e-mail and password are one text each, shared by both pages.
    if (!isLogin) {
        // Member pointers let one loop link both fields. The equality check stops the echo: typing
        // "a" on page 0 sets page 1 to "a", whose textChanged finds page 0 already "a" and stops.
        for (auto field : {&Form::email, &Form::password}) {
            QLineEdit* a = m_forms[0].*field;
            QLineEdit* b = m_forms[1].*field;
            connect(a, &QLineEdit::textChanged, b, [b](const QString& t) { if (b->text() != t) b->setText(t); });
            connect(b, &QLineEdit::textChanged, a, [a](const QString& t) { if (a->text() != t) a->setText(t); });
        }
        // Flipping the flag and then toggling leaves it as it was, while applying the matching
        // echo mode, icon and tooltip to both password fields.
        m_obscurePassword = !m_obscurePassword;
        togglePasswordVisibility();
    }
    return page;
}

// Throws the reader's AppException when the stored role is not text.
std::optional<QString> AuthScreen::userRole() const {
    const std::optional<supa::User> user = client().auth().currentUser();
    if (!user) return std::nullopt;
    return authmeta::text(user->userMetadata, authmeta::role);
}

bool AuthScreen::isAuthenticated() const {
    return client().auth().currentUser().has_value();
}

int AuthScreen::currentPage() const {
    return pageController->currentIndex();
}

QWidget* AuthScreen::page(int index) const {
    return pageController->page(index);
}

QString AuthScreen::emailText() const {
    // Page 0 serves both forms because the mirroring keeps the texts equal. Both values are
    // trimmed before use, the password included.
    return m_forms[0].email->text().trimmed();
}

QString AuthScreen::passwordText() const {
    return m_forms[0].password->text().trimmed();
}

void AuthScreen::setLoading(bool loading) {
    m_isLoading = loading;
    for (Form& form : m_forms) {
        form.mainButton->setEnabled(!loading);
        // The label is cleared so only the spinner shows; afterwards each button gets back its own
        // label, chosen by its form's index.
        form.mainButton->setText(loading ? QString()
                                         : (&form == &m_forms[0] ? QString::fromUtf8("Sign In") : QString::fromUtf8("Sign Up")));
        // Centred from the button's size at the time of the call.
        form.spinner->move((form.mainButton->width() - form.spinner->width()) / 2,
                           (form.mainButton->height() - form.spinner->height()) / 2);
        form.spinner->setVisible(loading);
        // Nothing leaves the page while a request runs: its answer decides
        // where the user goes next.
        form.switchButton->setEnabled(!loading);
        if (form.legal) form.legal->setEnabled(!loading);
    }
}

void AuthScreen::setLegalTerms(bool accepted) {
    m_acceptedLegalTerms = accepted;
    // Only the sign-up page has consent widgets, hence index 1.
    m_forms[1].legal->setValue(accepted);
}

void AuthScreen::setPaymentNotice(bool accepted) {
    m_acceptedPaymentNotice = accepted;
    m_forms[1].payment->setValue(accepted);
}

void AuthScreen::togglePasswordVisibility() {
    m_obscurePassword = !m_obscurePassword;
    for (Form& form : m_forms) {
        // Skips any form whose password field is not built yet.
        if (!form.password) continue;
        form.password->setEchoMode(m_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
        form.visibility->setIcon(ui::materialIcon(
            m_obscurePassword ? QString::fromUtf8("visibility_off") : QString::fromUtf8("visibility"), ui::Colors::black54(), 20));
        form.visibility->setToolTip(m_obscurePassword ? QString::fromUtf8("Show password") : QString::fromUtf8("Hide password"));
        // The action's text repeats the tooltip so the action has a readable name.
        form.visibility->setText(form.visibility->toolTip());
    }
}

void AuthScreen::switchPage() {
    if (m_isLoading) return;
    // Switching pages clears both consents, so the sign-up page always opens with both boxes
    // unticked.
    setLegalTerms(false);
    setPaymentNotice(false);
    pageController->animateToPage(currentPage() == 0 ? 1 : 0, kPageSwitchMs, QEasingCurve::OutCubic);
}

void AuthScreen::refreshRoleLines() {
    const std::optional<supa::User> user = client().auth().currentUser();
    m_roleLine->setVisible(user.has_value());
    m_roleDashboardLine->setVisible(user.has_value());
    if (!user) return;
    // A role of another type reads as none here: these lines only inform.
    const QJsonValue roleValue = user->userMetadata.value(authmeta::role);
    const QString role = roleValue.isString() ? roleValue.toString() : QString();
    m_roleLine->setText(QString::fromUtf8("You are logged in as: ") + (role.isEmpty() ? QString::fromUtf8("Unknown") : role));
    // Known role values and their messages. Any other role, or none, gives an empty line, which
    // hides the second label while the first shows the raw role or "Unknown". For example,
    // "employee" shows both lines, while "admin" shows only "You are logged in as: admin".
    static const QList<QPair<QString, QString>> dashboards{
        {QString::fromUtf8("employer"), QString::fromUtf8("Employer Dashboard Coming Soon")},
        {QString::fromUtf8("employee"), QString::fromUtf8("Employee Dashboard Coming Soon")},
        {QString::fromUtf8("management"), QString::fromUtf8("Management Dashboard Coming Soon")},
        {QString::fromUtf8("community"), QString::fromUtf8("Community Dashboard Coming Soon")},
        {QString::fromUtf8("student"), QString::fromUtf8("Student Dashboard Coming Soon")},
    };
    QString line;
    for (const auto& [name, text] : dashboards)
        if (role == name) line = text;
    m_roleDashboardLine->setText(line);
    m_roleDashboardLine->setVisible(!line.isEmpty());
}

void AuthScreen::showErrorColourBar(const QString& text) {
    ui::MessageBarHost::of(this)->show({text, FlavorConfig::instance().theme->errorColor, 4000, {}, false, {}});
}

QCoro::Task<void> AuthScreen::_signIn() {
    QPointer<AuthScreen> self(this);
    setLoading(true);
    // The gate waits for the onboarding check below before it reacts to the
    // new session; otherwise it would replace this screen first.
    std::shared_ptr<void> hold;
    // Outside a gate there is nothing to hold, and session changes apply as usual. The hold is
    // dropped when this coroutine ends, after loading has been reset.
    if (AuthGate* gate = AuthGate::of(this)) hold = gate->holdSessionChanges();
    // Both texts are read before the await, so edits made during the request do not change what is
    // sent.
    const QString email = emailText();
    const QString password = passwordText();
    try {
        supa::AuthClient& auth = client().auth();
        const supa::AuthResponse response = co_await auth.signInWithPassword(email, password);
        if (self && response.user) {
            const QJsonObject& metadata = response.user->userMetadata;
            const std::optional<QString> role = authmeta::text(metadata, authmeta::role);
            const std::optional<bool> done = authmeta::boolean(metadata, authmeta::onboardingCompleted);
            // done != true covers both an absent flag and false. A user without a role is never
            // sent to onboarding; a user who finished onboarding stays here, and the gate applies
            // the session once the hold ends.
            if (done != true && role) {
                if (ui::Navigator* nav = ui::Navigator::of(self)) {
                    // The route is replaced while the gate is still held, so the session event
                    // cannot swap this screen out before onboarding takes over.
                    nav->pushReplacement(new OnboardingScreen(*role), QString::fromUtf8("/onboarding"));
                }
            }
        }
    } catch (const supa::AuthException& e) {
        if (self) self->showErrorColourBar(e.message());
    } catch (const supa::NetworkException& e) {
        // The backend could not be reached: say so on the page, not only
        // on the console.
        consolePrint(QString::fromUtf8("❌ ") + e.message());
        if (self) self->showErrorColourBar(e.message());
    } catch (...) {
        // Any other exception, from the client or from the metadata readers, resets loading here
        // and then propagates to whoever started the coroutine.
        if (self) self->setLoading(false);
        throw;
    }
    if (self) self->setLoading(false);
}

QCoro::Task<void> AuthScreen::_signUp() {
    QPointer<AuthScreen> self(this);
    // The consents are checked before loading starts, so a refusal only shows a warning and the
    // form stays usable.
    if (!m_acceptedLegalTerms) {
        ui::showWarningBar(this, QString::fromUtf8("Please accept the Terms of Service and Privacy Policy to continue."), 4000);
        co_return;
    }
    if (!m_acceptedPaymentNotice) {
        ui::showWarningBar(this, QString::fromUtf8("Please acknowledge the payment notice to continue."), 4000);
        co_return;
    }
    setLoading(true);
    // Inputs are copied before any await, so later edits cannot change the request or the logs.
    const QString email = emailText();
    const QString password = passwordText();
    const QString fullName = m_forms[1].fullName->text().trimmed();
    const QString role = m_selectedRole;
    consolePrint(QString::fromUtf8("🔵 [SIGNUP] Starting signup process..."));
    consolePrint(QString::fromUtf8("🔵 [SIGNUP] Email: ") + email);
    consolePrint(QString::fromUtf8("🔵 [SIGNUP] Role: ") + role);
    consolePrint(QString::fromUtf8("🔵 [SIGNUP] Full Name: ") + fullName);
    consolePrint(QString::fromUtf8("✅ [SIGNUP] Legal consent: true"));
    consolePrint(QString::fromUtf8("✅ [SIGNUP] Payment consent: true"));

    QString failure;
    try {
        // The consent timestamp is the local time of submission.
        const QJsonObject metadata = authmeta::signUpMetadata(fullName, role, base::json::localNowIso());
        supa::AuthClient& auth = client().auth();
        const supa::AuthResponse response = co_await auth.signUp(email, password, metadata);
        consolePrint(QString::fromUtf8("✅ [SIGNUP] Auth signup successful"));
        consolePrint(QString::fromUtf8("✅ [SIGNUP] User ID: ") + (response.user ? response.user->id : QString::fromUtf8("null")));
        consolePrint(QString::fromUtf8("✅ [SIGNUP] User metadata: ") +
                     (response.user ? jsonText(response.user->userMetadata) : QString::fromUtf8("null")));
        // Without a returned user, verification and consent recording are skipped, but the success
        // message still shows.
        if (response.user) {
            const QString userId = response.user->id;
            // Both helpers catch and log their own errors, so a failed check or consent insert
            // never turns a created account into a failure.
            co_await _verifyUserCreation(userId);
            co_await _recordLegalConsent(userId);
        }
        if (self) {
            ui::showSuccessBar(self, QString::fromUtf8("Success! Please check your email for a confirmation link."), 5000);
            // Moves straight to the sign-in page without switchPage, so the consent flags are not
            // reset on this path.
            self->pageController->animateToPage(0, kPageSwitchMs, QEasingCurve::OutCubic);
        }
    } catch (const supa::AuthException& e) {
        consolePrint(QString::fromUtf8("❌ [SIGNUP] Auth exception: ") + e.message());
        consolePrint(QString::fromUtf8("❌ [SIGNUP] Status code: ") + QString::number(e.status()));
        // Auth errors keep the backend's message with a prefix; any other std::exception is shown
        // as unexpected. The bar is shown once, after the try, for both cases.
        failure = QString::fromUtf8("Auth Error: ") + e.message();
    } catch (const std::exception& e) {
        const QString error = base::errorText(e);
        consolePrint(QString::fromUtf8("❌ [SIGNUP] Unexpected error: ") + error);
        consolePrint(QString::fromUtf8("❌ [SIGNUP] Error type: ") + base::typeName(e));
        failure = QString::fromUtf8("Unexpected Error: ") + error;
    }
    if (self && !failure.isEmpty()) self->showErrorColourBar(failure);
    if (self) self->setLoading(false);
}

QCoro::Task<void> AuthScreen::_verifyUserCreation(QString userId) {
    consolePrint(QString::fromUtf8("🔍 [VERIFY] Checking if user exists in database..."));
    try {
        // The check starts only after a two-second wait.
        co_await base::delay(std::chrono::seconds(2));
        // Row-level security shows a user only their own row: without a
        // session (e-mail confirmation pending) there is nothing to read.
        std::optional<QJsonObject> row;
        if (client().auth().currentSession()) {
            const supa::Query query = client().from(QString::fromUtf8("users")).select().eq(QString::fromUtf8("id"), userId).limit(1);
            // maybeSingle gives none when no row matches, which is logged the same way as having
            // no session.
            row = co_await query.maybeSingle();
        }
        if (!row) {
            consolePrint(QString::fromUtf8("⚠️ [VERIFY] User NOT found in database - trigger may have failed"));
        } else {
            consolePrint(QString::fromUtf8("✅ [VERIFY] User found in database"));
            consolePrint(QString::fromUtf8("✅ [VERIFY] User data: ") + jsonText(*row));
        }
    } catch (const std::exception& e) {
        consolePrint(QString::fromUtf8("❌ [VERIFY] Error checking user: ") + base::errorText(e));
    }
}

QCoro::Task<void> AuthScreen::_recordLegalConsent(QString userId) {
    consolePrint(QString::fromUtf8("📝 [LEGAL] Recording legal consent..."));
    try {
        // One row per sign-up, with all three consents true and both versions set to legalVersion,
        // matching the metadata written at sign-up.
        const QJsonObject row{
            {QString::fromUtf8("user_id"), userId},
            {QString::fromUtf8("terms_accepted"), true},
            {QString::fromUtf8("privacy_accepted"), true},
            {QString::fromUtf8("payment_consent"), true},
            {QString::fromUtf8("terms_version"), authmeta::legalVersion},
            {QString::fromUtf8("privacy_version"), authmeta::legalVersion},
            {QString::fromUtf8("accepted_at"), base::json::localNowIso()},
            {QString::fromUtf8("ip_address"), QString::fromUtf8("pending")},
        };
        // The backend drops a copy of a consent it already recorded for this
        // user at account creation, so each sign-up keeps one row.
        const supa::Query insert = client().from(QString::fromUtf8("legal_acceptances")).insert(row);
        co_await insert.execute();
        consolePrint(QString::fromUtf8("✅ [LEGAL] Legal consent recorded successfully"));
    } catch (const std::exception& e) {
        // A failure is only logged; the sign-up still reports success.
        consolePrint(QString::fromUtf8("❌ [LEGAL] Error recording consent: ") + base::errorText(e));
    }
}
