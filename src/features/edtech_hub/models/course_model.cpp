/*
 * Builds the course screens' records from backend rows, one static fromJson per record type,
 * reading each key through the base::json helpers. Missing keys get defaults. Media texts pass
 * through course_links, and date-times are parsed as ISO-8601, with a present but unparseable
 * value raising base::AppException. FrameworkStats has no JSON form: its colour and icon are
 * derived from the framework code when it is constructed. CourseProgress computes its percentage
 * from the row's two counts.
 */
#include "features/edtech_hub/models/course_model.h"

#include "features/edtech_hub/models/course_links.h"
#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>

using namespace base::json;

namespace {

// Missing or null keys give an empty string, so title, description and notes are never absent,
// only empty.
QString textOrEmpty(const QJsonObject& row, const QString& key) {
    return optionalText(row, key).value_or(QString());
}

// Only a present value is parsed. The fallback is returned untouched, so an invalid QDateTime
// fallback stays invalid.
QDateTime dateTimeOr(const QJsonObject& row, const QString& key, const QDateTime& fallback) {
    const auto text = optionalText(row, key);
    if (!text) return fallback;
    const auto parsed = parseIsoDateTime(*text);
    if (!parsed) throw base::AppException(QStringLiteral("\"%1\" is not an ISO-8601 date-time: %2").arg(key, *text));
    return *parsed;
}

// Keys a course row may carry that the record reads but does not keep.
void checkUnkeptCourseKeys(const QJsonObject& row) {
    // The helpers' results are discarded; these calls exist only so that whatever those helpers
    // reject for these keys still rejects the row, although the record has no field for them.
    for (const char* key : {"wro_competition_category", "difficulty_level"}) optionalText(row, QString::fromLatin1(key));
    for (const char* key : {"target_age_min", "target_age_max", "recommended_team_size_min",
                            "recommended_team_size_max", "estimated_duration_hours"})
        optionalInteger(row, QString::fromLatin1(key));
}

} // namespace

CourseModel CourseModel::fromJson(const QJsonObject& row) {
    CourseModel c;
    c.id = textFormOf(row, QStringLiteral("id"));
    c.title = textOrEmpty(row, QStringLiteral("title"));
    c.description = textOrEmpty(row, QStringLiteral("description"));
    c.imageUrl = course_links::courseImageUrl(optionalText(row, QStringLiteral("image_url")));
    c.videoUrl = course_links::courseVideoUrl(optionalText(row, QStringLiteral("video_url")));
    c.topicsCount = integerOr(row, QStringLiteral("topics_count"), 0);
    // A missing created_at becomes the time of parsing, so two parses of the same row can differ
    // in createdAt and then compare unequal under operator==.
    c.createdAt = dateTimeOr(row, QStringLiteral("created_at"), QDateTime());
    if (!c.createdAt.isValid()) c.createdAt = QDateTime::currentDateTime();
    c.createdBy = optionalTextForm(row, QStringLiteral("created_by"));
    c.frameworkId = optionalTextForm(row, QStringLiteral("framework_id"));
    c.frameworkName = optionalText(row, QStringLiteral("framework_name"));
    c.frameworkCode = optionalText(row, QStringLiteral("framework_code"));
    c.customAgeCategory = optionalText(row, QStringLiteral("custom_age_category"));
    c.customComplexityLevel = optionalText(row, QStringLiteral("custom_complexity_level"));
    c.wroAgeCategory = optionalText(row, QStringLiteral("wro_age_category"));
    c.fllDivision = optionalText(row, QStringLiteral("fll_division"));
    // Runs after every field is filled; if it throws, the built record is discarded with the
    // exception.
    checkUnkeptCourseKeys(row);
    return c;
}

QString CourseModel::categoryDisplay() const {
    // Both custom names must be present: with only customAgeCategory "U12" set, the label falls
    // through to the WRO category and the later choices.
    if (customAgeCategory && customComplexityLevel) return *customAgeCategory + QStringLiteral(" - ") + *customComplexityLevel;
    if (wroAgeCategory) return *wroAgeCategory;
    if (fllDivision) return *fllDivision;
    if (frameworkName) return *frameworkName;
    return QStringLiteral("Uncategorized");
}

