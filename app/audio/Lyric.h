#pragma once
// LRC lyric files: fetched by address, cut into timed lines, and asked which line belongs
// to a playback position. A plain object owned by the view that shows the narration.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hands over the text of a lyric file. The keyed asset loader is the real one; a failed fetch
// never calls back (the loader logs the network error itself). The callback runs on the main
// thread, possibly before GetAudioLyric returns.
class ILyricFetcher {
public:
    virtual ~ILyricFetcher() = default;
    virtual void GetAudioLyric(const std::string& path, std::function<void(std::string)> onText) = 0;
};

// One timed line. Items order by their start time alone.
struct LyricItem {
    static constexpr int64_t INVALID_TIME_STAMP = std::numeric_limits<int64_t>::max();

    std::string mText;
    int64_t mTimestamp = 0;
    int64_t mNextTimestamp = INVALID_TIME_STAMP;
    int mIndex = 0;

    // -1, 0 or 1 by start time; lines that start together compare as equal.
    int CompareTo(const LyricItem& other) const {
        return mTimestamp < other.mTimestamp ? -1 : mTimestamp > other.mTimestamp ? 1 : 0;
    }
    friend bool operator<(const LyricItem& a, const LyricItem& b) { return a.mTimestamp < b.mTimestamp; }
};

class Lyric {
public:
    static constexpr std::string_view STRING_ID_TAG_TITLE = "ti";
    static constexpr std::string_view STRING_ID_TAG_ARTIST = "ar";
    static constexpr std::string_view STRING_ID_TAG_ALBUM = "al";
    static constexpr std::string_view STRING_ID_TAG_AUTHOR = "au";
    static constexpr std::string_view STRING_ID_TAG_BY = "by";
    static constexpr std::string_view STRING_ID_TAG_OFFSET = "offset";
    static constexpr std::string_view STRING_ID_TAG_LENGTH = "length";

    // Header values survive a load of a file that does not set them.
    std::string mTitle;
    std::string mArtist;
    std::string mAlbum;
    std::string mAuthor;
    std::string mBy;
    int64_t mOffset = 0;
    std::string mLength;
    std::vector<LyricItem> mItems;

    Lyric();
    ~Lyric();
    Lyric(const Lyric&) = delete;
    Lyric& operator=(const Lyric&) = delete;

    // Where this lyric's texts come from; null (the default) means DefaultFetcher(). Not owned.
    void SetFetcher(ILyricFetcher* fetcher) { _fetcher = fetcher; }
    // The fetcher every Lyric without its own uses: the main controller's asset loader
    // registers itself here and clears it when it goes away. Not owned.
    static void SetDefaultFetcher(ILyricFetcher* fetcher);
    static ILyricFetcher* DefaultFetcher();

    // Empties the lines at once and fetches the file; the lines appear when its text arrives.
    // Only the newest load's text is taken: the reply of an earlier one still in flight is dropped.
    void Load(const std::optional<std::string>& path);

    // Replaces the lines by those of a whole file's text: cut, parse every line, fix the times.
    void ParseText(std::string_view text);
    // Adds the items of one line of a file (and takes its identification tags).
    void ParseLine(std::string_view line);
    // Sorts the lines, numbers them, applies the offset and links each to the next start time.
    void UpdateTimestamp();

    // The first line whose interval [mTimestamp, mNextTimestamp) holds the time (milliseconds).
    // Null when none does. The pointer lives until the next load or parse.
    const LyricItem* SearchCurrentItem(int64_t timestamp) const;
    const std::vector<LyricItem>& GetItems() const { return mItems; }

    // Logs the header and every line in one record.
    void PrintInfo() const;

    // "<color=#RRGGBB>str</color>" with each component clamped to 0..255; "" without a text.
    static std::string WrapStringWithColorTag(const std::optional<std::string>& str, int R, int G, int B);
    // "[m:ss.fff]", or "end time stamp" for the open end of the last line.
    static std::string TimestampToString(int64_t timestamp);

private:
    bool TryStoreIdTag(const std::vector<std::string_view>& parts);
    bool TryParseTimeTag(std::string_view tag, int64_t& time) const;

    ILyricFetcher* _fetcher = nullptr;
    // Number of the newest load. Pending replies hold it weakly, so a reply that arrives after
    // this Lyric is gone finds it expired and is ignored.
    std::shared_ptr<uint64_t> _request;
};
