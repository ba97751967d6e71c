// The personal profile page against the local backend (PostgreSQL behind our
// stand-in server), the local store in a temporary directory and a driven
// connectivity source: what the user sees and clicks, what reaches the
// backend, the cache and the queue.
#include "core/storage/sync_fixture.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/profile/avatar_object.h"
#include "features/profile/profile_screen.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/http/http_overrides.h"
#include "platform/supabase/storage_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Every HTTP client of the run comes from here; while `down` is set their
// requests go to a closed port, as when the backend cannot be reached
// although the device has a network.
class SwitchableNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    // Static, so every SwitchableNetwork sees a switch at once, including clients created earlier.
    // SetUp and TearDown reset it to false.
    static inline bool down = false;
    static inline quint16 closedPort = 0;

protected:
    // When down, the request is copied with only its port changed to `closedPort`. Method, host,
    // path and body stay the same, so the request fails to connect instead of reaching the
    // backend.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        if (!down) return QNetworkAccessManager::createRequest(op, request, data);
        QNetworkRequest redirected(request);
        QUrl url = redirected.url();
        url.setPort(closedPort);
        redirected.setUrl(url);
        return QNetworkAccessManager::createRequest(op, redirected, data);
    }
};

class SwitchableOverrides : public http::HttpOverrides {
public:
    // Each HTTP client asked for through the overrides is a SwitchableNetwork owned by the
    // caller's parent.
    QNetworkAccessManager* createHttpClient(QObject* parent) override { return new SwitchableNetwork(parent); }
};

// Listens on a port the system picks on localhost, reads its number and closes it again, leaving a
// port with no listener.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

class ProfileScreenTest : public sync_testing::SyncTest {
protected:
    // The switch and the overrides are set before SyncTest::SetUp, so clients created from there
    // on come from SwitchableNetwork. The test constraint is dropped in case an earlier run left
    // it in place.
    void SetUp() override {
        SwitchableNetwork::down = false;
        SwitchableNetwork::closedPort = closedPort();
        http::HttpOverrides::setGlobal(std::make_shared<SwitchableOverrides>());
        installFlavour({Feature::personalProfile});
        SyncTest::SetUp();
        backend().sql("alter table public.profiles drop constraint if exists test_refused_city");
    }
    // The page is destroyed first, before the fixture's own teardown, and the global overrides are
    // removed last.
    void TearDown() override {
        screen.reset();
        ui::setPickSource({});
        SwitchableNetwork::down = false;
        backend().sql("alter table public.profiles drop constraint if exists test_refused_city");
        SyncTest::TearDown();
        http::HttpOverrides::setGlobal(nullptr);
    }

    // Replaces, and so destroys, any previous page. The spy is attached right after show, so
    // bars() lists only the bars shown since this open. It waits until loading has finished.
    ProfileScreen* open() {
        screen = std::make_unique<ProfileScreen>();
        screen->resize(900, 1600);
        screen->show();
        spy = std::make_unique<QSignalSpy>(ui::MessageBarHost::of(screen.get()), &ui::MessageBarHost::barShown);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen.get();
    }

    // Drives the connectivity source (wifi or none), then waits until ConnectivityService reports
    // the same state, so later steps see it.
    void setOnline(bool online) {
        source->setKind(online ? net::ConnectionKind::wifi : net::ConnectionKind::none);
        ASSERT_TRUE(waitUntil([&] { return ConnectivityService::instance().isOnline() == online; }));
    }

    // The message bars shown since the page was opened.
    QStringList bars() const {
        QStringList out;
        // Each barShown emission carries the bar's text as its first argument.
        for (const QList<QVariant>& args : *spy) out.append(args.at(0).toString());
        return out;
    }
    bool waitForBar(const QString& text) {
        return waitUntil([&] { return bars().contains(text); });
    }

