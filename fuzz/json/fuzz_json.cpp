// Arbitrary bytes as a JSON document in both syntaxes, and as a text to escape. Besides crashes
// and sanitizer reports, a finding is any disagreement between the reader and the writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/json/Json.h"

using engine::Json;
using engine::JsonSyntax;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// What the writer makes of a tree, the strict reader takes back to the same text.
void CheckRoundTrip(const Json& doc) {
    const std::string text = doc.ToText();
    std::string error;
    auto back = Json::Parse(text, error, JsonSyntax::Strict());
    Check(back.has_value());
    Check(back->ToText() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string strictError, handError;
    auto strict = Json::Parse(input, strictError, JsonSyntax::Strict());
    auto hand = Json::Parse(input, handError, JsonSyntax::HandWritten());
    // Hand-written syntax only adds to strict JSON: whatever strict reads, it reads the same way.
    if (strict) Check(hand && hand->ToText() == strict->ToText());
    for (const std::string* error : {&strictError, &handError})
        if (!error->empty()) Check(error->rfind("line ", 0) == 0);
    if (hand) CheckRoundTrip(*hand);

    // Any bytes at all escape to a text the reader accepts, and escaping what it read changes nothing.
    std::string quoted;
    engine::AppendJsonString(quoted, input);
    std::string error;
    auto text = Json::Parse(quoted, error, JsonSyntax::Strict());
    Check(text && text->IsString());
    std::string again;
    engine::AppendJsonString(again, text->AsString());
    Check(again == quoted);
    return 0;
}
