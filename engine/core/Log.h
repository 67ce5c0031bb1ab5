#pragma once
// The engine log: info and error lines, sent to every registered sink. The player adds a
// console sink with millisecond time stamps; tests add a LogCapture.
//
// Lifetime: the sinks are process-wide, not an engine service: a capture sees every engine's
// lines, and a sink stays until its owner removes it. The secrets (below) are process-wide for
// the same reason: the texts they guard outlive any one engine.
//
// One line is one event. Every line has its control characters escaped before a sink sees it,
// except the line feeds the program writes on purpose (the console sink indents what follows
// them, so it cannot pass for a line of its own). Text from outside (replies, headers, transfer
// errors, names from downloaded files, host and lyric text) goes in through Outside() or
// Excerpt(), which escape line feeds too.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Trace, Info, Warning, Error };

struct LogRecord {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    // Tracing lines go nowhere unless a sink asked for them (per-line parser chatter and such).
    static void Trace(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    static int AddSink(Sink sink, bool wantsTrace = false);
    static void RemoveSink(int id);

    // Standard-output sink with "yyyy-MM-dd HH:mm:ss.fff" stamps; errors go to standard error.
    // `allToStandardError`: every line goes to standard error (standard output is then free
    // for a host program that reads it).
    static int AddConsoleSink(bool allToStandardError = false);

    // Text from outside the program as it may stand inside a log line: control characters
    // escaped ("\n", "\r", "\t", the others as "\u00NN"), bytes that are not UTF-8 as "\xNN".
    static std::string Outside(std::string_view text);
    // A reply or document for a log line: at most `maxChars` characters of it, cut between two
    // characters and escaped as by Outside; a cut text is followed by its full size in bytes.
    // Secrets are removed before the cut, so that no part of one is left at its end.
    static constexpr size_t ExcerptChars = 300;
    static std::string Excerpt(std::string_view text, size_t maxChars = ExcerptChars);

    // Texts no sink may see, by name ("login token"): every line is cleared of each of them
    // in every form a reply can carry it (as it is, JSON-escaped, percent- or form-encoded,
    // and mixtures of these). Setting a name again replaces its text; an empty text drops it.
    static void SetSecret(std::string_view name, std::string_view value);
    // `text` with every secret replaced by RedactedMark.
    static std::string Redact(std::string_view text);
    static constexpr std::string_view RedactedMark = "***";
};

// Collects every line logged while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogRecord>& Records() const { return _records; }
    // True when some line of the level (any level when null) contains the text.
    bool Contains(std::string_view text) const;
    bool ContainsError(std::string_view text) const;
    // Index of the first line containing text at or after `from`, or -1.
    int IndexOf(std::string_view text, int from = 0) const;
    int CountContaining(std::string_view text) const;
    std::string Joined() const;
    void Clear() { _records.clear(); }

private:
    std::vector<LogRecord> _records;
    int _sink = -1;
};

}  // namespace engine
