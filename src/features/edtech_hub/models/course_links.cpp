/*
 * Turns the media texts stored in course and topic rows into addresses the screens can load, and
 * strips the legacy wrapper from lesson notes. The small helpers in the unnamed namespace classify
 * a text by prefix or by the characters it contains. The public functions use that class to choose
 * between keeping the text, building a storage URL through publicPublicUrl's process-wide client,
 * or falling back to the placeholder. Course fields and topic fields follow different rules, so
 * similar-looking inputs can resolve differently.
 */
#include "features/edtech_hub/models/course_links.h"

#include "flavour/app_settings.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"

using base::consolePrint;

namespace course_links {

namespace {

bool isHttp(const QString& text) { return text.startsWith(QStringLiteral("http")); }

// Only upper-case C: and D: count, so "E:/clips/a.mp4" contains '/' and is read as an object path
// by isFolderPath.
bool onDriveCOrD(const QString& text) {
    return text.startsWith(QStringLiteral("C:")) || text.startsWith(QStringLiteral("D:"));
}

// An object path with a folder part, as the topic rules read it.
bool isFolderPath(const QString& text) { return text.contains(QLatin1Char('/')) && !onDriveCOrD(text); }

} // namespace

// An empty setting counts as unset, so an empty value still yields the shipped picture.
QString placeholderImageUrl() {
    const QString configured = AppSettings::value(Setting::placeholderImageUrl);
    return configured.isEmpty() ? kShippedPlaceholder : configured;
}

QString publicUrl(const QString& bucket, const QString& objectName) {
    return supa::SupabaseClient::instance().storage().from(bucket).getPublicUrl(objectName);
}

QString courseImageUrl(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return placeholderImageUrl();
    if (isHttp(*value)) return *value;
    return publicUrl(kImagesBucket, *value);
}

std::optional<QString> courseVideoUrl(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    if (isHttp(*value)) return *value;
    return publicUrl(kVideosBucket, *value);
}

std::optional<QString> processVideoUrl(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    if (isHttp(*value)) return *value;
    if (isFolderPath(*value)) return publicUrl(kVideosBucket, *value);
    consolePrint(QStringLiteral("⚠️ Video URL is just a filename or local path: ") + *value);
    return *value;
}

std::optional<QString> processPdfUrl(const std::optional<QString>& element) {
    if (!element || element->isEmpty()) return std::nullopt;
    if (isHttp(*element)) return *element;
    if (isFolderPath(*element)) return publicUrl(kPdfsBucket, *element);
    consolePrint(QStringLiteral("⚠️ PDF URL is just a filename: ") + *element);
    return *element;
}

QString resolveTopicVideoUrl(const QString& videoUrl) {
    const bool bareObjectName = !videoUrl.isEmpty() && !videoUrl.contains(QLatin1Char('/')) &&
                                !videoUrl.contains(QLatin1Char('\\')) && !videoUrl.contains(QLatin1Char(':'));
    return bareObjectName ? publicUrl(kVideosBucket, videoUrl) : videoUrl;
}

bool isLocalPath(const QString& source) {
    if (source.startsWith(QLatin1Char('/')) || source.contains(QStringLiteral(":\\"))) return true;
    return source.size() >= 3 && source.at(1) == QLatin1Char(':') &&
           (source.at(2) == QLatin1Char('\\') || source.at(2) == QLatin1Char('/'));
}

QString unescapeHtml(const QString& html) {
    static const QString open = QStringLiteral("<p><code>");
    static const QString close = QStringLiteral("</code><br/></p>");
    if (html.isEmpty()) return html;
    // The length check keeps the mid() length below from going negative.
    if (!html.startsWith(open) || !html.endsWith(close) || html.size() < open.size() + close.size()) return html;
    QString text = html.mid(open.size(), html.size() - open.size() - close.size());
    static const std::pair<QString, QString> entities[] = {
        {QStringLiteral("&lt;"), QStringLiteral("<")},   {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&amp;"), QStringLiteral("&")},  {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},  {QStringLiteral("&#x27;"), QStringLiteral("'")},
        {QStringLiteral("&#47;"), QStringLiteral("/")},  {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
    };
    // Each entity is replaced over the whole text in list order, so "&amp;lt;" becomes "&lt;" and
    // stays so, because &lt; was handled before &amp; produced it.
    for (const auto& [entity, character] : entities) text.replace(entity, character);
    return text;
}

} // namespace course_links
