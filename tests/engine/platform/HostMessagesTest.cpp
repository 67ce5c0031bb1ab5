// Host messages from other threads reach named methods of named objects between frames, each
// once and in arrival order; wrong addresses and failing methods end in a line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/HostMessages.h"

using namespace engine;

namespace {

struct Inbox : Behaviour {
    std::vector<std::string> got;
    std::vector<int64_t> frames;
    void Take(const std::string& text) {
        if (text == "throw") throw std::runtime_error("the method failed");
        got.push_back(text);
        frames.push_back(Time::frameCount);
        // Sent while the queue is being delivered: waits for the next frame.
        if (text == "echo") HostMessages::Send("inbox", "Take", "echoed");
    }
    void Other(const std::string& text) { got.push_back("other:" + text); }
};
GLOBE_HOST_METHOD(Inbox, Take);
GLOBE_HOST_METHOD(Inbox, Other);

TEST(HostMessages, FromManyThreadsEachOnceInOrderBetweenFrames) {
    LogCapture log;
    World world;
    InstallHostMessages(world);
    Inbox* inbox = world.CreateObject("inbox")->AddComponent<Inbox>();
    world.Frame(1 / 60.f);

    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t)
        hosts.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                HostMessages::Send("inbox", "Take", std::to_string(t) + ":" + std::to_string(i));
        });
    while (inbox->got.size() < size_t(kThreads * kEach)) world.Frame(1 / 60.f);
    for (auto& h : hosts) h.join();
    world.Frame(1 / 60.f);
    ASSERT_EQ(inbox->got.size(), size_t(kThreads * kEach)) << "nothing lost, nothing doubled";
    std::vector<int> next(kThreads, 0);
    for (const std::string& s : inbox->got) {
        const int t = std::stoi(s.substr(0, s.find(':')));
        EXPECT_EQ(std::stoi(s.substr(s.find(':') + 1)), next[size_t(t)]++) << "each thread's own order";
    }

    // Delivery is at the start of the next frame; a message sent by a method waits one more.
    inbox->got.clear();
    inbox->frames.clear();
    HostMessages::Send("inbox", "Take", "echo");
    HostMessages::Send("inbox", "Other", "x");
    EXPECT_TRUE(inbox->got.empty()) << "nothing is delivered on the host's thread";
    world.Frame(1 / 60.f);
    world.Frame(1 / 60.f);
    EXPECT_EQ(inbox->got, (std::vector<std::string>{"echo", "other:x", "echoed"}));
    ASSERT_EQ(inbox->frames.size(), 2u);
    EXPECT_EQ(inbox->frames[1], inbox->frames[0] + 1);

    // Wrong addresses and a failing method: a line each, and the next message still arrives.
    HostMessages::Send("nobody", "Take", "a");
    HostMessages::Send("inbox", "Missing", "b");
    HostMessages::Send("inbox", "Take", "throw");
    HostMessages::Send("inbox", "Take", "after");
    world.Frame(1 / 60.f);
    EXPECT_TRUE(log.Contains("host message to nobody.Take (1 bytes) dropped: no active object of that name"));
    EXPECT_TRUE(log.Contains("host message to inbox.Missing (1 bytes) dropped: the object has no such method"));
    EXPECT_TRUE(log.ContainsError("host message to inbox.Take (5 bytes) failed: the method failed"));
    EXPECT_EQ(inbox->got.back(), "after");
    EXPECT_EQ(HostMessages::PendingCount(), 0u);
}

}  // namespace
