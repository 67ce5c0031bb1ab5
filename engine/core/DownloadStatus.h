#pragma once
// Progress of a bundle download, as the asset catalog reports it.
#include <algorithm>
#include <cstdint>

namespace engine {

struct DownloadStatus {
    int64_t totalBytes = 0;
    int64_t downloadedBytes = 0;
    bool isDone = false;

    // Fraction done, 0..1. Nothing to download counts as complete once the load is done.
    float Percent() const {
        if (totalBytes > 0) return std::clamp(float(downloadedBytes) / float(totalBytes), 0.0f, 1.0f);
        return isDone ? 1.0f : 0.0f;
    }
};

}  // namespace engine
