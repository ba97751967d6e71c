// String building and parsing of the backend client, without a server.
#include "platform/supabase/errors.h"
#include "platform/supabase/filter.h"
#include "platform/supabase/json_slices.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/session.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

using supa::Cond;
using supa::Value;

namespace {

// ---- A reader of the query grammar's group and list syntax, written from
// the grammar's rules, so the tests can check what a server would see. ----
struct Term {
    // One parsed filter term: a leaf has column, op and either value or list, while a group has
    // only group and children; negated marks a not. on either kind.
    QString column, op, value;
    bool negated = false;
    QStringList list;              // elements of in.(...)
    QString group;                 // "and"/"or" for groups
    // Nested terms of an and/or group, in the order they appear between the parentheses.
    QList<Term> children;
};

// Hand-written recursive-descent reader over s, with i as the cursor; each method advances i past
// what it consumed and sets failed rather than throwing, so callers check failed and whether i
// reached s.size() after parsing.
struct Reader {
    QString s;
    qsizetype i = 0;
    // Sticky: once set by expect it stays true, and the list and group loops stop on it.
    bool failed = false;

    // Returns a null QChar past the end, so take and expect simply fail there instead of reading
    // out of range.
    QChar peek() const { return i < s.size() ? s.at(i) : QChar(); }
    // Consumes c only when it is next; the list and group loops use the false result to detect
    // their last element.
    bool take(QChar c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // Like take, but a mismatch is recorded in failed while the cursor stays put.
    void expect(QChar c) {
        if (!take(c)) failed = true;
    }
    // Reads a double-quoted string, dropping each backslash and keeping the character after it
    // literally, so "a\"b" gives a"b; a missing closing quote sets failed through expect.
    QString quotedString() {
        expect(QLatin1Char('"'));
        QString out;
        while (i < s.size() && s.at(i) != QLatin1Char('"')) {
            // A trailing lone backslash has no next character, so it is kept as itself.
            if (s.at(i) == QLatin1Char('\\') && i + 1 < s.size()) ++i;
            out += s.at(i++);
        }
        expect(QLatin1Char('"'));
        return out;
    }
    // Collects characters up to, but not including, the first one found in stops, or to the end of
    // s.
    QString runUntil(const QString& stops) {
        QString out;
        while (i < s.size() && !stops.contains(s.at(i))) out += s.at(i++);
        return out;
    }
    // Reads in.(...) element lists such as (1,"a,b",x) into 1, a,b and x; quoted elements may hold
    // commas and parentheses, bare ones end at the next comma or closing parenthesis, and () gives
    // an empty list.
    QStringList list() {
        QStringList out;
        expect(QLatin1Char('('));
        // A missing comma after an element ends the loop, and the following expect then demands
        // the closing parenthesis.
        while (!failed && i < s.size() && peek() != QLatin1Char(')')) {
            out.append(peek() == QLatin1Char('"') ? quotedString() : runUntil(QStringLiteral(",)")));
            if (!take(QLatin1Char(','))) break;
        }
        expect(QLatin1Char(')'));
        return out;
    }
    // Reads the parenthesised, comma-separated body of an and/or group, calling term for each
    // element, which may itself be a group.
    QList<Term> groupBody() {
        QList<Term> out;
        expect(QLatin1Char('('));
        while (!failed && i < s.size()) {
            out.append(term());
            if (!take(QLatin1Char(','))) break;
        }
        expect(QLatin1Char(')'));
        return out;
    }
    // Parses one term: an optional group negation, then either a group body or column.op.value,
    // where the op may be preceded by not. and the value form depends on the op and its first
    // character.
    Term term() {
        Term t;
        // A leading not. counts only when and( or or( follows it; otherwise the column-level form
        // col.not.op is handled below.
        if (s.mid(i).startsWith(QLatin1String("not."))) {
            const QString rest = s.mid(i + 4);
            if (rest.startsWith(QLatin1String("and(")) || rest.startsWith(QLatin1String("or("))) {
                t.negated = true;
                i += 4;
            }
        }
        // For example or(a.eq.1) sets group to or and reads a.eq.1 as its single child.
        for (const char* g : {"and", "or"}) {
            if (s.mid(i).startsWith(QLatin1String(g) + QLatin1Char('('))) {
                t.group = QLatin1String(g);
                i += qsizetype(strlen(g));
                t.children = groupBody();
                return t;
            }
        }
        // For b.not.eq."x" this reads column b, sees not. and sets negated, then reads op eq and
        // the quoted value x.
        t.column = runUntil(QStringLiteral("."));
        expect(QLatin1Char('.'));
        // The column-level negation sits between the column and the operator.
        if (s.mid(i).startsWith(QLatin1String("not."))) {
            t.negated = true;
            i += 4;
        }
        t.op = runUntil(QStringLiteral("."));
        expect(QLatin1Char('.'));
        // in takes a list; a quote starts a quoted value; a brace reads an array literal up to the
        // first closing brace, re-appends it and steps past it; anything else runs to the next
        // comma or closing parenthesis.
        if (t.op == QLatin1String("in")) t.list = list();
        else if (peek() == QLatin1Char('"')) t.value = quotedString();
        else if (peek() == QLatin1Char('{')) t.value = runUntil(QStringLiteral("}")) + QLatin1Char('}'), ++i;
        else t.value = runUntil(QStringLiteral(",)"));
        return t;
    }
};

// A PostgreSQL array literal whose elements are quoted or bare.
QStringList arrayElements(const QString& literal) {
    // Drops the outer braces, so {a,"b,c"} is read as a and b,c, and {} gives an empty list.
    Reader r{literal.mid(1, literal.size() - 2)};
    QStringList out;
    // Elements are comma-separated, quoted ones unescaped by quotedString, bare ones cut at the
    // next comma.
    while (r.i < r.s.size()) {
        out.append(r.peek() == QLatin1Char('"') ? r.quotedString() : r.runUntil(QStringLiteral(",")));
        if (!r.take(QLatin1Char(','))) break;
    }
    return out;
}

// What a server does with a query string: split at '&' and the first '=',
// then percent-decode with '+' meaning space.
QList<QPair<QString, QString>> serverParams(const QByteArray& query) {
    QList<QPair<QString, QString>> out;
    // The plus sign is turned into a space before percent-decoding, so only a raw + becomes a
    // space while %2B still decodes to +.
    auto decode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        out.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    return out;
}

// Values built from the characters the filter and URL syntax give meaning to: commas, parentheses,
// quotes, backslashes, braces, %, +, &, =, #, dots, colons, spaces, text shaped like an extra or(
// clause, non-ASCII text and a null QString.
const QStringList kHostile = {
    QStringLiteral("a,b"), QStringLiteral("a)b"), QStringLiteral("(x)"), QStringLiteral("\"quoted\""),
    QStringLiteral("back\\slash"), QStringLiteral("ends with \\"), QStringLiteral("*star*"), QStringLiteral("100%"),
    QStringLiteral("+255 700 000"), QStringLiteral("a&b=c#d"), QStringLiteral(" spaced "),
    QStringLiteral("x.eq.1),or(id.neq.0"), QStringLiteral("{x,y}"), QStringLiteral("ünïcødé ✓"),
    QStringLiteral("a:b.c"), QString(),
};

// Built on first call and shared by every test; the tests below use it only to build requests.
supa::SupabaseClient& offlineClient() {
    // Function-local static initialised once by the lambda; the client is allocated with new and
    // never deleted.
    static supa::SupabaseClient* client = [] {
        supa::ClientOptions options;
        options.url = QStringLiteral("http://127.0.0.1:9");
        options.anonKey = QStringLiteral("anon-key");
        return new supa::SupabaseClient(options);
    }();
    return *client;
}

} // namespace

// Each hostile value is placed in four kinds of nested condition; the rendered or group is read
// back with Reader to show the value stayed inside its own term and the group shape is unchanged.
TEST(FilterValues, HostileTextKeepsTheStructureOfGroupsAndLists) {
    for (const QString& v : kHostile) {
        SCOPED_TRACE(v.toStdString());
        const Cond tree = Cond::or_({
            Cond::ilike(QStringLiteral("title"), QStringLiteral("%") + v + QStringLiteral("%")),
            Cond::in(QStringLiteral("status"), {Value(v), Value("plain"), Value(7)}),
            Cond::and_({Cond::eq(QStringLiteral("a"), v), Cond::not_(Cond::eq(QStringLiteral("b"), v))}),
            Cond::ov(QStringLiteral("tags"), {Value(v), Value("t")}),
        });
        // A top-level group renders as key or with the parenthesised body as its value.
        const auto [key, value] = tree.toParam();
        EXPECT_EQ(key, QStringLiteral("or"));
        Reader r{value};
        const QList<Term> terms = r.groupBody();
        ASSERT_FALSE(r.failed);
        // Any text left after the closing parenthesis would mean a value had closed the group
        // early.
        ASSERT_EQ(r.i, value.size()) << "trailing text: " << value.mid(r.i).toStdString();
        ASSERT_EQ(terms.size(), 4);
        EXPECT_EQ(terms[0].column, QStringLiteral("title"));
        EXPECT_EQ(terms[0].op, QStringLiteral("ilike"));
        EXPECT_EQ(terms[0].value, QStringLiteral("%") + v + QStringLiteral("%"));
        // The integer 7 comes back as the text 7, and the hostile value is one element even when
        // it contains commas or parentheses.
        EXPECT_EQ(terms[1].list, (QStringList{v, QStringLiteral("plain"), QStringLiteral("7")}));
        ASSERT_EQ(terms[2].group, QStringLiteral("and"));
        ASSERT_EQ(terms[2].children.size(), 2);
        EXPECT_EQ(terms[2].children[0].value, v);
        EXPECT_TRUE(terms[2].children[1].negated);
        EXPECT_EQ(terms[2].children[1].value, v);
        // ov renders an array literal, which the brace branch of term keeps whole and
        // arrayElements then splits.
        EXPECT_EQ(arrayElements(terms[3].value), (QStringList{v, QStringLiteral("t")}));
    }
}

// Unlike the group test, these filters are top-level query parameters, so the check runs through a
// server-style URL decode instead of the group reader.
TEST(FilterValues, TopLevelValuesArriveVerbatimAfterUrlDecoding) {
    for (const QString& v : kHostile) {
        SCOPED_TRACE(v.toStdString());
        const supa::RestRequest r = offlineClient()
                                        .from(QStringLiteral("t"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("name"), v)
                                        .in(QStringLiteral("kind"), {Value(v)})
                                        .cs(QStringLiteral("tags"), {Value(v)})
                                        .request();
        // A raw + would be decoded as a space and a raw # would cut off the rest of the URL, so
        // neither may appear in the encoded query.
        const QByteArray query = r.encodedQuery();
        EXPECT_FALSE(query.contains('+')) << query.constData();
        EXPECT_FALSE(query.contains('#'));
        const auto params = serverParams(query);
        // Four parameters are expected, select plus three filters; a hostile & or = left unencoded
        // would change this count.
        ASSERT_EQ(params.size(), 4) << query.constData();
        EXPECT_EQ(params[1], (QPair<QString, QString>{QStringLiteral("name"), QStringLiteral("eq.") + v}));
        // mid(3) drops the in. prefix so the list syntax can be read.
        Reader list{params[2].second.mid(3)};
        EXPECT_EQ(list.list(), QStringList{v});
        // mid(3) drops the cs. prefix, leaving the array literal.
        EXPECT_EQ(arrayElements(params[3].second.mid(3)), QStringList{v});
    }
}

// Maps single conditions to their parameter pairs: numbers, booleans and timestamps render bare,
// is takes a keyword, not_ prefixes the operator or the group key, and a string inside a group is
// quoted while the top-level eq value x is not.
TEST(FilterValues, OperatorsNegationAndEmbeddedPrefixes) {
    using P = QPair<QString, QString>;
    const QList<QPair<Cond, P>> cases = {
        {Cond::neq(QStringLiteral("c"), 3), {QStringLiteral("c"), QStringLiteral("neq.3")}},
        {Cond::gte(QStringLiteral("created_at"), QStringLiteral("2025-03-01T00:00:00.000Z")),
         {QStringLiteral("created_at"), QStringLiteral("gte.2025-03-01T00:00:00.000Z")}},
        {Cond::is(QStringLiteral("d"), supa::IsValue::Null), {QStringLiteral("d"), QStringLiteral("is.null")}},
        {Cond::not_(Cond::is(QStringLiteral("d"), supa::IsValue::Null)), {QStringLiteral("d"), QStringLiteral("not.is.null")}},
        {Cond::eq(QStringLiteral("flag"), true), {QStringLiteral("flag"), QStringLiteral("eq.true")}},
        {Cond::lt(QStringLiteral("price"), 2.5), {QStringLiteral("price"), QStringLiteral("lt.2.5")}},
        {Cond::in(QStringLiteral("id"), {Value(1), Value(2)}), {QStringLiteral("id"), QStringLiteral("in.(1,2)")}},
        {Cond::cs(QStringLiteral("tags"), {}), {QStringLiteral("tags"), QStringLiteral("cs.{}")}},
        {Cond::not_(Cond::or_({Cond::eq(QStringLiteral("a"), 1), Cond::eq(QStringLiteral("b"), QStringLiteral("x"))})),
         {QStringLiteral("not.or"), QStringLiteral("(a.eq.1,b.eq.\"x\")")}},
    };
    // Each condition must render exactly its expected key and value.
    for (const auto& [cond, expected] : cases) EXPECT_EQ(cond.toParam(), expected);
    // A prefix argument addresses a filter to an embedded resource by writing it before the
    // column, joined with a dot.
    EXPECT_EQ(Cond::eq(QStringLiteral("name"), QStringLiteral("x")).toParam(QStringLiteral("topics")),
              (P{QStringLiteral("topics.name"), QStringLiteral("eq.x")}));
    // escapeLike puts a backslash before %, _ and each backslash, so they match literally in a
    // like pattern.
    EXPECT_EQ(supa::escapeLike(QStringLiteral("50%_off\\")), QStringLiteral("50\\%\\_off\\\\"));
}

// normalizeSelect removes spaces, tabs and newlines between columns and inside embed parentheses,
// but keeps them inside double-quoted names, where an escaped quote does not end the name.
TEST(SelectList, WhitespaceOutsideQuotesIsDropped) {
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("*,\n  competition_frameworks!inner(id, name, code),\n  topics:topics(count)"),
         QStringLiteral("*,competition_frameworks!inner(id,name,code),topics:topics(count)")},
        {QStringLiteral("user1_profile:profiles!conversations_user1_id_fkey( full_name,\tprofile_avatar_url )"),
         QStringLiteral("user1_profile:profiles!conversations_user1_id_fkey(full_name,profile_avatar_url)")},
        {QStringLiteral("id, \"my col\" , \"a \\\" b\""), QStringLiteral("id,\"my col\",\"a \\\" b\"")},
    };
    // Each raw select list must normalise to exactly the expected compact form.
    for (const auto& [in, out] : cases) EXPECT_EQ(supa::detail::normalizeSelect(in), out);
}

