// The server functions as the local backend runs them (the TypeScript modules
// of backend/functions on Deno) with the payment stand-in: the stand-in's
// test controls, the gateway's payment notifications settling orders, and
// functions waiting for a silent gateway while the server goes on serving.
#include "backend/server/http_client.h"
#include "backend/server/test_data.h"
#include "support/run_task.h"

#include <algorithm>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

LocalBackend& backend() { return LocalBackend::instance(); }

QString root() { return backend().pesapalUrl().section(QLatin1Char('/'), 0, 2); }

// A request to the stand-in, with the control token when `token` is given.
HttpReply standIn(const QByteArray& method, const QString& path, const QByteArray& body,
                  const std::optional<QString>& token, const QByteArray& type = "application/json") {
    // One manager is made on the first call and shared by every later call for the rest of the
    // run.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(root() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    if (token) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // sendCustomRequest sends whatever method is given with the body, so GET requests to the
    // control endpoints use the same path as POSTs.
    QNetworkReply* reply = manager->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks the test until the reply has finished; nothing else stops the wait.
    loop.exec();
    HttpReply out;
    // With no HTTP answer at all, the attribute is empty and the status reads as 0, which no
    // expectation in these tests accepts.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}
HttpReply control(const QString& path, const QJsonObject& body = {}) {
    // Every control call carries the real token, and a default empty object is sent as "{}".
    return standIn("POST", path, QJsonDocument(body).toJson(), backend().pesapalControlToken());
}

QString status(const QString& orderId) {
    // Gives the order's status as the text the SQL helper returns, so the tests compare it with
    // strings such as "pending" and "paid".
    return backend().sql("select status from public.orders where id = '" + orderId + "'");
}

class Functions : public ::testing::Test {
protected:
    void SetUp() override {
        backend().resetData();
        control("/__control/reset");
        buyer = signUp(QStringLiteral("buyer-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)), "B");
    }

    // A pending order of the buyer and its payment submitted through the
    // function, as the application does; gives the order and tracking ids.
    std::pair<QString, QString> submittedOrder(const QString& total = "1500.00") {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The status column is left out, so the order starts in the state the tests read as
        // "pending".
        backend().sql("insert into public.orders (id, user_id, items, subtotal, total) values ('" + id + "', '" +
                      buyer.id + "', '[]', " + total + ", " + total + ")");
        // `total` goes into the JSON unquoted, as a number: the default "1500.00" is sent as
        // amount 1500.00, the same value as the order's subtotal and total.
        const QByteArray body = R"({"id":")" + id.toUtf8() + R"(","currency":"TZS","amount":)" + total.toUtf8() +
                                R"(,"description":"d","callback_url":"http://127.0.0.1/done","billing_address":{}})";
        const HttpReply reply = httpCall("POST", "/functions/v1/pesapal-submit-order", body, bearer(buyer.accessToken));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const QString tracking =
            reply.json()["gateway_answer"].toObject()["order_tracking_id"].toString();
        EXPECT_FALSE(tracking.isEmpty()) << reply.body.toStdString();
        return {id, tracking};
    }

    // The payer presses a button of the stand-in's payment page.
    void pressOnPaymentPage(const QString& tracking, const QString& outcome) {
        // The payment page is a form post without the control token, as a payer's browser sends
        // it; `outcome` is "paid" or "failed".
        const HttpReply page = standIn("POST", "/pesapalv3/pay",
                                       "OrderTrackingId=" + QUrl::toPercentEncoding(tracking) + "&outcome=" + outcome.toUtf8(),
                                       std::nullopt, "application/x-www-form-urlencoded");
        EXPECT_EQ(page.status, 200);
    }

    TestUser buyer;
};

TEST_F(Functions, OnlyTheControlTokenDrivesTheStandIn) {
    const auto [order, tracking] = submittedOrder();
    const QByteArray completed = R"({"status":"completed"})";
    // Four wrong credentials: none, an empty token, an unrelated one and the real token with one
    // extra character. Each must be refused by all three control endpoints.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(""),
                                                std::optional<QString>("not-the-token"),
                                                std::optional<QString>(backend().pesapalControlToken() + "x")}) {
        EXPECT_EQ(standIn("POST", "/__control/orders/" + tracking, completed, token).status, 401);
        EXPECT_EQ(standIn("GET", "/__control/requests", {}, token).status, 401);
        EXPECT_EQ(standIn("POST", "/__control/reset", {}, token).status, 401);
    }
    // So a payment nobody made confirms nothing.
    const QByteArray confirm = R"({"order_id":")" + order.toUtf8() + R"(","order_tracking_id":")" + tracking.toUtf8() + "\"}";
    // 409 while the gateway still reports the payment as not completed, and the order stays
    // pending.
    EXPECT_EQ(httpCall("POST", "/functions/v1/confirm-order-payment", confirm, bearer(buyer.accessToken)).status, 409);
    EXPECT_EQ(status(order), "pending");

    EXPECT_FALSE(backend().pesapalControlToken().isEmpty());
    EXPECT_EQ(standIn("POST", "/__control/orders/" + tracking, completed, backend().pesapalControlToken()).status, 200);
    EXPECT_EQ(httpCall("POST", "/functions/v1/confirm-order-payment", confirm, bearer(buyer.accessToken)).status, 200);
    EXPECT_EQ(status(order), "paid");
}

