#pragma once
// Audio outputs. The SDL device pulls from the mixer on SDL's audio thread; the null device
// renders on the calling thread exactly as much audio as it is told, so that playback follows
// the frame clock (tests play a narration to its end in simulated time).
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class AudioMixer;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual bool IsNull() const = 0;
    // Renders `seconds` of audio now. Only the null device does anything: a real device keeps
    // its own time.
    virtual void Advance(float seconds) {}
};

class NullAudioDevice : public AudioDevice {
public:
    explicit NullAudioDevice(AudioMixer& mixer);
    bool IsNull() const override { return true; }
    void Advance(float seconds) override;
    // Renders an exact number of output frames.
    void RenderFrames(int64_t frames);

    // Keeps every rendered frame (stereo interleaved) for inspection; off by default.
    void SetCapture(bool on) { _capture = on; }
    const std::vector<float>& Captured() const { return _captured; }
    void ClearCapture() { _captured.clear(); }
    int64_t FramesRendered() const { return _framesRendered; }

private:
    AudioMixer& _mixer;
    std::vector<float> _scratch;
    std::vector<float> _captured;
    double _carry = 0;  // fractions of a frame left over from earlier calls
    int64_t _framesRendered = 0;
    bool _capture = false;
};

class SdlAudioDevice : public AudioDevice {
public:
    explicit SdlAudioDevice(AudioMixer& mixer);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool IsNull() const override { return false; }
    // Opens the default output as float stereo at the mixer's rate (SDL converts if the
    // hardware differs) and starts pulling. On failure `error` says why.
    bool Open(std::string& error);
    // The same in two steps: opened paused (any thread; the mixer is not touched), then
    // started on the thread that drives the mixer.
    bool OpenPaused(std::string& error);
    void Start();
    // SDL keeps state for each thread that calls it (its error text); a thread SDL did not make
    // frees it with this before it ends.
    static void EndThread();
    void Close();
    bool IsOpen() const { return _device != 0; }

private:
    static void Callback(void* user, uint8_t* stream, int length);

    AudioMixer& _mixer;
    uint32_t _device = 0;
    bool _subsystemStarted = false;
};

}  // namespace engine
