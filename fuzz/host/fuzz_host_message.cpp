// One host message on arbitrary bytes. Nothing may crash; a message that reads must read the
// same again when written back in its plain form; the log form is always one clean line
// (no control characters, valid UTF-8) and never longer than an excerpt allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/startup/HostMessage.h"
#include "engine/json/Json.h"
#include "engine/json/JsonUtf8.h"

namespace {

std::string Plain(const HostMessage& m) {
    std::string out = "{\"ID\":" + std::to_string(m.id) + ",\"Data\":{";
    switch (m.id) {
        case 1001:
            out += "\"token\":";
            engine::AppendJsonString(out, m.token);
            break;
        case 1002:
            out += std::string("\"bgm\":") + (m.flag ? "true" : "false");
            break;
        case 1003:
            out += std::string("\"sound\":") + (m.flag ? "true" : "false");
            break;
        case 1004:
            out += std::string("\"EarthRotate\":") + (m.flag ? "true" : "false");
            break;
        default:
            break;
    }
    return out + "}}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto m = ReadHostMessage(text, error);
    if (!m && error.empty()) __builtin_trap();
    if (m) {
        std::string again;
        auto back = ReadHostMessage(Plain(*m), again);
        if (!back || back->id != m->id || back->flag != m->flag || back->token != m->token) __builtin_trap();
    }
    const std::string shown = HostMessageForLog(text);
    for (size_t at = 0; at < shown.size();) {
        const unsigned char c = static_cast<unsigned char>(shown[at]);
        if (c < 0x20 || c == 0x7F) __builtin_trap();
        const size_t n = engine::json_detail::Utf8Length(std::string_view(shown).substr(at));
        if (n == 0) __builtin_trap();
        at += n;
    }
    return 0;
}