    // The form field with this label.
    QWidget* field(const QString& label) const {
        // The label doubles as the accessible name. A missing field records a failure and returns
        // nullptr.
        QWidget* w = byAccessibleName<QWidget>(screen.get(), label);
        EXPECT_NE(w, nullptr) << label.toStdString();
        return w;
    }
    // Ctrl+A then Backspace clears any earlier text. The new text is typed key by key, so change
    // handlers run as they would for a user.
    void type(const QString& label, const QString& text) {
        QWidget* w = field(label);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
    }
    QPushButton* button(const QString& text) const {
        // Hidden buttons with the same text are skipped; when none is visible a failure is
        // recorded and nullptr is returned.
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(screen.get())) return b;
        ADD_FAILURE() << "no visible button " << text.toStdString();
        return nullptr;
    }
    void press(const QString& text) { click(button(text)); }
    // Text of the first visible "completionText" label, or an empty string when none is visible.
    QString gauge() const {
        for (QLabel* l : screen->findChildren<QLabel*>("completionText"))
            if (l->isVisibleTo(screen.get())) return l->text();
        return {};
    }
    // Waits for the save to finish, then settles so the UI updates that follow it have run.
    void save() {
        press("Save Changes");
        ASSERT_TRUE(waitUntil([&] { return !screen->isSaving(); }));
        settle();
    }

    // Picks `day` in the date picker opened by a click on the date field.
    void pickDate(QDate day) {
        // Checks that the calendar allows 1900-01-01 to today, selects the day, confirms with OK
        // and waits until no modal is left.
        click(field("Date of Birth (YYYY-MM-DD)"));
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QDialog* picker = ui::activeModal();
        auto* calendar = picker->findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->maximumDate(), QDate::currentDate());
        EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
        calendar->setSelectedDate(day);
        for (QPushButton* b : picker->findChildren<QPushButton*>())
            if (b->text() == "OK") click(b);
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    }

    // Reads one column as text for the current user. The test for spaces expects an empty string
    // here, so it also asks "is null" separately.
    QString column(const QString& name) const {
        return backend().sql(QStringLiteral("select %1::text from public.profiles where id = '%2'").arg(name, userId));
    }
    int backendRows() const {
        return backend().sql(QStringLiteral("select count(*) from public.profiles where id = '%1'").arg(userId)).toInt();
    }
    void insertBackendRow(const QString& fullName, const QString& city) {
        backend().sql(QStringLiteral("insert into public.profiles (id, full_name, city) values ('%1', '%2', '%3')")
                          .arg(userId, fullName, city));
    }
    // The record is tied to the signed-in user and saved to the local store before returning.
    void cache(storage::LocalProfile record) {
        record.userId = userId;
        runTask(store().saveProfile(record));
    }
    std::optional<storage::LocalProfile> cached() { return runTask(store().getProfile(userId)); }
    std::vector<storage::PendingOperation> queue() { return runTask(store().getPendingOperations()); }

    // Always writes a 48×48 PNG, whatever extension the name has. "animation.gif" and
    // "second.webp" therefore hold PNG data, and acceptance or refusal can rest only on the name.
    QString picture(const QString& name) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // A path makes the picker return that one file; std::nullopt returns an empty list, as when
    // the picker is cancelled.
    void pickerReturns(std::optional<QString> path) {
        ui::setPickSource([path](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> {
            QStringList chosen;
            if (path) chosen << *path;
            co_return chosen;
        });
    }
    // The camera button must be visible to the page before it is clicked; then the test waits
    // until the upload's saving state ends.
    void uploadAvatar() {
        auto* camera = screen->findChild<QToolButton*>("cameraButton");
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->isVisibleTo(screen.get()));
        click(camera);
        settle();
        ASSERT_TRUE(waitUntil([&] { return !screen->isSaving(); }));
    }

    std::unique_ptr<ProfileScreen> screen;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

// The cached name has surrounding spaces and the backend row a different name. Offline only the
// cache feeds the page; online the backend row wins over both the cache and the queued update.
TEST_F(ProfileScreenTest, CachedProfileShowsOfflineAndTheBackendRowReplacesItOnline) {
    storage::LocalProfile record;
    record.fullName = QStringLiteral("  Cached Ada ");
    record.city = QStringLiteral("Kisumu");
    cache(record);
    insertBackendRow("Backend Ada", "Nairobi");
    // A change still waiting in the queue does not keep the backend row out.
    runTask(store().addPendingOperation(sync_testing::queued(storage::OperationType::update, "profile", userId,
                                                            QJsonObject{{"id", userId}}, 1)));

    // Going offline before open makes the page's first load see no connection.
    setOnline(false);
    open();
    EXPECT_TRUE(showsText(screen.get(), "Cached Ada"));  // trimmed into the field
    EXPECT_TRUE(showsText(screen.get(), "Kisumu"));
    EXPECT_TRUE(screen->profileExists());
    EXPECT_FALSE(showsText(screen.get(), "Backend Ada"));
    screen.reset();

    setOnline(true);
    open();
    EXPECT_TRUE(waitUntil([&] { return showsText(screen.get(), "Backend Ada"); }));
    EXPECT_TRUE(showsText(screen.get(), "Nairobi"));
    // Once the backend row is written to the cache, needsSync is cleared.
    ASSERT_TRUE(waitUntil([&] { return cached() && cached()->fullName == QStringLiteral("Backend Ada"); }));
    EXPECT_FALSE(cached()->needsSync);
    EXPECT_TRUE(bars().isEmpty());
}