TopicModel TopicModel::fromJson(const QJsonObject& row) {
    TopicModel t;
    t.id = textFormOf(row, QStringLiteral("id"));
    t.title = textOrEmpty(row, QStringLiteral("title"));
    t.videoUrl = course_links::processVideoUrl(optionalText(row, QStringLiteral("video_url")));
    t.notes = course_links::unescapeHtml(textOrEmpty(row, QStringLiteral("notes")));
    // A pdf_urls that is missing, null or not an array leaves pdfUrls empty without error. Traced:
    // ["vids/a.pdf", null, ""] keeps one course_pdfs URL, because null becomes none and
    // processPdfUrl drops empty text, while [3] throws.
    const QJsonValue pdfs = row.value(QStringLiteral("pdf_urls"));
    if (pdfs.isArray()) {
        for (const QJsonValue& element : pdfs.toArray()) {
            if (!element.isNull() && !element.isUndefined() && !element.isString())
                throw base::AppException(QStringLiteral("\"pdf_urls\" is not a list of texts"));
            const std::optional<QString> text = element.isString() ? std::optional(element.toString()) : std::nullopt;
            if (const auto url = course_links::processPdfUrl(text)) t.pdfUrls << *url;
        }
    }
    t.isCompleted = boolOr(row, QStringLiteral("is_completed"), false);
    t.orderIndex = integerOr(row, QStringLiteral("order_index"), 0);
    t.courseId = textFormOf(row, QStringLiteral("course_id"));
    // duration stays unset unless the key holds a value, so zero minutes and no duration are kept
    // distinct.
    if (const auto minutes = optionalInteger(row, QStringLiteral("duration_minutes")))
        t.duration = std::chrono::minutes(*minutes);
    t.createdBy = optionalTextForm(row, QStringLiteral("created_by"));
    return t;
}

std::optional<QString> TopicModel::playableVideoUrl() const {
    // An empty stored text is reported as no video rather than passed to resolveTopicVideoUrl,
    // which would return it unchanged.
    if (!videoUrl || videoUrl->isEmpty()) return std::nullopt;
    return course_links::resolveTopicVideoUrl(*videoUrl);
}

FrameworkModel FrameworkModel::fromJson(const QJsonObject& row) {
    FrameworkModel f;
    f.id = textFormOf(row, QStringLiteral("id"));
    f.name = textOrEmpty(row, QStringLiteral("name"));
    f.code = textOrEmpty(row, QStringLiteral("code"));
    f.description = textOrEmpty(row, QStringLiteral("description"));
    f.websiteUrl = optionalText(row, QStringLiteral("website_url"));
    f.logoUrl = optionalText(row, QStringLiteral("logo_url"));
    // A row without is_active counts as active.
    f.isActive = boolOr(row, QStringLiteral("is_active"), true);
    return f;
}

// color and icon read the member code, which is already initialized because it is declared before
// them in the struct; declaring code after them would let them read an empty string.
FrameworkStats::FrameworkStats(QString id_, QString name_, QString code_, qint64 courseCount_, QString description_)
    : id(std::move(id_)), name(std::move(name_)), code(std::move(code_)), courseCount(courseCount_),
      description(std::move(description_)), color(colorFor(code)), icon(iconFor(code)) {}

// Exact, case-sensitive matches: "wro" or "" gets grey, and iconFor likewise gives "category".
ui::Swatch FrameworkStats::colorFor(const QString& code) {
    if (code == QStringLiteral("CUSTOM")) return ui::Colors::blueSwatch();
    if (code == QStringLiteral("WRO")) return ui::Colors::orangeSwatch();
    if (code == QStringLiteral("FLL")) return ui::Colors::greenSwatch();
    return ui::Colors::greySwatch();
}

QString FrameworkStats::iconFor(const QString& code) {
    if (code == QStringLiteral("CUSTOM")) return QStringLiteral("school");
    if (code == QStringLiteral("WRO")) return QStringLiteral("precision_manufacturing");
    if (code == QStringLiteral("FLL")) return QStringLiteral("engineering");
    return QStringLiteral("category");
}

CourseProgress CourseProgress::fromJson(const QJsonObject& row) {
    CourseProgress p;
    p.completedTopics = integerOr(row, QStringLiteral("completed_topics"), 0);
    const qint64 total = integerOr(row, QStringLiteral("total_topics"), 0);
    // Traced: 3 of 4 gives 75.0, 5 of 4 gives 125.0, any count over a total of 0 gives 0.0.
    p.progressPercentage = total < 1 ? 0.0 : double(p.completedTopics) / double(total) * 100.0;
    // The parsed value is discarded, so last_accessed only has to be absent or a valid date-time;
    // a bad value still throws.
    dateTimeOr(row, QStringLiteral("last_accessed"), QDateTime());
    return p;
}
