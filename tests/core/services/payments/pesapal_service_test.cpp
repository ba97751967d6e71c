// Payments through the backend's functions against the payment stand-in:
// tokens, submissions and their failures, status queries, the billing
// address, the time-out, settings and a console that never show a secret.
#include "core/api/supabase_manager.h"
#include "core/models/money.h"
#include "core/services/payments/pesapal_service.h"
#include "core/services/payments/pesapal_testing.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"

#include <QElapsedTimer>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace pesapal_testing;
using testing_support::runTask;

namespace {

// Amounts are in cents, so 1000'00 is 1000.00. The order exists only in memory, with a fresh
// random id and `lines` items, and the item count is what the submission description reports.
Order orderOf(qint64 totalCents, int lines = 1, std::optional<QString> address = QStringLiteral("Plot 7, Arusha")) {
    Order order;
    order.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 0; i < lines; ++i) {
        CartItem item;
        item.id = QString::number(i);
        item.productId = QString::number(i);
        item.name = "Line";
        item.description = "d";
        item.price = totalCents;
        item.quantity = 1;
        order.items.append(item);
    }
    order.total = totalCents;
    // Defaults to a street address. The billing test passes nullopt to see what line_1 falls back
    // to.
    order.shippingAddress = address;
    return order;
}

// An order row of the signed-in payer with this total, as the submission
// function reads it.
Order storedOrder(const QString& userId, qint64 totalCents, int lines = 1) {
    // Stores a row with an empty items array and the total in decimal units via
    // money::twoDecimals. The in-memory order keeps its items for the request.
    Order order = orderOf(totalCents, lines);
    backend().sql(QStringLiteral("insert into public.orders (id, user_id, items, subtotal, total) "
                                 "values ('%1', '%2', '[]', %3, %3)")
                      .arg(order.id, userId, money::twoDecimals(totalCents)));
    return order;
}

class PesapalServiceTest : public ::testing::Test {
protected:
    // Signs up a new payer with a random address, so reruns do not collide. It then stores the
    // profile whose name and phone the submission test expects in the billing address.
    static void SetUpTestSuite() {
        testing_support::installFlavour({Feature::personalProfile});
        backend().resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend().url(), backend().anonKey()));
        // The first 8 characters of a random UUID make the e-mail unique for each run.
        const QString email = QStringLiteral("payer-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        const auto answer = runTask(SupabaseManager::instance().client().auth().signUp(email, "Pay-pass 1!"));
        ASSERT_TRUE(answer.session.has_value());
        userId = answer.session->user.id;
        userEmail = email;
        backend().sql(QStringLiteral("insert into public.profiles (id, full_name, phone_number) values ('%1', "
                                     "'Amani Wanjiru Njeri', '+255712345678')").arg(userId));
    }
    static void TearDownTestSuite() {
        runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
    }
    // Each test starts with the default gateway scenario and a 30-second time-out, because one
    // test shortens it.
    void SetUp() override {
        resetStandIn();
        PesapalService::setRequestTimeoutForTests(std::chrono::seconds(30));
    }
    // Restores the time-out, then checks that neither the captured console nor the server log
    // contains a merchant secret or any token this test received.
    void TearDown() override {
        PesapalService::setRequestTimeoutForTests(std::chrono::seconds(30));
        for (const QString& secret : secrets() + tokens)
            EXPECT_FALSE(console.text().contains(secret)) << "the console shows a secret";
        for (const QString& secret : secrets() + tokens)
            EXPECT_FALSE(backend().serverLog().contains(secret)) << "the server printed a secret";
    }

    // Remembers every token it gets, so TearDown can check that none was printed.
    std::optional<QString> token(PesapalService& service) {
        const std::optional<QString> t = runTask(service.getAuthToken());
        if (t) tokens << *t;
        return t;
    }

    static inline QString userId;
    static inline QString userEmail;
    // Lives as long as the test, so TearDown sees everything printed during it.
    base::ConsoleCapture console;
    QStringList tokens;
};

