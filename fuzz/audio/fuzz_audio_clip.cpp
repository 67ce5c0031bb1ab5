// Arbitrary bytes into every clip loader, then a short render of whatever came out, so that the
// decoders and the mixer's reading of partial clips both meet malformed input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace {

void Play(engine::AudioMixer& mixer, const std::shared_ptr<engine::AudioClip>& clip, bool loop) {
    if (!clip) return;
    int voice = mixer.AcquireVoice();
    engine::AudioMixer::VoiceSettings settings;
    settings.clip = clip->Buffer();
    settings.generation = mixer.NextGeneration(voice);
    settings.playing = true;
    settings.loop = loop;
    settings.pitch = 1.7f;
    mixer.SetVoice(voice, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    engine::AudioMixer mixer(48000, 4);

    auto sniffed = engine::AudioClip::FromBytes(bytes);
    auto wav = engine::AudioClip::FromWavBytes(bytes);

    // Piece sizes come from the input itself, so the fuzzer also explores how a stream is cut.
    auto stream = engine::AudioClip::CreateStream();
    size_t step = size > 0 ? 1 + data[size - 1] % 251 : 1;
    for (size_t offset = 0; offset < size; offset += step) {
        if (!stream->Feed(bytes.subspan(offset, std::min(step, size - offset)))) break;
    }
    stream->EndOfStream();

    Play(mixer, sniffed.clip, false);
    Play(mixer, wav.clip, true);
    Play(mixer, stream, true);
    std::vector<float> out(1024 * engine::AudioMixer::kOutputChannels);
    for (int i = 0; i < 4; ++i) mixer.Render(out.data(), 1024);
    return 0;
}
