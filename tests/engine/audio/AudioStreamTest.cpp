// The scene music, decoded as it plays: the packaged track through the real decoder, played
// side by side with the same track decoded whole, so that every sample the ring gives can be
// checked against the whole decode through the same mixer and the same steps a child's session
// takes (play, pause, seek, the loop over the end, a switch to another track and back).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipBuffer.h"
#include "engine/audio/ClipStream.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/engine/audio/AudioTestUtil.h"

using namespace engine;
using namespace audiotest;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::string MusicPath() {
    return std::string(GLOBE_TEST_SOURCE_DIR) + "/data/audio/bgm.mp3";
}

// The most a streamed source may hold: its ring, 16-bit stereo.
constexpr int64_t kRingBytes = ClipStream::kRingFrames * 2 * 2;

// One engine on the null device playing one clip; every rendered frame is kept.
struct Player {
    explicit Player(std::shared_ptr<AudioClip> clip) {
        audio.Init(true);
        audio.GetNullDevice()->SetCapture(true);
        source = audio.CreateSource();
        source->clip = std::move(clip);
        source->loop = true;
    }
    AudioEngine audio;
    std::unique_ptr<AudioSource> source;
};

TEST(AudioStream, LongMusicKeepsItsBytesAndNoSamples) {
    AudioClipResult streamed = AudioClip::FromFile(MusicPath());
    ASSERT_TRUE(streamed.Ok()) << streamed.error;
    const AudioClip& clip = *streamed.clip;
    EXPECT_TRUE(clip.IsStreamed());
    EXPECT_EQ(clip.SampleBytes(), 0);
    EXPECT_EQ(clip.name, "bgm");

    AudioClipResult whole = AudioClip::DecodeMpegBytes(*clip.EncodedBytes(), "bgm");
    ASSERT_TRUE(whole.Ok()) << whole.error;
    EXPECT_FALSE(whole.clip->IsStreamed());
    // Length and format from the header scan are those of the whole decode.
    EXPECT_EQ(clip.Samples(), whole.clip->Samples());
    EXPECT_EQ(clip.Frequency(), whole.clip->Frequency());
    EXPECT_EQ(clip.Channels(), whole.clip->Channels());
    EXPECT_GT(clip.Length(), AudioClip::kStreamAboveSeconds);
    // The whole decode of this track is what streaming saves.
    EXPECT_GT(whole.clip->SampleBytes(), 100 * kRingBytes);

    // GetData decodes the frames asked for, the same 16-bit samples, also near the end.
    for (int64_t first : {int64_t(0), clip.Samples() / 2, clip.Samples() - 1000}) {
        std::vector<float> a(2000 * 2), b(2000 * 2);
        const int64_t got = clip.GetData(a.data(), first, 2000);
        ASSERT_EQ(got, whole.clip->GetData(b.data(), first, 2000)) << first;
        a.resize(size_t(got) * 2);
        b.resize(size_t(got) * 2);
        EXPECT_EQ(a, b) << first;
    }

    // Short sounds still decode whole.
    AudioClipResult click = AudioClip::FromFile(std::string(GLOBE_TEST_SOURCE_DIR) + "/content/sounds/click.mp3");
    ASSERT_TRUE(click.clip);
    EXPECT_FALSE(click.clip->IsStreamed());
    EXPECT_GT(click.clip->SampleBytes(), 0);
}

