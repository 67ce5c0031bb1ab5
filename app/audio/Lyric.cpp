/*
 * Turns lyric text with time tags into a sorted list of lines and finds the line that belongs to a
 * playing position. Load asks a fetcher for the text and hands the reply to ParseText, which cuts
 * it into lines; ParseLine stores id tags in fields and makes an item for each time tag.
 * UpdateTimestamp then sorts the items, applies the offset and links each one to the start of the
 * next, and SearchCurrentItem depends on those links. A request counter keeps late replies from
 * overwriting a newer load.
 */
#include "app/audio/Lyric.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"

namespace {

constexpr std::string_view kPrefix = "[Lyric] ";

// Not owned: whoever sets it must keep it alive as long as lyrics may be loaded.
ILyricFetcher* g_defaultFetcher = nullptr;

void Info(std::string_view text) {
    engine::Log::Info(std::string(kPrefix).append(text));
}
void Error(std::string_view text) {
    engine::Log::Error(std::string(kPrefix).append(text));
}
// `value` is lyric-file text, `label` the parser's own.
void Trace(std::string_view label, std::string_view value) {
    engine::Log::Trace(std::string(kPrefix).append(label).append(engine::Log::Outside(value)));
}

// Byte length of a white-space character at the front of s (0 if none). Unicode spaces count
// too, so a key typed with a full-width space in a Chinese editor still matches.
size_t LeadingSpace(std::string_view s) {
    if (s.empty()) return 0;
    // Compared as unsigned, because a plain char may be signed and would then never equal a value
    // such as 0xE3.
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (b(0) == ' ' || (b(0) >= '\t' && b(0) <= '\r')) return 1;
    if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() >= 3) {
        if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
        if (b(0) == 0xE2 && b(1) == 0x80 &&
            ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
            return 3;                                                // U+2000..200A, 2028, 2029, 202F
        if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
        if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Tries the last one, two and three bytes and accepts only a space character that fills exactly
// that many, so the tail byte of another character is not cut off.
size_t TrailingSpace(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (LeadingSpace(s.substr(s.size() - n)) == n) return n;
    return 0;
}

std::string_view Trim(std::string_view s) {
    while (size_t n = LeadingSpace(s)) s.remove_prefix(n);
    while (size_t n = TrailingSpace(s)) s.remove_suffix(n);
    return s;
}

// Folds only the ASCII letters; all other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Decimal 64-bit integer with optional surrounding white space and sign; fails on overflow.
bool TryParseInt64(std::string_view s, int64_t& out) {
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t i = 0, n = s.size();
    while (i < n && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The negative side reaches one further than the positive: 9223372036854775808 is valid only
    // with a minus sign.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t value = 0;
    size_t digitsStart = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        uint64_t d = uint64_t(s[i] - '0');
        // Tested before multiplying, so value * 10 + d cannot pass the limit. With
        // 922337203685477580 read so far, a next digit 7 still fits a positive number, while 8
        // gives a bound of 922337203685477579 and fails.
        if (value > (limit - d) / 10) return false;
        value = value * 10 + d;
    }
    if (i == digitsStart) return false;
    while (i < n && isSpace(s[i])) ++i;
    if (i != n) return false;
    // Negating in unsigned form lets a magnitude of 2^63 become the lowest int64_t without signed
    // overflow. `out` is written only here, so a failed parse leaves the caller's value alone.
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

// Lyric arithmetic wraps instead of trapping: a hostile file may carry huge numbers.
int64_t WrapAdd(int64_t a, int64_t b) {
    // The sum is taken in unsigned form because signed overflow is undefined in C++.
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) * uint64_t(b));
}

// Gives at least one part, and empty ones are kept: "a::b" yields "a", "" and "b". The parts are
// views into `s` and are valid only as long as its text is.
void Split(std::string_view s, char separator, std::vector<std::string_view>& parts) {
    parts.clear();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == separator) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
}

// An integer padded to a minimum number of digits; a sign goes before the padding ("-05").
std::string FormatD(int64_t value, int width) {
    // Negated as unsigned, so that the lowest int64_t has a magnitude too.
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    std::string digits = std::to_string(magnitude);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    if (value < 0) digits.insert(digits.begin(), '-');
    return digits;
}

}  // namespace

// The counter is shared so that reply callbacks can hold it weakly and notice when this object is
// gone.
Lyric::Lyric() : _request(std::make_shared<uint64_t>(0)) {}

Lyric::~Lyric() = default;

void Lyric::SetDefaultFetcher(ILyricFetcher* fetcher) {
    g_defaultFetcher = fetcher;
}

ILyricFetcher* Lyric::DefaultFetcher() {
    return g_defaultFetcher;
}