TEST_F(Functions, ThePaymentNotificationSettlesOrdersAfterThePageWasLeft) {
    const auto [paid, paidTracking] = submittedOrder();
    const auto [failed, failedTracking] = submittedOrder("250.50");
    EXPECT_EQ(status(paid), "pending");

    pressOnPaymentPage(paidTracking, "paid");
    pressOnPaymentPage(failedTracking, "failed");
    // The notifications arrive on their own after the presses, so the test polls for up to two
    // seconds rather than reading the status once.
    EXPECT_TRUE(waitUntil([&] { return status(paid) == "paid"; }, std::chrono::seconds(2)));
    EXPECT_TRUE(waitUntil([&] { return status(failed) == "failed"; }, std::chrono::seconds(2)));
    EXPECT_EQ(backend().sql("select pesapal_data ->> 'order_tracking_id' from public.orders where id = '" + paid + "'"),
              paidTracking);
    EXPECT_FALSE(backend().sql("select pesapal_data ->> 'confirmation_code' from public.orders where id = '" + paid + "'").isEmpty());

    // A paid order stays paid whatever the gateway says later.
    control("/__control/orders/" + paidTracking, QJsonObject{{"status", "failed"}});
    const auto notify = [](const QString& tracking, const QString& reference) {
        return httpCall("GET", "/functions/v1/pesapal-ipn?OrderTrackingId=" + QUrl::toPercentEncoding(tracking) +
                                   "&OrderMerchantReference=" + QUrl::toPercentEncoding(reference) +
                                   "&OrderNotificationType=IPNCHANGE",
                        {}, {}, false);
    };
    HttpReply ack = notify(paidTracking, paid);
    EXPECT_EQ(ack.status, 200);
    // The acknowledgement echoes the three notification fields and carries its own status 200,
    // even though the gateway now reports this payment as failed.
    EXPECT_EQ(ack.json().toObject(), (QJsonObject{{"orderNotificationType", "IPNCHANGE"}, {"orderTrackingId", paidTracking},
                                                  {"orderMerchantReference", paid}, {"status", 200}}));
    EXPECT_EQ(status(paid), "paid");

    // Notifications are not trusted: a pending payment changes nothing, and
    // one order's payment named for another order is refused.
    const auto [pending, pendingTracking] = submittedOrder();
    EXPECT_EQ(notify(pendingTracking, pending).json()["status"].toInt(), 200);
    EXPECT_EQ(status(pending), "pending");
    control("/__control/orders/" + failedTracking, QJsonObject{{"status", "completed"}});
    // The failed order's payment was just marked completed, yet naming it for another order yields
    // status 500 in the body. Only that body status is checked here, not the HTTP status.
    EXPECT_EQ(notify(failedTracking, pending).json()["status"].toInt(), 500);
    EXPECT_EQ(notify("no-such-payment", pending).json()["status"].toInt(), 500);
    EXPECT_EQ(status(pending), "pending");
    // POST notifications carry the same fields in a JSON body.
    control("/__control/orders/" + pendingTracking, QJsonObject{{"status", "completed"}});
    const QByteArray body = QJsonDocument(QJsonObject{{"OrderTrackingId", pendingTracking},
                                                      {"OrderMerchantReference", pending},
                                                      {"OrderNotificationType", "IPNCHANGE"}})
                                .toJson();
    // Only the JSON body differs from the GET form; since pendingTracking was just marked
    // completed, this one notification is what makes the order paid.
    EXPECT_EQ(httpCall("POST", "/functions/v1/pesapal-ipn", body, {}, false).json()["status"].toInt(), 200);
    EXPECT_EQ(status(pending), "paid");
}