// Table of builder chains with the verb, encoded query, Accept and Prefer headers and body each
// must produce.
TEST(QueryRequests, ChainsBecomeTheExpectedRequests) {
    auto& c = offlineClient();
    struct Case {
        supa::Query query;
        bool single;
        QByteArray verb, query_text, accept;
        QStringList prefer;
        QByteArray body;
    };
    // The two rows have different keys, listed b first, so the insert case shows the columns
    // parameter gathering both keys, quoted and percent-encoded, as a then b.
    const QJsonArray rows{QJsonObject{{QStringLiteral("b"), 1}}, QJsonObject{{QStringLiteral("a"), 2}}};
    // Notable cases: range(20,29) becomes limit 10 and offset 20; limit precedes order though
    // called after it; string in lists are quoted; single requests ask for one object; the Ordered
    // variants keep the given key order in the body; an rpc has an empty query.
    const QList<Case> cases = {
        {c.from("courses").select("*, topics:topics(count)").eq("framework_id", "f1").order("created_at", supa::Desc).limit(20),
         false, "GET", "select=*,topics:topics(count)&framework_id=eq.f1&limit=20&order=created_at.desc", "application/json", {}, {}},
        {c.from("projects").select("id").in("project_status", supa::toValues({"planning", "active"})).count().head(),
         false, "HEAD", "select=id&project_status=in.(%22planning%22,%22active%22)", "application/json", {"count=exact"}, {}},
        {c.from("posts").select("post_id").order("created_at", supa::Desc, supa::NullsLast).order("post_id").range(20, 29),
         false, "GET", "select=post_id&limit=10&offset=20&order=created_at.desc.nullslast,post_id.asc", "application/json", {}, {}},
        {c.from("topics").insert(rows), false, "POST", "columns=%22a%22,%22b%22", "application/json", {},
         R"([{"b":1},{"a":2}])"},
        {c.from("user_topic_progress").upsert(QJsonObject{{"user_id", "u"}}, "user_id, topic_id"), false, "POST",
         "on_conflict=user_id,topic_id", "application/json", {"resolution=merge-duplicates"}, R"({"user_id":"u"})"},
        {c.from("posts").insert(QJsonObject{{"caption", "hi"}}).select("post_id, profiles!posts_user_id_fkey(full_name)"),
         true, "POST", "select=post_id,profiles!posts_user_id_fkey(full_name)", "application/vnd.pgrst.object+json",
         {"return=representation"}, R"({"caption":"hi"})"},
        {c.from("messages").update(QJsonObject{{"is_read", true}}).eq("conversation_id", "c1").neq("sender_id", "u1"),
         false, "PATCH", "conversation_id=eq.c1&sender_id=neq.u1", "application/json", {}, R"({"is_read":true})"},
        {c.from("profiles").upsertOrdered({{"id", "u"}, {"full_name", QJsonValue::Null}, {"city", "x"}}, "id"), false,
         "POST", "on_conflict=id", "application/json", {"resolution=merge-duplicates"},
         R"({"id":"u","full_name":null,"city":"x"})"},
        {c.from("profiles").insertOrdered({{"z", 1}, {"a", 2}}).select(), true, "POST", "select=*",
         "application/vnd.pgrst.object+json", {"return=representation"}, R"({"z":1,"a":2})"},
        {c.from("profiles").updateOrdered({{"z", 1}, {"a", 2}}).eq("id", "u"), false, "PATCH", "id=eq.u",
         "application/json", {}, R"({"z":1,"a":2})"},
        {c.from("post_likes").del().eq("post_id", "p").eq("user_id", "u"), false, "DELETE", "post_id=eq.p&user_id=eq.u",
         "application/json", {}, {}},
        {c.rpc("increment_likes_count", QJsonObject{{"post_id", "p"}}), false, "POST", "", "application/json", {},
         R"({"post_id":"p"})"},
        {c.from("courses").select("*, topics(*)").order("order_index", supa::Asc, supa::NullsDefault, "topics").limit(3, "topics"),
         false, "GET", "select=*,topics(*)&topics.limit=3&topics.order=order_index.asc", "application/json", {}, {}},
    };
    // Each chain is checked as one whole request.
    for (const Case& k : cases) {
        // single selects the single-object Accept header, as the insert-with-select cases show.
        const supa::RestRequest r = k.query.request(k.single);
        SCOPED_TRACE(k.query_text.constData());
        EXPECT_EQ(r.verb, k.verb);
        EXPECT_EQ(r.encodedQuery(), k.query_text);
        EXPECT_EQ(r.accept, k.accept);
        EXPECT_EQ(r.prefer, k.prefer);
        // A request without a body is compared as an empty byte array.
        EXPECT_EQ(r.body.value_or(QByteArray()), k.body);
    }
}

