// Sources played through the engine on the null device, in simulated frame time.
#include <gtest/gtest.h>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "tests/engine/audio/AudioTestUtil.h"

using namespace engine;
using namespace audiotest;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// A position read after n frames may lag by the part of a frame the mixer has not rendered.
constexpr float kSlack = 0.002f;

class NullAudio : public ::testing::Test {
protected:
    void SetUp() override {
        audio.Init(true);
        ASSERT_TRUE(audio.IsNullDevice());
        mono = AudioClip::FromFile(FixturePath("tone440_22050_mono.mp3")).clip;
        stereo = AudioClip::FromFile(FixturePath("tone440_660_44100_stereo.mp3")).clip;
        ASSERT_TRUE(mono && stereo);
    }
    void Run(float seconds) {
        int frames = int(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) audio.Update(kFrame);
    }

    AudioEngine audio;
    std::shared_ptr<AudioClip> mono;    // 1 s
    std::shared_ptr<AudioClip> stereo;  // 2 s
};

TEST_F(NullAudio, PlayingToTheEndLeavesTheSourceStoppedAtZero) {
    auto source = audio.CreateSource();
    source->clip = stereo;
    EXPECT_FALSE(source->isPlaying);
    EXPECT_NEAR(source->length, 2.0f, 0.03f);
    source->Play();
    EXPECT_TRUE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
    Run(0.5f);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_NEAR(source->time, 0.5f, kSlack);
    Run(1.6f);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
    // It stays put and can be played again from the start.
    Run(0.2f);
    EXPECT_EQ(source->GetTime(), 0.0f);
    source->Play();
    Run(0.25f);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_NEAR(source->time, 0.25f, kSlack);
}

TEST_F(NullAudio, PauseKeepsThePositionAndResumeGoesOnFromIt) {
    auto source = audio.CreateSource();
    source->clip = stereo;
    source->Play();
    Run(0.5f);
    source->Pause();
    float paused = source->time;
    EXPECT_NEAR(paused, 0.5f, kSlack);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_TRUE(source->IsPaused());
    Run(1.0f);
    EXPECT_EQ(source->GetTime(), paused);

    source->UnPause();
    Run(0.25f);
    EXPECT_NEAR(source->time, paused + 0.25f, kSlack);

    // Play on a paused source resumes as well; on a playing one it starts over.
    source->Pause();
    Run(0.25f);
    source->Play();
    Run(0.25f);
    EXPECT_NEAR(source->time, paused + 0.5f, kSlack);
    source->Play();
    Run(0.1f);
    EXPECT_NEAR(source->time, 0.1f, kSlack);

    source->Stop();
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
    source->UnPause();  // not paused: nothing happens
    Run(0.1f);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
}

TEST_F(NullAudio, WritingTimeSeeksInEveryState) {
    auto source = audio.CreateSource();
    source->clip = stereo;

    // Stopped: the next Play starts there.
    source->time = 1.0f;
    EXPECT_NEAR(source->time, 1.0f, 1e-4);
    Run(0.2f);
    EXPECT_NEAR(source->time, 1.0f, 1e-4);
    source->Play();
    Run(0.25f);
    EXPECT_NEAR(source->time, 1.25f, kSlack);

    // Playing: it jumps and goes on.
    source->time = 0.5f;
    EXPECT_NEAR(source->time, 0.5f, 1e-4);
    Run(0.25f);
    EXPECT_NEAR(source->time, 0.75f, kSlack);

    // Paused: it moves and stays paused.
    source->Pause();
    source->time = 1.5f;
    Run(0.25f);
    EXPECT_NEAR(source->time, 1.5f, 1e-4);
    EXPECT_FALSE(source->isPlaying);
    source->UnPause();
    Run(0.25f);
    EXPECT_NEAR(source->time, 1.75f, kSlack);

    // Held to the clip: past the end it finishes at once, before the start it starts at 0.
    source->time = -3.0f;
    EXPECT_EQ(source->GetTime(), 0.0f);
    source->time = 99.0f;
    Run(kFrame);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
}

TEST_F(NullAudio, LoopingWrapsAroundAndKeepsPlaying) {
    auto source = audio.CreateSource();
    source->clip = mono;
    source->loop = true;
    source->Play();
    Run(2.5f);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_NEAR(source->time, std::fmod(2.5f, mono->Length()), kSlack);
    // Switching looping off lets it run out at the end of the current pass.
    source->loop = false;
    Run(0.6f);
    EXPECT_FALSE(source->isPlaying);
}

TEST_F(NullAudio, ChangingTheClipStopsTheSource) {
    auto source = audio.CreateSource();
    source->clip = stereo;
    source->Play();
    Run(0.5f);
    source->clip = mono;
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
    EXPECT_NEAR(source->length, 1.0f, 0.03f);
    source->Play();
    Run(0.25f);
    EXPECT_NEAR(source->time, 0.25f, kSlack);
    // Setting the clip it already has changes nothing.
    source->clip = mono;
    EXPECT_TRUE(source->isPlaying);
}