// Twelve items count, and the percentage is rounded to the nearest whole number: 1/12 is 8.3 and
// gives 8, 6/12 gives 50, 11/12 is 91.7 and gives 92, and 2/12 is 16.7 and gives 17.
TEST_F(ProfileScreenTest, CompletionGaugeCountsTwelveItems) {
    const QString avatar = QStringLiteral("http://127.0.0.1:1/avatar.png");
    struct Case {
        const char* name;
        std::function<void(storage::LocalProfile&)> fill;
        QString expected;
    };
    const Case cases[] = {
        {"nothing", [](storage::LocalProfile&) {}, "0% Complete"},
        {"one item", [](storage::LocalProfile& r) { r.city = "Meru"; }, "8% Complete"},
        {"blank text counts as empty", [](storage::LocalProfile& r) { r.city = "Meru"; r.country = "   "; }, "8% Complete"},
        {"avatar and five fields",
         [&](storage::LocalProfile& r) {
             r.profileAvatarUrl = avatar;
             r.fullName = "A";
             r.school = "B";
             r.role = "C";
             r.email = "D";
             r.country = "E";
         },
         "50% Complete"},
        {"eleven items",
         [](storage::LocalProfile& r) {
             r.fullName = "A";
             r.school = "B";
             r.role = "C";
             r.email = "D";
             r.dateOfBirth = objectdb::DateTime::fromQDateTime(QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
             r.country = "E";
             r.city = "F";
             r.phoneNumber = "G";
             r.skillsInterests = "H";
             r.emergencyContactName = "I";
             r.emergencyContactPhone = "J";
         },
         "92% Complete"},
        {"all twelve",
         [&](storage::LocalProfile& r) {
             r.profileAvatarUrl = avatar;
             r.fullName = "A";
             r.school = "B";
             r.role = "C";
             r.email = "D";
             r.dateOfBirth = objectdb::DateTime::fromQDateTime(QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
             r.country = "E";
             r.city = "F";
             r.phoneNumber = "G";
             r.skillsInterests = "H";
             r.emergencyContactName = "I";
             r.emergencyContactPhone = "J";
         },
         "100% Complete"},
    };
    // Offline, so each open reads only the cached record written for that case.
    setOnline(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage::LocalProfile record;
        c.fill(record);
        cache(record);
        open();
        EXPECT_EQ(gauge(), c.expected);
        // Each case saves a new record for the same user. If the earlier city stayed, "avatar and
        // five fields" would read 7/12, which is 58%, not 50%.
        screen.reset();
    }

    // Typing updates the gauge at once; a field of spaces stays empty for
    // the gauge but the view shows the spaces rather than "Not provided".
    cache(storage::LocalProfile{});
    open();
    press("Edit");
    type("Full Name", "Ada");
    EXPECT_EQ(gauge(), "8% Complete");
    type("City", "   ");
    EXPECT_EQ(gauge(), "8% Complete");
    // Full name plus the picked date are 2 of 12 items, which is 17%; the spaces typed into City
    // add nothing.
    pickDate(QDate(1990, 5, 17));
    EXPECT_EQ(gauge(), "17% Complete");
    // Cancel drops the unsaved edits, so the gauge falls back to the empty cached record.
    press("Cancel");
    EXPECT_EQ(gauge(), "0% Complete");  // edits dropped
}

// Online save on a user with no profile yet. The backend and the cache receive trimmed text and
// null for blank fields, while the view keeps the text as typed.
TEST_F(ProfileScreenTest, EditAndSaveOnlineReachesBackendAndCache) {
    base::ConsoleCapture console;
    open();
    EXPECT_FALSE(screen->profileExists());
    EXPECT_TRUE(showsText(screen.get(), "Profile"));
    EXPECT_TRUE(showsText(screen.get(), "Not provided"));

    press("Edit");
    EXPECT_TRUE(showsText(screen.get(), "Editing Profile"));
    type("Full Name", "  Ada Lovelace  ");
    type("School / Institution", "Hill School");
    type("Role (e.g., Student, Field Officer)", "Student");
    type("Phone Number", "+254 700 111 222");
    type("City", "   ");
    type("Skills & Interests", "Robots");
    pickDate(QDate(1990, 5, 17));
    // The picker writes the chosen day into the field as YYYY-MM-DD.
    EXPECT_EQ(static_cast<QLineEdit*>(field("Date of Birth (YYYY-MM-DD)"))->text(), "1990-05-17");
    save();

    EXPECT_TRUE(waitForBar("Profile saved successfully!"));
    EXPECT_FALSE(screen->isEditing());
    EXPECT_TRUE(screen->profileExists());
    EXPECT_EQ(column("full_name"), "Ada Lovelace");
    EXPECT_EQ(column("school"), "Hill School");
    EXPECT_EQ(column("date_of_birth"), "1990-05-17");
    EXPECT_EQ(column("city"), "");  // spaces are sent as null
    EXPECT_EQ(backend().sql(QStringLiteral("select city is null from public.profiles where id = '%1'").arg(userId)), "t");
    // The view keeps the texts as typed, spaces included.
    EXPECT_TRUE(showsText(screen.get(), "  Ada Lovelace  "));
    EXPECT_TRUE(showsText(screen.get(), "   "));
    EXPECT_TRUE(showsText(screen.get(), "1990-05-17"));

    const auto record = cached();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fullName, QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(record->city.has_value());
    EXPECT_FALSE(record->needsSync);
    EXPECT_TRUE(queue().empty());

    // The console names the changed fields, never their values.
    EXPECT_TRUE(console.contains("Profile exists flag: false"));
    EXPECT_TRUE(console.contains("Supabase upsert successful"));
    EXPECT_TRUE(console.contains(
        "Profile data to save: changed fields: full_name, school, role, phone_number, skills_interests, date_of_birth"));
    EXPECT_FALSE(console.contains("+254 700 111 222"));
    EXPECT_FALSE(console.contains("1990-05-17"));

    // A second save of the same profile updates it and counts as existing.
    press("Edit");
    type("Full Name", "Ada King");
    save();
    EXPECT_EQ(column("full_name"), "Ada King");
    EXPECT_TRUE(console.contains("Profile exists flag: true"));
    EXPECT_TRUE(console.contains("Profile data to save: changed fields: full_name"));
}

// Saves twice while offline, first as a create and then as an update. The test then checks that
// reconnecting sends both to the backend.
TEST_F(ProfileScreenTest, OfflineSaveIsQueuedAndReachesBackendWhenNetworkReturns) {
    // The start-up listener: a sync whenever the network comes back.
    QObject listener;
    // The listener object is the connection's context, so the connection ends when it is destroyed
    // at the end of the test.
    QObject::connect(&ConnectivityService::instance(), &ConnectivityService::connectionStatus, &listener, [](bool online) {
        if (online) base::startDetached(SyncService::instance().syncAll());
    });
    setOnline(false);
    open();
    press("Edit");
    type("Full Name", "Offline Ada");
    type("Emergency Contact Phone", "+254 799");
    save();

    EXPECT_TRUE(waitForBar("Profile saved locally. Will sync when online."));
    EXPECT_FALSE(screen->isEditing());
    // An offline save leaves the confirmed profile unset. That is why Edit followed by Cancel
    // afterwards empties the form.
    EXPECT_FALSE(screen->profile().has_value());
    EXPECT_EQ(backendRows(), 0);
    const auto record = cached();
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->needsSync);
    const auto ops = queue();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].type, storage::OperationType::create);
    EXPECT_EQ(ops[0].entityType, "profile");
    EXPECT_EQ(ops[0].entityId, userId);
    EXPECT_EQ(ops[0].retryCount, 0);
    // The queued row keeps the fixed key order, nulls included.
    QString expectedStart = QStringLiteral(R"({"id":"%1","full_name":"Offline Ada","school":null,"role":null,"email":null,)"
                                           R"("profile_avatar_url":null,"country":null,"city":null,"phone_number":null,)"
                                           R"("skills_interests":null,"emergency_contact_name":null,)"
                                           R"("emergency_contact_phone":"+254 799","date_of_birth":null,"updated_at":")")
                                .arg(userId);
    EXPECT_TRUE(ops[0].jsonData.startsWith(expectedStart)) << ops[0].jsonData.toStdString();

    // Nothing was confirmed: Edit then Cancel empties the form.
    press("Edit");
    press("Cancel");
    EXPECT_EQ(screen->findChild<QLineEdit*>("fullName")->text(), "");
    // The eleven text fields all read "Not provided"; the avatar is the twelfth gauge item and has
    // no such text.
    EXPECT_EQ(visibleTexts(screen.get()).count("Not provided"), 11);

    // Meanwhile a fresh page shows the saved values from the cache.
    screen.reset();
    open();
    EXPECT_TRUE(showsText(screen.get(), "Offline Ada"));
    EXPECT_TRUE(screen->profileExists());
    // A second offline save, now that a profile is held, is queued as an update.
    press("Edit");
    type("City", "Eldoret");
    save();
    ASSERT_EQ(queue().size(), 2u);
    EXPECT_EQ(queue()[1].type, storage::OperationType::update);
    screen.reset();

    setOnline(true);
    // Going online fires the listener's syncAll. The wait ends only when the queue is empty and no
    // sync is running, with up to 20 seconds allowed.
    ASSERT_TRUE(waitUntil([&] { return queue().empty() && !SyncService::instance().isSyncing(); }, std::chrono::seconds(20)));
    EXPECT_EQ(column("full_name"), "Offline Ada");
    EXPECT_EQ(column("city"), "Eldoret");
    EXPECT_EQ(column("emergency_contact_phone"), "+254 799");
}

