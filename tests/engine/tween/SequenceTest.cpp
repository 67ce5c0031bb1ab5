/*
 * Checks sequences, which place tweens, pauses and callbacks on one timeline and drive them
 * together. The fixture steps the manager at a fixed 60 frames a second and counts the frames, so
 * a time in seconds times 60 is the frame to look at. The tests compare values, numbers of writes
 * and the callbacks' frame stamps with a timeline worked out by hand, and cover loops, kills,
 * pauses and nested sequences.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

class SequenceTest : public testing_tween::TweenTestBase {
protected:
    void Frame() {
        // The count goes up before the step, so a callback that fires within the step is stamped
        // with the current frame: one due at 0.5 s reads @30.
        ++frame;
        m.Step(kDt, kDt);
    }
    void FramesUntil(int last) {
        while (frame < last) Frame();
    }
    std::function<void()> Mark(const char* name) {
        // The frame is read when the callback fires, not when it is made. Only the pointer to the
        // name is kept, so the text must live as long as the callback, as string literals do.
        return [this, name] { events.push_back(std::string(name) + "@" + std::to_string(frame)); };
    }

    int frame = 0;
    std::vector<std::string> events;
};

TEST_F(SequenceTest, AppendJoinIntervalAndCallbacksKeepTheirTimes) {
    Target x, y, z;
    // The timeline: x from 0 to 0.5, a pause to 0.75, then y from 0.75 to 1.25. Join starts z
    // together with y, and z ends at 1.0 without changing the total of 1.25.
    Sequence s = m.CreateSequence()
                     .Append(ToLinear(x, 1.0f, 0.5f))
                     .AppendCallback(Mark("a"))
                     .AppendInterval(0.25f)
                     .AppendCallback(Mark("b"))
                     .Append(ToLinear(y, 1.0f, 0.5f))
                     .Join(ToLinear(z, 2.0f, 0.25f))
                     .InsertCallback(0.5f, Mark("a2"))
                     .OnComplete(Mark("done"));
    EXPECT_EQ(m.ActiveCount(), 1) << "nested tweens belong to the sequence";
    EXPECT_FLOAT_EQ(s.Duration(), 1.25f);

    FramesUntil(15);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f);
    FramesUntil(30);
    EXPECT_EQ(x.value, 1.0f);
    // Frame 44 is at 0.733 s, the last frame before y and z start at 0.75.
    FramesUntil(44);
    EXPECT_EQ(y.writes + z.writes, 0) << "nothing after the interval has started";
    FramesUntil(60);
    EXPECT_EQ(z.value, 2.0f);
    EXPECT_NEAR(y.value, 0.5f, 1e-4f);
    FramesUntil(75);
    EXPECT_EQ(y.value, 1.0f);
    EXPECT_EQ(x.writes, 30) << "a finished nested tween is left alone";
    // Both a and a2 are due at 0.5 s, and the one added first runs first, although a2 was inserted
    // after later steps.
    EXPECT_EQ(events, (std::vector<std::string>{"a@30", "a2@30", "b@45", "done@75"}));
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(m.ActiveCount(), 0);
}

TEST_F(SequenceTest, InsertPrependAndNestedDelaysPlaceTweensOnTheTimeline) {
    Target x, y, w;
    Sequence s = m.CreateSequence()
                     .Insert(1.0f, ToLinear(x, 1.0f, 0.5f))             // 1.0 .. 1.5
                     .PrependInterval(0.5f)                             // x: 1.5 .. 2.0
                     .Prepend(ToLinear(y, 1.0f, 0.25f))                 // y: 0 .. 0.25, x: 1.75 .. 2.25
                     .Append(ToLinear(w, 1.0f, 0.5f).SetDelay(0.25f));  // w: 2.5 .. 3.0
    EXPECT_FLOAT_EQ(s.Duration(), 3.0f);
    FramesUntil(15);
    EXPECT_EQ(y.value, 1.0f);
    // Frame 104 is at 1.733 s, just before x starts at 1.75; frame 120 is at 2.0, the middle of
    // its run.
    FramesUntil(104);
    EXPECT_EQ(x.writes, 0);
    FramesUntil(120);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f);
    // Frame 149 is at 2.483 s. The sequence has already passed the end of x at 2.25, but the delay
    // holds w back until 2.5.
    FramesUntil(149);
    EXPECT_EQ(w.writes, 0);
    FramesUntil(180);
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_EQ(w.value, 1.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, EndlessPulseRepeatsUntilKilledAndItsKillActionRestores) {
    const float base = 2.0f;
    float scale = base;
    int ticks = 0, completes = 0, kills = 0;
    Sequence s = m.CreateSequence()
                     .Append(m.To(&scale, base * 1.5f, 0.5f))
                     .Append(m.To(&scale, base, 0.5f))
                     .AppendCallback([&] { ++ticks; })
                     .SetLoops(-1)
                     .OnComplete([&] { ++completes; })
                     .OnKill([&] {
                         scale = base;
                         ++kills;
                     });
    // Frames 15 and 75 are one loop of a second apart, so they must show the same value.
    FramesUntil(15);
    const float early = scale;
    FramesUntil(75);
    EXPECT_NEAR(scale, early, 1e-5f) << "every loop plays the same";
    float low = scale, high = scale;
    while (frame < 600) {
        Frame();
        low = std::min(low, scale);
        high = std::max(high, scale);
    }
    EXPECT_GE(low, base);
    EXPECT_LE(high, base * 1.5f);
    EXPECT_GT(high, base * 1.49f);
    // Frame 600 ends the tenth loop. The callback at the end of the timeline runs once in each,
    // while completion never comes for an endless sequence.
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(s.IsPlaying());
    // Stops a quarter of a second into a loop, with the scale on its way up, so only the kill
    // action can bring it back to base.
    FramesUntil(615);
    s.Kill();
    EXPECT_EQ(scale, base);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(m.ActiveCount(), 0);
}

TEST_F(SequenceTest, FadeInHoldThenHideAtOnceAndANewTipStartsFromTheCurrentAlpha) {
    float alpha = 0.2f;
    // The lambda builds a new sequence for each tip. The last tween has no duration, so the alpha
    // drops to 0 in one step at 1.0 s, which is frame 60.
    auto tip = [&] {
        return m.CreateSequence()
            .Append(m.To(&alpha, 1.0f, 0.3f))
            .AppendInterval(0.7f)
            .Append(m.To(&alpha, 0.0f, 0.0f));
    };
    Sequence s = tip();
    FramesUntil(18);
    EXPECT_EQ(alpha, 1.0f);
    FramesUntil(59);
    EXPECT_EQ(alpha, 1.0f);
    FramesUntil(60);
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_FALSE(s.IsActive());

    s = tip();
    FramesUntil(66);
    // Six of 18 frames with the default OutQuad bring the alpha to about 0.56. The new tip's first
    // frame adds about 0.05; had it started again from 0, the alpha would be near 0.11 and fall
    // below this value.
    const float partway = alpha;
    s.Kill();
    s = tip();
    Frame();
    EXPECT_GE(alpha, partway);
    EXPECT_LT(alpha, partway + 0.1f);
}

TEST_F(SequenceTest, NestedTweensAreDrivenOnlyByTheirSequence) {
    Target x;
    TweenHandle inner = ToLinear(x, 1.0f, 1.0f);
    Sequence s = m.CreateSequence().Append(inner);
    inner.Kill();  // control calls on a nested tween are ignored
    inner.Pause();
    FramesUntil(30);
    EXPECT_EQ(x.writes, 30);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f);
    // Pausing the sequence stops the nested tween as well: it is no longer playing and writes
    // nothing, but it stays active.
    s.Pause();
    FramesUntil(40);
    EXPECT_EQ(x.writes, 30);
    EXPECT_FALSE(inner.IsPlaying());
    EXPECT_TRUE(inner.IsActive());
    s.Play();
    s.Kill(true);
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_FALSE(inner.IsActive());

    LogCapture log;
    Target y;
    TweenHandle started = ToLinear(y, 1.0f, 1.0f);
    // One frame is enough to start the tween on its own. The sequence then refuses it with a log
    // message and stays empty, with a duration of 0.
    Frame();
    Sequence late = m.CreateSequence().Append(started);
    EXPECT_TRUE(log.Contains("already started"));
    EXPECT_EQ(late.Duration(), 0.0f);
}

TEST_F(SequenceTest, KillWithCompletionRunsTheRestOfTheTimeline) {
    Target x, y;
    Sequence s = m.CreateSequence()
                     .Append(ToLinear(x, 1.0f, 0.5f))
                     .AppendCallback(Mark("mid"))
                     .Append(ToLinear(y, 3.0f, 0.5f))
                     .AppendCallback(Mark("end"))
                     .OnComplete(Mark("done"))
                     .OnKill(Mark("kill"));
    FramesUntil(10);
    s.Kill(true);
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_EQ(y.value, 3.0f);
    // The kill plays the whole rest of the timeline within one call, so each stamp is frame 10.
    // The order still holds: callbacks along the timeline, then completion, then the kill action.
    EXPECT_EQ(events, (std::vector<std::string>{"mid@10", "end@10", "done@10", "kill@10"}));
}

TEST_F(SequenceTest, ACallbackThatKillsTheSequenceStopsTheRestOfTheStep) {
    Target x, y;
    // Declared before it is assigned, so that the callback can hold a reference to it and finds
    // the finished handle when it runs.
    Sequence s;
    s = m.CreateSequence()
            .Append(ToLinear(x, 1.0f, 0.5f))
            .AppendCallback([&] { s.Kill(); })
            .Append(ToLinear(y, 1.0f, 0.5f));  // starts at the callback's time, after it
    FramesUntil(60);
    EXPECT_EQ(x.value, 1.0f);
    EXPECT_EQ(y.writes, 0);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, AnExpiredLinkDropsOnlyThatNestedTween) {
    auto life = std::make_shared<int>(0);
    Target a, b;
    int aKills = 0, done = 0;
    m.CreateSequence()
        .Append(ToLinear(a, 1.0f, 0.5f).SetLink(life).OnKill([&] { ++aKills; }))
        .Join(ToLinear(b, 1.0f, 0.5f))
        .OnComplete([&] { ++done; });
    FramesUntil(10);
    // Ends the link after ten frames. Tween a stops there with ten writes and one kill call, while
    // b runs on and the sequence still completes.
    life.reset();
    FramesUntil(60);
    EXPECT_EQ(a.writes, 10);
    EXPECT_EQ(aKills, 1);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(SequenceTest, YoyoPlaysTheTimelineBackAndNestedSequencesRestart) {
    Target x;
    int forwardCalls = 0;
    m.CreateSequence()
        .Append(ToLinear(x, 1.0f, 0.5f))
        .AppendCallback([&] { ++forwardCalls; })
        .SetLoops(2, LoopType::Yoyo);
    // The first loop ends at frame 30 and the second runs backwards, so x is at 0.5 on frame 45
    // and back at 0 on frame 60.
    FramesUntil(30);
    EXPECT_NEAR(x.value, 1.0f, 1e-4f);
    FramesUntil(45);
    EXPECT_NEAR(x.value, 0.5f, 1e-4f);
    FramesUntil(60);
    EXPECT_EQ(x.value, 0.0f);
    // The callback counts on the way forward only; playing the timeline back does not run it
    // again.
    EXPECT_EQ(forwardCalls, 1);

    Target y;
    // The inner sequence raises y for 15 frames and lowers it for 15; the outer one adds a pause
    // of 30, which makes a loop of 60 frames.
    Sequence inner = m.CreateSequence().Append(ToLinear(y, 1.0f, 0.25f)).Append(ToLinear(y, 0.0f, 0.25f));
    int outerLoops = 0;
    m.CreateSequence().Append(inner).AppendInterval(0.5f).SetLoops(-1).OnStepComplete([&] { ++outerLoops; });
    for (int loop = 0; loop < 4; ++loop) {
        // The leading 60 is the time already used by the yoyo part above, as the frame count goes
        // on through the test.
        FramesUntil(60 + loop * 60 + 15);
        EXPECT_NEAR(y.value, 1.0f, 1e-4f) << "loop " << loop;
        FramesUntil(60 + loop * 60 + 30);
        EXPECT_NEAR(y.value, 0.0f, 1e-4f) << "loop " << loop;
    }
    // The last look is at frame 270, within the fourth loop, so only the loops ending at 120, 180
    // and 240 have been counted.
    EXPECT_EQ(outerLoops, 3);
}

}  // namespace
}  // namespace engine
