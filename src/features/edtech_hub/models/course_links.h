#pragma once
// How course rows name their media, and how those names become addresses:
// stored object names of the course buckets turn into public URLs of the
// backend's storage when rows are read (never when they are written), a
// course without a picture gets the placeholder picture, and lesson text
// from the legacy editor loses its wrapper. The public URL comes from the
// process-wide backend client.

#include <QString>

#include <optional>

namespace course_links {

inline const QString kImagesBucket = QStringLiteral("course_images");
inline const QString kVideosBucket = QStringLiteral("course_videos");
inline const QString kPdfsBucket = QStringLiteral("course_pdfs");

// The setting `placeholderImageUrl` (PLACEHOLDER_IMAGE_URL or
// courses/placeholder_image_url); by default the picture the application
// ships, so it shows offline too.
QString placeholderImageUrl();
inline const QString kShippedPlaceholder = QStringLiteral("qrc:/assets/course_placeholder.png");

// The public URL of an object in one of the course buckets.
QString publicUrl(const QString& bucket, const QString& objectName);

// `image_url` of a course: missing or empty gives the placeholder, a text
// starting with "http" stays, anything else is an object of course_images.
QString courseImageUrl(const std::optional<QString>& value);
// `video_url` of a course: missing or empty gives none, "http..." stays,
// anything else is an object of course_videos.
std::optional<QString> courseVideoUrl(const std::optional<QString>& value);
// `video_url` of a topic: "http..." stays; a path with a folder part (and not
// on a C: or D: drive) becomes its course_videos URL; anything else (a bare
// object name, a drive path) stays and is warned about.
std::optional<QString> processVideoUrl(const std::optional<QString>& value);
// One element of a topic's `pdf_urls` (its text, none for a missing element):
// none when empty; "http..." stays; a path with a folder part (not on C: or
// D:) becomes its course_pdfs URL; anything else stays, with a warning.
std::optional<QString> processPdfUrl(const std::optional<QString>& element);

// The address to play or download a topic video by. A topic keeps a bare
// object name (what the video upload returns, "<uuid>.mp4") as it is; this
// resolves such a name to its course_videos public URL. Other texts pass
// unchanged (the media layer refuses what it cannot play safely).
QString resolveTopicVideoUrl(const QString& videoUrl);

// A picture or video source is a local file path when it starts with "/",
// contains ":\", or is at least 3 characters long with ":" second and "\" or
// "/" third; any other text is a network address.
bool isLocalPath(const QString& source);

// Lesson text as stored in `topics.notes`. Only notes in the legacy wrapper
// "<p><code>...</code><br/></p>" hold escaped markup: the wrapper goes and
// the eight entities &lt; &gt; &amp; &quot; &#39; &#x27; &#47; &nbsp; are
// decoded once, in that order. Any other text is the lesson converter's
// HTML, whose entities stand for text, and is returned unchanged.
QString unescapeHtml(const QString& html);

} // namespace course_links
