/*
 * Shared setup for the store tests. Once per suite it resets the local backend's data and connects
 * the app's client to it. Before each test it empties orders, products and product pictures,
 * resets the cart and the image cache, and builds a window that holds a navigator with a blank
 * root page. A signal spy records every message bar, and the bar helpers read it. Accounts are
 * made through sign-up with a role in their metadata, while products are inserted with SQL.
 */
#pragma once
// The store against the local backend: accounts of each kind, products put
// in as the database's owner, pictures of our own, and a window with a
// navigator to open pages in.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace store_testing {

using namespace testing_support;

// Every account uses this one password, so signInAs can return to any account that signUpAs made.
inline const QString kPassword = QStringLiteral("Store-pass 1!");

inline LocalBackend& backend() { return LocalBackend::instance(); }
inline supa::SupabaseClient& client() { return SupabaseManager::instance().client(); }

// A new account with `role` in its sign-up metadata; stays signed in.
inline QString signUpAs(const QString& role, QString* emailOut = nullptr) {
    // The email joins the role with ten hex digits of a fresh UUID, so each call makes a new
    // account. Any current session is ended first.
    const QString email = QStringLiteral("%1-%2@example.org").arg(role, QUuid::createUuid().toString(QUuid::Id128).left(10));
    if (client().auth().currentSession()) runTask(client().auth().signOut());
    const auto answer = runTask(client().auth().signUp(
        email, kPassword, QJsonObject{{"full_name", QStringLiteral("Test ") + role}, {"role", role}}));
    EXPECT_TRUE(answer.session.has_value());
    if (emailOut) *emailOut = email;
    // Returns the new user's id, or empty text when sign-up gave no session.
    return answer.session ? answer.session->user.id : QString();
}

// Ends any current session, then signs in with the shared password.
inline void signInAs(const QString& email) {
    if (client().auth().currentSession()) runTask(client().auth().signOut());
    runTask(client().auth().signInWithPassword(email, kPassword));
}

// SQL text of a value (dollar-quoted).
inline QString q(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

// Puts a product in as the database's owner; gives its id.
inline QString addProduct(const QString& name, const QString& category, const QString& price, int stock,
                          const QString& extraColumns = {}, const QString& extraValues = {}) {
    // Price and stock are inserted as raw SQL, and so is extraValues. For example, ("Withdrawn
    // Kit", "Robotics", "1000", 9, "is_available", "false") inserts (…, stock_quantity,
    // is_available) values ($v$Withdrawn Kit$v$, $v$About Withdrawn Kit$v$, $v$Robotics$v$, 1000,
    // 9, false).
    return backend().sql(QStringLiteral("insert into public.makerspace_products (name, description, category, price, "
                                        "stock_quantity%1) values (%2, %3, %4, %5, %6%7) returning id")
                             .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns, q(name),
                                  q(QStringLiteral("About ") + name), q(category), price, QString::number(stock),
                                  extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
}

// A small picture file of our own.
inline QString writePicture(const QTemporaryDir& dir, const QString& name, const QColor& colour, const char* format) {
    // Draws a 160 by 120 image in the given colour with a white circle of radius 30 in the middle
    // and saves it in `format`. The path is returned whether or not the save worked.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(80, 60), 30, 30);
    p.end();
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

class StoreBackendTest : public ::testing::Test {
protected:
    // Runs once per suite. It installs the flavour, resets the data and connects the client to the
    // local backend with its anon key, so every test in the suite talks to the same backend.
    static void SetUpTestSuite() {
        installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        backend().resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend().url(), backend().anonKey()));
    }
    static void TearDownTestSuite() {
        if (client().auth().currentSession()) runTask(client().auth().signOut());
        SupabaseManager::resetForTests();
    }
    // Each test starts with no orders, no products, no pictures in the bucket, an empty cart and
    // no cached images.
    void SetUp() override {
        backend().sql("delete from public.orders");
        backend().sql("delete from public.makerspace_products");
        backend().sql("delete from storage.objects where bucket_id = 'product-images'");
        CartService::resetForTests();
        ui::NetworkImage::clearCache();
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        // The navigator is a child of the window, so resetting the window in TearDown also deletes
        // the navigator and every page pushed onto it.
        nav = new ui::Navigator(window.get());
        nav->resize(1200, 900);
        nav->setRootBuilder([] { return new QWidget; });
        window->show();
        // Records each barShown emission, whose first argument is the bar's text.
        bars = std::make_unique<QSignalSpy>(ui::MessageBarHost::of(window.get()), &ui::MessageBarHost::barShown);
    }
    // Bars are cleared while the window still exists, and the window is destroyed before the cart
    // is reset.
    void TearDown() override {
        ui::MessageBarHost::of(window.get())->clear();
        window.reset();
        CartService::resetForTests();
    }

    // Texts of the bars shown since the spy was created or last cleared, oldest first.
    QStringList barTexts() const {
        QStringList out;
        for (const QList<QVariant>& args : *bars) out.append(args.at(0).toString());
        return out;
    }
    // Whether any bar shown so far passes `test`.
    template <typename Pred>
    bool anyBar(Pred test) const {
        const QStringList texts = barTexts();
        return std::any_of(texts.begin(), texts.end(), test);
    }
    // Waits for a bar with exactly this text among those the spy has recorded.
    bool waitForBar(const QString& text) const {
        return waitUntil([&] { return barTexts().contains(text); });
    }
    // Returns the first push button under root that has exactly this text and is visible relative
    // to root. A miss is recorded as a non-fatal failure and null is returned.
    static QPushButton* button(QWidget* root, const QString& text) {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(root)) return b;
        ADD_FAILURE() << "no visible button " << text.toStdString();
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    ui::Navigator* nav = nullptr;
    // Holds one entry per bar shown. Tests clear it before an action so that only that action's
    // bars are matched.
    std::unique_ptr<QSignalSpy> bars;
};

} // namespace store_testing