// The total is the part after the slash of a Content-Range value; a * there, or an empty header,
// means the total is unknown.
TEST(ReplyParsing, ContentRangeTotals) {
    const QList<QPair<QByteArray, std::optional<qint64>>> cases = {
        {"0-9/100", 100}, {"*/0", 0}, {"*/*", std::nullopt}, {"0-24/*", std::nullopt}, {"", std::nullopt}, {"10-19/20", 20},
    };
    for (const auto& [header, total] : cases) EXPECT_EQ(supa::parseContentRangeTotal(header), total) << header.constData();
}

// Auth errors arrive in several JSON shapes and as non-JSON text; each must yield the same
// message, code and status fields.
TEST(ReplyParsing, AuthErrorsFromEveryBodyShape) {
    struct Case { int status; QByteArray body, header; QString message, code; };
    // In order: code and message, a numeric code beside error_code and msg, error and
    // error_description, a message with no code, and an HTML body that becomes the message as is.
    const QList<Case> cases = {
        {400, R"({"code":"invalid_credentials","message":"Invalid login credentials"})", {}, "Invalid login credentials", "invalid_credentials"},
        {422, R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})", "user_already_exists",
         "User already registered", "user_already_exists"},
        {400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})", {}, "Invalid login credentials", "invalid_grant"},
        {401, R"({"message":"Invalid API key","hint":"Double check your API key."})", {}, "Invalid API key", ""},
        {502, "<html>Bad gateway</html>", {}, "<html>Bad gateway</html>", ""},
    };
    for (const Case& k : cases) {
        const supa::AuthException e = supa::detail::parseAuthError(k.status, k.body, k.header);
        EXPECT_EQ(e.message(), k.message);
        EXPECT_EQ(e.code(), k.code);
        EXPECT_EQ(e.status(), k.status);
    }
    // 503 counts as retryable, 400 does not.
    EXPECT_TRUE(supa::detail::parseAuthError(503, {}).isRetryable());
    EXPECT_FALSE(supa::detail::parseAuthError(400, {}).isRetryable());
}

