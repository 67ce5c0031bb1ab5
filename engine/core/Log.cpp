/*
 * Cleans log text and hands it to the registered sinks. Write escapes control characters and
 * malformed bytes first and replaces secrets second, so the secret matcher has to recognise the
 * escapes written here as well as percent and JSON spellings. Excerpt works the other way round:
 * it redacts and cuts, then escapes. Sinks and secrets sit in process-wide maps used without a
 * lock, so calls belong on one thread. LogCapture is itself a sink, registered for as long as the
 * object lives.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>

namespace engine {
namespace {
struct SinkEntry {
    Log::Sink sink;
    bool wantsTrace;
};
// Built on first use, so a sink can be added during static initialisation. The map is ordered by
// id, so sinks are called in the order they were added.
std::map<int, SinkEntry>& Sinks() {
    static std::map<int, SinkEntry> sinks;
    return sinks;
}
// Only counts up, so the id of a removed sink is not given to a later one while Write still holds
// it in its list.
int g_nextSink = 1;

// ---- escaping ----

// Length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when the byte there does not
// start one. `cp` gets the code point.
size_t Utf8Sequence(std::string_view s, size_t at, uint32_t& cp) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(at);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t n = 0;
    uint32_t min = 0;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms, so
    // none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 AF decodes to
    // 0x2F, which is below the three-byte minimum 0x800, so it gives 0. `cp` may hold a partial
    // value then; use it only when the result is not 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

const char kHex[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, const char* prefix, unsigned value) {
    out += prefix;
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

// Characters that end or rewrite a line somewhere: the C0 and C1 controls, DEL, and the two
// Unicode separators that some log viewers break lines at.
bool NeedsEscape(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Backslashes are copied as they are, so text that was escaped once passes a second time
// unchanged, but the result cannot be decoded back without ambiguity.
void AppendEscaped(std::string& out, std::string_view text, bool keepLineFeeds) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t n = Utf8Sequence(text, i, cp);
        if (n == 0) {
            AppendHexByte(out, "\\x", static_cast<unsigned char>(text[i]));
            // Only the bad byte is consumed, so a good character right after it survives: E4 41
            // becomes "\xE4A".
            ++i;
            continue;
        }
        if (!NeedsEscape(cp) || (cp == '\n' && keepLineFeeds)) {
            out.append(text.substr(i, n));
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else {
            out += "\\u";
            // Four digits are enough, since the highest code point NeedsEscape picks is 0x2029.
            // For 0x2028 the two calls write "20" and "28".
            AppendHexByte(out, "", cp >> 8);
            AppendHexByte(out, "", cp & 0xFF);
        }
        i += n;
    }
}

// Has to agree with AppendEscaped on what gets escaped: callers skip the escaping altogether when
// this returns true.
bool IsClean(std::string_view text, bool keepLineFeeds) {
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t n = Utf8Sequence(text, i, cp);
        if (n == 0 || (NeedsEscape(cp) && !(cp == '\n' && keepLineFeeds))) return false;
        i += n;
    }
    return true;
}

// ---- secrets ----

// One character of a secret: its code point (none for a byte that is not UTF-8) and its bytes.
struct SecretUnit {
    // Wider than a code point, so that -1 cannot collide with a real one.
    int64_t cp = -1;
    std::string bytes;
};

// `units` must not be empty, because MatchSecret reads its front; SetSecret ensures this by
// removing the entry when the value is empty.
struct Secret {
    std::string value;
    std::vector<SecretUnit> units;
};

std::map<std::string, Secret, std::less<>>& Secrets() {
    static std::map<std::string, Secret, std::less<>> secrets;
    return secrets;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// For '/' (47) the digits "2F" match: 2 * 16 + 15 = 47.
bool HexByteAt(std::string_view text, size_t at, unsigned char want) {
    if (at + 2 > text.size()) return false;
    int hi = HexValue(text[at]), lo = HexValue(text[at + 1]);
    return hi >= 0 && lo >= 0 && hi * 16 + lo == want;
}

using Positions = std::vector<size_t>;

// Different spellings can end at the same place; keeping one copy stops the position lists from
// growing with duplicates.
void AddUnique(Positions& to, size_t at) {
    if (std::find(to.begin(), to.end(), at) == to.end()) to.push_back(at);
}

// Where the text can go on after it spelled the byte `want` starting at `at`: as it is,
// percent-encoded in either case, "+" for a space (form encoding), or as the log's own "\xNN".
void StepByte(std::string_view text, size_t at, unsigned char want, Positions& ends) {
    if (at >= text.size()) return;
    const char c = text[at];
    // The tests are not exclusive. For a wanted '%' the text "%25" matches both as the plain
    // character (one on) and encoded (three on), and both ends are kept until later bytes decide.
    if (static_cast<unsigned char>(c) == want) AddUnique(ends, at + 1);
    if (c == '%' && HexByteAt(text, at + 1, want)) AddUnique(ends, at + 3);
    if (c == '+' && want == ' ') AddUnique(ends, at + 1);
    if (c == '\\' && at + 1 < text.size() && text[at + 1] == 'x' && HexByteAt(text, at + 2, want))
        AddUnique(ends, at + 4);
}

// Advances all candidate positions together, one byte at a time. Spellings may be mixed from byte
// to byte, and an empty result means no candidate could go on.
Positions StepBytes(std::string_view text, const Positions& from, std::string_view bytes) {
    Positions at = from;
    for (char b : bytes) {
        Positions next;
        for (size_t p : at) StepByte(text, p, static_cast<unsigned char>(b), next);
        if (next.empty()) return next;
        at = std::move(next);
    }
    return at;
}

// Four hex digits of `value` in any case, each digit itself in any of StepByte's forms.
Positions StepHex4(std::string_view text, const Positions& from, uint32_t value) {
    Positions at = from;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        Positions next;
        for (size_t p : at) {
            StepByte(text, p, static_cast<unsigned char>(kHex[digit]), next);
            if (digit >= 10) StepByte(text, p, static_cast<unsigned char>('a' + digit - 10), next);
        }
        if (next.empty()) return next;
        at = std::move(next);
    }
    return at;
}

// The backslash and the 'u' also go through StepByte, so a JSON escape that was percent-encoded
// afterwards, such as "%5Cu0041", is still found.
Positions StepUnicodeEscape(std::string_view text, const Positions& from, uint32_t unit) {
    return StepHex4(text, StepBytes(text, from, "\\u"), unit);
}

// Where the text can go on after it spelled one character of a secret from any of `from`.
Positions StepUnit(std::string_view text, const Positions& from, const SecretUnit& unit) {
    Positions ends = StepBytes(text, from, unit.bytes);
    // A byte that is not UTF-8 has no code point, hence no JSON spelling.
    if (unit.cp < 0) return ends;
    const auto cp = static_cast<uint32_t>(unit.cp);
    // JSON: the short escapes, and \uXXXX (a surrogate pair beyond the first plane).
    const char* shortEscape = nullptr;
    switch (cp) {
        case '"':
            shortEscape = "\\\"";
            break;
        case '\\':
            shortEscape = "\\\\";
            break;
        case '/':
            shortEscape = "\\/";
            break;
        case '\b':
            shortEscape = "\\b";
            break;
        case '\f':
            shortEscape = "\\f";
            break;
        case '\n':
            shortEscape = "\\n";
            break;
        case '\r':
            shortEscape = "\\r";
            break;
        case '\t':
            shortEscape = "\\t";
            break;
        default:
            break;
    }
    if (shortEscape)
        for (size_t p : StepBytes(text, from, shortEscape)) AddUnique(ends, p);
    Positions escaped;
    if (cp < 0x10000) {
        escaped = StepUnicodeEscape(text, from, cp);
    } else {
        // U+1F600 gives v = 0xF600, so the pair is 0xD83D and 0xDE00.
        const uint32_t v = cp - 0x10000;
        escaped = StepUnicodeEscape(text, StepUnicodeEscape(text, from, 0xD800 + (v >> 10)), 0xDC00 + (v & 0x3FF));
    }
    for (size_t p : escaped) AddUnique(ends, p);
    return ends;
}

// The end of the longest spelling of the secret that starts at `at`, or 0 when there is none.
size_t MatchSecret(std::string_view text, size_t at, const Secret& secret) {
    const char first = secret.units.front().bytes.front();
    const char c = text[at];
    // Cheap way out for most positions. It relies on the spellings in StepByte and StepUnit
    // starting with the plain byte, '%', a backslash or '+'; a new spelling with another first
    // character must be added here too.
    if (c != first && c != '%' && c != '\\' && c != '+') return 0;
    Positions positions{at};
    for (const SecretUnit& unit : secret.units) {
        positions = StepUnit(text, positions, unit);
        if (positions.empty()) return 0;
    }
    // Taking the longest end leaves no tail of the spelling in the output.
    return *std::max_element(positions.begin(), positions.end());
}

// Copies `text` into `out` with every secret replaced, until `out` has `maxChars` characters
// (a character is a UTF-8 sequence or a stray byte). Returns the bytes of `text` consumed.
size_t RedactInto(std::string& out, std::string_view text, size_t maxChars) {
    const auto& secrets = Secrets();
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size() && chars < maxChars) {
        size_t end = 0;
        // The longest match among all secrets wins. With "abc" and "abcdef" registered, the text
        // "abcdef" is replaced whole instead of leaving "def" behind.
        for (const auto& [name, secret] : secrets) end = std::max(end, MatchSecret(text, i, secret));
        if (end > i) {
            out += Log::RedactedMark;
            // The mark is added whole and counted by its size, so it can carry the output past
            // `maxChars`.
            chars += Log::RedactedMark.size();
            i = end;
            continue;
        }
        uint32_t cp = 0;
        // At least one byte, so that the loop moves on over malformed input.
        size_t n = std::max<size_t>(1, Utf8Sequence(text, i, cp));
        out.append(text.substr(i, n));
        ++chars;
        i += n;
    }
    return i;
}

std::string SafeForSinks(std::string_view text) {
    std::string escaped;
    if (!IsClean(text, true)) {
        escaped.reserve(text.size() + 16);
        AppendEscaped(escaped, text, true);
        // The view now points into `escaped`, which must therefore live until the return below has
        // made its copy.
        text = escaped;
    }
    return Secrets().empty() ? std::string(text) : Log::Redact(text);
}
}  // namespace

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}
void Log::Trace(std::string_view text) {
    Write(LogLevel::Trace, text);
}

void Log::Write(LogLevel level, std::string_view raw) {
    // Without sinks the escaping and secret search are skipped.
    if (Sinks().empty()) return;
    const std::string text = SafeForSinks(raw);
    // Copy the ids first: a sink may remove itself while being called.
    std::vector<int> ids;
    for (auto& [id, entry] : Sinks()) ids.push_back(id);
    for (int id : ids) {
        // Looked up again for each id, since an earlier sink may have removed this one. A sink
        // added during the loop does not get this event.
        auto it = Sinks().find(id);
        if (it == Sinks().end()) continue;
        if (level == LogLevel::Trace && !it->second.wantsTrace) continue;
        it->second.sink(level, text);
    }
}

int Log::AddSink(Sink sink, bool wantsTrace) {
    int id = g_nextSink++;
    Sinks()[id] = SinkEntry{std::move(sink), wantsTrace};
    return id;
}

void Log::RemoveSink(int id) {
    Sinks().erase(id);
}

int Log::AddConsoleSink(bool allToStandardError) {
    return AddSink([allToStandardError](LogLevel level, std::string_view text) {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        // The part below a second: 1234567 ms gives 567.
        int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
        const char* tag = level == LogLevel::Error ? " [error] " : level == LogLevel::Warning ? " [warn] " : " ";
        std::FILE* out = level == LogLevel::Error || allToStandardError ? stderr : stdout;
        // What follows a line feed of a multi-line event is indented, so that it reads as part
        // of that event and never as a stamped line of its own.
        std::string body(text);
        // The search resumes just after the line feed it handled, so consecutive line feeds are
        // each indented.
        for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1))
            body.insert(at + 1, "    ");
        std::fprintf(out, "%s%s%s\n", stamp, tag, body.c_str());
        // Flushed per event, so the line has left the program's buffer even if the program then
        // ends abruptly.
        std::fflush(out);
    });
}

// Unlike Write, this escapes line feeds as well, so text from outside stays on one line.
std::string Log::Outside(std::string_view text) {
    if (IsClean(text, false)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    AppendEscaped(out, text, false);
    return out;
}

std::string Log::Excerpt(std::string_view text, size_t maxChars) {
    std::string kept;
    // Redacting while cutting means that a secret lying across the limit is replaced whole;
    // cutting first would leave its beginning unrecognised.
    const size_t consumed = RedactInto(kept, text, maxChars);
    // Escaping comes after the cut, so the result can be longer than `maxChars`.
    std::string out = Outside(kept);
    // The note gives the size of the whole text in bytes, while the limit counts characters: five
    // three-byte characters cut at 3 are reported as 15.
    if (consumed < text.size()) out += "…(截断, 共 " + std::to_string(text.size()) + " 字节)";
    return out;
}

// Setting a name again replaces its value, and an empty value removes it. The value is split into
// characters here once, so that matching need not decode it for each position.
void Log::SetSecret(std::string_view name, std::string_view value) {
    auto& secrets = Secrets();
    if (value.empty()) {
        if (auto it = secrets.find(name); it != secrets.end()) secrets.erase(it);
        return;
    }
    Secret secret;
    secret.value.assign(value);
    for (size_t i = 0; i < value.size();) {
        uint32_t cp = 0;
        size_t n = Utf8Sequence(value, i, cp);
        SecretUnit unit;
        if (n == 0) {
            // A malformed byte becomes a unit of its own and keeps cp at -1, so only its byte
            // spellings are matched.
            n = 1;
        } else {
            unit.cp = cp;
        }
        unit.bytes.assign(value.substr(i, n));
        secret.units.push_back(std::move(unit));
        i += n;
    }
    secrets.insert_or_assign(std::string(name), std::move(secret));
}

std::string Log::Redact(std::string_view text) {
    if (Secrets().empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // SIZE_MAX means no limit, so the whole text is consumed.
    RedactInto(out, text, SIZE_MAX);
    return out;
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the object has to stay at its address until the destructor removes
    // the sink. It asks for trace events too.
    _sink = Log::AddSink(
        [this](LogLevel level, std::string_view text) {
            // Copied, because the view refers to a string that lives only as long as the Write
            // call.
            _records.push_back({level, std::string(text)});
        },
        true);
}

LogCapture::~LogCapture() {
    Log::RemoveSink(_sink);
}

bool LogCapture::Contains(std::string_view text) const {
    return IndexOf(text) >= 0;
}

bool LogCapture::ContainsError(std::string_view text) const {
    for (auto& r : _records)
        if (r.level == LogLevel::Error && r.text.find(text) != std::string::npos) return true;
    return false;
}

// Records hold the text after escaping and redaction, so search for that form. A negative `from`
// starts at 0; passing the last result plus one finds the next match, which lets a caller check
// order.
int LogCapture::IndexOf(std::string_view text, int from) const {
    for (int i = from < 0 ? 0 : from; i < int(_records.size()); ++i)
        if (_records[i].text.find(text) != std::string::npos) return i;
    return -1;
}

// Counts records, not occurrences: a record that contains the text twice adds one.
int LogCapture::CountContaining(std::string_view text) const {
    int n = 0;
    for (auto& r : _records)
        if (r.text.find(text) != std::string::npos) ++n;
    return n;
}

std::string LogCapture::Joined() const {
    std::string s;
    for (auto& r : _records) {
        s += r.text;
        s += '\n';
    }
    return s;
}

}  // namespace engine
