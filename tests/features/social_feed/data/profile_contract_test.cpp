// Social profile reads and writes through ApiService against the local backend.
#include "features/social_feed/data/api_service.h"
#include "features/social_feed/social_backend.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"

#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::runTask;

namespace {

// Fixture for profile tests. Ada and Bob have base profiles, while "nobody" is signed up so that,
// as CreateRefusals shows, no base profile exists for that member.
class SocialProfiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        backend().resetData();
        ada = new Member(signUp(QStringLiteral("Ada Lovelace"), QStringLiteral("ada")));
        bob = new Member(signUp(QStringLiteral("Bob Tinker")));
        // The third argument is false. The test that follows expects "Base profile not found" for
        // this member.
        nobody = new Member(signUp(QStringLiteral("No Profile"), QString(), false));
    }
    static void TearDownTestSuite() {
        delete ada;
        delete bob;
        delete nobody;
    }
    // Only the social profiles are cleared per test. The base profiles made at sign-up stay.
    void SetUp() override { backend().sql(QStringLiteral("delete from public.user_profiles")); }

    static QString sql(const QString& s) { return backend().sql(s); }
    // Fills bio, website, location and profession only. Gender and social links keep their
    // defaults unless a test sets them.
    static UserProfileDraft draft(const QString& bio) {
        UserProfileDraft d;
        d.bio = bio;
        d.website = QStringLiteral("https://ada.example.org");
        d.location = QStringLiteral("Nairobi");
        d.profession = QStringLiteral("Engineer");
        return d;
    }

    static inline Member* ada = nullptr;
    static inline Member* bob = nullptr;
    static inline Member* nobody = nullptr;
};

TEST_F(SocialProfiles, CreateOnceWithTheBaseProfileJoined) {
    ApiService api(*ada->client);
    // Before creation the lookup gives an empty optional, not an error.
    EXPECT_FALSE(runTask(api.fetchUserProfile(ada->id)).has_value());

    base::ConsoleCapture console;
    const UserProfile created = runTask(api.createUserProfile(draft(QStringLiteral("Maker of engines"))));
    EXPECT_EQ(created.userId, ada->id);
    EXPECT_EQ(created.bio, "Maker of engines");
    // Fields the draft leaves out come back as empty strings, false, and an empty link map.
    EXPECT_EQ(created.gender, "");
    EXPECT_EQ(created.category, "");
    EXPECT_FALSE(created.isVerified);
    EXPECT_TRUE(created.socialLinks.isEmpty());
    // The full name and initials come from the joined base profile, not from the draft.
    EXPECT_EQ(created.fullName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(created.initials(), "AL");
    // Empty links are stored as the empty JSON object "{}".
    EXPECT_EQ(sql(QStringLiteral("select social_links::text from public.user_profiles")), "{}");
    EXPECT_TRUE(console.contains(QStringLiteral("Creating profile for user: ") + ada->id));
    EXPECT_TRUE(console.contains(QStringLiteral("Profile created successfully")));

    // Another member can read Ada's profile, with the same id and creation time.
    const auto read = runTask(ApiService(*bob->client).fetchUserProfile(ada->id));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, created.id);
    EXPECT_EQ(read->location, "Nairobi");
    EXPECT_EQ(read->createdAt, created.createdAt);

    // A second profile is refused, also when two windows create at the same
    // moment and neither existence check sees the other's row.
    EXPECT_EQ(errorOf(ignoring(api.createUserProfile(draft(QStringLiteral("again"))))), "Exception: Profile already exists");
    // Cleared again so two sessions can race to create the first row.
    sql(QStringLiteral("delete from public.user_profiles"));
    auto otherWindow = secondSession(*ada);
    ApiService otherApi(*otherWindow);
    QStringList outcomes;
    // The draft is taken by value so it lives in the coroutine frame across co_await. The service
    // and list are locals that outlive both tasks, because the test waits below until both have
    // appended.
    auto create = [](const ApiService* service, UserProfileDraft d, QStringList* out) -> QCoro::Task<void> {
        try {
            co_await service->createUserProfile(d);
            out->append(QStringLiteral("created"));
        } catch (const std::exception& e) {
            out->append(base::errorText(e));
        }
    };
    // Both tasks start here and make progress while waitUntil runs.
    auto first = create(&api, draft(QStringLiteral("Maker of engines")), &outcomes);
    auto second = create(&otherApi, draft(QStringLiteral("same moment")), &outcomes);
    // waitUntil returns false if both outcomes do not arrive in time. ASSERT then stops the test.
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcomes.size() == 2; }));
    // Completion order is unknown, so the outcomes are sorted. Upper-case "Exception" sorts before
    // lower-case "created".
    outcomes.sort();
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("Exception: Profile already exists"), QStringLiteral("created")}));
    // Exactly one of the racing creates left a row.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.user_profiles")), "1");
}

