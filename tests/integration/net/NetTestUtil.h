#pragma once
// Shared pieces of the content client tests: the five documents and a driver that fetches
// them the way the configuration routine does.
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/content/ContentDecoder.h"
#include "app/content/EarthWebRequest.h"
#include "engine/core/Component.h"
#include "engine/testing/TestWorld.h"

namespace net_test {

struct DocumentInfo {
    const char* path;
    const char* file;
};
inline constexpr std::array<DocumentInfo, 5> kDocuments = {{
    {"/qvrmonew/explore/get3DList", "3d.json"},
    {"/qvrmonew/explore/getExploreContentKN", "knowledge.json"},
    {"/qvrmonew/explore/getExploreContentSC", "scenic.json"},
    {"/qvrmonew/explore/getExploreContentMOON", "moon.json"},
    {"/qvrmonew/explore/getExploreContentLine", "routes.json"},
}};

inline std::filesystem::path DocumentsDir() {
    return std::filesystem::path(GLOBE_TEST_SOURCE_DIR) / "content/documents";
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The decoder that goes with each document; empty when the text decodes.
inline std::string DecodeError(int doc, const std::string& text) {
    switch (doc) {
        case 0: {
            auto r = Get3DConfig(text);
            return r ? "" : r.Error();
        }
        case 1: {
            auto r = GetKNConfig(text);
            return r ? "" : r.Error();
        }
        case 2: {
            auto r = GetSCConfig(text);
            return r ? "" : r.Error();
        }
        case 3: {
            auto r = GetMoonConfig(text);
            return r ? "" : r.Error();
        }
        default: {
            auto r = GetLineConfig(text);
            return r ? "" : r.Error();
        }
    }
}

struct Outcome {
    int successes = 0;
    int errors = 0;
    bool decoded = false;
    std::string errorText;
};
using Outcomes = std::array<Outcome, 5>;

class Driver : public engine::Behaviour {};

// One document after the other; a document that arrives but does not decode is refused by the
// success callback, which the client turns into its error callback.
// The client is looked up afresh for every document, as it may be gone by then.
inline engine::Routine FetchAll(Outcomes* out, bool* done) {
    for (int i = 0; i < 5; ++i) {
        EarthWebRequest* client = EarthWebRequest::Instance;
        if (!client) continue;
        Outcome* o = &(*out)[i];
        EarthWebRequest::DocumentCallback ok = [o, i](const std::string& text) {
            ++o->successes;
            std::string error = DecodeError(i, text);
            o->decoded = error.empty();
            return error;
        };
        EarthWebRequest::TextCallback fail = [o](const std::string& error) {
            ++o->errors;
            o->errorText = error;
        };
        switch (i) {
            case 0:
                co_await client->get3DList(ok, fail);
                break;
            case 1:
                co_await client->getExploreContentKN(ok, fail);
                break;
            case 2:
                co_await client->getExploreContentSC(ok, fail);
                break;
            case 3:
                co_await client->getExploreContentMOON(ok, fail);
                break;
            default:
                co_await client->getExploreContentLine(ok, fail);
                break;
        }
    }
    *done = true;
}

// Frames until `done`, with a short real pause in each so that network time passes; false
// after `seconds` of real time.
inline bool RunFor(engine::TestWorld& tw, const std::function<bool()>& done, double seconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        tw.Step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace net_test

namespace net_test {
// Characters as the client counts them in its log line.
inline size_t CharacterCountOf(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace net_test
