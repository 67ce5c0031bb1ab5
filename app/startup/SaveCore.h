#pragma once
// The two sound switches that outlive a run: background music and click sounds. The live
// switches belong to the audio manager; this only loads and stores them.
#include <memory>
#include <string_view>

class SaveCore {
public:
    static SaveCore& Instance();

    bool GetBgm();
    bool GetSound();
    void SetBgm(bool b);
    void SetSound(bool b);

private:
    SaveCore() = default;

    // Stored inverted, 0 on and 1 off, so that a key never written reads as on.
    static constexpr std::string_view _keyBgm = "_keyBgm";
    static constexpr std::string_view _keySound = "_keySound";

    static std::unique_ptr<SaveCore> _instance;
};