TEST_F(ProfileScreenTest, UnreachableBackendQueuesTheSaveAndRefusedSaveShowsTheError) {
    open();
    press("Edit");
    type("Full Name", "Ada");
    // The network is cut only after the page has loaded, so only the save fails to reach the
    // backend and falls back to the queue.
    SwitchableNetwork::down = true;
    save();
    EXPECT_TRUE(waitForBar("Profile saved locally. Will sync when online."));
    EXPECT_FALSE(screen->isEditing());
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue()[0].type, storage::OperationType::create);
    ASSERT_TRUE(cached().has_value());
    EXPECT_TRUE(cached()->needsSync);  // the sync keeps it until it was sent
    SwitchableNetwork::down = false;
    // With the network restored, the queued create is removed so that no later sync sends it.
    runTask(store().removePendingOperation(queue()[0].id));

    // A row the backend refuses: the error is shown, nothing is queued and
    // the form stays open with its texts.
    backend().sql("alter table public.profiles add constraint test_refused_city check (city is distinct from 'Nowhere')");
    press("Edit");
    type("City", "Nowhere");
    save();
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& b : bars())
            if (b.startsWith("Error: ") && b.contains("test_refused_city")) return true;
        return false;
    })) << bars().join(" | ").toStdString();
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(static_cast<QLineEdit*>(field("City"))->text(), "Nowhere");
    EXPECT_TRUE(queue().empty());
    // No row: the queued create was removed earlier and the refused write stored nothing.
    EXPECT_EQ(backendRows(), 0);
}

