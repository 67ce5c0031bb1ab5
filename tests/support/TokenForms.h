#pragma once
// The forms in which a reply can carry a text it echoes (a login token): as it is,
// JSON-escaped, percent-encoded, form-encoded. For the tests that look for a token in the log.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// How a reply can carry a text: the encodings a service echoing a header uses.
inline std::string JsonEscaped(const std::string& s, bool slash, bool lowerHex) {
    std::string out;
    char buf[16];
    const char* hex = lowerHex ? "\\u%04x" : "\\u%04X";
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '/' && slash) out += '\\';
            out += char(c);
            ++i;
            continue;
        }
        size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            std::snprintf(buf, sizeof buf, hex, 0xD800 + ((cp - 0x10000) >> 10));
            out += buf;
            cp = 0xDC00 + ((cp - 0x10000) & 0x3FF);
        }
        std::snprintf(buf, sizeof buf, hex, cp);
        out += buf;
        i += n;
    }
    return out;
}

inline std::string PercentEncoded(const std::string& s, bool lowerHex, bool form) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ' && form) {
            out += '+';
        } else {
            std::snprintf(buf, sizeof buf, lowerHex ? "%%%02x" : "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Token shapes that leaked before: "/", "+", "=", a quote, a backslash, non-ASCII, spaces.
inline const std::vector<std::string> kTokenShapes = {
    "aB3/xY9+Qk7/Zt==", "quote\"and\\backslash", "令牌-ü-😀-end", "space and+plus=eq/slash", "plainToken123",
};

// Each form with its name.
inline std::vector<std::pair<std::string, std::string>> Encodings(const std::string& token) {
    return {
        {"raw", token},
        {"json", JsonEscaped(token, true, false)},
        {"json, lower-case hex", JsonEscaped(token, true, true)},
        {"json, plain slash", JsonEscaped(token, false, false)},
        {"percent", PercentEncoded(token, false, false)},
        {"percent, lower case", PercentEncoded(token, true, false)},
        {"form", PercentEncoded(token, false, true)},
    };
}

}  // namespace test_support