TEST_F(NullAudio, StreamPlaysBeforeItsLastByteAndWaitsWhenItRunsDry) {
    std::vector<uint8_t> bytes = FixtureBytes("tone440_660_44100_stereo.mp3");
    auto stream = AudioClip::CreateStream("narration");
    auto source = audio.CreateSource();
    source->clip = stream;
    source->Play();  // nothing decoded yet
    Run(0.1f);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_TRUE(source->IsStarved());
    EXPECT_EQ(source->GetTime(), 0.0f);

    stream->Feed(std::span(bytes).first(bytes.size() / 2));
    float decoded = stream->Length();
    ASSERT_GT(decoded, 0.5f);
    Run(0.4f);
    EXPECT_FALSE(source->IsStarved());
    EXPECT_NEAR(source->time, 0.4f, kSlack);

    // Past what has arrived: still playing, silent, waiting at the edge.
    NullAudioDevice* device = audio.GetNullDevice();
    device->SetCapture(true);
    Run(decoded + 0.5f);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_TRUE(source->IsStarved());
    EXPECT_NEAR(source->time, decoded, 0.01f);
    std::vector<float> tail(device->Captured().end() - 4800, device->Captured().end());
    EXPECT_EQ(Peak(tail), 0.0f);
    device->ClearCapture();

    // The rest arrives: it goes on from where it waited and ends at the clip's end.
    stream->Feed(std::span(bytes).subspan(bytes.size() / 2));
    stream->EndOfStream();
    Run(0.1f);
    EXPECT_FALSE(source->IsStarved());
    EXPECT_GT(Peak(device->Captured()), 0.4f);
    EXPECT_NEAR(source->time, decoded + 0.1f, 0.02f);
    Run(stream->Length() - decoded);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_EQ(source->GetTime(), 0.0f);
}

TEST_F(NullAudio, FailedStreamEndsPlaybackInsteadOfWaiting) {
    LogCapture log;
    auto stream = AudioClip::CreateStream("narration");
    auto source = audio.CreateSource();
    source->clip = stream;
    source->Play();
    std::string page = "<html>404 Not Found</html>";
    stream->Feed(std::span(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
    Run(0.1f);
    EXPECT_TRUE(source->isPlaying);  // the download has not ended yet
    stream->EndOfStream();
    Run(0.1f);
    EXPECT_FALSE(source->isPlaying);
    EXPECT_TRUE(log.ContainsError("audio clip narration"));
}

TEST_F(NullAudio, VolumeMuteAndMasterVolumeScaleTheOutput) {
    struct Case {
        float volume;
        bool mute;
        float master;
        double expectedRatio;
    };
    const Case cases[] = {{1.0f, false, 1.0f, 1.0}, {0.5f, false, 1.0f, 0.5}, {0.25f, false, 1.0f, 0.25},
                          {1.0f, true, 1.0f, 0.0},  {1.0f, false, 0.5f, 0.5}, {2.0f, false, 1.0f, 1.0}};
    NullAudioDevice* device = audio.GetNullDevice();
    auto source = audio.CreateSource();
    source->clip = stereo;
    source->loop = true;
    double reference = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume) + " mute " + std::to_string(c.mute) + " master " +
                     std::to_string(c.master));
        source->volume = c.volume;
        source->mute = c.mute;
        audio.SetMasterVolume(c.master);
        source->Stop();
        source->Play();
        device->ClearCapture();
        device->SetCapture(true);
        Run(0.5f);
        device->SetCapture(false);
        double rms = Rms(device->Captured());
        if (reference == 0) reference = rms;
        ASSERT_GT(reference, 0.1);
        EXPECT_NEAR(rms / reference, c.expectedRatio, 0.01);
    }
}

TEST_F(NullAudio, SourcesGiveTheirVoicesBackAndOutliveTheEngine) {
    // Far more sources over time than the mixer has voices: each one gives its voice back.
    for (int i = 0; i < 3 * AudioEngine::kMaxVoices; ++i) {
        auto source = audio.CreateSource();
        source->clip = mono;
        source->Play();
        audio.Update(kFrame);
        ASSERT_GT(source->GetTime(), 0.0f) << "source " << i;
    }
    std::unique_ptr<AudioSource> survivor;
    {
        AudioEngine other;
        other.Init(true);
        survivor = other.CreateSource();
        survivor->clip = mono;
        survivor->Play();
        other.Update(0.1f);
        EXPECT_NEAR(survivor->time, 0.1f, kSlack);
    }
    // The engine is gone: the source keeps its state but nothing moves and nothing breaks.
    survivor->Play();
    survivor->time = 0.5f;
    EXPECT_TRUE(survivor->isPlaying);
}

TEST_F(NullAudio, DefaultSourcesJoinTheCurrentEngine) {
    EXPECT_EQ(AudioEngine::Current(), &audio);
    AudioSource source;
    source.clip = mono;
    source.Play();
    Run(0.25f);
    EXPECT_NEAR(source.time, 0.25f, kSlack);
    audio.Shutdown();
    EXPECT_EQ(AudioEngine::Current(), nullptr);
}

}  // namespace
