#pragma once
// The content service's reply checks: the envelope every content document comes in, and the
// sound-switch reply. Nothing throws out of these.
#include <string>
#include <string_view>

struct EnvelopeCheck {
    enum class Outcome {
        Success,       // "state" is 200 (a number, or a text holding one)
        MissingState,  // empty body, JSON null, or an object without "state" (or with a null one)
        ServiceError,  // "state" is some other integer; `message` says why
        ParseError,    // not JSON, not an object, or a "state" that is no integer; `error` says why
    };
    Outcome outcome = Outcome::ParseError;
    int state = 0;
    // For ServiceError: the reply's "message" (any non-text value as its JSON), or
    // "业务错误，state=N" when it has none.
    std::string message;
    std::string error;
};

EnvelopeCheck CheckServiceEnvelope(std::string_view body);

// Reads "content"/"isOpenAcoustics" and "content"/"isOpenBackgroundSound", both JSON integers.
// False with `error` for anything else.
bool ReadSoundSwitches(std::string_view body, int& isOpenAcoustics, int& isOpenBackgroundSound, std::string& error);

// The length of a UTF-8 text in characters (code points); a stray byte counts as one.
size_t CharacterCount(std::string_view text);
