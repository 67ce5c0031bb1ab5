#pragma once
// Float mixing of every playing voice into stereo at the device rate.
//
// Two threads meet here and share nothing but atomics:
// - The main thread owns the voices' settings. It writes each voice's whole state (clip, play
//   flag, start position, volume, ...) into that voice's slot under a sequence counter, so the
//   renderer either reads one consistent state or, when it catches a write half done, keeps
//   the state it had for one more buffer. Nothing waits on anything.
// - The renderer (the device callback, or the null device on the main thread) keeps its own
//   copy of each voice, advances it, and publishes position and end state in one 64-bit word.
// A clip taken off a voice is not freed until the renderer has finished a buffer that began
// after the change, so the renderer never reads freed samples.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class ClipBuffer;

class AudioMixer {
public:
    static constexpr int kOutputChannels = 2;

    explicit AudioMixer(int outputRate, int maxVoices = 64);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int OutputRate() const { return _outputRate; }
    int MaxVoices() const { return int(_slots.size()); }

    // What the main thread wants a voice to do. A change of `generation` tells the renderer to
    // jump to `startFrame` (in the clip's frames) and forget that it had reached the end; a
    // change of `clip` alone keeps the position (the same sound from another store).
    struct VoiceSettings {
        std::shared_ptr<ClipBuffer> clip;
        uint32_t generation = 0;
        double startFrame = 0;
        bool playing = false;
        bool loop = false;
        float gain = 1.0f;
        float pitch = 1.0f;
    };

    // What the renderer last reported; `generation` is the low 16 bits of the one it acted on.
    struct VoiceStatus {
        uint16_t generation = 0;
        bool ended = false;    // played to the end (not looping); position is back at 0
        bool starved = false;  // caught up with a stream that is still arriving
        int64_t frame = 0;     // position in the clip's frames
    };

    // Main thread.
    int AcquireVoice();  // -1 when every voice is taken
    void ReleaseVoice(int voice);
    // Generations only grow on a voice, also across owners, so that a new owner never mistakes
    // the status left by the last one for its own.
    uint32_t NextGeneration(int voice);
    void SetVoice(int voice, const VoiceSettings& settings);
    VoiceStatus ReadStatus(int voice) const;
    void SetMasterVolume(float volume);
    float MasterVolume() const { return _masterVolume.load(std::memory_order_relaxed); }
    // Frees clips the renderer can no longer be reading. When no render thread runs, everything
    // retired is freed at once.
    void CollectRetired();
    void SetRenderThreadActive(bool active) { _renderThreadActive.store(active, std::memory_order_release); }
    bool RenderThreadActive() const { return _renderThreadActive.load(std::memory_order_acquire); }
    size_t RetiredCount() const { return _retired.size(); }

    // Renderer: one thread at a time. Writes `frames` stereo frames (interleaved) to `out`.
    void Render(float* out, int frames);

private:
    struct alignas(64) Slot {
        std::atomic<uint32_t> sequence{0};
        std::atomic<ClipBuffer*> clip{nullptr};
        std::atomic<uint32_t> generation{0};
        std::atomic<double> startFrame{0};
        std::atomic<bool> playing{false};
        std::atomic<bool> loop{false};
        std::atomic<float> gain{1.0f};
        std::atomic<float> pitch{1.0f};
        std::atomic<uint64_t> status{0};
    };
    // The renderer's own copy of a voice.
    struct Voice {
        ClipBuffer* clip = nullptr;
        uint32_t generation = 0;
        double position = 0;
        bool playing = false;
        bool loop = false;
        bool ended = false;
        bool starved = false;
        float gain = 1.0f;
        float pitch = 1.0f;
    };
    struct Retired {
        std::shared_ptr<ClipBuffer> clip;
        uint64_t epoch;
    };

    bool ReadSlot(Slot& slot, Voice& voice);
    void RenderVoice(Voice& voice, float* out, int frames);
    static uint64_t PackStatus(const Voice& voice);

    int _outputRate;
    std::vector<Slot> _slots;
    std::vector<Voice> _voices;  // renderer only
    std::atomic<float> _masterVolume{1.0f};
    std::atomic<uint64_t> _changeEpoch{0};
    std::atomic<uint64_t> _renderedEpoch{0};
    std::atomic<bool> _renderThreadActive{false};

    // Main thread only.
    std::vector<bool> _taken;
    std::vector<uint32_t> _generations;
    std::vector<std::shared_ptr<ClipBuffer>> _clips;
    std::vector<Retired> _retired;
};

}  // namespace engine