TEST(AudioStream, PlaysLoopsPausesSeeksAndSwitchesLikeTheWholeDecode) {
    auto streamedClip = AudioClip::FromFile(MusicPath()).clip;
    ASSERT_TRUE(streamedClip && streamedClip->IsStreamed());
    auto wholeClip = AudioClip::DecodeMpegBytes(*streamedClip->EncodedBytes(), "bgm").clip;
    auto otherStreamed = AudioClip::FromFile(MusicPath()).clip;  // another track object
    auto otherWhole = AudioClip::DecodeMpegBytes(*streamedClip->EncodedBytes(), "bgm").clip;
    ASSERT_TRUE(wholeClip && otherStreamed && otherWhole);

    Player streamed(streamedClip), whole(wholeClip);
    int64_t mostHeld = 0;
    auto both = [&](auto step) {
        step(streamed);
        step(whole);
    };
    auto run = [&](float seconds) {
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) {
            both([](Player& p) { p.audio.Update(kFrame); });
            mostHeld = std::max(mostHeld, streamed.source->StreamBytes());
            ASSERT_FALSE(streamed.source->IsStarved()) << "at " << streamed.source->GetTime() << " s";
        }
    };
    const float length = streamedClip->Length();

    both([](Player& p) { p.source->Play(); });
    run(1.5f);
    both([](Player& p) { p.source->Pause(); });
    run(0.5f);
    EXPECT_FALSE(streamed.source->IsPlaying() && !streamed.source->IsPaused());
    both([](Player& p) { p.source->UnPause(); });
    run(0.5f);
    // A seek to just before the end, then over the loop into the start.
    both([&](Player& p) { p.source->SetTime(length - 0.7f); });
    run(1.5f);
    EXPECT_LT(streamed.source->GetTime(), 1.0f);
    EXPECT_TRUE(streamed.source->IsPlaying());
    // A track switch, then back to the first track (which starts over).
    streamed.source->clip = otherStreamed;
    whole.source->clip = otherWhole;
    both([](Player& p) { p.source->Play(); });
    run(0.5f);
    streamed.source->clip = streamedClip;
    whole.source->clip = wholeClip;
    both([](Player& p) { p.source->Play(); });
    run(0.5f);
    // Not looping: the track plays to its end and the source stops at 0, as a whole clip does.
    both([&](Player& p) {
        p.source->loop = false;
        p.source->SetTime(length - 0.3f);
    });
    run(0.6f);
    EXPECT_FALSE(streamed.source->IsPlaying());
    EXPECT_FLOAT_EQ(streamed.source->GetTime(), 0.0f);
    EXPECT_FALSE(whole.source->IsPlaying());

    const auto& a = streamed.audio.GetNullDevice()->Captured();
    const auto& b = whole.audio.GetNullDevice()->Captured();
    ASSERT_EQ(a.size(), b.size());
    size_t firstDifference = 0;
    while (firstDifference < a.size() && a[firstDifference] == b[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, a.size()) << "first differing output frame " << firstDifference / 2;
    EXPECT_GT(Rms(a), 0.01);  // music, not silence compared with silence

    // The decoded samples held stay within the ring, however long the track.
    EXPECT_GT(mostHeld, 0);
    EXPECT_LE(mostHeld, kRingBytes);
    EXPECT_EQ(streamedClip->SampleBytes(), 0);
}

TEST(AudioStream, TwoSourcesPlayOneTrackEachAtItsOwnPlace) {
    auto clip = AudioClip::FromFile(MusicPath()).clip;
    ASSERT_TRUE(clip && clip->IsStreamed());
    AudioEngine audio;
    audio.Init(true);
    auto a = audio.CreateSource();
    auto b = audio.CreateSource();
    a->clip = clip;
    b->clip = clip;
    a->Play();
    b->Play();
    b->SetTime(30.0f);
    for (int i = 0; i < 60; ++i) audio.Update(kFrame);
    EXPECT_NEAR(a->GetTime(), 1.0f, 0.02f);
    EXPECT_NEAR(b->GetTime(), 31.0f, 0.02f);
    EXPECT_FALSE(a->IsStarved() || b->IsStarved());
}

// On the null device a long step still plays the clip by the clock (tests skip to the end of a
// narration this way): the engine refills the rings as it renders the step.
TEST(AudioStream, ALongStepOnTheNullDevicePlaysOnByTheClock) {
    auto clip = AudioClip::FromFile(MusicPath()).clip;
    ASSERT_TRUE(clip && clip->IsStreamed());
    AudioEngine audio;
    audio.Init(true);
    auto source = audio.CreateSource();
    source->clip = clip;
    source->Play();
    audio.Update(10.0f);
    EXPECT_NEAR(source->GetTime(), 10.0f, 0.02f);
    audio.Update(clip->Length());
    EXPECT_FALSE(source->IsPlaying()) << "played to its end";
}

