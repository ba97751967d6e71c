#pragma once
// Which media sources a player may open. Sources come from other users' rows
// and from a paste field, so only plain network streams (http, https) and
// local files below one allowed folder are passed to libmpv; libmpv's special
// protocols (edl://, lavfi://, av://, ...), other schemes and UNC paths are
// refused.

#include "platform/base/app_exception.h"

#include <QString>

namespace media {

class SourceRefused : public base::AppException {
public:
    using base::AppException::AppException;
};

class SourcePolicy {
public:
    SourcePolicy() = default;
    // `allowedRoot`: the only folder whose files (and sub-folders) may play;
    // empty allows no local file at all.
    explicit SourcePolicy(const QString& allowedRoot) { setAllowedRoot(allowedRoot); }

    void setAllowedRoot(const QString& folder);
    QString allowedRoot() const { return m_root; }

    // The text to hand to libmpv for `source`: an http(s) URL unchanged, a
    // local file (plain path or file:// URL) as its absolute path. Throws
    // SourceRefused for anything else.
    QString resolve(const QString& source) const;
    bool allows(const QString& source) const;

private:
    QString m_root; // absolute, cleaned, symlinks resolved where it exists
};

} // namespace media
