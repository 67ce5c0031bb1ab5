#include "player/DesktopHost.h"

#include <cstdio>
#include <thread>

#include "engine/platform/HostMessages.h"

namespace {

// A line longer than this is cut; the view refuses the cut text as it refuses any message
// that does not read, so a runaway writer costs bounded memory and changes nothing.
constexpr size_t kMaxLine = 2 * 1024 * 1024;

// Reads lines until the stream ends. Only queues: the log and the view are the main thread's.
void ReadLines(std::FILE* in) {
    std::string line;
    bool cut = false;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) engine::HostMessages::Send("CrossPlatform", "ReceiveMsg", line);
            line.clear();
            cut = false;
        } else if (line.size() < kMaxLine) {
            line.push_back(char(c));
        } else if (!cut) {
            cut = true;
        }
    }
    if (!line.empty()) engine::HostMessages::Send("CrossPlatform", "ReceiveMsg", line);
}

}  // namespace

void StartDesktopHostReader(const std::string& pipePath) {
    std::thread([pipePath] {
        if (pipePath.empty()) {
            ReadLines(stdin);
            return;
        }
        for (;;) {
            // Opening a pipe waits for a writer; its end is the writer's close, not ours.
            std::FILE* f = std::fopen(pipePath.c_str(), "rb");
            if (!f) return;
            ReadLines(f);
            std::fclose(f);
        }
    }).detach();
}
