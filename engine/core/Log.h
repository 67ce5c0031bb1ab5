#pragma once
// The engine log: info and error lines, sent to every registered sink. The player adds a
// console sink with millisecond time stamps; tests add a LogCapture.
//
// Lifetime: the sinks are process-wide, not an engine service: a capture sees every engine's
// lines, and a sink stays until its owner removes it.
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
    static int AddConsoleSink();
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
