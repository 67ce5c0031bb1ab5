/*
 * Steps tween managers frame by frame and checks the target values, callback counts and handle
 * state that result. A chain on the manager registers a tween and returns a handle, and Step then
 * moves the target and runs the callbacks. Most tests use the fixture's manager m, while those
 * that loop over cases build a local one, so no tween carries over from one case to the next.
 * Callbacks capture test locals by reference, so those locals have to be alive whenever a step or
 * a kill can run them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/tween/TweenManager.h"

namespace engine {
namespace {

class TweenTest : public testing_tween::TweenTestBase {};

// No ease is set, so this also pins the default one: at half time out-quad gives 1 - 0.5 * 0.5 =
// 0.75 of the way, or 0.55.
TEST_F(TweenTest, FinishesExactlyOnTheEndValueAndCallsBackOnce) {
    Target x{0.1f};
    int completes = 0, kills = 0, starts = 0;
    TweenHandle h = m.To([&] { return x.value; }, [&](float v) { x.value = v; }, 0.7f, 1.0f)
                        .OnStart([&] { ++starts; })
                        .OnComplete([&] { ++completes; })
                        .OnKill([&] { ++kills; });
    EXPECT_EQ(x.value, 0.1f) << "nothing moves before the first step";
    Frames(30);
    EXPECT_NEAR(x.value, 0.1f + 0.6f * 0.75f, 1e-4f);  // out-quad at half time
    Frames(29);
    // At 59/60 of the time out-quad is 1/3600 short of the end, about 0.6998, so the value is
    // still below 0.7.
    EXPECT_LT(x.value, 0.7f);
    EXPECT_EQ(completes, 0);
    Frames(1);  // 60 frames of 1/60 s finish a 1 s tween
    // Exact comparison: the last write has to be the end value itself, since start plus difference
    // could round to a neighbouring float.
    EXPECT_EQ(x.value, 0.7f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(m.ActiveCount(), 0);
    Frames(30);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
}

// The 0.5 s delay takes 30 frames. Frame 30 uses it up, reads the start value and writes it back
// at progress 0, so the outside change to 4 is picked up and not overwritten by a stale 0.
TEST_F(TweenTest, StartValueIsReadAtTheStartAfterTheDelay) {
    Target x{0.0f};
    int starts = 0;
    ToLinear(x, 10.0f, 1.0f).SetDelay(0.5f).OnStart([&] { ++starts; });
    Frames(29);
    EXPECT_EQ(x.writes, 0);
    EXPECT_EQ(starts, 0);
    x.value = 4.0f;  // moved by someone else during the delay
    Frames(1);
    EXPECT_EQ(starts, 1);
    EXPECT_NEAR(x.value, 4.0f, 1e-4f);
    Frames(30);
    // Halfway from the late start value: 4 + (10 - 4) * 0.5 = 7.
    EXPECT_NEAR(x.value, 7.0f, 1e-4f);
    Frames(30);
    EXPECT_EQ(x.value, 10.0f);
    EXPECT_EQ(m.ActiveCount(), 0);
}

// With no duration there is no progress to divide out: the first step writes the end value and
// completes.
TEST_F(TweenTest, ZeroDurationCompletesOnTheFirstStep) {
    float x = 3.0f;
    int completes = 0;
    m.To(&x, 0.0f, 0.0f).OnComplete([&] { ++completes; });
    Frames(1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(m.ActiveCount(), 0);
}

// SetRelative adds the end to the start value, 3 + 2 = 5. From swaps the ends, so b and c run from
// 10 back to the 3 they held.
TEST_F(TweenTest, RelativeAndFrom) {
    float a = 3.0f, b = 3.0f, c = 3.0f;
    m.To(&a, 2.0f, 1.0f).SetRelative();
    m.To(&b, 10.0f, 1.0f).From();
    m.To(&c, 10.0f, 1.0f).SetEase(Ease::Linear).From();
    Frames(1);
    EXPECT_GT(b, 9.0f) << "a from-tween starts at the given value";
    Frames(29);
    // Linear from 10 to 3 at half time: 10 - 7 * 0.5 = 6.5.
    EXPECT_NEAR(c, 6.5f, 1e-4f);
    Frames(30);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(b, 3.0f);
}

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    // Frames must ascend, because the test's counter never goes back, and stay below 60 * loops,
    // because the tween must not have completed at any of them.
    std::vector<std::pair<int, float>> frameValues;  // cumulative frame -> value
    // The last loop counts too, so this equals the number of loops.
    int stepCompletes;
    // A yoyo with an even number of loops ends back on the start value, with an odd number on the
    // end value.
    float finalValue;
};

TEST_F(TweenTest, FiniteLoops) {
    // On a loop boundary the value already belongs to the next loop: restart shows 0 at frame 60,
    // while yoyo shows 1, where its way back begins. Frame 75 is 15 frames into that way back,
    // hence 0.75.
    const LoopCase cases[] = {
        {"restart x2", 2, LoopType::Restart, {{30, 0.5f}, {60, 0.0f}, {90, 0.5f}}, 2, 1.0f},
        {"yoyo x2", 2, LoopType::Yoyo, {{30, 0.5f}, {60, 1.0f}, {75, 0.75f}, {90, 0.5f}}, 2, 0.0f},
        {"yoyo x3", 3, LoopType::Yoyo, {{60, 1.0f}, {120, 0.0f}, {150, 0.5f}}, 3, 1.0f},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager local;
        float x = 0.0f;
        int steps = 0, completes = 0;
        local.To(&x, 1.0f, 1.0f)
            .SetEase(Ease::Linear)
            .SetLoops(c.loops, c.type)
            .OnStepComplete([&] { ++steps; })
            .OnComplete([&] { ++completes; });
        int frame = 0;
        for (const auto& [at, value] : c.frameValues) {
            for (; frame < at; ++frame) local.Step(kDt, kDt);
            EXPECT_NEAR(x, value, 1e-4f) << "frame " << at;
            EXPECT_EQ(completes, 0);
        }
        // One loop lasts 1 s, or 60 frames, so two loops finish on frame 120 and three on frame
        // 180.
        for (; frame < 60 * c.loops; ++frame) local.Step(kDt, kDt);
        EXPECT_EQ(x, c.finalValue);
        EXPECT_EQ(steps, c.stepCompletes);
        EXPECT_EQ(completes, 1);
        EXPECT_EQ(local.ActiveCount(), 0);
    }
}

// A loop of 0.25 s takes 15 frames, so 600 frames complete 600 / 15 = 40 loops, each reported by
// OnStepComplete but none by OnComplete.
TEST_F(TweenTest, EndlessLoopNeverCompletesUntilKilledWithCompletion) {
    Target x;
    int steps = 0, completes = 0, kills = 0;
    TweenHandle h = ToLinear(x, 1.0f, 0.25f)
                        .SetLoops(-1, LoopType::Restart)
                        .OnStepComplete([&] { ++steps; })
                        .OnComplete([&] { ++completes; })
                        .OnKill([&] { ++kills; });
    Frames(600);
    EXPECT_TRUE(h.IsPlaying());
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(steps, 40);
    EXPECT_TRUE(std::isinf(h.Duration()));
    Frames(5);
    // 5 of the 15 frames of loop 41 have passed, which is a third of the way.
    EXPECT_NEAR(x.value, 1.0f / 3.0f, 1e-3f);
    h.Kill(true);  // to the end of the loop it is in
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
}

TEST_F(TweenTest, KillWithAndWithoutCompletion) {
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "Kill(true)" : "Kill(false)");
        TweenManager local;
        float x = 0.0f;
        int completes = 0, kills = 0;
        TweenHandle h = local.To(&x, 8.0f, 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
        for (int i = 0; i < 20; ++i) local.Step(kDt, kDt);
        // After 20 of 60 frames out-quad has covered 1 - (2/3)^2 = 5/9 of the way, about 4.44,
        // clearly apart from both 0 and 8.
        const float before = x;
        h.Kill(complete);
        h.Kill(complete);  // a second kill on a dead handle does nothing
        EXPECT_EQ(x, complete ? 8.0f : before);
        EXPECT_EQ(completes, complete ? 1 : 0);
        EXPECT_EQ(kills, 1);
        EXPECT_FALSE(h.IsActive());
        EXPECT_EQ(local.ActiveCount(), 0);
        // Enough frames to finish the tween if the manager were still stepping it.
        for (int i = 0; i < 60; ++i) local.Step(kDt, kDt);
        EXPECT_EQ(x, complete ? 8.0f : before);
        EXPECT_EQ(kills, 1);
    }
}

// No step has run and the 3 s delay is untouched, so the kill itself has to do the start: it reads
// 2, adds the relative 1, writes 3 and runs OnStart.
TEST_F(TweenTest, KillWithCompletionBeforeTheStartStillUsesTheCurrentValue) {
    float x = 2.0f;
    int starts = 0;
    m.To(&x, 1.0f, 1.0f).SetRelative().SetDelay(3.0f).OnStart([&] { ++starts; }).Kill(true);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, DeadHandlesAreHarmless) {
    // A default-constructed handle refers to no tween. Queries return false or zero, and setters
    // do nothing but still chain.
    TweenHandle none;
    EXPECT_FALSE(none.IsActive());
    none.Kill(true);
    none.Restart();
    none.SetEase(Ease::InQuad).SetLoops(3).OnComplete([] { FAIL(); });
    EXPECT_EQ(none.Elapsed(), 0.0f);

    float x = 0.0f;
    TweenHandle done = m.To(&x, 1.0f, 0.0f);
    Frames(1);
    int calls = 0;
    // The tween ended in the step above, so this callback is not attached and neither Play nor
    // Restart revives it.
    done.OnComplete([&] { ++calls; }).Play();
    done.Restart();
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(x, 1.0f);
}

TEST_F(TweenTest, KillFromItsOwnUpdate) {
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "plain");
        TweenManager local;
        Target x;
        int updates = 0, completes = 0, kills = 0;
        // Declared ahead of the tween because OnUpdate captures it by reference. It is filled in
        // once the chain returns, before the first step can run the callback.
        TweenHandle h;
        h = local
                .To([&] { return x.value; },
                    [&](float v) {
                        x.value = v;
                        ++x.writes;
                    },
                    5.0f, 1.0f)
                .OnUpdate([&] {
                    if (++updates == 10) h.Kill(complete);
                    EXPECT_FALSE(updates == 10 && h.IsActive()) << "inactive as soon as it is killed";
                })
                .OnComplete([&] { ++completes; })
                .OnKill([&] { ++kills; });
        for (int i = 0; i < 60; ++i) local.Step(kDt, kDt);
        EXPECT_EQ(kills, 1);
        EXPECT_EQ(completes, complete ? 1 : 0);
        // The value is written before OnUpdate runs, so the tenth update sees ten writes.
        // Kill(true) adds one more for the end value.
        EXPECT_EQ(x.writes, complete ? 11 : 10);
        if (complete) {
            EXPECT_EQ(x.value, 5.0f);
        }
    }
}

// Tweens step in the order they were created. The call fires on frame 3 (0.05 s), after the first
// tween has moved and before the last one's turn.
TEST_F(TweenTest, KillFromAnotherTweensCallbackStopsItThisFrame) {
    Target before, after;
    TweenHandle first = ToLinear(before, 1.0f, 1.0f);
    TweenHandle killer = m.DelayedCall(0.05f, [&] {
        first.Kill();
        // The id is derived from the target's address, so the same expression here and in SetId
        // finds the tween without a handle.
        m.Kill(TweenIdOf(&after));
    });
    ToLinear(after, 1.0f, 1.0f).SetId(TweenIdOf(&after));
    Frames(3);
    EXPECT_FALSE(killer.IsActive());
    EXPECT_EQ(before.writes, 3) << "stepped ahead of the killer in that frame";
    EXPECT_EQ(after.writes, 2) << "killed before its turn: not stepped again";
    Frames(10);
    EXPECT_EQ(before.writes, 3);
    EXPECT_EQ(after.writes, 2);
    EXPECT_EQ(m.ActiveCount(), 0);
}

// The zero-duration tween comes first and is gone when the delayed call runs, so the count of 2 is
// the new tween plus the call itself.
TEST_F(TweenTest, TweensCreatedOrKilledAllDuringAStep) {
    Target spawned;
    int spawnedKills = 0;
    ToLinear(spawned, 1.0f, 0.0f);  // a placeholder that completes at once
    m.DelayedCall(0.0f, [&] {
        ToLinear(spawned, 2.0f, 1.0f).OnKill([&] { ++spawnedKills; });
        EXPECT_EQ(m.ActiveCount(), 2) << "the new tween counts at once, beside this call";
    });
    Frames(1);
    // A baseline, so the next check holds however many writes the placeholder made.
    const int writes = spawned.writes;
    Frames(1);
    EXPECT_EQ(spawned.writes, writes + 1) << "a tween made during a step starts at the next one";

    int killerKills = 0;
    Target other;
    ToLinear(other, 1.0f, 1.0f);
    // KillAll also hits the tween whose callback is running. Its OnKill must still run once, not a
    // second time when the call finishes.
    m.DelayedCall(0.0f, [&] { m.KillAll(); }).OnKill([&] { ++killerKills; });
    Frames(1);
    EXPECT_EQ(spawnedKills, 1);
    EXPECT_EQ(killerKills, 1);
    EXPECT_EQ(m.ActiveCount(), 0);
}

TEST_F(TweenTest, ExpiredLinkKillsWithoutTouchingTheTarget) {
    // The link must not keep this object alive: resetting the last shared_ptr here is what makes
    // it expire.
    auto life = std::make_shared<int>(0);
    Target x;
    int completes = 0, kills = 0;
    TweenHandle h = ToLinear(x, 1.0f, 1.0f).SetLink(life).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    Frames(10);
    EXPECT_EQ(x.writes, 10);
    life.reset();
    EXPECT_TRUE(h.IsActive()) << "noticed at the next step";
    h.Kill(true);  // completing needs the target: only the kill happens
    Frames(10);
    EXPECT_EQ(x.writes, 10);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);

    auto life2 = std::make_shared<int>(0);
    ToLinear(x, 1.0f, 1.0f).SetLink(life2).OnKill([&] { ++kills; });
    Frames(1);
    life2.reset();
    Frames(1);
    // 10 writes from the first tween and 1 from this one. The step after the expiry kills it
    // before writing.
    EXPECT_EQ(x.writes, 11);
    EXPECT_EQ(kills, 2);
    EXPECT_EQ(m.ActiveCount(), 0);
}

// Step takes the scaled time first and the real time second. SetUpdate(true) puts a tween on the
// real one.
TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
    float scaled = 0.0f, real = 0.0f;
    m.To(&scaled, 1.0f, 1.0f).SetEase(Ease::Linear);
    m.To(&real, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(true);
    for (int i = 0; i < 30; ++i) m.Step(0.0f, kDt);  // time scale 0
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_NEAR(real, 0.5f, 1e-4f);
    for (int i = 0; i < 30; ++i) m.Step(kDt * 0.5f, kDt);  // time scale 0.5
    // 30 frames at half speed are 0.25 s of scaled time, added to nothing from the first 30.
    EXPECT_NEAR(scaled, 0.25f, 1e-4f);
    EXPECT_EQ(real, 1.0f);
}

TEST_F(TweenTest, PausePlayRestartAndElapsed) {
    Target x;
    int starts = 0;
    TweenHandle h = ToLinear(x, 1.0f, 1.0f).SetDelay(0.25f).OnStart([&] { ++starts; });
    Frames(45);
    // 45 frames less the 15 of the delay leave 30, so Elapsed does not count the delay.
    EXPECT_NEAR(h.Elapsed(), 0.5f, 1e-4f);
    h.Pause();
    EXPECT_TRUE(h.IsActive());
    EXPECT_FALSE(h.IsPlaying());
    Frames(30);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f);
    h.Play();
    Frames(15);
    EXPECT_NEAR(x.value, 0.75f, 1e-4f);
    h.Restart();
    EXPECT_EQ(x.value, 0.0f) << "back on the start value at once";
    EXPECT_EQ(h.Elapsed(), 0.0f);
    Frames(15 + 30);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f) << "the delay plays again";
    Frames(30);
    EXPECT_EQ(x.value, 1.0f);
    // OnStart does not run again after a Restart, although the delay does.
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, RestartFromOnCompleteKeepsItRunning) {
    Target x;
    int completes = 0;
    TweenHandle h;
    h = ToLinear(x, 1.0f, 0.5f).OnComplete([&] {
        // The restart happens while the tween is completing, so the manager must look at its state
        // again after the callback before removing it.
        if (++completes < 3) h.Restart();
    });
    Frames(30);
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(h.IsActive());
    // Two more runs of 30 frames each. The third completion does not restart, which lets the tween
    // end.
    Frames(60);
    EXPECT_EQ(completes, 3);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(x.value, 1.0f);
}

TEST_F(TweenTest, KillById) {
    float a = 0, b = 0, c = 0;
    m.To(&a, 1.0f, 1.0f).SetId(7);
    m.To(&b, 1.0f, 1.0f).SetId(7);
    m.To(&c, 1.0f, 1.0f).SetId(8);
    EXPECT_TRUE(m.IsTweening(7));
    // Kill by id returns how many tweens it ended, and with true it completes them even though no
    // step has run.
    EXPECT_EQ(m.Kill(7, true), 2);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_FALSE(m.IsTweening(7));
    EXPECT_EQ(m.Kill(0), 0) << "0 is no id";
    EXPECT_EQ(m.ActiveCount(), 1);
}

TEST_F(TweenTest, MathValueTypes) {
    Vector3 p{0, 0, 0};
    Color col{1, 1, 1, 0};
    Quaternion q = Quaternion::identity();
    Vector2 anchored{600, 0};
    m.To(&p, Vector3{2, 4, -6}, 1.0f).SetEase(Ease::Linear);
    m.To(&col, Color{1, 1, 1, 1}, 0.2f);
    m.To(&q, Quaternion::Euler(0, 90, 0), 1.0f).SetEase(Ease::Linear);
    m.To(&anchored, Vector2{0, 0}, 0.5f);
    Frames(30);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    // Halfway to 90 degrees about y is 45. The angle between rotations is compared because q and
    // -q stand for the same one.
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 45, 0)), 0.0f, 0.1f);
    Frames(30);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.z, -6.0f);
    EXPECT_EQ(col.a, 1.0f);
    EXPECT_EQ(anchored.x, 0.0f);
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 0.0f, 0.1f);
}

// 0.7 s is 42 frames, so 500 frames cross 11 loop boundaries in both directions. The floats are
// compared exactly, without a tolerance.
TEST_F(TweenTest, SameFramesGiveTheSameValues) {
    auto trace = [](float dt) {
        TweenManager local;
        float x = 0.0f;
        local.To(&x, 1.0f, 0.7f).SetEase(Ease::OutElastic).SetLoops(-1, LoopType::Yoyo);
        std::vector<float> values;
        for (int i = 0; i < 500; ++i) {
            local.Step(dt, dt);
            values.push_back(x);
        }
        return values;
    };
    EXPECT_EQ(trace(kDt), trace(kDt));
}

// Tweens started inside an engine belong to it and end with it; the outer engine's manager
// never sees them.
TEST_F(TweenTest, EachEngineHasItsOwnDefaultManager) {
    TweenManager& outer = TweenManager::Default();
    float x = 0.0f;
    {
        // Constructing the engine switches Default() to its own manager, and leaving the block
        // switches it back.
        engine::Engine inner;
        Tweens::To(&x, 1.0f, 0.5f);
        EXPECT_NE(&TweenManager::Default(), &outer);
        EXPECT_EQ(TweenManager::Default().ActiveCount(), 1);
        EXPECT_EQ(outer.ActiveCount(), 0);
        // A single step as long as the tween finishes it.
        TweenManager::Default().Step(0.5f, 0.5f);
        EXPECT_EQ(x, 1.0f);
    }
    EXPECT_EQ(&TweenManager::Default(), &outer);
}

TEST_F(TweenTest, NestedStepIsRefused) {
    // Has to exist before the step, so that it catches the error logged when the callback calls
    // Step again.
    LogCapture log;
    m.DelayedCall(0.0f, [&] { m.Step(kDt, kDt); });
    Frames(1);
    EXPECT_TRUE(log.ContainsError("inside a step"));
}

}  // namespace
}  // namespace engine
