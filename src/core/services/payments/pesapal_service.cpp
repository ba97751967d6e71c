/*
 * Runs each payment step by posting to a backend function through the Supabase client, then
 * reading the gateway's status and answer out of that function's JSON envelope. send performs the
 * HTTP exchange and turns a reply with no HTTP status into a NetworkFailure. callFunction picks
 * the bearer and builds the request, and relayedAnswer unwraps the envelope. initiatePayment
 * chains getAuthToken and submitOrderRequest, handing the bearer from the first to the second.
 * m_lastToken is shared by every step: each call that sets a bearer stores it there, so printSafe,
 * through redact, masks it in all later console lines.
 */
#include "core/services/payments/pesapal_service.h"

#include "core/api/supabase_manager.h"
#include "core/models/money.h"
#include "flavour/app_settings.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/http/http_overrides.h"
#include "platform/supabase/supabase_client.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// A function-local static, so one time-out is shared by every PesapalService instance. A change
// made through the test setter applies to all instances and to every later request.
std::chrono::milliseconds& timeoutSetting() {
    static std::chrono::milliseconds timeout{30000};
    return timeout;
}

QString withoutTrailingSlash(QString url) {
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

// A failure of the connection itself (no answer, refused, unknown host,
// timed out, broken TLS), as opposed to an answer the gateway gave.
class NetworkFailure : public base::AppException {
public:
    using base::AppException::AppException;
};

// Compact JSON on one line, for console output.
QString jsonText(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

} // namespace

// What a step reads back. A status of 0 never leaves send, which throws instead. bearer is carried
// along so getAuthToken can return the token the function was actually called with.
struct PesapalService::Reply {
    int status = 0;
    QByteArray body;
    QString bearer; // a function's: the bearer it was called with
};

// Only the base address is normalised here; the callback address and fallback e-mail are taken
// exactly as stored.
PesapalSettings PesapalSettings::fromAppSettings() {
    PesapalSettings s;
    s.baseUrl = withoutTrailingSlash(AppSettings::value(Setting::pesapalBaseUrl));
    s.callbackUrl = AppSettings::value(Setting::pesapalCallbackUrl);
    s.fallbackBillingEmail = AppSettings::value(Setting::fallbackBillingEmail);
    return s;
}

// Delegates so both constructors normalise the base address the same way.
PesapalService::PesapalService() : PesapalService(PesapalSettings::fromAppSettings()) {}

PesapalService::PesapalService(PesapalSettings settings)
    : m_settings(std::move(settings)), m_network(http::createClient(nullptr)) {
    // Normalised again because a caller may pass settings that were not built by fromAppSettings.
    m_settings.baseUrl = withoutTrailingSlash(m_settings.baseUrl);
}

// The network client was created with no parent, so the service owns it; deleteLater defers the
// delete until control returns to the event loop.
PesapalService::~PesapalService() { m_network->deleteLater(); }

std::chrono::milliseconds PesapalService::requestTimeout() { return timeoutSetting(); }
void PesapalService::setRequestTimeoutForTests(std::chrono::milliseconds timeout) { timeoutSetting() = timeout; }

bool PesapalService::isAllowedGateway(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

// Replaces every occurrence of the last stored bearer with a marker. A token shorter than four
// characters, including the empty one before any call, is left alone so short strings are not
// blanked throughout a line.
QString PesapalService::redact(QString text) const {
    if (m_lastToken.size() >= 4) text.replace(m_lastToken, QStringLiteral("[hidden]"));
    return text;
}

// Every console line of this service goes through here, so every line is masked against
// m_lastToken as it stands at the time of printing.
void PesapalService::printSafe(const QString& line) const { base::consolePrint(redact(line)); }

// Runs at the start of each network step, so an empty or disallowed address fails before any
// request is sent. Each step's own catch then decides the outcome: getAuthToken and
// getTransactionStatus log it and return nullopt, while submitOrderRequest logs it and rethrows.
void PesapalService::checkGateway() const {
    if (m_settings.baseUrl.isEmpty()) throw base::AppException(QStringLiteral("The Pesapal address is not set"));
    if (!isAllowedGateway(QUrl(m_settings.baseUrl)))
        throw base::AppException(QStringLiteral("The Pesapal address must use https"));
}

QCoro::Task<PesapalService::Reply> PesapalService::send(QByteArray verb, QNetworkRequest request, QByteArray body,
                                                        QString bearer) {
    // The time-out is read on every send, so a value set through setRequestTimeoutForTests applies
    // from the next request on.
    request.setTransferTimeout(int(timeoutSetting().count()));
    request.setRawHeader("Accept", "application/json");
    // Owns the reply for the coroutine's whole life and schedules its deletion on every exit,
    // including the throw below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nullptr, [](QNetworkReply* r) { r->deleteLater(); });
    if (verb == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply.reset(m_network->post(request, body));
    } else {
        reply.reset(m_network->get(request));
    }
    // Suspends until the reply has finished; the status attribute and body are read only after
    // that.
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived at all. Any real status, even 4xx or 5xx, is returned
    // to the caller as data for it to judge.
    if (!status.isValid() || status.toInt() == 0) {
        // Told apart by the reply's error kind, never by its text.
        const QNetworkReply::NetworkError kind = reply->error();
        QString reason;
        // Cancellation and time-out are both reported as a time-out. Kinds without a case carry
        // their numeric code in the text.
        switch (kind) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError: reason = QStringLiteral("the request timed out"); break;
        case QNetworkReply::HostNotFoundError: reason = QStringLiteral("the host was not found"); break;
        case QNetworkReply::ConnectionRefusedError: reason = QStringLiteral("the connection was refused"); break;
        case QNetworkReply::SslHandshakeFailedError: reason = QStringLiteral("the secure connection failed"); break;
        default: reason = QStringLiteral("the network failed (%1)").arg(int(kind)); break;
        }
        // The distinct type lets getAuthToken print its network advice; other callers catch it
        // like any std::exception.
        throw NetworkFailure(QStringLiteral("Could not reach Pesapal: ") + reason);
    }
    Reply out;
    out.status = status.toInt();
    out.body = reply->readAll();
    out.bearer = bearer;
    co_return out;
}

// Fails before any request when no Supabase client exists. An empty bearer is replaced by the
// session's current one, and whichever bearer is used becomes m_lastToken so that later log lines
// mask it.
QCoro::Task<PesapalService::Reply> PesapalService::callFunction(QString name, QByteArray body, QString bearer) {
    if (!SupabaseManager::instance().hasClient()) throw base::AppException(QStringLiteral("Please login to continue"));
    supa::SupabaseClient& client = SupabaseManager::instance().client();
    if (bearer.isEmpty()) bearer = co_await client.auth().bearerForRequest();
    m_lastToken = bearer;
    // The function name is appended to /functions/v1/, so "pesapal-token" gives
    // /functions/v1/pesapal-token. The call always goes out as a POST carrying the given body.
    const QNetworkRequest request = client.makeRequest(QStringLiteral("/functions/v1/") + name, QByteArray(), bearer);
    co_return co_await send(QByteArrayLiteral("POST"), request, body, bearer);
}

// A non-200 function status, or an envelope without gateway_status, counts as a refusal by the
// function. The code gateway_unreachable becomes a NetworkFailure. Otherwise the function's
// message is thrown, or "HTTP n" when the message is empty. A body that is not a JSON object
// parses to an empty object, so it also ends up here.
PesapalService::Reply PesapalService::relayedAnswer(const Reply& function) {
    const QJsonObject answer = QJsonDocument::fromJson(function.body).object();
    if (function.status != 200 || !answer.contains(QStringLiteral("gateway_status"))) {
        if (answer.value(QStringLiteral("code")).toString() == QLatin1String("gateway_unreachable"))
            throw NetworkFailure(QStringLiteral("Could not reach Pesapal: the gateway did not answer"));
        const QString message = answer.value(QStringLiteral("message")).toString();
        throw base::AppException(message.isEmpty()
                                     ? QStringLiteral("The payment service failed (HTTP %1)").arg(function.status)
                                     : message);
    }
    Reply out;
    // For {"gateway_status":200,"gateway_answer":{...}} this yields status 200 and the inner
    // object re-serialised compactly. A scalar or missing answer leaves the body empty, which the
    // callers' JSON checks then reject.
    out.status = answer.value(QStringLiteral("gateway_status")).toInt();
    const QJsonValue body = answer.value(QStringLiteral("gateway_answer"));
    if (body.isObject()) out.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray()) out.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    out.bearer = function.bearer;
    return out;
}

