/*
 * Runs coroutines and timed calls on a behaviour in a TestWorld, stepping frames to see when each
 * one resumes, stops or falls due. A routine runs at once up to its first wait and is then resumed
 * by the frames that follow, so a counter in a loop is one ahead of the number of steps. Waits and
 * timers follow either the scaled or the unscaled clock, which the tests pull apart through
 * Time::timeScale. The last tests ask the scheduler how long a loop may sleep before it has work.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {
// Stamps its own callbacks with the frame number, so a routine's marks can be placed before,
// between or after them.
struct Host : Behaviour {
    std::vector<std::string> events;
    void Update() override { events.push_back("Update" + std::to_string(Time::frameCount)); }
    void LateUpdate() override { events.push_back("Late" + std::to_string(Time::frameCount)); }
};

struct RoutineTest : ::testing::Test {
    TestWorld tw;
    Host* host = nullptr;
    void SetUp() override { host = tw.world().CreateObject("host")->AddComponent<Host>(); }
    // Writes into the same list as the host's callbacks, which gives one common order.
    void Mark(const std::string& s) { host->events.push_back(s); }
};

// An IsDone method is all this type offers, and that is enough for a routine to wait on it with
// co_await.
struct FakeOperation {
    bool done = false;
    bool IsDone() const { return done; }
};
}  // namespace

TEST_F(RoutineTest, WaitsResumeInTheirPhase) {
    int64_t resumedAt = -1;
    auto r = [&]() -> Routine {
        co_await Wait(0.1f);
        resumedAt = Time::frameCount;
    };
    host->StartRoutine(r());
    // Five frames make about 0.083 s, still short of the 0.1 s asked for.
    tw.Step(5);
    EXPECT_EQ(resumedAt, -1);
    tw.Step();
    EXPECT_EQ(resumedAt, 6) << "0.1 s of scaled time is six frames of 1/60 s";

    // Clears the marks of the first six frames, so the comparison below holds frame 7 alone.
    host->events.clear();
    auto order = [&]() -> Routine {
        Mark("started");
        co_await NextFrame();
        Mark("next");
        co_await EndOfFrame();
        Mark("end");
    };
    host->StartRoutine(order());
    tw.Step();
    // Runs up to its first wait at once; a next-frame wait resumes after Update, before LateUpdate;
    // an end-of-frame wait after LateUpdate (after rendering).
    EXPECT_EQ(host->events, (std::vector<std::string>{"started", "Update7", "next", "Late7", "end"}));
}

TEST_F(RoutineTest, UnscaledWaitIgnoresTimeScaleAndUntilPolls) {
    bool realDone = false, scaledDone = false;
    // Named closures: a coroutine lambda's captures live in the closure, which must outlive it.
    auto real = [&]() -> Routine {
        co_await WaitRealtime(0.5f);
        realDone = true;
    };
    auto scaled = [&]() -> Routine {
        co_await Wait(0.5f);
        scaledDone = true;
    };
    host->StartRoutine(real());
    host->StartRoutine(scaled());
    Time::timeScale = 0.0f;
    // Half a second is 30 frames; the extra one leaves room for rounding. The scaled wait gets no
    // time at all while the scale is 0.
    tw.Step(31);
    EXPECT_TRUE(realDone);
    EXPECT_FALSE(scaledDone);
    Time::timeScale = 1.0f;

    FakeOperation op;
    bool opDone = false;
    auto waitOp = [&]() -> Routine {
        co_await op;
        opDone = true;
    };
    host->StartRoutine(waitOp());
    tw.Step(3);
    EXPECT_FALSE(opDone);
    // Setting the flag resumes nothing by itself; the routine goes on when the next frame finds
    // the operation done.
    op.done = true;
    tw.Step();
    EXPECT_TRUE(opDone);
}

TEST_F(RoutineTest, NestedRoutinesRunInlineAndReturnToTheCaller) {
    std::vector<std::string> log;
    auto inner = [&](int n) -> Routine {
        log.push_back("inner" + std::to_string(n) + " start");
        co_await NextFrame();
        log.push_back("inner" + std::to_string(n) + " end");
    };
    auto outer = [&]() -> Routine {
        log.push_back("outer start");
        co_await inner(1);
        log.push_back("between");
        co_await inner(2);
        log.push_back("outer end");
    };
    RoutineHandle h = host->StartRoutine(outer());
    EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner1 start"}));
    tw.Step();
    // One step carries the routine through "inner1 end", "between" and "inner2 start": the caller
    // goes on in the same frame in which the inner routine ends.
    EXPECT_EQ(log.back(), "inner2 start");
    // The handle stands for the outer routine, which still counts as running while it waits inside
    // an inner one.
    EXPECT_TRUE(h.IsRunning());
    tw.Step();
    EXPECT_EQ(log.back(), "outer end");
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, RoutinesStopByHandleDeactivationAndDestruction) {
    int ticks[3] = {0, 0, 0};
    // The closure has to outlive the routines, as they reach ticks through its capture; the index
    // is a parameter, so each routine has its own.
    auto ticker = [&](int i) -> Routine {
        while (true) {
            ++ticks[i];
            co_await NextFrame();
        }
    };
    RoutineHandle a = host->StartRoutine(ticker(0));
    auto* other = tw.world().CreateObject("other")->AddComponent<Host>();
    other->StartRoutine(ticker(1));
    auto* third = tw.world().CreateObject("third")->AddComponent<Host>();
    third->StartRoutine(ticker(2));
    tw.Step(2);
    // One tick when started and one for each of the two steps.
    EXPECT_EQ(ticks[0], 3);

    host->StopRoutine(a);
    // Deactivating the object stops its routine before the next frame, so its count stays at 3,
    // while Destroy lets one more frame run.
    other->gameObject()->SetActive(false);
    Destroy(third->gameObject());
    tw.Step(3);
    EXPECT_EQ(ticks[0], 3);
    EXPECT_EQ(ticks[1], 3);
    EXPECT_EQ(ticks[2], 4) << "destroyed at the end of that frame, after its routine ran once more";
    host->StopRoutine(a);  // stopping a finished routine does nothing

    // Disabling only the behaviour keeps its routines running.
    int disabledTicks = 0;
    auto counter = [&]() -> Routine {
        while (true) {
            ++disabledTicks;
            co_await NextFrame();
        }
    };
    host->StartRoutine(counter());
    host->SetEnabled(false);
    tw.Step(2);
    // Again one tick at the start and two from the steps, although the behaviour is disabled.
    EXPECT_EQ(disabledTicks, 3);
}

TEST_F(RoutineTest, InvokeRepeatingAndCancel) {
    int once = 0, repeat = 0;
    host->Invoke([&] { ++once; }, 1.0f);
    host->InvokeRepeating([&] { ++repeat; }, 0.1f, 0.1f, "tick");
    EXPECT_TRUE(host->IsInvoking("tick"));
    // 59 frames are about 0.983 s, just short of the single call's delay.
    tw.Step(59);
    EXPECT_EQ(once, 0);
    tw.Step();
    EXPECT_EQ(once, 1);
    // The calls fall at 0.1, 0.2 and so on up to 1.0 s, which makes ten in 60 frames.
    EXPECT_EQ(repeat, 10);
    host->CancelInvoke("tick");
    tw.Step(30);
    EXPECT_EQ(repeat, 10);
    // Asked without a name, it covers every timer of the host: the single call has fired and
    // "tick" is cancelled.
    EXPECT_FALSE(host->IsInvoking());

    host->InvokeRepeating([&] { ++repeat; }, 0.0f, 0.5f);
    // With no initial delay the first call comes in the next frame, and the second would be due
    // half a second later. The object is destroyed well before that.
    tw.Step();
    EXPECT_EQ(repeat, 11);
    Destroy(host->gameObject());
    tw.Step(60);
    EXPECT_EQ(repeat, 11) << "timers die with their behaviour";
}

TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutine) {
    bool after = false;
    auto failing = []() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("boom");
    };
    auto fine = [&]() -> Routine {
        co_await Wait(0.05f);
        after = true;
    };
    host->StartRoutine(failing());
    host->StartRoutine(fine());
    // The failing routine throws in the first of these frames and the other is due about the
    // third, so it can only finish if the scheduler carried on after the exception.
    tw.Step(4);
    EXPECT_TRUE(after);
    EXPECT_TRUE(tw.log().ContainsError("boom"));
}

// The answer is the nearest due time over both clocks, infinite with nothing waiting. The third
// argument is the time scale used to turn scaled waits into real seconds.
TEST_F(RoutineTest, IdleLoopKnowsWhenTheNextWorkIsDue) {
    auto& s = tw.world().routines();
    EXPECT_TRUE(std::isinf(s.SecondsUntilNextWork(Time::time, Time::unscaledTime, 1.0f)));
    host->Invoke([] {}, 2.0f);
    auto waiter = []() -> Routine { co_await WaitRealtime(0.5f); };
    host->StartRoutine(waiter());
    // The timer is 2 s away and the real-time wait 0.5 s, so the nearer one decides.
    EXPECT_NEAR(s.SecondsUntilNextWork(Time::time, Time::unscaledTime, 1.0f), 0.5, 1e-6);
    EXPECT_NEAR(s.SecondsUntilNextWork(Time::time, Time::unscaledTime, 0.0f), 0.5, 1e-6)
        << "a paused clock never brings scaled work closer";
    auto poller = []() -> Routine { co_await NextFrame(); };
    host->StartRoutine(poller());
    // A routine waiting for the next frame leaves no time to sleep, whatever else is pending.
    EXPECT_EQ(s.SecondsUntilNextWork(Time::time, Time::unscaledTime, 1.0f), 0.0);
}

// What a still view waits on keeps no frame coming until it has something to do: a routine
// waiting for an event, a repeating call with nothing to do. Each still runs in the frames
// that run; a wake from a long sleep makes one call, not a catch-up run.
TEST_F(RoutineTest, WorkWithNothingToDoLetsTheLoopSleep) {
    auto& s = tw.world().routines();
    auto until = [&] { return s.SecondsUntilNextWork(Time::time, Time::unscaledTime, 1.0f); };
    bool shown = false, resumed = false;
    const bool* shownFlag = &shown;
    // The flags come in as pointer parameters, which the coroutine keeps itself, so it does not
    // depend on captures of the closure.
    auto waiter = [](const bool* flag, bool* done) -> Routine {
        WaitInstruction w = WaitUntilEvent([flag] { return *flag; });
        co_await std::move(w);
        *done = true;
    };
    host->StartRoutine(waiter(shownFlag, &resumed));
    int ticks = 0;
    bool busy = false;
    // The last argument tells whether the timer has anything to do. While it returns false the
    // timer does not shorten the sleep, yet it is still called in frames that run.
    host->InvokeRepeating([&] { ++ticks; }, 0.1f, 0.1f, "tick", [&] { return busy; });
    EXPECT_TRUE(std::isinf(until())) << "neither the waiting routine nor the idle timer is due";

    // One frame of 2 s passes about twenty beats of 0.1 s.
    tw.Step(1, 2.0f);  // a long sleep, woken by something else
    EXPECT_EQ(ticks, 1) << "one call for the beats the sleep passed over";
    busy = true;
    EXPECT_GT(until(), 0.0) << "a timer with work is due on its next beat";
    EXPECT_LE(until(), 0.1 + 1e-6);
    shown = true;
    EXPECT_EQ(until(), 0.0) << "a frame that set the event asks for the next one";
    tw.Step();
    EXPECT_TRUE(resumed);
}
