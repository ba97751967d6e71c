#pragma once
// Process-wide set-up of the video layer (libmpv) and the defaults every
// player starts from.

#include "platform/base/app_exception.h"
#include "platform/media/source_policy.h"

#include <QString>

#include <chrono>

namespace media {

// libmpv is missing, too old or cannot create a player.
class MediaLayerError : public base::AppException {
public:
    using base::AppException::AppException;
};

// How a player shows its pictures.
enum class VideoOutput {
    Render, // drawn by a VideoView through libmpv's render API (vo=libmpv)
    None,   // decoded and dropped (vo=null); for machines without a display
};

struct PlayerOptions {
    VideoOutput video = VideoOutput::Render;
    QString audioOutput;               // libmpv's "ao"; empty: its automatic choice
    QString hwdec = QStringLiteral("no");
    int networkTimeoutSeconds = 30;
};

class MediaLayer {
public:
    // Prepares the process for libmpv: LC_NUMERIC "C", loading the library
    // (not linked at start: see mpv_library.h) and a check that it speaks
    // the client API this program was built against and can create a player. Safe to call any number of times; only the first
    // successful call does the work. Throws MediaLayerError when libmpv is
    // unusable.
    static void initialize();
    // Only the process-wide part of initialize(), for the start of the
    // program while it has one thread: the "C" numeric locale. libmpv itself
    // is loaded by initialize(), which every player calls.
    static void prepareProcess();
    static bool isInitialized();

    // Options and source policy of players made without explicit ones.
    static PlayerOptions defaultOptions();
    static void setDefaultOptions(const PlayerOptions& options);
    static SourcePolicy defaultSourcePolicy();
    static void setDefaultSourcePolicy(const SourcePolicy& policy);

    // libmpv cores not yet torn down. A player's core goes away on its own
    // thread shortly after the player (and any view drawing it) is gone.
    static int liveCores();
    // Waits (blocking the caller) until every core is torn down or the
    // timeout passes; for the end of the process and for tests.
    static bool waitForAllClosed(std::chrono::milliseconds timeout);
};

} // namespace media