// Asks the backend whether the gateway issued a token; the envelope's token_issued flag decides.
// On success the value returned is the bearer the function was called with, never anything taken
// from the gateway's answer. A non-200 gateway status returns nullopt after status-specific hints.
// Exceptions raised inside the try are logged and also become nullopt.
QCoro::Task<std::optional<QString>> PesapalService::getAuthToken() {
    // Built only for the log lines; the request itself goes to the backend function.
    const QString tokenUrl = m_settings.baseUrl + QStringLiteral("/api/Auth/RequestToken");
    printSafe(QStringLiteral("🔑 Attempting to get auth token..."));
    printSafe(QStringLiteral("   Base URL: ") + m_settings.baseUrl);
    printSafe(QStringLiteral("   Full URL: ") + tokenUrl);
    try {
        checkGateway();
        const Reply function = co_await callFunction(QStringLiteral("pesapal-token"), QByteArrayLiteral("{}"), QString());
        const Reply reply = relayedAnswer(function);
        printSafe(QStringLiteral("📥 Auth Response:"));
        printSafe(QStringLiteral("   Status Code: %1").arg(reply.status));
        const QString body = QString::fromUtf8(reply.body);
        if (reply.status == 200) {
            QJsonParseError parse{};
            const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
            // The gateway's answer must still be a JSON object, even though only the envelope's
            // flag is read next; a failed parse throws and ends as a logged nullopt.
            if (parse.error != QJsonParseError::NoError || !document.isObject())
                throw base::AppException(QStringLiteral("The token answer is not JSON"));
            // The gateway's token stays on the server; the flow goes on with
            // the member's own bearer.
            const bool issued = QJsonDocument::fromJson(function.body).object().value(QStringLiteral("token_issued")).toBool();
            if (!issued) {
                printSafe(QStringLiteral("❌ No token in response: ") + jsonText(document.object()));
                co_return std::nullopt;
            }
            // callFunction has already stored this bearer; setting it again keeps m_lastToken
            // equal to what is returned.
            m_lastToken = function.bearer;
            printSafe(QStringLiteral("✅ Token received successfully"));
            co_return m_lastToken;
        }
        // Statuses 401, 400 and 500 add hints. Every non-200 status ends with the raw body and
        // nullopt.
        if (reply.status == 401) {
            printSafe(QStringLiteral("❌ Authentication failed - Invalid credentials"));
            printSafe(QStringLiteral("   → Check your consumer key and secret"));
        } else if (reply.status == 400) {
            printSafe(QStringLiteral("❌ Bad request - Check data format"));
            printSafe(QStringLiteral("   Response: ") + body);
        } else if (reply.status == 500) {
            printSafe(QStringLiteral("❌ Pesapal server error"));
            printSafe(QStringLiteral("   → Try again in a few minutes"));
        }
        printSafe(QStringLiteral("❌ Auth error: ") + body);
        co_return std::nullopt;
    } catch (const NetworkFailure& e) {
        printSafe(QStringLiteral("❌ Error getting auth token: ") + e.toString());
        printSafe(QStringLiteral("🌐 Network Error:"));
        printSafe(QStringLiteral("   → Check your internet connection"));
        printSafe(QStringLiteral("   → Try again"));
    } catch (const std::exception& e) {
        printSafe(QStringLiteral("❌ Error getting auth token: ") + base::errorText(e));
    }
    co_return std::nullopt;
}