void Lyric::Load(const std::optional<std::string>& path) {
    mItems.clear();
    // Counted before the path check: a load without a path still makes earlier replies stale.
    const uint64_t request = ++*_request;
    if (!path) {
        Error("file path is null");
        return;
    }
    Info("Load lyric begin : " + engine::Log::Outside(*path));
    ILyricFetcher* fetcher = _fetcher ? _fetcher : g_defaultFetcher;
    if (!fetcher) {
        Error("no lyric source to fetch " + engine::Log::Outside(*path));
        return;
    }
    // The callback must not keep the counter alive: if lock fails, the Lyric has been destroyed
    // and `this` may not be touched. The test therefore comes before any member is used.
    std::weak_ptr<uint64_t> counter = _request;
    fetcher->GetAudioLyric(*path, [this, counter, request, path = *path](std::string text) {
        auto current = counter.lock();
        if (!current) return;
        // With two loads in a row the first reply carries 1 while the counter stands at 2, so it
        // is dropped whatever the order of arrival.
        if (*current != request) {
            Info("stale lyric dropped, a newer load replaced it : " + engine::Log::Outside(path));
            return;
        }
        ParseText(text);
        // A reply that holds no timed line leaves the narration without highlighting; say
        // which file it was, since the fetch itself succeeded.
        if (mItems.empty()) engine::Log::Warning(std::string(kPrefix) + "no timed line in " + path);
        Info("Load lyric end");
    });
}

void Lyric::ParseText(std::string_view text) {
    mItems.clear();
    size_t start = 0;
    // The last line needs no line feed: its end becomes text.size(), and start then moves past
    // that and ends the loop. Empty lines are skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) ParseLine(text.substr(start, end - start));
        start = end + 1;
    }
    UpdateTimestamp();
}

void Lyric::ParseLine(std::string_view line) {
    Trace("current line: ", line);
    std::vector<int64_t> times;
    std::vector<std::string_view> parts;
    std::string joined;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t open = line.find('[', pos);
        if (open == std::string_view::npos) break;
        size_t close = line.find(']', open);
        // An unclosed '[' or an empty "[]" ends the search for tags. As pos has not moved past it,
        // it stays in the lyric text: "[00:01.00]a[]" gives "a[]".
        if (close == std::string_view::npos || close == open + 1) break;
        std::string_view tag = line.substr(open + 1, close - open - 1);
        Trace("tagString: ", tag);
        Split(tag, ':', parts);
        joined.clear();
        for (size_t i = 0; i < parts.size(); ++i) joined.append(i ? "," : "").append(parts[i]);
        Trace("tagSplitArray: ", joined);
        int64_t time = 0;
        // Id tags are tried first; "00:12.34" has the key "00", which matches none of them, and so
        // goes on to the time parser. A tag that is neither is ignored.
        if (!TryStoreIdTag(parts) && TryParseTimeTag(tag, time)) times.push_back(time);
        pos = close + 1;
    }
    if (times.empty()) return;
    // A timed line without words is kept with empty text, and its time still ends the line before
    // it.
    std::string_view text = pos < line.size() ? line.substr(pos) : std::string_view();
    Trace("lyric text: ", text);
    // A repeated line may carry several times: "[00:10.00][00:40.00]La" makes two items with the
    // text "La", at 10000 and 40000 ms.
    for (int64_t time : times) {
        LyricItem item;
        item.mText = std::string(text);
        item.mTimestamp = time;
        mItems.push_back(std::move(item));
    }
}

// Returns true only when the tag was stored. The key is trimmed and compared without regard to
// case, while the value is kept as written. An offset that is not a number returns false and
// leaves mOffset unchanged.
bool Lyric::TryStoreIdTag(const std::vector<std::string_view>& parts) {
    if (parts.size() < 2) return false;
    std::string_view key = Trim(parts[0]);
    std::string_view value = parts[1];
    if (EqualsIgnoreCase(key, STRING_ID_TAG_TITLE))
        mTitle = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_ARTIST))
        mArtist = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_ALBUM))
        mAlbum = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_AUTHOR))
        mAuthor = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_BY))
        mBy = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_LENGTH))
        mLength = value;
    else if (EqualsIgnoreCase(key, STRING_ID_TAG_OFFSET))
        return TryParseInt64(value, mOffset);
    else
        return false;
    return true;
}

