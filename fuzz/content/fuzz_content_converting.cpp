// Each input is decoded as every document with converting matching. Whatever decodes must
// encode and decode again, exactly, to the same records: converted numbers have become text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/content/ContentDecoder.h"
#include "app/content/ContentEncoder.h"

namespace {

template <class T>
void CheckRoundTrip(const DecodeResult<T>& result) {
    if (!result) {
        if (result.Error().empty()) std::abort();
        return;
    }
    auto again = DecodeExact<T>(EncodeJson(result.Value()));
    if (!again || !(again.Value() == result.Value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(GetKNConfig(text));
    CheckRoundTrip(Get3DConfig(text));
    CheckRoundTrip(GetLineConfig(text));
    CheckRoundTrip(DecodeConverting<Entities::Moon>(text));
    return 0;
}
