#pragma once
// A saved video file, keyed by the URL it was downloaded from.

#include "core/storage/downloaded_file.h"

namespace storage {

struct DownloadedVideo : DownloadedFile {
    QString videoUrl;

    bool operator==(const DownloadedVideo&) const = default;
};

// Property indexes of DownloadedVideo.
namespace DownloadedVideoProp {
using namespace DownloadedFileProp;
enum : int { topicId = 5, videoUrl = 6 };
}

using DownloadedVideoOps = DownloadedFileOps<DownloadedVideo, &DownloadedVideo::videoUrl, DownloadedVideoProp::videoUrl>;
inline constexpr auto _downloadedVideoDeserialize = &DownloadedVideoOps::deserialize;

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& downloadedVideoSchema();

} // namespace storage
