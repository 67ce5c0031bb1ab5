// Decode speed of a minute of narration, whole and fed in download-sized pieces, reported as
// multiples of real time; and the mixer's cost for 10 ms of output with five sources playing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipBuffer.h"

using namespace engine;

namespace {

// A file that can't be opened gives an empty vector, not an error, because the iterators meet the
// end at once. Narration() and the benchmarks take empty as "not there".
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Made once into the build folder by the script beside this file.
const std::vector<uint8_t>& Narration() {
    // The static runs this once, on the first call. The benchmarks call Narration() before their
    // timed loops, so neither the script nor the file read is ever measured.
    static const std::vector<uint8_t> bytes = [] {
        std::string path = std::string(GLOBE_BENCH_AUDIO_BINARY_DIR) + "/narration60.mp3";
        // A file of zero bytes counts as missing as well, so the script is run again for it.
        if (ReadBytes(path).empty()) {
            std::string command =
                std::string("sh '") + GLOBE_BENCH_AUDIO_SOURCE_DIR + "/make_narration.sh' '" + path + "'";
            // A failing script only prints here. The read below then decides: with no bytes the
            // two decode benchmarks skip themselves, and the mixer benchmark falls back on its
            // fixtures.
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
        }
        return ReadBytes(path);
    }();
    return bytes;
}

void BM_DecodeNarrationWhole(benchmark::State& state) {
    const auto& bytes = Narration();
    if (bytes.empty()) return state.SkipWithError("no narration file (needs lame and sox)");
    double seconds = 0;
    for (auto _ : state) {
        AudioClipResult result = AudioClip::DecodeMpegBytes(bytes);
        seconds = result.clip ? result.clip->Length() : 0;
        benchmark::DoNotOptimize(result.clip);
    }
    state.counters["audio_s"] = seconds;
    // kIsRate divides by the measured time: 60 s of audio decoded 20 times in 2 s reads as 60 * 20
    // / 2 = 600 times real time.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeNarrationWhole)->Unit(benchmark::kMillisecond);

// As a download hands it over: 16 KiB at a time.
void BM_DecodeNarrationStreamed(benchmark::State& state) {
    const auto& bytes = Narration();
    if (bytes.empty()) return state.SkipWithError("no narration file (needs lame and sox)");
    const size_t piece = size_t(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        // Each pass needs a clip of its own, so that it decodes from the first byte; creating it
        // is part of the time.
        auto clip = AudioClip::CreateStream();
        // The last piece is cut to what is left: 40000 bytes in pieces of 16384 go as 16384, 16384
        // and 7232. Without the min, subspan would run past the end.
        for (size_t offset = 0; offset < bytes.size(); offset += piece)
            clip->Feed(std::span(bytes).subspan(offset, std::min(piece, bytes.size() - offset)));
        clip->EndOfStream();
        seconds = clip->Length();
        benchmark::DoNotOptimize(clip);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeNarrationStreamed)->Arg(16 << 10)->Unit(benchmark::kMillisecond);

// Five looping sources at the rates a scene mixes: music, narration, a name, item music, a click.
void BM_MixFiveSources10ms(benchmark::State& state) {
    std::string fixtures = std::string(GLOBE_TEST_SOURCE_DIR) + "/tests/engine/audio/fixtures/";
    std::vector<std::shared_ptr<AudioClip>> clips;
    if (!Narration().empty()) clips.push_back(AudioClip::DecodeMpegBytes(Narration()).clip);
    for (const char* name : {"tone440_660_44100_stereo.mp3", "tone440_22050_mono.mp3", "tone500_8000_stereo_s16.wav",
                             "tone500_8000_mono_f32.wav", "tone440_660_44100_stereo.mp3"})
        clips.push_back(AudioClip::FromFile(fixtures + name).clip);
    // The list holds five clips, or six when the narration is there, and the sixth is dropped. So
    // the load is always five sources but not the same five: compare figures only between machines
    // that both have the narration or both lack it.
    clips.resize(5);
    for (auto& clip : clips)
        if (!clip) return state.SkipWithError("fixture missing");

    AudioMixer mixer(48000);
    for (size_t i = 0; i < clips.size(); ++i) {
        int voice = mixer.AcquireVoice();
        AudioMixer::VoiceSettings settings;
        settings.clip = clips[i]->Buffer();
        settings.generation = mixer.NextGeneration(voice);
        settings.playing = true;
        // Looping keeps all five sounding however many passes run; otherwise short clips would end
        // and later passes would mix fewer.
        settings.loop = true;
        settings.gain = 0.3f;
        settings.pitch = i == 4 ? 1.25f : 1.0f;
        mixer.SetVoice(voice, settings);
    }
    // 480 frames at 48000 Hz are the 10 ms that the 0.010 in the counter below stands for; change
    // them together.
    std::vector<float> out(480 * AudioMixer::kOutputChannels);
    for (auto _ : state) {
        mixer.Render(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(0.010 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFiveSources10ms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
