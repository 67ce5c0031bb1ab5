// A content service reply as the client reads it: the envelope check, then, for a reply the
// check lets through, the five document decoders the callers run on it; and the sound-switch
// reading. Nothing may crash, and each outcome must hold what the client relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/content/ContentDecoder.h"
#include "app/content/ServiceEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    EnvelopeCheck check = CheckServiceEnvelope(body);
    switch (check.outcome) {
        case EnvelopeCheck::Outcome::Success:
            if (check.state != 200) __builtin_trap();
            (void)Get3DConfig(body);
            (void)GetKNConfig(body);
            (void)GetSCConfig(body);
            (void)GetMoonConfig(body);
            (void)GetLineConfig(body);
            break;
        case EnvelopeCheck::Outcome::ServiceError:
            if (check.state == 200 || check.message.empty()) __builtin_trap();
            break;
        case EnvelopeCheck::Outcome::ParseError:
            if (check.error.empty()) __builtin_trap();
            break;
        case EnvelopeCheck::Outcome::MissingState:
            break;
    }
    int music = -7, click = -7;
    std::string error;
    if (ReadSoundSwitches(body, music, click, error) ? !error.empty() : (error.empty() || music != -7 || click != -7))
        __builtin_trap();
    if (CharacterCount(body) > size) __builtin_trap();
    return 0;
}