// With no Supabase client, the payer comes back empty rather than failing; with a client but no
// signed-in user, it throws. A failed profile lookup is logged and leaves name and phone unset, so
// billing falls back to its defaults. Only string values are taken, so a null full_name stays
// unset.
QCoro::Task<Payer> PesapalService::readPayer() {
    Payer payer;
    if (!SupabaseManager::instance().hasClient()) co_return payer;
    supa::SupabaseClient& client = SupabaseManager::instance().client();
    const std::optional<supa::User> user = client.auth().currentUser();
    if (!user) throw base::AppException(QStringLiteral("Please login to continue"));
    if (!user->email.isEmpty()) payer.email = user->email;
    try {
        const supa::Query query = client.from(QStringLiteral("profiles"))
                                      .select(QStringLiteral("full_name, phone_number"))
                                      .eq(QStringLiteral("id"), user->id);
        // With no matching row, hasProfile stays false and name and phone stay unset.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (row) {
            payer.hasProfile = true;
            const QJsonValue name = row->value(QStringLiteral("full_name"));
            if (name.isString()) payer.fullName = name.toString();
            const QJsonValue phone = row->value(QStringLiteral("phone_number"));
            if (phone.isString()) payer.phoneNumber = phone.toString();
        }
    } catch (const std::exception& e) {
        printSafe(QStringLiteral("⚠️ Could not fetch profile: ") + base::errorText(e));
        printSafe(QStringLiteral("💡 Using default values. Create profile in database."));
    }
    co_return payer;
}