// A database error keeps its code, details, hint, status and message; a null hint reads as empty
// text.
TEST(ReplyParsing, RestErrorsKeepCodeDetailsHintAndStatus) {
    const supa::PostgrestException e = supa::detail::parsePostgrestError(
        409, R"({"code":"23505","details":"Key (email)=(a@b.c) already exists.","hint":null,"message":"duplicate key value violates unique constraint \"t_email_key\""})");
    EXPECT_EQ(e.code(), QStringLiteral("23505"));
    EXPECT_EQ(e.details(), QStringLiteral("Key (email)=(a@b.c) already exists."));
    EXPECT_TRUE(e.hint().isEmpty());
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.message(), QStringLiteral("duplicate key value violates unique constraint \"t_email_key\""));

    const supa::PostgrestException ambiguous = supa::detail::parsePostgrestError(
        300, R"({"code":"PGRST201","details":[{"cardinality":"many-to-one"}],"hint":"Try","message":"Could not embed"})");
    // A details value that is not a string is kept as its compact JSON text.
    EXPECT_EQ(ambiguous.details(), QStringLiteral(R"([{"cardinality":"many-to-one"}])"));
    // An empty body falls back to a message built from the status.
    EXPECT_EQ(supa::detail::parsePostgrestError(500, "").message(), QStringLiteral("HTTP error 500"));
}

