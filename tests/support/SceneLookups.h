#pragma once
// For tests that run the real scene files: records every object lookup by name or path while
// the scope lives and fails the running test on each one that found nothing, naming the path
// and the object it was looked up under. Start it after the test world exists, so that it
// records on the engine the world runs on, and let it end before the world does.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/LookupRecorder.h"

namespace globe_test {

class RecordSceneLookups {
public:
    RecordSceneLookups() : _recorder(&engine::Engine::Current().Service<engine::LookupRecorder>()) {
        _recorder->Clear();
        _recorder->Start();
    }
    ~RecordSceneLookups() {
        _recorder->Stop();
        EXPECT_TRUE(_recorder->misses().empty())
            << "lookups that found nothing in the scene (a path the code expects the scene files to have):\n"
            << _recorder->Report();
    }
    RecordSceneLookups(const RecordSceneLookups&) = delete;
    RecordSceneLookups& operator=(const RecordSceneLookups&) = delete;

    engine::LookupRecorder& recorder() { return *_recorder; }

private:
    engine::LookupRecorder* _recorder;
};

}  // namespace globe_test
