#include "engine/net/StorageUrl.h"

#include <cctype>

#include "engine/core/Log.h"

namespace engine {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded, since the server decodes "%2e%2e" back into "..", and "%2f" into "/".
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

// Why the name must not be used, or null when it is fine.
const char* Refusal(std::string_view name) {
    if (name.empty()) return "empty name";
    // Decoded twice over: a server that decodes once more would still see the dots.
    std::string decoded = Decode(Decode(name));
    for (unsigned char c : decoded)
        if (c < 0x20 || c == 0x7f) return "control character";
    if (decoded[0] == '/' || decoded[0] == '\\') return "leading slash";
    if (HasScheme(decoded)) return "scheme";
    size_t start = 0;
    while (start <= decoded.size()) {
        size_t end = decoded.find_first_of("/\\", start);
        if (end == std::string::npos) end = decoded.size();
        if (std::string_view(decoded).substr(start, end - start) == "..") return "\"..\" segment";
        start = end + 1;
    }
    return nullptr;
}
}  // namespace

std::optional<std::string> NormaliseServiceAddress(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace((unsigned char)text[a])) ++a;
    while (b > a && std::isspace((unsigned char)text[b - 1])) --b;
    std::string s(text.substr(a, b - a));
    if (s.empty()) return s;
    std::string lower = s;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    size_t schemeEnd = 0;
    if (lower.starts_with("http://"))
        schemeEnd = 7;
    else if (lower.starts_with("https://"))
        schemeEnd = 8;
    else if (lower.starts_with("file://"))
        schemeEnd = 7;
    else
        return std::nullopt;
    if (s.size() == schemeEnd) return std::nullopt;
    for (char c : s)
        if ((unsigned char)c <= 0x20) return std::nullopt;
    while (s.size() > schemeEnd + 1 && s.back() == '/') s.pop_back();
    return s;
}

bool SafeJoinStorageUrl(std::string_view base, std::string_view name, std::string& out) {
    if (const char* why = Refusal(name)) {
        std::string shown(name.substr(0, 200));
        for (char& c : shown)
            if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
        Log::Error("存储文件名被拒绝 (" + std::string(why) + "): " + shown);
        return false;
    }
    std::string joined(base);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    out = std::move(joined);
    return true;
}

}  // namespace engine
