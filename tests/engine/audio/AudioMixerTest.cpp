// The mixer on its own: resampling to the device rate, and the render thread running against
// the main thread's changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipBuffer.h"
#include "tests/engine/audio/AudioTestUtil.h"

using namespace engine;
using namespace audiotest;

namespace {

std::vector<float> RenderSeconds(AudioMixer& mixer, double seconds) {
    std::vector<float> out(size_t(seconds * mixer.OutputRate()) * AudioMixer::kOutputChannels);
    const int block = 480;
    for (size_t done = 0; done < out.size() / 2;) {
        int n = int(std::min<size_t>(block, out.size() / 2 - done));
        mixer.Render(out.data() + done * 2, n);
        done += size_t(n);
    }
    return out;
}

TEST(AudioMixer, ResamplingKeepsEachChannelsFrequency) {
    struct Case {
        const char* file;
        float pitch;
        double leftHz;
        double rightHz;
    };
    const Case cases[] = {
        {"tone440_22050_mono.mp3", 1.0f, 440, 440},
        {"tone440_660_44100_stereo.mp3", 1.0f, 440, 660},
        {"tone440_22050_mono.mp3", 2.0f, 880, 880},
        {"tone500_8000_stereo_s16.wav", 1.0f, 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " pitch " + std::to_string(c.pitch));
        auto clip = AudioClip::FromFile(FixturePath(c.file)).clip;
        ASSERT_TRUE(clip);
        AudioMixer mixer(48000);
        int voice = mixer.AcquireVoice();
        AudioMixer::VoiceSettings settings;
        settings.clip = clip->Buffer();
        settings.generation = mixer.NextGeneration(voice);
        settings.playing = true;
        settings.pitch = c.pitch;
        mixer.SetVoice(voice, settings);

        double playing = clip->Length() / c.pitch;
        std::vector<float> out = RenderSeconds(mixer, playing);
        size_t skip = 48000 / 20;
        size_t count = out.size() / 2 - 2 * skip;
        double seconds = double(count) / 48000;
        EXPECT_NEAR(UpwardCrossings(out, 2, 0, skip, count), c.leftHz * seconds, 2.0);
        EXPECT_NEAR(UpwardCrossings(out, 2, 1, skip, count), c.rightHz * seconds, 2.0);
        // The level survives interpolation (a half-scale tone has an RMS of 0.354).
        EXPECT_NEAR(Rms(out), 0.354, 0.03);
    }
}

TEST(AudioMixer, RenderThreadAgainstMainThreadChanges) {
    // The device thread renders without pause while the main thread plays, seeks, swaps clips
    // and streams into one of them. Under a thread sanitizer this is the race check; without
    // one it still catches reads of freed clips and positions that leave their clip.
    std::vector<uint8_t> bytes = FixtureBytes("tone440_660_44100_stereo.mp3");
    auto a = AudioClip::FromBytes(bytes).clip;
    auto b = AudioClip::FromFile(FixturePath("tone440_22050_mono.mp3")).clip;
    ASSERT_TRUE(a && b);

    AudioEngine engine;  // not initialised: this test drives the mixer's render side itself
    AudioMixer& mixer = engine.Mixer();
    mixer.SetRenderThreadActive(true);
    std::atomic<bool> running{true};
    std::atomic<int> buffers{0};
    std::atomic<bool> outOfRange{false};
    std::thread device([&] {
        std::vector<float> out(256 * 2);
        while (running.load()) {
            mixer.Render(out.data(), 256);
            for (float s : out)
                if (!(std::fabs(s) <= 1.0f)) outOfRange.store(true);
            buffers.fetch_add(1);
        }
    });

    std::vector<std::unique_ptr<AudioSource>> sources;
    for (int i = 0; i < 5; ++i) sources.push_back(engine.CreateSource());
    std::mt19937 random(5);
    std::shared_ptr<AudioClip> stream;
    size_t streamed = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int step = 0; step < 4000 && std::chrono::steady_clock::now() < deadline; ++step) {
        AudioSource& s = *sources[random() % sources.size()];
        switch (random() % 8) {
            case 0:
                s.clip = (random() % 2) ? a : b;
                break;
            case 1:
                // A new stream each time round, fed a little on every step below.
                stream = AudioClip::CreateStream();
                streamed = 0;
                s.clip = stream;
                break;
            case 2:
                s.Play();
                break;
            case 3:
                s.Pause();
                break;
            case 4:
                s.time = float(random() % 2000) / 1000.0f;
                break;
            case 5:
                s.Stop();
                break;
            case 6:
                s.volume = float(random() % 100) / 100.0f;
                s.loop = random() % 2;
                break;
            default:
                s.UnPause();
                break;
        }
        if (stream && streamed < bytes.size()) {
            size_t n = std::min<size_t>(97, bytes.size() - streamed);
            stream->Feed(std::span(bytes).subspan(streamed, n));
            streamed += n;
            if (streamed == bytes.size()) stream->EndOfStream();
        }
        engine.Update(0.0f);
        for (auto& source : sources) {
            float t = source->time;
            ASSERT_GE(t, 0.0f);
            ASSERT_LE(t, source->GetLength() + 0.01f);
        }
        if (step % 64 == 0) std::this_thread::yield();
    }
    // The renderer must have moved on past every change, so everything retired can go.
    int seen = buffers.load();
    while (buffers.load() < seen + 3) std::this_thread::yield();
    mixer.CollectRetired();
    EXPECT_EQ(mixer.RetiredCount(), 0u);
    running.store(false);
    device.join();
    mixer.SetRenderThreadActive(false);
    mixer.CollectRetired();
    EXPECT_EQ(mixer.RetiredCount(), 0u);
    EXPECT_GT(buffers.load(), 10);
    EXPECT_FALSE(outOfRange.load());
}

}  // namespace

TEST(ClipBuffer, KeepsSixteenBitSamplesClippedToTheFullScale) {
    ClipBuffer clip;
    ASSERT_TRUE(clip.SetFormat(1, 8000));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.5f, 0.5f},   {-1.0f, -1.0f}, {1.0f, 32767.0f / 32768.0f}, {2.0f, 32767.0f / 32768.0f},
                          {-3.0f, -1.0f}, {nan, 0.0f},    {0.1f, 3277.0f / 32768.0f}};
    std::vector<float> in;
    for (const Case& c : cases) in.push_back(c.in);
    // Across a block boundary, so that the second block is written and read the same way.
    std::vector<float> pad(size_t(ClipBuffer::kBlockFrames) - 3, 0.25f);
    clip.Append(pad.data(), int64_t(pad.size()));
    clip.Append(in.data(), int64_t(in.size()));
    std::vector<float> out(in.size());
    ASSERT_EQ(clip.CopyFrames(int64_t(pad.size()), int64_t(out.size()), out.data()), int64_t(out.size()));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], cases[i].out) << "in " << cases[i].in;
}