TEST_F(PesapalServiceTest, TokenOutcomes) {
    // Each case pairs a scenario switch for the token endpoint with whether a token should result
    // and the console lines that must appear.
    struct Case {
        QString scenario;
        bool token;
        QStringList lines;
    };
    // An empty scenario is the normal, successful answer.
    const QList<Case> cases = {
        {"", true, {"📥 Auth Response:", "   Status Code: 200", "✅ Token received successfully"}},
        {"401", false, {"❌ Authentication failed - Invalid credentials", "   → Check your consumer key and secret"}},
        {"400", false, {"❌ Bad request - Check data format"}},
        {"500", false, {"❌ Pesapal server error", "   → Try again in a few minutes"}},
        {"no_token", false, {"   Status Code: 200"}},
        {"undecodable", false, {"❌ Error getting auth token: Exception: The token answer is not JSON"}},
    };
    for (const Case& c : cases) {
        resetStandIn();
        scenario(QJsonObject{{"token", c.scenario}});
        console.clear();
        PesapalService service(appSettings());
        EXPECT_EQ(token(service).has_value(), c.token) << c.scenario.toStdString();
        for (const QString& line : c.lines) EXPECT_TRUE(console.lines().contains(line)) << c.scenario.toStdString() << ": " << line.toStdString();
        // The generic auth error line is expected only for the HTTP failures (401, 400 and 500);
        // no_token and undecodable log in their own way.
        if (!c.token && c.scenario != "undecodable" && c.scenario != "no_token") {
            EXPECT_TRUE(console.contains("❌ Auth error: ")) << c.scenario.toStdString();
        }
        if (c.scenario == "no_token") {
            EXPECT_TRUE(console.contains("❌ No token in response: "));
        }
    }

    // Plain http to another machine is never used; nothing is sent.
    resetStandIn();
    // Covers plain http to a non-local host, a non-http scheme on loopback, and an empty address.
    for (const QString& address : {QStringLiteral("http://pay.example.org/v3"), QStringLiteral("ftp://127.0.0.1/v3"), QString()}) {
        PesapalSettings insecure = appSettings();
        insecure.baseUrl = address;
        PesapalService service(insecure);
        EXPECT_FALSE(token(service).has_value()) << address.toStdString();
    }
    EXPECT_TRUE(console.contains("The Pesapal address must use https"));
    // No recorded request shows that each refusal happens before anything is sent.
    EXPECT_TRUE(recordedRequests().isEmpty());
}