// A still globe lets the loop sleep for up to a second, longer than a ring lasts: while a
// streamed track plays, the world's next frame comes before the ring runs out, sooner when it
// plays faster; paused or stopped, the music asks for no frame.
TEST(AudioStream, APlayingStreamWakesTheIdleLoopBeforeItsRingRunsOut) {
    World world;
    auto audio = InstallAudio(world, /*nullDevice=*/true);
    auto source = audio->CreateSource();
    source->clip = AudioClip::FromFile(MusicPath()).clip;
    ASSERT_TRUE(source->clip && source->clip->IsStreamed());
    const double ringSeconds = double(ClipStream::kRingFrames) / source->clip->Frequency();
    world.Frame(kFrame);
    EXPECT_TRUE(std::isinf(world.SecondsUntilNextFrame()));

    source->Play();
    world.Frame(kFrame);
    const double due = world.SecondsUntilNextFrame();
    EXPECT_GT(due, 0.1);
    EXPECT_LT(due, ringSeconds * 0.75);
    source->pitch = 2.0f;
    world.Frame(kFrame);
    EXPECT_LT(world.SecondsUntilNextFrame(), ringSeconds / 2 * 0.75);
    // Woken when it asked, the source has not run dry.
    for (int i = 0; i < 10; ++i) world.Frame(float(world.SecondsUntilNextFrame()));
    EXPECT_FALSE(source->IsStarved());

    source->Pause();
    world.Frame(kFrame);
    EXPECT_TRUE(std::isinf(world.SecondsUntilNextFrame()));
    source->UnPause();
    source->Stop();
    world.Frame(kFrame);
    EXPECT_TRUE(std::isinf(world.SecondsUntilNextFrame()));
}

// A track that arrives over the network plays from its first frames, decoded whole as the
// bytes come; once they have all come it keeps them instead of its samples, and the source
// playing it moves onto its own ring where it is, without a gap or a jump.
TEST(AudioStream, ADownloadedTrackMovesOntoARingWhenItHasArrivedWithoutAGap) {
    const std::vector<uint8_t> bytes = ReadBytes(MusicPath());
    ASSERT_GT(bytes.size(), 200000u);
    auto arriving = AudioClip::CreateStream("bgm");
    auto whole = AudioClip::DecodeMpegBytes(bytes, "bgm").clip;
    ASSERT_TRUE(whole);
    Player streamed(arriving), reference(whole);

    constexpr size_t kChunk = 48 * 1024;  // about 3 s of this track a frame
    size_t sent = 0;
    auto feed = [&] {
        const size_t n = std::min(kChunk, bytes.size() - sent);
        arriving->Feed(std::span<const uint8_t>(bytes.data() + sent, n));
        sent += n;
    };
    feed();
    std::weak_ptr<ClipBuffer> samples = arriving->Buffer();
    streamed.source->Play();
    reference.source->Play();
    for (int frame = 0; frame < 150; ++frame) {
        if (sent < bytes.size()) {
            feed();
            if (sent == bytes.size()) arriving->EndOfStream();
        }
        streamed.audio.Update(kFrame);
        reference.audio.Update(kFrame);
        ASSERT_FALSE(streamed.source->IsStarved()) << "frame " << frame;
    }
    EXPECT_TRUE(arriving->IsStreamed());
    EXPECT_EQ(arriving->SampleBytes(), 0);
    EXPECT_TRUE(samples.expired()) << "the whole decode is freed once the source has moved on";
    EXPECT_LE(streamed.source->StreamBytes(), kRingBytes);
    EXPECT_GT(streamed.source->StreamBytes(), 0);
    EXPECT_NEAR(streamed.source->GetTime(), 2.5f, 0.02f);

    const auto& a = streamed.audio.GetNullDevice()->Captured();
    const auto& b = reference.audio.GetNullDevice()->Captured();
    ASSERT_EQ(a.size(), b.size());
    size_t firstDifference = 0;
    while (firstDifference < a.size() && a[firstDifference] == b[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, a.size()) << "first differing output frame " << firstDifference / 2;
    EXPECT_GT(Rms(a), 0.01);
}

}  // namespace