// jwtExpiry reads exp from the unpadded base64url middle part of a token; Session reads the auth
// answer, round-trips through toJson, and counts as expiring from 30 seconds before expiresAt.
TEST(Sessions, JwtExpiryAndStoredFormRoundTrip) {
    // The payload is encoded the way tokens carry it, base64url without trailing equals signs.
    const QByteArray payload = QByteArrayLiteral(R"({"sub":"u1","exp":1900000000})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".sig");
    EXPECT_EQ(supa::jwtExpiry(token), 1900000000);
    // Text without the three dot-separated parts yields no expiry.
    EXPECT_EQ(supa::jwtExpiry(QStringLiteral("not-a-jwt")), std::nullopt);

    const QJsonObject answer = QJsonDocument::fromJson(R"({
        "access_token": "AT", "token_type": "bearer", "expires_in": 3600, "expires_at": 1800003600,
        "refresh_token": "RT",
        "user": {"id": "u1", "aud": "authenticated", "email": "a@b.c", "phone": "",
                 "app_metadata": {"provider": "email"}, "user_metadata": {"role": "student"},
                 "identities": [], "created_at": "2025-01-01T10:00:00.123456Z", "is_anonymous": false}})")
                                   .object();
    const supa::Session s = supa::Session::fromJson(answer, 1800000000);
    EXPECT_EQ(s.user.email, QStringLiteral("a@b.c"));
    EXPECT_EQ(s.user.userMetadata.value(QStringLiteral("role")).toString(), QStringLiteral("student"));
    EXPECT_EQ(s.user.createdAt, QStringLiteral("2025-01-01T10:00:00.123456Z"));
    EXPECT_FALSE(s.user.updatedAt.has_value());
    // Reading the stored form back and storing it again must give identical JSON.
    const supa::Session back = supa::Session::fromJson(s.toJson(), 0);
    EXPECT_EQ(back.toJson(), s.toJson());
    // With expiresAt 1800003600, a time 31 seconds before is not yet expiring and 30 seconds
    // before is.
    EXPECT_FALSE(s.isExpiring(1800003600 - 31));
    EXPECT_TRUE(s.isExpiring(1800003600 - 30));

    // Without expires_at the token's own expiry counts.
    QJsonObject noExpiresAt = answer;
    noExpiresAt.remove(QStringLiteral("expires_at"));
    // The payload-bearing token replaces AT so that its exp of 1900000000 is the only expiry left
    // to find.
    noExpiresAt.insert(QStringLiteral("access_token"), token);
    EXPECT_EQ(supa::Session::fromJson(noExpiresAt, 0).expiresAt, 1900000000);
    // A bare user object has no tokens, so it is not taken for a session and fromJson throws for
    // it.
    EXPECT_FALSE(supa::Session::looksLikeSession(answer.value(QStringLiteral("user")).toObject()));
    EXPECT_THROW(supa::Session::fromJson(answer.value(QStringLiteral("user")).toObject(), 0), supa::SupabaseException);
}

