// Completions and progress, roles, topic inserts, categories, quizzes and
// uploads of the ed-tech data access, against the local backend.
#include "edtech_fixture.h"

#include "platform/base/console.h"
#include "platform/supabase/errors.h"

#include <QFile>

using namespace edtech_testing;

namespace {

// Fixed course ids shared by the SQL seed and the service calls, so both name the same rows;
// kOtherCourse exists only to hold a topic that belongs elsewhere.
const QString kCourse = QStringLiteral("cccccccc-0000-0000-0000-00000000000a");
const QString kOtherCourse = QStringLiteral("cccccccc-0000-0000-0000-00000000000b");

// The argument is appended after eleven zeros, so only a single digit keeps the last group at
// twelve characters like the course ids; this file uses 1 to 5.
QString topicId(int i) { return QStringLiteral("eeeeeeee-0000-0000-0000-00000000000%1").arg(i); }

// Seeds kCourse, owned by creator, with four topics T1 to T4 at order_index 0 to 3, which is why
// one completion reads as 25 percent. It also seeds kOtherCourse with no owner and one topic,
// topicId(5). The second arg call fills %8, the only placeholder left once the first call has
// replaced %1 to %7.
void seedCourse(LocalBackend& backend, const QString& creator) {
    backend.sql(QStringLiteral("insert into courses (id, title, created_by) values ('%1', 'Motors', '%2'), ('%3', 'Other', null);"
                               "insert into topics (id, course_id, title, order_index) values "
                               " ('%4', '%1', 'T1', 0), ('%5', '%1', 'T2', 1), ('%6', '%1', 'T3', 2), ('%7', '%1', 'T4', 3),"
                               " ('%8', '%3', 'Elsewhere', 0);")
                    .arg(kCourse, creator, kOtherCourse, topicId(1), topicId(2), topicId(3), topicId(4))
                    .arg(topicId(5)));
}

// Counts through backend().sql rather than the signed-in client, and the tests rely on it seeing
// another user's rows to prove that foreign writes changed nothing.
int progressRows(LocalBackend& backend, const QString& user) {
    return backend.sql(QStringLiteral("select count(*) from user_topic_progress where user_id = '%1'").arg(user)).toInt();
}

} // namespace

// signUp leaves the service acting as the user just created, so every call after Ada's sign-up is
// hers; the creator only owns the seeded course.
TEST_F(EdtechBackendTest, MarkingTwiceKeepsOneRowAndMovesTheCourseProgress) {
    const QString creator = signUp("creator@example.org");
    seedCourse(backend(), creator);
    const QString ada = signUp("ada@example.org");
    // With no completion there is no progress row at all, and the service reports that as nullopt
    // rather than as zero percent.
    EXPECT_EQ(runTask(service.getCourseProgress(kCourse)), std::nullopt) << "no progress before any completion";

    runTask(service.markTopicComplete(topicId(1), kCourse));
    runTask(service.markTopicComplete(topicId(1), kCourse));
    // The second mark of the same topic must not add a row, so repeated completions are idempotent
    // per user and topic.
    EXPECT_EQ(progressRows(backend(), ada), 1);
    auto progress = runTask(service.getCourseProgress(kCourse));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->completedTopics, 1);
    // One of the four seeded topics gives 1 / 4 = 25 percent.
    EXPECT_DOUBLE_EQ(progress->progressPercentage, 25.0);
    // Times the client writes without a zone read back as written.
    const QString completedAt = backend().sql(
        QStringLiteral("select to_char(completed_at, 'YYYY-MM-DD\"T\"HH24:MI') from user_topic_progress where user_id = '%1'").arg(ada));
    // The stored time, cut to the minute, must equal the local clock, so a zone-less time is not
    // shifted on the way in or out.
    EXPECT_EQ(completedAt, QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm"));

    runTask(service.markTopicComplete(topicId(3), kCourse));
    // Topics 1 and 3 done out of four gives 2 / 4 = 50 percent.
    EXPECT_DOUBLE_EQ(runTask(service.getCourseProgress(kCourse))->progressPercentage, 50.0);
    EXPECT_EQ(runTask(service.getCompletedTopicIds(kCourse)), (QSet<QString>{topicId(1), topicId(3)}));
    // The backend keeps the totals when the course changes.
    backend().sql(QStringLiteral("delete from topics where id = '%1'").arg(topicId(4)));
    // With T4 gone three topics remain and two are done: 2 / 3 * 100 = 200 / 3, about 66.67, so
    // the total is recounted from the topics table.
    EXPECT_DOUBLE_EQ(runTask(service.getCourseProgress(kCourse))->progressPercentage, 200.0 / 3.0);
    // Deleting a completed topic leaves T2 and T3, with only T3 done: 1 of 2, so both the count
    // and the percentage drop to match.
    backend().sql(QStringLiteral("delete from topics where id = '%1'").arg(topicId(1)));
    progress = runTask(service.getCourseProgress(kCourse));
    EXPECT_EQ(progress->completedTopics, 1);
    EXPECT_DOUBLE_EQ(progress->progressPercentage, 50.0);
    // Learners cannot change the shared flag of a topic.
    runTask(client().from("topics").update({{"is_completed", true}}).eq("id", topicId(2)).execute());
    EXPECT_EQ(backend().sql(QStringLiteral("select is_completed from topics where id = '%1'").arg(topicId(2))), "f");
}

