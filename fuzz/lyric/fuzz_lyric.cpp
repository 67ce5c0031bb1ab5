// Arbitrary bytes as a lyric file: parse through the load path, then read the lines back the
// ways the views do. Any crash, sanitizer report or broken invariant is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/audio/Lyric.h"

namespace {

// Replies at once, as a cached asset would.
class ImmediateFetcher : public ILyricFetcher {
public:
    std::string text;
    void GetAudioLyric(const std::string&, std::function<void(std::string)> onText) override { onText(text); }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImmediateFetcher fetcher;
    fetcher.text.assign(reinterpret_cast<const char*>(data), size);
    Lyric lyric;
    lyric.SetFetcher(&fetcher);
    lyric.Load(std::string("fuzz.lrc"));

    const auto& items = lyric.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        Check(items[i].mIndex == int(i));
        if (i + 1 < items.size()) Check(items[i].mNextTimestamp == items[i + 1].mTimestamp);
        Lyric::TimestampToString(items[i].mTimestamp);
        lyric.SearchCurrentItem(items[i].mTimestamp);
    }
    if (!items.empty()) {
        Check(items.back().mNextTimestamp == LyricItem::INVALID_TIME_STAMP);
        Lyric::WrapStringWithColorTag(items.front().mText, int(size), -int(size), 128);
    }

    int64_t probe = 0;
    if (size >= sizeof probe) std::memcpy(&probe, data, sizeof probe);
    for (int64_t t : {probe, int64_t(0), INT64_MIN, INT64_MAX}) {
        const LyricItem* hit = lyric.SearchCurrentItem(t);
        if (hit) Check(hit->mTimestamp <= t && t < hit->mNextTimestamp);
    }
    lyric.PrintInfo();

    // A second file through the same Lyric: the header it set must not upset the next parse.
    lyric.ParseText(fetcher.text);
    return 0;
}