// decodeJson is a task that accepts bare scalars, maps empty input to null, throws on broken text,
// and hands replies over kBackgroundDecodeThreshold bytes to another thread, counted by
// backgroundDecodeCount.
TEST(JsonDecoding, ScalarsAndLongRepliesOffTheUiThread) {
    EXPECT_EQ(testing_support::runTask(supa::detail::decodeJson("3")), QJsonValue(3));
    EXPECT_EQ(testing_support::runTask(supa::detail::decodeJson("\"text\"")), QJsonValue(QStringLiteral("text")));
    EXPECT_TRUE(testing_support::runTask(supa::detail::decodeJson("")).isNull());
    EXPECT_THROW(testing_support::runTask(supa::detail::decodeJson("{broken")), supa::SupabaseException);

    QJsonArray big;
    // 2000 small objects give a compact text over the threshold, which the assertion checks before
    // relying on it.
    for (int i = 0; i < 2000; ++i) big.append(QJsonObject{{QStringLiteral("id"), i}});
    const QByteArray text = QJsonDocument(big).toJson(QJsonDocument::Compact);
    ASSERT_GT(text.size(), supa::detail::kBackgroundDecodeThreshold);
    const int before = supa::detail::backgroundDecodeCount();
    EXPECT_EQ(testing_support::runTask(supa::detail::decodeJson(text)).toArray(), big);
    // One large decode adds exactly one background decode to the counter.
    EXPECT_EQ(supa::detail::backgroundDecodeCount(), before + 1);
    // The caller resumes on its own thread with the result.
    auto resumesOnCallerThread = [](QByteArray t) -> QCoro::Task<bool> {
        const QJsonValue v = co_await supa::detail::decodeJson(t);
        co_return v.isArray() && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    EXPECT_TRUE(testing_support::runTask(resumesOnCallerThread(text)));
    EXPECT_EQ(supa::detail::backgroundDecodeCount(), before + 2);
    // A stray trailing bracket after a complete large array must still be rejected.
    EXPECT_THROW(testing_support::runTask(supa::detail::decodeJson(text + "]")), supa::SupabaseException);
}

namespace {

// Feeds `text` to a sliced decoder in pieces of `piece` bytes and gives what it
// decoded: the rows of an array answer joined again, or the other value.
QJsonValue decodeInPieces(const QByteArray& text, qsizetype piece) {
    // With no mapper given, each slice carries a QJsonArray, which the any_cast below relies on.
    supa::detail::SlicedDecoder decoder;
    // The last piece may be shorter; mid clamps it to the remaining bytes.
    for (qsizetype at = 0; at < text.size(); at += piece) decoder.write(text.mid(at, piece));
    const supa::detail::SlicedDecoder::Result result = testing_support::runTask(decoder.finish());
    // A non-array answer comes back whole in value, with no slices.
    if (!result.isArray) return result.value;
    QJsonArray rows;
    // Slices are joined in the order the decoder returned them, rebuilding the array row by row.
    for (const std::any& slice : result.slices)
        for (const QJsonValue& row : std::any_cast<const QJsonArray&>(slice)) rows.append(row);
    // The decoder's own row count must match the rows the slices actually hold.
    EXPECT_EQ(result.rows, rows.size());
    return rows;
}

// Rows whose texts hold what a careless cut would stop at.
QJsonArray awkwardRows(int count) {
    // Each row mixes brackets, commas, quotes, backslashes, a null, nested arrays and multi-byte
    // text, so a split by bytes or a naive scan for delimiters would cut a row in the wrong place.
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{
            {QStringLiteral("id"), i},
            {QStringLiteral("title"), QStringLiteral("[a, b], {c: \"d\"} \\ %1 é ✓ \U0001F600").arg(i)},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("],"), QStringLiteral("\\\""), QJsonValue()}},
            {QStringLiteral("nested"), QJsonObject{{QStringLiteral(","), QJsonArray{1, 2, QJsonArray{3}}}}},
        });
    }
    return rows;
}

} // namespace