// topicId(5) belongs to kOtherCourse, so naming kCourse with it must be refused by the backend.
// The service wraps the failure with its own prefix, logs it, and leaves no progress on the other
// course either.
TEST_F(EdtechBackendTest, ACompletionMustNameTheTopicsOwnCourse) {
    seedCourse(backend(), signUp("creator@example.org"));
    signUp("ada@example.org");
    base::ConsoleCapture console;
    try {
        runTask(service.markTopicComplete(topicId(5), kCourse));
        ADD_FAILURE() << "a topic of another course was accepted";
    } catch (const base::AppException& e) {
        EXPECT_TRUE(e.message().startsWith("Failed to mark topic as complete: ")) << e.message().toStdString();
    }
    EXPECT_TRUE(console.contains("Error marking topic complete: "));
    EXPECT_EQ(runTask(service.getCourseProgress(kOtherCourse)), std::nullopt);
}

// Signed out, each call must fail or come back empty before it reaches the network, which the
// unchanged request count proves.
TEST_F(EdtechBackendTest, SignedOutSendsNothingAndFailsWrapped) {
    seedCourse(backend(), signUp("creator@example.org"));
    runTask(client().auth().signOut());
    const int before = requestsSent();
    base::ConsoleCapture console;
    try {
        runTask(service.markTopicComplete(topicId(1), kCourse));
        ADD_FAILURE() << "no error";
    } catch (const base::AppException& e) {
        // toString adds "Exception: " to the outer message, and the inner error appears in that
        // same form, so the text nests two prefixes.
        EXPECT_EQ(e.toString(), "Exception: Failed to mark topic as complete: Exception: User not logged in.");
    }
    // The failure is logged exactly once, not once per layer.
    EXPECT_EQ(console.count("Error marking topic complete: Exception: User not logged in."), 1);
    EXPECT_EQ(runTask(service.getCourseProgress(kCourse)), std::nullopt);
    EXPECT_TRUE(runTask(service.getCompletedTopicIds(kCourse)).isEmpty());
    EXPECT_EQ(runTask(service.getUserRole()), std::nullopt);
    EXPECT_THROW(runTask(service.addTopicsToCourse(kCourse, {QJsonObject{{"title", "x"}}})), base::AppException);
    EXPECT_EQ(requestsSent(), before);
}

// Bob signs up after Ada's completion, so every read and write below runs as Bob against Ada's
// data.
TEST_F(EdtechBackendTest, AnotherUserCanNeitherReadNorWriteTheProgress) {
    seedCourse(backend(), signUp("creator@example.org"));
    const QString ada = signUp("ada@example.org");
    runTask(service.markTopicComplete(topicId(1), kCourse));
    signUp("bob@example.org");

    EXPECT_EQ(runTask(service.getCourseProgress(kCourse)), std::nullopt);
    EXPECT_TRUE(runTask(service.getCompletedTopicIds(kCourse)).isEmpty());
    // Direct table reads return no rows instead of failing, so row rules filter other users'
    // progress out of view.
    EXPECT_TRUE(runTask(client().from("user_topic_progress").select().execute()).rows().isEmpty());
    EXPECT_TRUE(runTask(client().from("course_progress").select().execute()).rows().isEmpty());
    // Neither in Ada's name nor over Ada's row.
    const QJsonObject forged{{"user_id", ada}, {"topic_id", topicId(2)}, {"course_id", kCourse}, {"completed", true}};
    // Writing a row in Ada's name is rejected outright, whereas Bob's update and delete over her
    // rows below run without error and match nothing.
    EXPECT_THROW(runTask(client().from("user_topic_progress").upsert(forged).execute()), supa::PostgrestException);
    runTask(client().from("user_topic_progress").update({{"completed", false}}).eq("user_id", ada).execute());
    runTask(client().from("user_topic_progress").del().eq("user_id", ada).execute());
    // course_progress refuses the client's update with an error rather than filtering it.
    EXPECT_THROW(runTask(client().from("course_progress").update({{"completed_topics", 4}}).eq("course_id", kCourse).execute()),
                 supa::PostgrestException);
    // Reading straight from the database confirms that Ada's row and her count of one survived
    // every attempt.
    EXPECT_EQ(progressRows(backend(), ada), 1);
    EXPECT_EQ(backend().sql(QStringLiteral("select completed_topics from course_progress where user_id = '%1'").arg(ada)), "1");
}

