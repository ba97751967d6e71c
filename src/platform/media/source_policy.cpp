/*
 * Decides whether a media source may be handed to libmpv and turns it into the text to pass.
 * resolve returns http and https URLs that have a host unchanged. Plain paths and file URLs pass
 * only when, after normalisation, they lie strictly inside the allowed root. Anything else throws
 * SourceRefused, which allows turns into false.
 */
#include "platform/media/source_policy.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace media {

namespace {

constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// Existing paths get their canonical form with symlinks resolved, so a link inside the root is
// judged by its target; missing ones are made absolute and cleaned, e.g. /v/a/../b becomes /v/b.
QString normalisedPath(const QString& path) {
    QFileInfo info(path);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
    }
    return QDir::cleanPath(info.absoluteFilePath());
}

[[noreturn]] void refuse(const QString& source) {
    throw SourceRefused(QStringLiteral("This video source is not allowed: ") + source);
}

// Two leading separators, in any mix of slash and backslash, count as a network path.
bool isUncPath(const QString& s) {
    return s.startsWith(QLatin1String("\\\\")) || s.startsWith(QLatin1String("//")) ||
           s.startsWith(QLatin1String("\\/")) || s.startsWith(QLatin1String("/\\"));
}

} // namespace

void SourcePolicy::setAllowedRoot(const QString& folder) {
    m_root = folder.isEmpty() ? QString() : normalisedPath(folder);
}

bool SourcePolicy::allows(const QString& source) const {
    try {
        resolve(source);
        return true;
    } catch (const SourceRefused&) {
        return false;
    }
}

QString SourcePolicy::resolve(const QString& source) const {
    if (source.isEmpty()) throw SourceRefused(QStringLiteral("No video source was given"));
    // Any control character, e.g. a newline, refuses the whole source.
    for (const QChar c : source) {
        if (c.category() == QChar::Other_Control) refuse(source);
    }
    if (isUncPath(source)) refuse(source);

    QString localPath;
    // A scheme is two or more characters before the colon; a single letter is
    // a Windows drive ("C:\...").
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));
    const auto match = scheme.match(source);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        const QUrl url(source, QUrl::StrictMode);
        if (name == QLatin1String("http") || name == QLatin1String("https")) {
            if (!url.isValid() || url.host().isEmpty()) refuse(source);
            // Returned unchanged; only the scheme and the presence of a host are checked.
            return source;
        }
        if (name != QLatin1String("file") || !url.isValid()) refuse(source);
        const QString host = url.host();
        // File URLs are accepted only with an empty host or localhost.
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            refuse(source);
        localPath = url.toLocalFile();
        if (localPath.isEmpty() || isUncPath(localPath)) refuse(source);
    } else {
        localPath = source;
    }

    // An empty root allows no local file, and relative paths are refused rather than resolved
    // against the working directory.
    if (m_root.isEmpty() || QDir::isRelativePath(localPath)) refuse(source);
    const QString path = normalisedPath(localPath);
    // The trailing slash keeps a root /v from accepting /video/x, and a path equal to the prefix
    // is refused.
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    if (!path.startsWith(prefix, kPathCase) || path.size() == prefix.size()) refuse(source);
    return QDir::toNativeSeparators(path);
}

} // namespace media