// The name is taken in this order: the profile's full name, then the e-mail's part before '@',
// then "User". The first piece is the first name and the rest, rejoined, is the last name, so
// "First Middle Last" gives first "First" and last "Middle Last". A single word gives an empty
// last name. split always yields at least one piece, so first() is defined even for an empty name.
base::OrderedJsonObject PesapalService::billingAddress(const Order& order, const Payer& payer,
                                                       const PesapalSettings& settings) {
    QString name;
    if (payer.fullName) name = *payer.fullName;
    else if (payer.email) name = payer.email->section(QLatin1Char('@'), 0, 0);
    else name = QStringLiteral("User");
    // Split at every single space: "A  B" keeps an empty piece between.
    const QStringList pieces = name.split(QLatin1Char(' '));
    base::OrderedJsonObject address;
    // A missing e-mail or phone falls back to the configured e-mail or the same placeholder number
    // submitOrderRequest logs. Country, city and state are fixed, and line_1 is the order's
    // shipping address when it has one.
    address.insert(QStringLiteral("email_address"), payer.email.value_or(settings.fallbackBillingEmail));
    address.insert(QStringLiteral("phone_number"), payer.phoneNumber.value_or(QStringLiteral("+255000000000")));
    address.insert(QStringLiteral("country_code"), QStringLiteral("TZ"));
    address.insert(QStringLiteral("first_name"), pieces.first());
    address.insert(QStringLiteral("middle_name"), QString());
    address.insert(QStringLiteral("last_name"), pieces.mid(1).join(QLatin1Char(' ')));
    address.insert(QStringLiteral("line_1"), order.shippingAddress.value_or(QStringLiteral("Dar es Salaam")));
    address.insert(QStringLiteral("line_2"), QString());
    address.insert(QStringLiteral("city"), QStringLiteral("Dar es Salaam"));
    address.insert(QStringLiteral("state"), QStringLiteral("Dar es Salaam"));
    address.insert(QStringLiteral("postal_code"), QString());
    address.insert(QStringLiteral("zip_code"), QString());
    return address;
}

// Keys are inserted in the order the body is sent. The amount text from money::twoDecimals goes in
// through insertRaw rather than as an ordinary string value. The description counts the items, so
// three items give "... - 3 items".
base::OrderedJsonObject PesapalService::submissionBody(const Order& order, const Payer& payer,
                                                       const PesapalSettings& settings) {
    base::OrderedJsonObject body;
    body.insert(QStringLiteral("id"), order.id);
    body.insert(QStringLiteral("currency"), QStringLiteral("TZS"));
    body.insertRaw(QStringLiteral("amount"), money::twoDecimals(order.total).toLatin1());
    body.insert(QStringLiteral("description"), QStringLiteral("Tallowyn Order - %1 items").arg(order.items.size()));
    body.insert(QStringLiteral("callback_url"), settings.callbackUrl);
    body.insert(QStringLiteral("billing_address"), billingAddress(order, payer, settings));
    return body;
}

