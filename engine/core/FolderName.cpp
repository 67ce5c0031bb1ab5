#include "engine/core/FolderName.h"

#include <cctype>
#include <string>

namespace engine {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded, since a server decodes "%2e%2e" back into "..", and "%2f" into "/".
std::string Decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool HasScheme(std::string_view s) {
    if (s.empty() || !std::isalpha((unsigned char)s[0])) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == ':') return true;
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}
}  // namespace

const char* FolderEscapeReason(std::string_view name) {
    if (name.empty()) return "empty name";
    // Decoded twice over: a server that decodes once more would still see the dots. Decoding
    // only ever removes characters, so the decoded text holds everything the name could mean.
    std::string decoded = Decode(Decode(name));
    if (decoded.empty()) return "empty name";
    for (unsigned char c : decoded)
        if (c < 0x20 || c == 0x7f) return "control character";
    for (std::string_view form : {std::string_view(name), std::string_view(decoded)}) {
        if (form[0] == '/' || form[0] == '\\') return "leading slash";
        if (HasScheme(form)) return "scheme";
    }
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t end = decoded.find_first_of("/\\", start);
        if (end == std::string::npos) end = decoded.size();
        if (std::string_view(decoded).substr(start, end - start) == "..") return "\"..\" segment";
        start = end + 1;
    }
    return nullptr;
}

}  // namespace engine