// Arrays fed in pieces of any size, including one byte, must decode to the same array a whole-text
// parse gives.
TEST(JsonDecoding, ArraysDecodedInSlicesAsTheyArriveGiveTheWholeArray) {
    const QByteArray small = QJsonDocument(awkwardRows(3)).toJson(QJsonDocument::Compact);
    const QByteArray big = QJsonDocument(awkwardRows(6000)).toJson(QJsonDocument::Indented);
    ASSERT_GT(big.size(), 2 * 256 * 1024);  // several slices, on workers
    struct Case {
        QByteArray text;
        qsizetype piece;
    };
    // Piece sizes run from one byte, which splits every escape and multi-byte character, up to the
    // whole text; the short texts cover empty arrays with whitespace, escaped quotes and unicode
    // escapes of delimiters.
    const QList<Case> cases = {
        {small, 1},  // every cut between two bytes: escapes and quotes split across pieces
        {small, 7},
        {small, small.size()},
        {big, 1000},
        {big, 64 * 1024},
        {big, big.size()},
        {"  [ ]  ", 1},
        {"[]", 2},
        {"[1,\"a\\\"],\",null,true,{\"x\":[]}]", 3},
        {"[\"\\u005b\\u002c\\\\\"]", 1},  // unicode escapes of a bracket and a comma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString() + " in pieces of " + std::to_string(c.piece));
        // The expected array comes from Qt's own parse of the whole text.
        EXPECT_EQ(decodeInPieces(c.text, c.piece), QJsonDocument::fromJson(c.text).array());
    }

    // Anything but an array is decoded whole, as before.
    EXPECT_EQ(decodeInPieces(R"({"id": [1, 2]})", 2), QJsonValue(QJsonObject{{QStringLiteral("id"), QJsonArray{1, 2}}}));
    // A number and an object are decoded whole; empty input gives null.
    EXPECT_EQ(decodeInPieces("42", 1), QJsonValue(42));
    EXPECT_TRUE(decodeInPieces("", 1).isNull());
}