// Three known codes get a fixed hint; the limit message shows the total converted from cents to
// whole shillings. Any other code yields "Pesapal error: " followed by the message, or by the code
// itself when the message is empty.
QString PesapalService::gatewayErrorMessage(const QString& code, const QString& message, qint64 totalCents) {
    if (code == QLatin1String("amount_exceeds_default_limit"))
        return QStringLiteral("Transaction limit exceeded (%1 TZS). Your account limit is likely 100,000 TZS. "
                              "Try with smaller amount or contact Pesapal support.")
            .arg(money::wholeShillings(totalCents));
    if (code == QLatin1String("invalid_phone_number"))
        return QStringLiteral("Invalid phone number. Please update your profile.");
    if (code == QLatin1String("invalid_ipn_id"))
        return QStringLiteral("Invalid IPN ID. Please register IPN in Pesapal dashboard.");
    return QStringLiteral("Pesapal error: ") + (message.isEmpty() ? code : message);
}

// Every failure, from the login check to a missing redirect, is logged once here and rethrown, so
// callers get the exception's own text. The supplied token becomes m_lastToken before any
// printing, so it is masked from the first line on.
QCoro::Task<QJsonObject> PesapalService::submitOrderRequest(Order order, QString token) {
    try {
        if (!SupabaseManager::instance().hasClient() || !SupabaseManager::instance().client().auth().currentUser()) {
            printSafe(QStringLiteral("❌ No user logged in"));
            throw base::AppException(QStringLiteral("Please login to continue"));
        }
        checkGateway();
        m_lastToken = token;
        const Payer payer = co_await readPayer();
        const QString phone = payer.phoneNumber.value_or(QStringLiteral("+255000000000"));
        printSafe(QStringLiteral("📝 Submitting order to Pesapal:"));
        printSafe(QStringLiteral("   Order ID: ") + order.id);
        printSafe(QStringLiteral("   Amount: ") + money::twoDecimals(order.total) + QStringLiteral(" TZS"));
        printSafe(QStringLiteral("   Email: ") + payer.email.value_or(QString()));
        printSafe(QStringLiteral("   Phone: ") + phone);
        // Only a warning; the order is still sent.
        if (order.total > kCommonLimitCents) {
            printSafe(QStringLiteral("⚠️ WARNING: Amount exceeds common limit (100,000 TZS)"));
            printSafe(QStringLiteral("   Your amount: ") + money::twoDecimals(order.total) + QStringLiteral(" TZS"));
            printSafe(QStringLiteral("   If payment fails, try with smaller amount or contact Pesapal"));
        }
        const QString submitUrl = m_settings.baseUrl + QStringLiteral("/api/Transactions/SubmitOrderRequest");
        const base::OrderedJsonObject body = submissionBody(order, payer, m_settings);
        printSafe(QStringLiteral("📤 Sending to: ") + submitUrl);
        // A function refusal throws inside relayedAnswer. A relayed gateway status that is not 200
        // is handled just below.
        const Reply reply = relayedAnswer(
            co_await callFunction(QStringLiteral("pesapal-submit-order"), body.toJson(), token));
        const QString text = QString::fromUtf8(reply.body);
        printSafe(QStringLiteral("📥 Response status: %1").arg(reply.status));
        printSafe(QStringLiteral("📥 Response body: ") + text);
        if (reply.status != 200) {
            printSafe(QStringLiteral("❌ Submit order error: ") + text);
            throw base::AppException(QStringLiteral("Failed to submit order to Pesapal"));
        }
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            throw base::AppException(QStringLiteral("Pesapal sent an answer that is not JSON"));
        const QJsonObject answer = document.object();
        const QJsonValue error = answer.value(QStringLiteral("error"));
        // A gateway error is recognised only when error is an object and status is the string
        // "500". A numeric 500 does not match, so such an answer goes on to the redirect check.
        if (error.isObject() && answer.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("500"))) {
            const QString code = error.toObject().value(QStringLiteral("code")).toString();
            const QString message = error.toObject().value(QStringLiteral("message")).toString();
            printSafe(QStringLiteral("❌ Pesapal Error: ") + code);
            printSafe(QStringLiteral("   Message: ") + message);
            if (code == QLatin1String("amount_exceeds_default_limit")) {
                printSafe(QStringLiteral("\n💡 SOLUTION FOR AMOUNT LIMIT:"));
                printSafe(QStringLiteral("   1. Test with smaller amount (< 50,000 TZS)"));
                printSafe(QStringLiteral("   2. Ask Pesapal support to raise the transaction limit"));
                printSafe(QStringLiteral("   3. Complete account verification\n"));
            } else if (code == QLatin1String("invalid_phone_number")) {
                printSafe(QStringLiteral("\n💡 SOLUTION FOR PHONE:"));
                printSafe(QStringLiteral("   Add valid phone number to your profile\n"));
            } else if (code == QLatin1String("invalid_ipn_id")) {
                printSafe(QStringLiteral("\n💡 SOLUTION FOR IPN:"));
                printSafe(QStringLiteral("   Register IPN at Pesapal dashboard\n"));
            }
            throw base::AppException(gatewayErrorMessage(code, message, order.total));
        }
        const QJsonValue redirect = answer.value(QStringLiteral("redirect_url"));
        // A missing, non-string or empty redirect is an error even when no error object was
        // present.
        if (!redirect.isString() || redirect.toString().isEmpty()) {
            printSafe(QStringLiteral("❌ No redirect URL in response"));
            throw base::AppException(QStringLiteral("Pesapal did not return payment URL"));
        }
        printSafe(QStringLiteral("✅ Payment URL received: ") + redirect.toString());
        QJsonObject data;
        // QJsonObject drops a key whose value is undefined, so a tracking id or reference missing
        // from the answer is absent from the result instead of null.
        data.insert(QStringLiteral("order_tracking_id"), answer.value(QStringLiteral("order_tracking_id")));
        data.insert(QStringLiteral("merchant_reference"), answer.value(QStringLiteral("merchant_reference")));
        data.insert(QStringLiteral("redirect_url"), redirect);
        co_return data;
    } catch (const std::exception& e) {
        printSafe(QStringLiteral("❌ Error submitting order: ") + base::errorText(e));
        throw;
    }
}