TEST_F(PesapalServiceTest, AGatewayThatNeverAnswersEndsWithinTheTimeOut) {
    // The gateway stays silent for 4000 ms while the client gives up at 800 ms. Finishing under
    // 3000 ms shows that the time-out ended the wait, not the gateway.
    scenario(QJsonObject{{"token", "no_answer"}, {"no_answer_ms", 4000}});
    PesapalService::setRequestTimeoutForTests(std::chrono::milliseconds(800));
    PesapalService service(appSettings());
    QElapsedTimer clock;
    clock.start();
    // A token failure makes initiatePayment return nullopt rather than throw.
    EXPECT_FALSE(runTask(service.initiatePayment(storedOrder(userId, 1000'00))).has_value());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(console.lines().contains("🌐 Network Error:"));
    EXPECT_TRUE(console.lines().contains("❌ Failed to get auth token"));
    EXPECT_TRUE(console.contains("❌ Error getting auth token: Exception: Could not reach Pesapal: the request timed out"));
    // Let the stand-in finish its silence before the next test talks to it.
    scenario(QJsonObject{{"token", ""}});
}

TEST_F(PesapalServiceTest, SubmissionSendsItsBodyInOrderWithTheBearer) {
    PesapalService service(appSettings());
    // Two lines make the description say "2 items", and 22320'00 cents appears in the body as
    // 22320.00.
    const Order order = storedOrder(userId, 22320'00, 2);
    const std::optional<QString> address = runTask(service.initiatePayment(order));
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(address->contains("OrderTrackingId="));
    EXPECT_TRUE(PesapalService::isAllowedGateway(QUrl(*address)));

    // The server asked for the tokens with the merchant's credentials.
    const QList<QJsonObject> tokenRequests = requestsTo("/api/Auth/RequestToken");
    ASSERT_FALSE(tokenRequests.isEmpty());
    EXPECT_EQ(header(tokenRequests[0], "accept"), "application/json");
    EXPECT_TRUE(tokenRequests[0]["body"].toString().startsWith(R"({"consumer_key":")"));
    const QList<QJsonObject> submissions = requestsTo("/api/Transactions/SubmitOrderRequest");
    ASSERT_EQ(submissions.size(), 1);
    const QJsonObject submit = submissions[0];
    // The raw request line shows the path under the /pesapalv3 prefix.
    EXPECT_EQ(submit["raw"].toString(), "POST /pesapalv3/api/Transactions/SubmitOrderRequest");
    EXPECT_TRUE(header(submit, "authorization").startsWith("Bearer "));
    EXPECT_EQ(header(submit, "content-type"), "application/json");
    // mid(7) drops "Bearer " (7 characters) to leave the token, which TearDown then looks for in
    // the logs.
    tokens << header(submit, "authorization").mid(7);
    // Compared byte for byte, so key order matters. The three-word profile name splits into the
    // first word and the rest as last name, line_1 is the order's address, and notification_id is
    // the third merchant secret.
    const QString expected =
        QStringLiteral(R"({"id":"%1","currency":"TZS","amount":22320.00,"description":"Tallowyn Order - 2 items",)"
                       R"("callback_url":"%2","notification_id":"%3","billing_address":{"email_address":"%4",)"
                       R"("phone_number":"+255712345678","country_code":"TZ","first_name":"Amani","middle_name":"",)"
                       R"("last_name":"Wanjiru Njeri","line_1":"Plot 7, Arusha","line_2":"","city":"Dar es Salaam",)"
                       R"("state":"Dar es Salaam","postal_code":"","zip_code":""}})")
            .arg(order.id, appSettings().callbackUrl, merchantSecrets()[2], userEmail);
    EXPECT_EQ(submit["body"].toString(), expected);
    EXPECT_FALSE(console.contains("⚠️ WARNING: Amount exceeds common limit"));
    EXPECT_TRUE(console.lines().contains("🔗 Redirect URL: " + *address));
    // The order now names its payment.
    EXPECT_EQ(backend().sql("select pesapal_data ->> 'order_tracking_id' from public.orders where id = '" + order.id + "'"),
              QUrlQuery(QUrl(*address)).queryItemValue("OrderTrackingId"));

    // Above 100,000 TZS a warning is printed and the order still goes.
    console.clear();
    // 100000'01 is 100,000.01, one cent over the limit, so it warns and still submits.
    EXPECT_TRUE(runTask(service.initiatePayment(storedOrder(userId, 100000'01))).has_value());
    EXPECT_TRUE(console.lines().contains("⚠️ WARNING: Amount exceeds common limit (100,000 TZS)"));
}

TEST_F(PesapalServiceTest, SubmissionFailuresBecomeTheirMessages) {
    struct Case {
        QJsonObject switches;
        QString message;   // empty: success
    };
    const QList<Case> cases = {
        {{{"submit", "amount_limit"}},
         "Transaction limit exceeded (150001 TZS). Your account limit is likely 100,000 TZS. Try with smaller amount or "
         "contact Pesapal support."},
        {{{"amount_limit", 150000}},
         "Transaction limit exceeded (150001 TZS). Your account limit is likely 100,000 TZS. Try with smaller amount or "
         "contact Pesapal support."},
        {{{"submit", "invalid_phone"}}, "Invalid phone number. Please update your profile."},
        {{{"submit", "other_code_empty_message"}}, "Pesapal error: duplicate_merchant_reference"},
        {{{"submit", "http_500"}}, "Failed to submit order to Pesapal"},
        {{{"submit", "no_address"}}, "Pesapal did not return payment URL"},
        {{{"submit", "undecodable"}}, "Pesapal sent an answer that is not JSON"},
        {{{"submit", "error_400_with_address"}}, ""},
    };
    // Each case resets the gateway and stores a fresh order of 150000'50, which the limit messages
    // show rounded as 150001.
    for (const Case& c : cases) {
        resetStandIn();
        scenario(c.switches);
        PesapalService service(appSettings());
        const Order order = storedOrder(userId, 150000'50);
        // error_400_with_address: a 400 answer that still carries a redirect address counts as
        // success.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(runTask(service.initiatePayment(order)).has_value());
            continue;
        }
        try {
            runTask(service.initiatePayment(order));
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const base::AppException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Every failing case also logs the generic initiation error.
        EXPECT_TRUE(console.contains("❌ Error initiating payment: "));
    }

    // The server submits only the member's own pending order, for its total.
    resetStandIn();
    // otherUsers is never stored. cheaper shares own's id but claims 10.00 against the stored
    // 1000.00. paid is stored and then marked paid.
    Order otherUsers = orderOf(1000'00);
    const Order own = storedOrder(userId, 1000'00);
    Order cheaper = own;
    cheaper.total = 10'00;
    const Order paid = storedOrder(userId, 1000'00);
    backend().sql("update public.orders set status = 'paid' where id = '" + paid.id + "'");
    const QList<std::pair<Order, QString>> refused = {
        {otherUsers, "Order not found"},
        {cheaper, "The amount does not match the order total"},
        {paid, "The order is not waiting for a payment"},
    };
    for (const auto& [order, message] : refused) {
        PesapalService service(appSettings());
        try {
            runTask(service.initiatePayment(order));
            ADD_FAILURE() << "submitted: " << message.toStdString();
        } catch (const base::AppException& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // None of the refusals reached the submit endpoint, so the server checks the order before
    // calling the gateway.
    EXPECT_TRUE(requestsTo("/api/Transactions/SubmitOrderRequest").isEmpty());
}

TEST_F(PesapalServiceTest, StatusQueriesAnswerOnlyForTheMembersOwnPayments) {
    PesapalService service(appSettings());
    const std::optional<QString> t = token(service);
    ASSERT_TRUE(t.has_value());
    // A tracking id of no order of this member is not asked about.
    const QString hostile = QStringLiteral("abc&orderTrackingId=other id#x");
    EXPECT_FALSE(runTask(service.getTransactionStatus(hostile, *t)).has_value());
    EXPECT_TRUE(console.contains("Status check error: "));
    EXPECT_TRUE(requestsTo("/api/Transactions/GetTransactionStatus").isEmpty());

    // A submitted order is pending until paid.
    const QString address = *runTask(service.initiatePayment(storedOrder(userId, 5000'00)));
    const QString tracking = QUrlQuery(QUrl(address)).queryItemValue("OrderTrackingId");
    const QString fresh = *token(service);
    QJsonObject status = *runTask(service.getTransactionStatus(tracking, fresh));
    // A submitted order answers status_code 0 with payment_details_not_found until
    // setPaymentStatus marks it completed; after that it answers 1.
    EXPECT_EQ(status["status_code"].toInt(), 0);
    EXPECT_EQ(status["error"].toObject()["code"].toString(), "payment_details_not_found");
    setPaymentStatus(tracking, "completed");
    status = *runTask(service.getTransactionStatus(tracking, fresh));
    EXPECT_EQ(status["status_code"].toInt(), 1);
    EXPECT_EQ(status["payment_status_description"].toString(), "Completed");
    EXPECT_EQ(status["amount"].toDouble(), 5000.0);
    EXPECT_EQ(status["currency"].toString(), "TZS");
    // The tracking id travels as the orderTrackingId query parameter of a GET.
    EXPECT_EQ(requestsTo("/api/Transactions/GetTransactionStatus").last()["raw"].toString(),
              "GET /pesapalv3/api/Transactions/GetTransactionStatus?orderTrackingId=" + tracking);

    console.clear();
    // A token the gateway never issued yields nullopt and a logged error.
    EXPECT_FALSE(runTask(service.getTransactionStatus(tracking, "forged-token")).has_value());
    EXPECT_TRUE(console.contains("Status check error: "));
}

TEST_F(PesapalServiceTest, TheApplicationHoldsNoMerchantSecret) {
    QFile file(backend().pesapalSettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(file.readAll());
    // Reads the settings file the application uses and checks that it holds the address but no
    // secret value or credential key.
    EXPECT_TRUE(settings.contains("base_url=")) << "the application's settings file";
    for (const QString& secret : merchantSecrets()) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(settings.contains(secret));
    }
    for (const QString& key : {"consumer_key", "consumer_secret", "ipn_id"}) EXPECT_FALSE(settings.contains(key));
    // And the application still starts a payment with it.
    PesapalService service(appSettings());
    // A payment still starts with these settings alone, so the credentials come from the backend's
    // functions.
    EXPECT_TRUE(runTask(service.initiatePayment(storedOrder(userId, 700'00))).has_value());
}

TEST(PesapalBilling, NamesEmailsPhonesAndAddresses) {
    PesapalSettings settings;
    // Used as the e-mail when the payer has none.
    settings.fallbackBillingEmail = "billing@example.org";
    struct Case {
        const char* name;
        Payer payer;
        std::optional<QString> address;
        QStringList expected;   // email, phone, first, last, line_1
    };
    const auto payer = [](std::optional<QString> email, bool profile, std::optional<QString> name, std::optional<QString> phone) {
        Payer p;
        p.email = email;
        p.hasProfile = profile;
        p.fullName = name;
        p.phoneNumber = phone;
        return p;
    };
    // The name splits at the first space: "Amani  Njeri" gives first "Amani" and last " Njeri",
    // keeping the second space. Without a profile, the first name is the e-mail's part before @,
    // or "User" when there is no e-mail. Phone and line_1 get defaults only when the value is
    // missing, not when it is empty.
    const QList<Case> cases = {
        {"three words", payer("a@x.org", true, "Amani Wanjiru Njeri", "+255700"), "Addr",
         {"a@x.org", "+255700", "Amani", "Wanjiru Njeri", "Addr"}},
        {"one word", payer("a@x.org", true, "Amani", "+255700"), "Addr", {"a@x.org", "+255700", "Amani", "", "Addr"}},
        {"empty name", payer("a@x.org", true, "", ""), "", {"a@x.org", "", "", "", ""}},
        {"no profile, e-mail", payer("neema.k@school.tz", false, std::nullopt, std::nullopt), std::nullopt,
         {"neema.k@school.tz", "+255000000000", "neema.k", "", "Dar es Salaam"}},
        {"no profile, no e-mail", payer(std::nullopt, false, std::nullopt, std::nullopt), "Addr",
         {"billing@example.org", "+255000000000", "User", "", "Addr"}},
        {"double space", payer("a@x.org", true, "Amani  Njeri", std::nullopt), "Addr",
         {"a@x.org", "+255000000000", "Amani", " Njeri", "Addr"}},
    };
    for (const Case& c : cases) {
        const Order order = orderOf(100'00, 1, c.address);
        const QJsonObject a = PesapalService::billingAddress(order, c.payer, settings).toJsonObject();
        EXPECT_EQ((QStringList{a["email_address"].toString(), a["phone_number"].toString(), a["first_name"].toString(),
                               a["last_name"].toString(), a["line_1"].toString()}),
                  c.expected)
            << c.name;
        // Country and city are the same whatever the payer and order.
        EXPECT_EQ(a["country_code"].toString(), "TZ");
        EXPECT_EQ(a["city"].toString(), "Dar es Salaam");
    }
    const Order one = orderOf(1999'90);
    // 1999'90 cents gives amount 1999.90 with two decimals, and the description counts items, so
    // one line reads "1 items".
    const QByteArray body = PesapalService::submissionBody(one, cases[0].payer, settings).toJson();
    EXPECT_TRUE(body.contains(R"("amount":1999.90,"description":"Tallowyn Order - 1 items")")) << body.toStdString();
}

} // namespace
