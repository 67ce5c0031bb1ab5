#pragma once
// GoogleTest's view of scripted interaction results: a failed tap reports why, naming its target.
//
//     EXPECT_TRUE(Succeeded(tw.TapText("开始 Start")));
//     EXPECT_FALSE(Succeeded(tw.Tap("Canvas/gone")));   // prints the reason when it did succeed
#include <gtest/gtest.h>

#include "engine/testing/ScriptDriver.h"

namespace engine {

inline ::testing::AssertionResult Succeeded(const ActionResult& r) {
    if (r) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.error;
}

inline ::testing::AssertionResult Succeeded(const ScriptDriver::ScriptOutcome& r) {
    if (r) return ::testing::AssertionSuccess() << r.Describe();
    return ::testing::AssertionFailure() << r.Describe();
}

}  // namespace engine