bool Lyric::TryParseTimeTag(std::string_view tag, int64_t& time) const {
    if (tag.find(':') == std::string_view::npos) return false;
    // minutes, seconds and the optional fraction, cut at ':' and '.'
    std::string_view pieces[3];
    size_t count = 0, start = 0;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (tag[i] != ':' && tag[i] != '.') continue;
        // Two separators are the limit, so at most three pieces are filled and the array is never
        // overrun.
        if (count == 2) return false;
        pieces[count++] = tag.substr(start, i - start);
        start = i + 1;
    }
    pieces[count++] = tag.substr(start);
    int64_t minutes = 0, seconds = 0, fraction = 0;
    // Both numbers are required, which also turns away id tags with unknown keys, since their key
    // is not a number.
    if (!TryParseInt64(pieces[0], minutes) || !TryParseInt64(pieces[1], seconds)) return false;
    if (count == 3) {
        if (!TryParseInt64(pieces[2], fraction)) return false;
        // Two digits are hundredths; a lone digit is read the same way (5 -> 50 ms).
        if (pieces[2].size() <= 2) fraction *= 10;
    }
    if (minutes < 0 || seconds < 0 || fraction < 0) {
        Error("tagString (" + engine::Log::Outside(tag) +
              ") TryParseTimeTag invalid, minute: " + std::to_string(minutes) + " second: " + std::to_string(seconds) +
              " millisecond: " + std::to_string(fraction));
        return false;
    }
    // The result is in milliseconds: "01:02.5" gives 60000 + 2000 + 50 = 62050, and "01:02.345"
    // gives 62345.
    time = WrapAdd(WrapAdd(WrapMul(minutes, 60000), WrapMul(seconds, 1000)), fraction);
    return true;
}

void Lyric::UpdateTimestamp() {
    // Sorting comes first because tags may stand in any order in the file and the links below need
    // neighbours in time. Being stable, the sort keeps items that compare equal in file order.
    std::stable_sort(mItems.begin(), mItems.end());
    for (size_t i = 0; i < mItems.size(); ++i) {
        LyricItem& item = mItems[i];
        item.mIndex = int(i);
        // Applied after the whole text is read, so an offset tag counts wherever it stands. With
        // offset 500, items at 1000 and 3000 move to 1500 and 3500, and the first one's end
        // becomes 3500, already shifted. The last item keeps INVALID_TIME_STAMP as its end.
        item.mTimestamp = WrapAdd(item.mTimestamp, mOffset);
        item.mNextTimestamp = LyricItem::INVALID_TIME_STAMP;
        if (i > 0) mItems[i - 1].mNextTimestamp = item.mTimestamp;
    }
}

// The start belongs to an item and the end to the next one. Of two items with the same time the
// first has an empty span and is never returned. Before the first item the result is null. The
// pointer refers into mItems and is no longer valid after the next Load or ParseText.
const LyricItem* Lyric::SearchCurrentItem(int64_t timestamp) const {
    for (const LyricItem& item : mItems)
        if (item.mTimestamp <= timestamp && timestamp < item.mNextTimestamp) return &item;
    return nullptr;
}

void Lyric::PrintInfo() const {
    // One event over several lines: the line feeds are the program's, the values the file's.
    using engine::Log;
    std::string text;
    text.append("title: ").append(Log::Outside(mTitle)).append("\n");
    text.append("artist: ").append(Log::Outside(mArtist)).append("\n");
    text.append("album: ").append(Log::Outside(mAlbum)).append("\n");
    text.append("author:").append(Log::Outside(mAuthor)).append("\n");
    text.append("by: ").append(Log::Outside(mBy)).append("\n");
    text.append("offset: ").append(std::to_string(mOffset)).append("\n");
    text.append("length: ").append(Log::Outside(mLength)).append("\n");
    for (const LyricItem& item : mItems) {
        text.append("[index: ").append(FormatD(item.mIndex, 3)).append("] ");
        text.append(TimestampToString(item.mTimestamp)).append(Log::Outside(item.mText)).append("     -> ");
        text.append(TimestampToString(item.mNextTimestamp)).append("\n");
    }
    Info(text);
}

std::string Lyric::WrapStringWithColorTag(const std::optional<std::string>& str, int R, int G, int B) {
    if (!str) return "";
    // Clamping keeps each part at two hex digits, so six digits and the terminator fit. The values
    // 300, 128 and -5 become FF8000.
    char color[8];
    std::snprintf(color, sizeof color, "%02X%02X%02X", std::clamp(R, 0, 255), std::clamp(G, 0, 255),
                  std::clamp(B, 0, 255));
    return "<color=#" + std::string(color) + ">" + *str + "</color>";
}

std::string Lyric::TimestampToString(int64_t timestamp) {
    if (timestamp == LyricItem::INVALID_TIME_STAMP) return "end time stamp";
    // Minutes are not padded and do not roll over into hours: 62050 prints as "[1:02.050]" and
    // 3600000 as "[60:00.000]".
    int64_t minutes = timestamp / 60000;
    int64_t seconds = timestamp / 1000 % 60;
    int64_t millis = timestamp % 1000;
    std::string text = "[";
    text.append(FormatD(minutes, 0)).append(":").append(FormatD(seconds, 2));
    text.append(".").append(FormatD(millis, 3)).append("]");
    return text;
}
