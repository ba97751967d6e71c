#include "platform/media/mpv_library.h"

#include "platform/media/media_layer.h"

#include <QLibrary>

#include <mutex>

namespace media::detail {

namespace {
MpvApi load() {
    // Never unloaded: players' threads and render contexts use it until the
    // process ends.
    static QLibrary library;
    library.setFileNameAndVersion(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    if (!library.load())
        throw MediaLayerError(QStringLiteral("The video library could not be loaded: ") + library.errorString());
    MpvApi resolved;
#define TALLOWYN_MPV_RESOLVE(name)                                                                            \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(library.resolve("mpv_" #name));              \
    if (!resolved.name) throw MediaLayerError(QStringLiteral("The video library lacks mpv_" #name));
    TALLOWYN_MPV_FUNCTIONS(TALLOWYN_MPV_RESOLVE)
#undef TALLOWYN_MPV_RESOLVE
    return resolved;
}
} // namespace

const MpvApi& mpv() {
    static std::once_flag once;
    static MpvApi api;
    // A call that throws leaves the flag unset: the next one tries again.
    std::call_once(once, [] { api = load(); });
    return api;
}

} // namespace media::detail
