// Who may write courses, decided by the local backend: the role recorded at
// sign-up, never the one in user metadata; only a course's creator changes
// its row, topics and quiz.
#include "authoring_fixture.h"

#include "features/edtech_hub/authoring/course_writes.h"

#include <QUuid>

using namespace authoring_testing;

namespace {

class CourseAccess : public AuthoringTest {
protected:
    // A fresh UUID per call, so each built course has its own id; created_by carries the account
    // the write claims as creator.
    QJsonObject newCourse(const QString& creator) {
        QJsonObject course;
        course.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
        course.insert("title", "Mine");
        course.insert("description", "About");
        course.insert("image_url", "");
        course.insert("created_by", creator);
        return course;
    }
    // Whether the write failed; its error is kept for the failure message.
    bool refused(std::function<void()> write) {
        // Any std::exception counts as a refusal; lastError holds the message of the latest
        // refusal and is never cleared by a write that succeeds.
        try {
            write();
        } catch (const std::exception& e) {
            lastError = QString::fromUtf8(e.what());
            return true;
        }
        return false;
    }
    QString lastError;
};

} // namespace

TEST_F(CourseAccess, OnlyAccountsSignedUpAsCreatorsCreateCourses) {
    const QString student = signUp("student@example.org", QStringLiteral("student"));
    EXPECT_TRUE(refused([&] { runTask(CourseWrites().createCourseWithTopics(newCourse(student), {})); }));
    const QString climber = signUp("climber@example.org", QStringLiteral("student"));
    // The user metadata really does say management afterwards, as the next line checks, so the
    // refusals that follow show the metadata role is not what decides.
    runTask(client().auth().updateUser(QJsonObject{{"role", "management"}}));
    EXPECT_EQ(client().auth().currentUser()->userMetadata.value("role").toString(), "management");
    EXPECT_TRUE(refused([&] { runTask(CourseWrites().createCourseWithTopics(newCourse(climber), {})); }));
    EXPECT_TRUE(refused([&] { runTask(client().from("courses").insert(newCourse(climber)).execute()); }))
        << "not through a plain insert either";
    EXPECT_TRUE(refused([&] { runTask(client().from("users").update(QJsonObject{{"role", "management"}}).eq("id", climber).execute()); }))
        << "the recorded role cannot be changed";
    EXPECT_EQ(count("courses"), 0);

    // An account signed up with the employer role is the one allowed to create here; lastError is
    // printed if it is refused anyway.
    const QString creator = signUp("creator@example.org", QStringLiteral("employer"));
    EXPECT_FALSE(refused([&] { runTask(CourseWrites().createCourseWithTopics(newCourse(creator), {})); }))
        << lastError.toStdString();
    EXPECT_EQ(count("courses"), 1);
}

TEST_F(CourseAccess, NobodyButTheCreatorChangesACourseItsTopicsOrItsQuiz) {
    const QString creator = signUpCreator();
    const QString course = addCourse(kCustom, "Owned", creator);
    const QString topic = backend().sql(QStringLiteral("insert into topics (course_id, title, order_index) values ('%1', 'T', 0) returning id").arg(course));
    backend().sql(QStringLiteral("insert into quizzes (topic_id) values ('%1')").arg(topic));
    // All three tables as one string, compared at the end to show nothing changed.
    const QString before = rowsJson("select * from courses") + rowsJson("select * from topics") + rowsJson("select * from quizzes");

    signUp("other@example.org", QStringLiteral("management"));
    CourseWrites writes;
    // kept names the existing topic by id, so the second sync tries to keep it under a new title.
    QJsonObject kept;
    kept.insert("id", topic);
    kept.insert("title", "Taken");
    // After signing up the other account, each CourseWrites call on the course throws, whether it
    // edits the row, empties the topic list or keeps the one topic under a new title.
    EXPECT_TRUE(refused([&] { runTask(writes.updateCourse(course, QJsonObject{{"title", "Taken"}})); }));
    EXPECT_TRUE(refused([&] { runTask(writes.syncCourseTopics(course, {})); }));
    EXPECT_TRUE(refused([&] { runTask(writes.syncCourseTopics(course, {kept})); }));
    EXPECT_TRUE(refused([&] { runTask(writes.deleteCourse(course)); })) << "removes nothing of another's, and says so";
    // These plain writes are not wrapped in refused: they finish without an exception, yet the
    // comparison below shows they changed no row.
    runTask(client().from("topics").update(QJsonObject{{"title", "Taken"}}).eq("id", topic).execute());
    runTask(client().from("topics").del().eq("id", topic).execute());
    runTask(client().from("quizzes").del().eq("topic_id", topic).execute());
    EXPECT_EQ(rowsJson("select * from courses") + rowsJson("select * from topics") + rowsJson("select * from quizzes"), before);

    // The creator's own sync refuses a topic of another course.
    const QString foreignCourse = addCourse(kCustom, "Other's", QString());
    const QString foreignTopic = backend().sql(QStringLiteral("insert into topics (course_id, title) values ('%1', 'F') returning id").arg(foreignCourse));
    signInAs("creator@example.org");
    QJsonObject foreign;
    foreign.insert("id", foreignTopic);
    foreign.insert("title", "Moved");
    // Mixing the creator's own topic with the foreign one refuses the whole sync: neither title
    // changes, 'F' and 'T' stay as stored.
    EXPECT_TRUE(refused([&] { runTask(writes.syncCourseTopics(course, {kept, foreign})); }));
    EXPECT_EQ(backend().sql(QStringLiteral("select title from topics where id = '%1'").arg(foreignTopic)), "F");
    EXPECT_EQ(backend().sql(QStringLiteral("select title from topics where id = '%1'").arg(topic)), "T");
}
