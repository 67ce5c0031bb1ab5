/*
 * Mixes the voices' 16-bit samples, resampled and scaled, into one clamped float stereo buffer.
 * SetVoice publishes settings into a slot; Render copies each slot into a private Voice,
 * RenderVoice and Mix advance it, and PackStatus sends back a word that ReadStatus unpacks. Clips
 * replaced by SetVoice wait in a retired list, stamped with an epoch, until CollectRetired may
 * drop them. A new owner calls AcquireVoice, then NextGeneration, then SetVoice, and ends with
 * ReleaseVoice.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/ClipBuffer.h"

namespace engine {
namespace {

// The device thread must never take a lock hidden inside an atomic.
static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
              std::atomic<uint64_t>::is_always_lock_free && std::atomic<ClipBuffer*>::is_always_lock_free);

// The status word holds the frame in bits 0 to 45, starved in bit 46, ended in bit 47 and the
// generation's low 16 bits above. Generation 3, starved at frame 100, packs to 0x0003400000000064.
constexpr int kFrameBits = 46;
constexpr uint64_t kFrameMask = (uint64_t(1) << kFrameBits) - 1;
constexpr uint64_t kStarvedBit = uint64_t(1) << 46;
constexpr uint64_t kEndedBit = uint64_t(1) << 47;

// Adds one voice of `Channels` channels (1 or 2) to stereo `out`, stopping early when the voice
// runs dry (starved) or reaches its end.
template <int Channels>
void Mix(const ClipBuffer::View& view, double& position, double step, bool loop, float gain, float* out, int frames,
         bool& ended, bool& starved) {
    const int64_t count = view.frames;
    for (int i = 0; i < frames; ++i) {
        int64_t index = int64_t(position);
        if (index >= count) {
            if (!view.complete) {
                starved = true;
                return;
            }
            if (!loop) {
                ended = true;
                position = 0;
                return;
            }
            // Keeps the fraction across the wrap: with 100 frames, position 101.5 becomes 1.5.
            // count is above zero here because RenderVoice returns early on an empty view.
            position = std::fmod(position, double(count));
            index = int64_t(position);
        }
        // A ring holds only a window of its clip: a frame outside it is still being decoded.
        const int16_t* a = view.Find(index);
        const int16_t* b;
        if (index + 1 < count) {
            b = view.Find(index + 1);
        } else if (!view.complete) {
            // The next frame is still on its way; wait for it rather than guess.
            b = nullptr;
        } else {
            // At the last frame a loop blends towards frame 0, so the seam is interpolated too; a
            // single play holds its last sample.
            b = loop ? view.Find(0) : a;
        }
        if (!a || !b) {
            starved = true;
            return;
        }
        // Linear interpolation: at position 10.25, samples 100 and 200 give 125 before gain.
        float t = float(position - double(index));
        const float g = gain * ClipBuffer::kSampleScale;
        if constexpr (Channels == 1) {
            float s = (float(a[0]) + float(b[0] - a[0]) * t) * g;
            out[2 * i] += s;
            out[2 * i + 1] += s;
        } else {
            out[2 * i] += (float(a[0]) + float(b[0] - a[0]) * t) * g;
            out[2 * i + 1] += (float(a[1]) + float(b[1] - a[1]) * t) * g;
        }
        position += step;
    }
}

}  // namespace

AudioMixer::AudioMixer(int outputRate, int maxVoices)
    : _outputRate(outputRate > 0 ? outputRate : 48000),
      _slots(size_t(std::max(1, maxVoices))),
      _voices(_slots.size()),
      _taken(_slots.size(), false),
      _generations(_slots.size(), 0),
      _clips(_slots.size()) {}

AudioMixer::~AudioMixer() = default;

int AudioMixer::AcquireVoice() {
    for (size_t i = 0; i < _taken.size(); ++i) {
        if (!_taken[i]) {
            _taken[i] = true;
            return int(i);
        }
    }
    return -1;
}

void AudioMixer::ReleaseVoice(int voice) {
    if (voice < 0 || size_t(voice) >= _taken.size() || !_taken[size_t(voice)]) return;
    // Default settings carry no clip, so SetVoice both silences the voice and retires what it was
    // playing.
    VoiceSettings silent;
    silent.generation = NextGeneration(voice);
    SetVoice(voice, silent);
    _taken[size_t(voice)] = false;
}

uint32_t AudioMixer::NextGeneration(int voice) {
    if (voice < 0 || size_t(voice) >= _generations.size()) return 0;
    return ++_generations[size_t(voice)];
}

void AudioMixer::SetVoice(int voice, const VoiceSettings& settings) {
    if (voice < 0 || size_t(voice) >= _slots.size()) return;
    Slot& slot = _slots[size_t(voice)];
    // The counter is odd while the fields are being written and even when they are whole, for
    // example 6, 7, 8. The fence keeps the field stores from being seen without the odd value. The
    // counter is loaded and then stored, not incremented atomically, so only one thread may write.
    uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.clip.store(settings.clip.get(), std::memory_order_relaxed);
    slot.generation.store(settings.generation, std::memory_order_relaxed);
    slot.startFrame.store(settings.startFrame, std::memory_order_relaxed);
    slot.playing.store(settings.playing, std::memory_order_relaxed);
    slot.loop.store(settings.loop, std::memory_order_relaxed);
    slot.gain.store(settings.gain, std::memory_order_relaxed);
    slot.pitch.store(settings.pitch, std::memory_order_relaxed);
    slot.sequence.store(sequence + 2, std::memory_order_release);

    // The slot holds a bare pointer; _clips owns the clip. The epoch is raised after the slot is
    // published, so a Render that loads the new epoch also finds the new pointer. Raised earlier,
    // a buffer could report this epoch while still reading the old clip.
    std::shared_ptr<ClipBuffer>& held = _clips[size_t(voice)];
    if (held != settings.clip) {
        uint64_t epoch = _changeEpoch.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (held) _retired.push_back(Retired{std::move(held), epoch});
        held = settings.clip;
    }
}

AudioMixer::VoiceStatus AudioMixer::ReadStatus(int voice) const {
    VoiceStatus status;
    if (voice < 0 || size_t(voice) >= _slots.size()) return status;
    uint64_t word = _slots[size_t(voice)].status.load(std::memory_order_acquire);
    status.frame = int64_t(word & kFrameMask);
    status.starved = (word & kStarvedBit) != 0;
    status.ended = (word & kEndedBit) != 0;
    status.generation = uint16_t(word >> 48);
    return status;
}

void AudioMixer::SetMasterVolume(float volume) {
    if (!(volume >= 0.0f)) volume = 0.0f;  // also catches NaN
    _masterVolume.store(std::min(volume, 1.0f), std::memory_order_relaxed);
}

void AudioMixer::CollectRetired() {
    if (_retired.empty()) return;
    if (!_renderThreadActive.load(std::memory_order_acquire)) {
        // The renderer runs on this thread now, so its voices can be told directly to let go
        // of clips that are about to be freed.
        for (size_t i = 0; i < _voices.size(); ++i)
            if (_voices[i].clip != _clips[i].get()) _voices[i].clip = nullptr;
        _retired.clear();
        return;
    }
    uint64_t rendered = _renderedEpoch.load(std::memory_order_acquire);
    std::erase_if(_retired, [rendered](const Retired& r) { return r.epoch <= rendered; });
}

// Reads into locals and touches the voice only if the counter was even and unchanged, so a torn
// read leaves the earlier settings in force. There is no retry.
bool AudioMixer::ReadSlot(Slot& slot, Voice& voice) {
    uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    ClipBuffer* clip = slot.clip.load(std::memory_order_relaxed);
    uint32_t generation = slot.generation.load(std::memory_order_relaxed);
    double startFrame = slot.startFrame.load(std::memory_order_relaxed);
    bool playing = slot.playing.load(std::memory_order_relaxed);
    bool loop = slot.loop.load(std::memory_order_relaxed);
    float gain = slot.gain.load(std::memory_order_relaxed);
    float pitch = slot.pitch.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before) return false;

    // A new generation jumps; a new clip within one (the same sound moved to another store, as
    // a whole decode hands over to a ring) plays on from where the voice is.
    if (generation != voice.generation || !voice.clip) {
        voice.generation = generation;
        // startFrame counts only here. Otherwise the voice's own position wins, so a change of
        // volume does not seek.
        voice.position = std::max(0.0, startFrame);
        voice.ended = false;
        voice.starved = false;
    }
    voice.clip = clip;
    voice.playing = playing;
    voice.loop = loop;
    voice.gain = gain;
    voice.pitch = pitch;
    return true;
}

void AudioMixer::RenderVoice(Voice& voice, float* out, int frames) {
    // Judged afresh for each buffer, whereas ended stays set until ReadSlot resets the voice.
    voice.starved = false;
    if (!voice.clip || !voice.playing || voice.ended) return;
    ClipBuffer::View view = voice.clip->Look();
    if (view.rate <= 0 || view.frames == 0) {
        if (view.complete) {
            voice.ended = true;
            voice.position = 0;
        } else {
            voice.starved = true;
        }
        return;
    }
    // Clip frames per output frame: 44100 Hz into 48000 Hz at pitch 2 gives 0.91875 * 2 = 1.8375.
    // At pitch 0 the voice is silent and keeps its position; the negated test also catches NaN.
    double step = double(view.rate) / double(_outputRate) * double(voice.pitch);
    if (!(step > 0.0)) return;
    if (view.channels == 1)
        Mix<1>(view, voice.position, step, voice.loop, voice.gain, out, frames, voice.ended, voice.starved);
    else
        Mix<2>(view, voice.position, step, voice.loop, voice.gain, out, frames, voice.ended, voice.starved);
}

uint64_t AudioMixer::PackStatus(const Voice& voice) {
    uint64_t frame = uint64_t(std::max<int64_t>(0, int64_t(voice.position))) & kFrameMask;
    return frame | (voice.starved ? kStarvedBit : 0) | (voice.ended ? kEndedBit : 0) |
           (uint64_t(voice.generation & 0xFFFFu) << 48);
}

void AudioMixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + size_t(frames) * kOutputChannels, 0.0f);
    // Loaded before the slots are read, so a change made during this buffer is not counted as
    // rendered.
    uint64_t epoch = _changeEpoch.load(std::memory_order_acquire);
    bool consistent = true;
    for (size_t i = 0; i < _slots.size(); ++i) {
        Voice& voice = _voices[i];
        if (!ReadSlot(_slots[i], voice)) consistent = false;
        // Nothing is published without a clip, so the slot keeps its last status; the generation
        // in it shows a new owner that it is stale.
        if (!voice.clip) continue;
        RenderVoice(voice, out, frames);
        _slots[i].status.store(PackStatus(voice), std::memory_order_release);
    }
    float master = _masterVolume.load(std::memory_order_relaxed);
    for (int i = 0; i < frames * kOutputChannels; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
    // A slot caught mid-write may leave its voice on a retired clip, so the epoch is withheld for
    // the whole buffer and a later consistent one catches up.
    if (consistent) _renderedEpoch.store(epoch, std::memory_order_release);
}

}  // namespace engine
