#pragma once
// Names from outside (content records, downloaded catalogs) that are joined to a folder or to
// the address of one. Servers and file systems decode such names on their way, so a name is
// judged as each of them would see it: as written, and percent-decoded once and twice.
#include <string_view>

namespace engine {

// Why `name` could reach outside the folder it is joined to, or null when it cannot: empty, a
// leading "/" or "\", a scheme or drive ("https:", "file:", "C:"), a ".." segment (also
// between backslashes), or a control character, in any of the forms above.
const char* FolderEscapeReason(std::string_view name);

}  // namespace engine
