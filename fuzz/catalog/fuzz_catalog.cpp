// Catalog files come from the remote address too, so any bytes at all must parse without harm,
// and whatever parses must hold only names that stay inside their folders.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/assets/Catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::Catalog catalog;
    std::string error;
    if (!engine::ParseCatalog(text, catalog, error)) return 0;
    for (const auto& [name, b] : catalog.bundles)
        if (!engine::IsSafeRelativeName(b.file) || !engine::IsSha256Hex(b.sha256) || b.size < 0) std::abort();
    for (const auto& [name, k] : catalog.keys)
        if (!catalog.FindBundle(k.bundle) || !engine::IsSafeRelativeName(k.entry) || k.type.empty()) std::abort();
    if (catalog.keyOrder.size() != catalog.keys.size()) std::abort();
    return 0;
}
