#pragma once
// Addresses of files in a storage folder, built from names that come from content records.
#include <string>
#include <string_view>

namespace engine {

// `out` = base + "/" + name, with the name unchanged. Refused (false, an error line, `out`
// untouched) when the name could send the request outside the folder: empty, a leading "/"
// or "\", a scheme ("https:", "file:"), a ".." segment (also percent-encoded or between
// backslashes), or a control character. A base that already ends in "/" gets no second one.
bool SafeJoinStorageUrl(std::string_view base, std::string_view name, std::string& out);

}  // namespace engine