// Step two runs only with a token. A failed token step returns nullopt, while any failure during
// submission is logged and rethrown, so callers must handle both outcomes.
QCoro::Task<std::optional<QString>> PesapalService::initiatePayment(Order order) {
    printSafe(QStringLiteral("🚀 Starting payment flow..."));
    printSafe(QStringLiteral("🔑 Step 1: Getting auth token..."));
    const std::optional<QString> token = co_await getAuthToken();
    if (!token) {
        printSafe(QStringLiteral("❌ Failed to get auth token"));
        co_return std::nullopt;
    }
    printSafe(QStringLiteral("✅ Auth token received"));
    printSafe(QStringLiteral("📝 Step 2: Submitting order..."));
    QString address;
    try {
        const QString bearer = *token;
        const QJsonObject data = co_await submitOrderRequest(order, bearer);
        address = data.value(QStringLiteral("redirect_url")).toString();
    } catch (const std::exception& e) {
        printSafe(QStringLiteral("❌ Error initiating payment: ") + base::errorText(e));
        throw;
    }
    printSafe(QStringLiteral("✅ Payment initiated successfully"));
    printSafe(QStringLiteral("🔗 Redirect URL: ") + address);
    co_return address;
}

// Two layers are checked: a non-200 status from the function itself, and a non-200 gateway status
// inside the envelope. Both log the body and return nullopt. Unlike submission, every exception
// here, including a relayed refusal or a bad JSON answer, is caught and also becomes nullopt.
QCoro::Task<std::optional<QJsonObject>> PesapalService::getTransactionStatus(QString orderTrackingId, QString token) {
    try {
        checkGateway();
        QJsonObject request;
        request.insert(QStringLiteral("order_tracking_id"), orderTrackingId);
        const Reply function = co_await callFunction(QStringLiteral("pesapal-transaction-status"),
                                                     QJsonDocument(request).toJson(QJsonDocument::Compact), token);
        if (function.status != 200) {
            printSafe(QStringLiteral("Status check error: ") + QString::fromUtf8(function.body));
            co_return std::nullopt;
        }
        const Reply reply = relayedAnswer(function);
        if (reply.status != 200) {
            printSafe(QStringLiteral("Status check error: ") + QString::fromUtf8(reply.body));
            co_return std::nullopt;
        }
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            throw base::AppException(QStringLiteral("The status answer is not JSON"));
        QJsonObject status = document.object();
        co_return status;
    } catch (const std::exception& e) {
        printSafe(QStringLiteral("Error checking transaction status: ") + base::errorText(e));
    }
    co_return std::nullopt;
}
