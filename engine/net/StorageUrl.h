#pragma once
// Service addresses as a program's settings give them, and addresses of files in a storage
// folder, built from names that come from content records.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An address setting as it will be used: surrounding spaces and trailing slashes removed.
// Null when `text` is not an http, https or file address (an empty text stays empty: "none").
std::optional<std::string> NormaliseServiceAddress(std::string_view text);

// `out` = base + "/" + name, with the name unchanged. Refused (false, an error line, `out`
// untouched) when the name could send the request outside the folder (FolderEscapeReason:
// a leading slash, a scheme, a ".." segment, also percent-encoded or between backslashes).
// A base that already ends in "/" gets no second one.
bool SafeJoinStorageUrl(std::string_view base, std::string_view name, std::string& out);

}  // namespace engine