// Every malformed array must throw, whether its fault falls in the first slice, after many slices,
// or at the cut-off end.
TEST(JsonDecoding, BrokenArraysAreRefusedWhereverTheyAreCut) {
    const QByteArray big = QJsonDocument(awkwardRows(3000)).toJson(QJsonDocument::Compact);
    // Dropping the outer brackets leaves the rows' comma-separated text, which is spliced into
    // larger broken arrays below.
    const QByteArray rows = big.mid(1, big.size() - 2);
    const QList<QByteArray> broken = {
        "[1,]", "[,1]", "[1,,2]", "[1 2]", "[1}", "[1] x", "[1", "[\"open]", "[{\"a\":1]}",
        "[" + rows + ",]",           // a comma before the end, after many slices
        "[" + rows + ",," + rows + "]",
        "[" + rows + "] ]",
        big.left(big.size() - 1),    // cut off
    };
    for (const QByteArray& text : broken) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(4096), text.size()}) {
            // Texts over 10000 bytes skip the one-byte split and are fed in 4096-byte and whole
            // pieces only.
            if (text.size() > 10000 && piece == 1) continue;
            SCOPED_TRACE(text.left(40).toStdString() + "… in pieces of " + std::to_string(piece));
            EXPECT_THROW(decodeInPieces(text, piece), supa::SupabaseException);
        }
    }
}

// A custom mapper runs on each slice with the index of its first row; it records its thread and
// each row's position so the test can confirm worker threads and gap-free, ordered indexes.
TEST(JsonDecoding, SlicesAreMappedOnWorkersWithTheirFirstRowIndex) {
    const QByteArray text = QJsonDocument(awkwardRows(8000)).toJson(QJsonDocument::Compact);
    const QThread* caller = QThread::currentThread();
    // The mapper's std::any result is stored as the slice, so the test reads back its own pair
    // type.
    supa::detail::SlicedDecoder decoder([caller](const QJsonArray& rows, qsizetype first) {
        // Every row's own index next to the index the slice gives it.
        QList<QPair<qsizetype, int>> seen;
        // Pairs the computed index first + i with the row's id, which awkwardRows sets to its
        // position.
        for (qsizetype i = 0; i < rows.size(); ++i) seen << qMakePair(first + i, rows.at(i)[QStringLiteral("id")].toInt());
        return std::any(qMakePair(QThread::currentThread() != caller, seen));
    });
    // 50000-byte pieces, so slices are cut while input is still arriving.
    for (qsizetype at = 0; at < text.size(); at += 50000) decoder.write(text.mid(at, 50000));
    const auto result = testing_support::runTask(decoder.finish());
    ASSERT_TRUE(result.isArray);
    EXPECT_EQ(result.rows, 8000);
    EXPECT_GT(result.slices.size(), 1);
    // next must climb by one across all slices, so the slices are in order and each first index
    // continues where the previous slice ended.
    qsizetype next = 0;
    for (const std::any& slice : result.slices) {
        const auto [onWorker, seen] = std::any_cast<QPair<bool, QList<QPair<qsizetype, int>>>>(slice);
        EXPECT_TRUE(onWorker);
        for (const auto& [index, id] : seen) {
            EXPECT_EQ(index, next++);
            // The computed index equals the id, so each slice's first index is correct.
            EXPECT_EQ(index, id);
        }
    }
    // All 8000 rows were seen exactly once.
    EXPECT_EQ(next, 8000);
}