TEST_F(Functions, TheGatewayOfFunctionsIsCheckedFirst) {
    const QByteArray body = "{}";
    EXPECT_EQ(httpCall("POST", "/functions/v1/pesapal-token", body, {}, false).status, 401) << "no key";
    EXPECT_EQ(httpCall("POST", "/functions/v1/pesapal-token", body).status, 401) << "no bearer";
    EXPECT_EQ(httpCall("POST", "/functions/v1/pesapal-token", body, bearer("forged.token.here")).status, 401);
    // The anon key is a valid key but names no signed-in user, so a token request with it is
    // refused like the forged one.
    EXPECT_EQ(httpCall("POST", "/functions/v1/pesapal-token", body, bearer(backend().anonKey())).status, 401)
        << "signed out";
    // A valid user with an unknown function gets 404, while every call without a user got 401.
    EXPECT_EQ(httpCall("POST", "/functions/v1/no-such-function", body, bearer(buyer.accessToken)).status, 404);
    const HttpReply token = httpCall("POST", "/functions/v1/pesapal-token", body, bearer(buyer.accessToken));
    EXPECT_EQ(token.status, 200);
    EXPECT_TRUE(token.json()["token_issued"].toBool());
    // The call reports that a token was issued, but the gateway answer passed back to the buyer
    // carries no token field.
    EXPECT_FALSE(token.json()["gateway_answer"].toObject().contains("token")) << "the merchant's token stays on the server";
}

// Functions that wait for a silent gateway hold no request worker: with four
// workers and 24 such calls waiting, a plain read is still answered while
// they all wait.
TEST_F(Functions, ASilentGatewayHoldsNoRequestWorker) {
    // Four request workers make the limit small: with fewer than four free, the read below could
    // not be served while the calls wait.
    backend().restartServer({"--pool-size", "4"});
    buyer = signUp("patient@example.org", "P");
    const QString order = QUuid::createUuid().toString(QUuid::WithoutBraces);
    backend().sql("insert into public.orders (id, user_id, items, subtotal, total) values ('" + order + "', '" +
                  buyer.id + "', '[]', 10, 10)");
    control("/__control/scenario", QJsonObject{{"status", "no_answer"}, {"no_answer_ms", 20000}});

    QNetworkAccessManager manager;
    QList<QNetworkReply*> waiting;
    const QByteArray confirm = R"({"order_id":")" + order.toUtf8() + R"(","order_tracking_id":"t"})";
    for (int i = 0; i < 24; ++i) {
        QNetworkRequest request(QUrl(backend().url() + "/functions/v1/confirm-order-payment"));
        request.setRawHeader("apikey", backend().anonKey().toUtf8());
        request.setRawHeader("Authorization", "Bearer " + buyer.accessToken.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Replies are kept to count the calls still waiting and to check their statuses later. The
        // manager also queues requests to one host, so not all 24 need be at the server at once.
        waiting << manager.post(request, confirm);
    }
    // Every call is with the gateway (its status query recorded) before the read.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray requests = QJsonDocument::fromJson(standIn("GET", "/__control/requests", {}, backend().pesapalControlToken()).body).array();
        int statusQueries = 0;
        // Each matching path adds one, since the bool converts to 0 or 1.
        for (const QJsonValue& r : requests) statusQueries += r.toObject()["path"].toString().endsWith("GetTransactionStatus");
        // At least four recorded status queries means at least as many calls are waiting on the
        // gateway as there are workers.
        return statusQueries >= 4;
    }, std::chrono::seconds(20)));
    const HttpReply read = httpCall("GET", "/rest/v1/orders?select=id", {}, bearer(buyer.accessToken));
    EXPECT_EQ(read.status, 200);
    // Answered while the calls still wait for the gateway (each gives up after
    // 10 s): a read queued behind them would have come after them.
    const auto stillWaiting = std::count_if(waiting.begin(), waiting.end(), [](QNetworkReply* r) { return !r->isFinished(); });
    // At least four still unfinished, one per worker, shows the read was served while all four
    // workers' worth of calls were still waiting.
    EXPECT_GE(stillWaiting, 4);
    for (QNetworkReply* reply : waiting) {
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The status is read only after the reply has finished, and deleting each reply here frees
        // it before the manager goes out of scope.
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 502);
        delete reply;
    }
    // An empty status clears the silent scenario, and a restart with no options gives later tests
    // the server's default pool.
    control("/__control/scenario", QJsonObject{{"status", ""}});
    backend().restartServer();
}

} // namespace