TEST_F(ProfileScreenTest, WithoutASignedInUserTheLoadAndTheSaveFail) {
    // Signing out before open makes both the load and the save fail with the same exception text.
    runTask(SupabaseManager::instance().client().auth().signOut());
    base::ConsoleCapture console;
    open();
    EXPECT_TRUE(waitForBar("Could not load profile data. Check your connection."));
    EXPECT_TRUE(console.contains("Error fetching profile: Exception: User not authenticated"));
    press("Edit");
    type("Full Name", "Nobody");
    save();
    EXPECT_TRUE(waitForBar("Error: Exception: User not authenticated"));
    EXPECT_TRUE(screen->isEditing());
}

TEST_F(ProfileScreenTest, ClosedLocalStoreFailsTheSaveBeforeTheBackend) {
    open();
    press("Edit");
    type("Full Name", "Ada");
    // The local database is closed after the page has loaded. The save then fails at the local
    // store, and nothing reaches the backend.
    IsarService::resetForTests();  // the local database is not open
    base::ConsoleCapture console;
    save();
    EXPECT_TRUE(waitForBar("Error: Exception: LocalDB not initialized. Call initialize() first"));
    EXPECT_TRUE(console.contains("❌ LOCALDB ERROR: Exception: LocalDB not initialized. Call initialize() first"));
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(backendRows(), 0);
}

