// Each input is decoded as every document with exact matching. Exact is the stricter of the two,
// so whatever it accepts converting must accept too, with the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/content/ContentDecoder.h"

namespace {

template <class T>
void CheckAgainstConverting(const DecodeResult<T>& exact, std::string_view text) {
    if (!exact) {
        if (exact.Error().empty()) std::abort();
        return;
    }
    auto converting = DecodeConverting<T>(text);
    if (!converting || !(converting.Value() == exact.Value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckAgainstConverting(GetSCConfig(text), text);
    CheckAgainstConverting(GetMoonConfig(text), text);
    CheckAgainstConverting(DecodeExact<Entities::_3D::Root>(text), text);
    CheckAgainstConverting(DecodeExact<Entities::Line::Root>(text), text);
    return 0;
}
