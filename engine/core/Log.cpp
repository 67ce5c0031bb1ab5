#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

namespace engine {
namespace {
struct SinkEntry {
    Log::Sink sink;
    bool wantsTrace;
};
std::map<int, SinkEntry>& Sinks() {
    static std::map<int, SinkEntry> sinks;
    return sinks;
}
int g_nextSink = 1;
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

void Log::Write(LogLevel level, std::string_view text) {
    // Copy the ids first: a sink may remove itself while being called.
    std::vector<int> ids;
    for (auto& [id, entry] : Sinks()) ids.push_back(id);
    for (int id : ids) {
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

int Log::AddConsoleSink() {
    return AddSink([](LogLevel level, std::string_view text) {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
        const char* tag = level == LogLevel::Error ? " [error] " : level == LogLevel::Warning ? " [warn] " : " ";
        std::FILE* out = level == LogLevel::Error ? stderr : stdout;
        std::fprintf(out, "%s%s%.*s\n", stamp, tag, int(text.size()), text.data());
        std::fflush(out);
    });
}

LogCapture::LogCapture() {
    _sink = Log::AddSink(
        [this](LogLevel level, std::string_view text) {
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

int LogCapture::IndexOf(std::string_view text, int from) const {
    for (int i = from < 0 ? 0 : from; i < int(_records.size()); ++i)
        if (_records[i].text.find(text) != std::string::npos) return i;
    return -1;
}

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