TEST_F(ProfileScreenTest, AvatarUploadShowsThePictureAndIsSavedWithTheProfile) {
    open();
    press("Edit");
    pickerReturns(picture("Me.PNG"));
    uploadAvatar();

    // The object is named after the user with the lowercased extension, so "Me.PNG" becomes userId
    // + ".png".
    const QString object = userId + ".png";
    const QString url = SupabaseManager::instance().client().storage().from("avatar").getPublicUrl(object);
    EXPECT_EQ(screen->avatarUrl(), url);
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from storage.objects where bucket_id = 'avatar' and name = '%1'")
                                .arg(object)),
              "1");
    EXPECT_TRUE(waitUntil([&] { return screen->showsAvatarPicture(); }));
    // The uploaded avatar alone is 1 of 12 items, which is 8%. The URL stays on the page until a
    // save writes it to the row.
    EXPECT_EQ(gauge(), "8% Complete");
    EXPECT_EQ(backendRows(), 0);  // the URL reaches the row with the next save

    save();
    EXPECT_EQ(column("profile_avatar_url"), url);

    // A new upload followed by Cancel keeps the object but restores the URL.
    press("Edit");
    pickerReturns(picture("second.webp"));
    uploadAvatar();
    EXPECT_EQ(screen->avatarUrl(), SupabaseManager::instance().client().storage().from("avatar").getPublicUrl(userId + ".webp"));
    press("Cancel");
    // Cancel restores the saved URL, but the ".webp" object stays in storage.
    EXPECT_EQ(screen->avatarUrl(), url);
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from storage.objects where bucket_id = 'avatar' and name = '%1'")
                                .arg(userId + ".webp")),
              "1");

    // Cancelling the picker changes nothing.
    press("Edit");
    pickerReturns(std::nullopt);
    // An empty pick from the picker leaves the URL unchanged.
    uploadAvatar();
    EXPECT_EQ(screen->avatarUrl(), url);
}

// The file is PNG data named ".gif", so the refusal comes from its name. No object is stored and
// no URL is set.
TEST_F(ProfileScreenTest, AvatarFilesOutsideTheAllowedPicturesAreRefused) {
    open();
    press("Edit");
    pickerReturns(picture("animation.gif"));
    uploadAvatar();
    EXPECT_TRUE(waitForBar(
        "Error uploading avatar: Exception: Only JPG, JPEG, PNG or WEBP pictures can be used as an avatar"));
    EXPECT_FALSE(screen->avatarUrl().has_value());
    EXPECT_EQ(backend().sql("select count(*) from storage.objects where bucket_id = 'avatar'"), "0");
}

// A file is accepted only when the last part of its path ends in jpg, jpeg, png or webp, in any
// case. The name becomes the user id plus the lowercased extension, and the content type follows
// the extension. Extensions not at the very end, a trailing slash and other characters after the
// extension are refused.
TEST(AvatarObject, NameAndTypeComeFromTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* name;  // null: refused
        const char* type;
    };
    const Case cases[] = {
        {"/home/a/Pictures/me.jpg", "u-1.jpg", "image/jpeg"},
        {"/home/a/ME.JPEG", "u-1.jpeg", "image/jpeg"},
        {"C:/Users/a/photo.Png", "u-1.png", "image/png"},
        {"/tmp/x.webp", "u-1.webp", "image/webp"},
        {"/tmp/archive.png.exe", nullptr, nullptr},
        {"/tmp/folder.png/picture", nullptr, nullptr},
        {"/tmp/noextension", nullptr, nullptr},
        {"/tmp/anim.gif", nullptr, nullptr},
        {"/tmp/x.png/", nullptr, nullptr},
        {"/tmp/evil.png?x=/../y", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.name) {
            const AvatarObject object = avatarObjectFor("u-1", c.path);
            EXPECT_EQ(object.name, c.name);
            EXPECT_EQ(object.contentType, c.type);
        } else {
            EXPECT_THROW(avatarObjectFor("u-1", c.path), base::AppException);
        }
    }
    // A user id holding a path part, or an empty one, is refused too.
    EXPECT_THROW(avatarObjectFor("../u-1", "/tmp/a.png"), base::AppException);
    EXPECT_THROW(avatarObjectFor("", "/tmp/a.png"), base::AppException);
}
