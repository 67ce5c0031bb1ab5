/*
 * Cleans up service addresses from settings and joins file names onto a storage base address,
 * refusing input that does not fit instead of repairing it.
 */
#include "engine/net/StorageUrl.h"

#include <cctype>

#include "engine/core/FolderName.h"
#include "engine/core/Log.h"

namespace engine {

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
    // Checked before anything is built, so a refused name leaves `out` as it was.
    if (const char* why = FolderEscapeReason(name)) {
        Log::Error("存储文件名被拒绝 (" + std::string(why) + "): " + Log::Excerpt(name, 200));
        return false;
    }
    std::string joined(base);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    out = std::move(joined);
    return true;
}

}  // namespace engine