TEST_F(EdtechBackendTest, RoleFromMetadata) {
    // email must be new for each case; role is the sign-up metadata value, read is what
    // getUserRole should return, and creates is the expected canCreateCourses answer.
    struct Case { const char* email; QJsonValue role; std::optional<QString> read; bool creates; };
    const Case cases[] = {
        {"employer@example.org", "Employer", "employer", true},
        {"management@example.org", "management", "management", true},
        {"admin@example.org", "admin", "admin", false},
        {"student@example.org", "student", "student", false},
        {"none@example.org", QJsonValue(), std::nullopt, false},
        {"number@example.org", 7, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Each sign-up switches the session to that case's user. The capture is made after it, so
        // it holds only the log lines of this case's two calls.
        signUp(c.email, c.role);
        base::ConsoleCapture console;
        // The role is lower-cased ("Employer" reads as "employer"), and only employer and
        // management may create courses.
        EXPECT_EQ(runTask(service.getUserRole()), c.read) << c.email;
        EXPECT_EQ(runTask(service.canCreateCourses()), c.creates) << c.email;
        // A missing role yields nullopt with the normal metadata log, while a numeric role yields
        // nullopt through the error path.
        if (c.role.isDouble()) EXPECT_TRUE(console.contains("Error getting user role: "));
        else EXPECT_TRUE(console.contains("User role from metadata: ")) << c.email;
    }
}

// Adds three topics to a course that already holds T1 to T4, then checks order and authorship. A
// second, unrelated user must be refused.
TEST_F(EdtechBackendTest, AddsTopicsInListOrder) {
    const QString creator = signUp("creator@example.org");
    seedCourse(backend(), creator);
    QList<QJsonObject> topics;
    for (const char* title : {"Gears", "Levers", "Pulleys"})
        topics << QJsonObject{{"title", title}, {"notes", "<p>n</p>"}, {"video_url", QJsonValue()},
                              {"pdf_urls", QJsonArray{"pdfs/a.pdf"}}, {"duration_minutes", 15}};
    // Each topic object carries notes, an empty video_url, pdf_urls and a duration alongside the
    // title, in the shape the service inserts.
    runTask(service.addTopicsToCourse(kCourse, topics));
    // order_index follows list position from 0 even though the course already has topics at 0 to
    // 3, and created_by is set to the signed-in creator. The title filter leaves the seeded topics
    // out.
    EXPECT_EQ(backend().sql(QStringLiteral("select string_agg(title || ':' || order_index || ':' || created_by, ',' order by order_index) "
                                           "from topics where course_id = '%1' and title in ('Gears', 'Levers', 'Pulleys')").arg(kCourse)),
              QStringLiteral("Gears:0:%1,Levers:1:%1,Pulleys:2:%1").arg(creator));
    // Only the course's creator may add topics.
    signUp("other@example.org");
    base::ConsoleCapture console;
    // Another signed-in user is refused by the backend; the service wraps the failure and logs it.
    EXPECT_THROW(runTask(service.addTopicsToCourse(kCourse, topics)), base::AppException);
    EXPECT_TRUE(console.contains("Error adding topics: "));
}

// Rows are seeded out of display_order, so the expected first entries ("Explore", "Junior",
// "Foundation") show the service sorts by that column.
TEST_F(EdtechBackendTest, CategoriesInDisplayOrder) {
    backend().sql("insert into fll_divisions (name, age_min, age_max, display_order) values ('Challenge', 9, 16, 3), ('Explore', 6, 10, 2);"
                  "insert into wro_age_categories (name, display_order) values ('Senior', 2), ('Junior', 1);"
                  "insert into wro_competition_categories (name, robot_type, display_order) values ('RoboMission', 'Autonomous', 1);"
                  "insert into custom_age_categories (name, age_min, age_max, display_order) values ('Innovators', 14, 18, 1);"
                  "insert into custom_complexity_levels (name, level_number, duration_min_hours, duration_max_hours, display_order) "
                  " values ('Advanced', 3, 8, 16, 2), ('Foundation', 1, 2, 4, 1);");
    // Readable by signed-in users only.
    EXPECT_TRUE(runTask(service.getFllDivisions()).isEmpty());
    signUp("ada@example.org");
    const auto divisions = runTask(service.getFllDivisions());
    ASSERT_EQ(divisions.size(), 2);
    EXPECT_EQ(divisions[0].name, "Explore");
    // ageRange joins age_min and age_max as "min-max years".
    EXPECT_EQ(divisions[0].ageRange(), "6-10 years");
    EXPECT_EQ(runTask(service.getWroAgeCategories()).at(0).name, "Junior");
    EXPECT_EQ(runTask(service.getWroCompetitionCategories()).at(0).robotType, "Autonomous");
    EXPECT_EQ(runTask(service.getCustomAgeCategories()).at(0).ageRange(), "14-18 years");
    const auto levels = runTask(service.getCustomComplexityLevels());
    // durationDisplay joins duration_min_hours and duration_max_hours as "min-max hours";
    // "Foundation" comes first with display_order 1.
    EXPECT_EQ(levels.at(0).durationDisplay(), "2-4 hours");
    // The second level is "Advanced" (display_order 2), whose level_number is 3.
    EXPECT_EQ(levels.at(1).levelNumber, 3);

    // With the server stopped the fetch fails at the network. The service wraps that failure under
    // its own prefix and logs it.
    backend().stopServer();
    base::ConsoleCapture console;
    try {
        runTask(service.getWroAgeCategories());
        ADD_FAILURE() << "no error";
    } catch (const base::AppException& e) {
        EXPECT_TRUE(e.message().startsWith("Failed to fetch WRO age categories: ")) << e.message().toStdString();
    }
    // The server is brought back before the remaining checks, so the backend is running again for
    // what follows.
    backend().restartServer();
    EXPECT_TRUE(console.contains("Error fetching WRO age categories: "));
}

TEST_F(EdtechBackendTest, QuizLookup) {
    const QString creator = signUp("creator@example.org");
    seedCourse(backend(), creator);
    // Inserted through the client while the course's creator is signed in, so the row passes the
    // write rules that refuse the learner at the end.
    runTask(client().from("quizzes").insert(QJsonObject{
        {"topic_id", topicId(1)},
        {"questions", QJsonArray{QJsonObject{{"id", "q1"}, {"questionText", "Why?"}, {"options", QJsonArray{"a", "b"}},
                                             {"correctAnswer", "a"}, {"explanation", QJsonValue()}}}}}).execute());
    // A text holding the array is read too.
    backend().sql(QStringLiteral("insert into quizzes (topic_id, questions) values ('%1', to_jsonb('[]'::text))").arg(topicId(2)));
    // A question without an id makes the quiz unreadable; the service logs the error and returns
    // an empty list instead of throwing.
    backend().sql(QStringLiteral("insert into quizzes (topic_id, questions) values ('%1', '[{\"questionText\": \"no id\"}]')").arg(topicId(3)));

    // From here the learner, not the creator, is signed in; reading quizzes is allowed.
    signUp("learner@example.org");
    base::ConsoleCapture console;
    const auto quizzes = runTask(service.getQuizForTopic(topicId(1)));
    ASSERT_EQ(quizzes.size(), 1);
    EXPECT_EQ(quizzes[0].questions.at(0).questionText, "Why?");
    EXPECT_TRUE(console.contains("✅ Raw quiz data received: "));
    // Counted right after the first lookup, so this confirms exactly one successful parse of one
    // quiz.
    EXPECT_EQ(console.count("✅ Parsed 1 quizzes successfully"), 1);
    EXPECT_EQ(runTask(service.getQuizForTopic(topicId(2))).at(0).questions.size(), 0);
    EXPECT_TRUE(runTask(service.getQuizForTopic(topicId(3))).isEmpty()) << "an unreadable quiz looks like none";
    EXPECT_TRUE(console.contains(QStringLiteral("❌ Error fetching quizzes for topic ") + topicId(3) + ": "));
    // topicId(4) has no quiz at all, which is reported through the separate info log rather than
    // the error log.
    EXPECT_TRUE(runTask(service.getQuizForTopic(topicId(4))).isEmpty());
    EXPECT_EQ(console.count(QStringLiteral("ℹ️ No quizzes found for topic: ") + topicId(4)), 1);
    // Only the course's creator writes quizzes.
    EXPECT_THROW(runTask(client().from("quizzes").insert(QJsonObject{{"topic_id", topicId(4)}, {"questions", QJsonArray{}}}).execute()),
                 supa::PostgrestException);
}