TEST_F(SocialProfiles, CreateRefusals) {
    // Gender and a link are set so that Bob's successful create at the end shows both are stored.
    UserProfileDraft withLinks = draft(QStringLiteral("links"));
    withLinks.gender = QStringLiteral("Female");
    withLinks.socialLinks = QMap<QString, QString>{{QStringLiteral("instagram"), QStringLiteral("ada")}};
    struct Case {
        const char* name;
        supa::SupabaseClient* client;
        const char* error;
    };
    auto anonymous = makeClient();
    const Case cases[] = {
        {"signed out", anonymous.get(), "Exception: User not authenticated"},
        {"no base profile", nobody->client.get(),
         "Exception: Base profile not found. Please complete your basic profile first."},
    };
    for (const Case& c : cases) {
        base::ConsoleCapture console;
        // The error is both returned and logged with the "Error creating user profile: " prefix.
        EXPECT_EQ(errorOf(ignoring(ApiService(*c.client).createUserProfile(withLinks))), QString::fromUtf8(c.error)) << c.name;
        EXPECT_TRUE(console.contains(QStringLiteral("Error creating user profile: ") + QString::fromUtf8(c.error))) << c.name;
    }
    // Neither refused case wrote a row.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.user_profiles")), "0");

    // The backend never takes a verified mark from a member.
    const QJsonObject selfVerified{{QStringLiteral("user_id"), bob->id}, {QStringLiteral("is_verified"), true}};
    // A direct insert that sets is_verified is refused by the backend.
    EXPECT_THROW(runTask(bob->client->from(QStringLiteral("user_profiles")).insert(selfVerified).execute()),
                 supa::PostgrestException);
    // The same member then creates a profile through the service, showing that only the verified
    // mark was refused.
    const UserProfile bobs = runTask(ApiService(*bob->client).createUserProfile(withLinks));
    EXPECT_EQ(bobs.gender, "Female");
    EXPECT_EQ(bobs.socialLinks.value(QStringLiteral("instagram")), "ada");
}

TEST_F(SocialProfiles, UpdatesOnlyOnesOwnRowAndNeverTheVerifiedMark) {
    ApiService adaApi(*ada->client), bobApi(*bob->client);
    const UserProfile created = runTask(adaApi.createUserProfile(draft(QStringLiteral("before"))));
    // The stored updated_at is moved back a day, so the update's new stamp is clearly later.
    sql(QStringLiteral("update public.user_profiles set updated_at = updated_at - interval '1 day'"));
    // The stamp is read back from the backend so both sides of the comparison come from the same
    // source.
    const QDateTime yesterday = runTask(adaApi.fetchUserProfile(ada->id))->updatedAt;

    QJsonObject changes{{QStringLiteral("bio"), QStringLiteral("after")},
                        {QStringLiteral("social_links"), QJsonObject{{QStringLiteral("linkedin"), QStringLiteral("ada-l")}}}};
    const UserProfile updated = runTask(adaApi.updateUserProfile(created.id, changes));
    EXPECT_EQ(updated.bio, "after");
    EXPECT_EQ(updated.socialLinks.value(QStringLiteral("linkedin")), "ada-l");
    EXPECT_GT(updated.updatedAt, yesterday);
    // The joined base profile is still present on the updated record.
    EXPECT_EQ(updated.fullName, QStringLiteral("Ada Lovelace"));

    struct Refused {
        const char* name;
        ApiService* api;
        QJsonObject changes;
    };
    // Three updates that must fail: another member's row, the verified mark, and a link value that
    // is a number.
    const Refused refused[] = {
        {"another member's row", &bobApi, QJsonObject{{QStringLiteral("bio"), QStringLiteral("hijacked")}}},
        {"the verified mark", &adaApi, QJsonObject{{QStringLiteral("is_verified"), true}}},
        {"a link that is not a text", &adaApi,
         QJsonObject{{QStringLiteral("social_links"), QJsonObject{{QStringLiteral("twitter"), 5}}}}},
    };
    for (const Refused& r : refused) {
        base::ConsoleCapture console;
        // Any error text other than "(no error)" counts as the refusal expected here.
        EXPECT_NE(errorOf(ignoring(r.api->updateUserProfile(created.id, r.changes))), "(no error)") << r.name;
        EXPECT_TRUE(console.contains(QStringLiteral("Error updating user profile: "))) << r.name;
    }
    // The row still holds Ada's update alone: bio "after", not verified, one linkedin link. The
    // spacing is the backend's JSON text form.
    EXPECT_EQ(sql(QStringLiteral("select bio || ' ' || is_verified || ' ' || social_links::text from public.user_profiles")),
              "after false {\"linkedin\": \"ada-l\"}");
    auto anonymous = makeClient();
    // A signed-out update fails on authentication even with an empty change set.
    EXPECT_EQ(errorOf(ignoring(ApiService(*anonymous).updateUserProfile(created.id, QJsonObject()))),
              "Exception: User not authenticated");
}

} // namespace
