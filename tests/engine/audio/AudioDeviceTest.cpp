// The SDL output device, run through SDL's file-writing driver so that its callback thread
// really pulls from the mixer without a sound card; and the fallback when nothing opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/ClipStream.h"
#include "engine/core/Log.h"
#include "tests/engine/audio/AudioTestUtil.h"

using namespace engine;
using namespace audiotest;

namespace {

TEST(SdlAudioDevice, CallbackThreadPlaysTheMixIntoTheDevice) {
    std::string file = std::string(GLOBE_TEST_BINARY_DIR) + "/sdl_disk_audio.raw";
    std::remove(file.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    LogCapture log;
    AudioEngine audio;
    ASSERT_TRUE(audio.Init(false)) << log.Joined();
    EXPECT_FALSE(audio.IsNullDevice());
    auto clip = AudioClip::FromFile(FixturePath("tone440_660_44100_stereo.mp3")).clip;
    ASSERT_TRUE(clip);
    auto source = audio.CreateSource();
    source->clip = clip;
    source->Play();

    // The device keeps its own time: the position moves with no Update advancing it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source->GetTime() < 0.3f && std::chrono::steady_clock::now() < deadline) {
        audio.Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(source->GetTime(), 0.3f);
    EXPECT_TRUE(source->isPlaying);
    audio.Shutdown();

    // What reached the device is the tone: left 440 Hz, right 660 Hz.
    std::vector<uint8_t> raw = ReadBytes(file);
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    // The device ran before Play, so the file starts with silence.
    size_t start = 0;
    while (start < out.size() && std::fabs(out[start]) < 0.01f) ++start;
    start /= 2;
    size_t first = start + 2400, count = 9600;
    ASSERT_GE(out.size() / 2, first + count);
    std::vector<float> window(out.begin() + long(first * 2), out.begin() + long((first + count) * 2));
    EXPECT_NEAR(Rms(window), 0.354, 0.03);
    double seconds = double(count) / 48000;
    EXPECT_NEAR(UpwardCrossings(window, 2, 0, 0, count), 440 * seconds, 2.0);
    EXPECT_NEAR(UpwardCrossings(window, 2, 1, 0, count), 660 * seconds, 2.0);
    std::remove(file.c_str());
}

TEST(SdlAudioDevice, NoOutputFallsBackToTheNullDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    AudioEngine audio;
    EXPECT_FALSE(audio.Init(false));
    EXPECT_TRUE(audio.IsNullDevice());
    EXPECT_TRUE(log.ContainsError("null device")) << log.Joined();

    // And the fallback plays by the frame clock.
    auto clip = AudioClip::FromFile(FixturePath("tone440_22050_mono.mp3")).clip;
    auto source = audio.CreateSource();
    source->clip = clip;
    source->Play();
    for (int i = 0; i < 30; ++i) audio.Update(1.0f / 60.0f);
    EXPECT_NEAR(source->time, 0.5f, 0.002f);
}

// The device's own callback thread reads the ring while the main thread refills it, also
// right after a seek (the ring refills only once the mixer has taken up the jump).
TEST(SdlAudioDevice, TheCallbackThreadPlaysAStreamedTrackWithoutRunningDry) {
    std::string file = std::string(GLOBE_TEST_BINARY_DIR) + "/sdl_disk_stream.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    LogCapture log;
    AudioEngine audio;
    ASSERT_TRUE(audio.Init(false)) << log.Joined();
    auto source = audio.CreateSource();
    source->clip = AudioClip::FromFile(std::string(GLOBE_TEST_SOURCE_DIR) + "/data/audio/bgm.mp3").clip;
    ASSERT_TRUE(source->clip && source->clip->IsStreamed());
    source->loop = true;
    source->Play();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            audio.Update(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    };
    frames(30);
    const float beforeSeek = source->GetTime();
    EXPECT_GT(beforeSeek, 0.2f);
    source->SetTime(source->GetLength() - 0.2f);
    frames(30);
    // Over the loop into the start, playing on.
    EXPECT_LT(source->GetTime(), 0.6f);
    EXPECT_GT(source->GetTime(), 0.0f);
    EXPECT_FALSE(source->IsStarved());
    EXPECT_LE(source->StreamBytes(), ClipStream::kRingFrames * 2 * 2);
    audio.Shutdown();
    std::remove(file.c_str());
}

// Opened on a thread of its own: what is played before the output is there waits at its start
// (the stand-in does not advance), then plays through the device; and where no output opens,
// the null device takes over with its error line and the frame clock.
TEST(SdlAudioDevice, AnOutputOpenedInTheBackgroundPlaysWhatWasStartedBeforeIt) {
    std::string file = std::string(GLOBE_TEST_BINARY_DIR) + "/sdl_disk_background.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    LogCapture log;
    AudioEngine audio;
    audio.InitInBackground();
    auto source = audio.CreateSource();
    source->clip = AudioClip::FromFile(FixturePath("tone440_660_44100_stereo.mp3")).clip;
    ASSERT_TRUE(source->clip);
    source->Play();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio.opening() && std::chrono::steady_clock::now() < deadline) {
        audio.Update(0.1f);
        if (audio.opening()) {
            EXPECT_EQ(source->GetTime(), 0.0f) << "played on while the output was opening";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(audio.opening());
    EXPECT_FALSE(audio.IsNullDevice()) << log.Joined();
    EXPECT_TRUE(log.Contains("audio: output opened")) << log.Joined();
    while (source->GetTime() < 0.3f && std::chrono::steady_clock::now() < deadline) {
        audio.Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(source->GetTime(), 0.3f);
    audio.Shutdown();
    std::remove(file.c_str());

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine none;
    none.InitInBackground();
    auto quiet = none.CreateSource();
    quiet->clip = AudioClip::FromFile(FixturePath("tone440_22050_mono.mp3")).clip;
    quiet->Play();
    while (none.opening() && std::chrono::steady_clock::now() < deadline) {
        none.Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(none.IsNullDevice());
    EXPECT_TRUE(log.ContainsError("null device")) << log.Joined();
    for (int i = 0; i < 30; ++i) none.Update(1.0f / 60.0f);
    EXPECT_NEAR(quiet->time, 0.5f, 0.002f);

    // Shut down while still opening: nothing is left running.
    AudioEngine early;
    early.InitInBackground();
    early.Shutdown();
    EXPECT_FALSE(early.opening());
}

}  // namespace
