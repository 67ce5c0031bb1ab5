/*
 * Decodes category and country JSON into plain records and offers small helpers for degree texts
 * and file names. Both decoders go through Envelope, which parses the text and fills the shared
 * fields, and then build their place lists with Places and Place. Only text that is not a JSON
 * object fails a decode; a missing or mistyped field inside it falls back to empty, zero or false.
 * The records own copies of their texts, so they stay valid after the parser is gone.
 */
#include "app/browser/BrowserRecords.h"

#include <simdjson.h>

#include <cmath>
#include <cstdlib>

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

std::string Text(object o, const char* key) {
    std::string_view v;
    // simdjson carries a failed key lookup through get_string, so a missing key and a value of
    // another type both end as an empty text.
    if (o[key].get_string().get(v) == simdjson::SUCCESS) return std::string(v);
    return {};
}

// Tries an integer first, then a double cut toward zero: 3 and 3.7 both give 3, while a quoted "3"
// gives 0.
int Int(object o, const char* key) {
    element e;
    if (o[key].get(e) != simdjson::SUCCESS) return 0;
    int64_t i;
    if (e.get_int64().get(i) == simdjson::SUCCESS) return static_cast<int>(i);
    double d;
    if (e.get_double().get(d) == simdjson::SUCCESS) return static_cast<int>(d);
    return 0;
}

bool Bool(object o, const char* key) {
    bool b = false;
    if (o[key].get_bool().get(b) != simdjson::SUCCESS) return false;
    return b;
}

EarthExplainList Place(object o) {
    EarthExplainList p;
    p.name = Text(o, "name");
    p.explainId = Int(o, "explainId");
    p.coverImg = Text(o, "coverImg");
    p.type = Int(o, "type");
    p.earthShowImg = Text(o, "earthShowImg");
    p.isModel = Int(o, "isModel");
    p.modelImgUrl = Text(o, "modelImgUrl");
    p.modelUrl = Text(o, "modelUrl");
    p.categoryName = Text(o, "categoryName");
    p.isSelected = Int(o, "isSelected");
    p.lat = Text(o, "lat");
    p.lng = Text(o, "lng");
    p.audioUrl = Text(o, "audioUrl");
    p.duration = Int(o, "duration");
    simdjson::dom::array lines;
    std::string_view one;
    // The paged category answer joins the narration into one text.
    if (o["audioText"].get_string().get(one) == simdjson::SUCCESS)
        p.audioText.emplace_back(one);
    else if (o["audioText"].get_array().get(lines) == simdjson::SUCCESS)
        for (element line : lines) {
            std::string_view v;
            // Entries that are not texts are dropped, so positions here can differ from those in
            // the JSON array.
            if (line.get_string().get(v) == simdjson::SUCCESS) p.audioText.emplace_back(v);
        }
    return p;
}

std::vector<EarthExplainList> Places(object o, const char* key) {
    std::vector<EarthExplainList> out;
    simdjson::dom::array items;
    if (o[key].get_array().get(items) != simdjson::SUCCESS) return out;
    for (element item : items) {
        object p;
        if (item.get_object().get(p) == simdjson::SUCCESS) out.push_back(Place(p));
    }
    return out;
}

// The caller supplies the parser because `root` points into its memory: the parser must outlive
// every use of `root` and must not parse again in between.
template <class Root>
bool Envelope(std::string_view json, std::string* error, simdjson::dom::parser& parser, object& root, Root& r) {
    element doc;
    auto code = parser.parse(json.data(), json.size()).get(doc);
    if (code == simdjson::SUCCESS) code = doc.get_object().get(root);
    if (code != simdjson::SUCCESS) {
        if (error) *error = std::string("not a JSON object (") + simdjson::error_message(code) + ")";
        return false;
    }
    r.state = Int(root, "state");
    r.message = Text(root, "message");
    r.success = Bool(root, "success");
    return true;
}

}  // namespace

std::optional<RootModel> DecodeRootModel(std::string_view json, std::string* error) {
    simdjson::dom::parser parser;
    object root;
    RootModel r;
    if (!Envelope(json, error, parser, root, r)) return std::nullopt;
    object content;
    // An answer without content still decodes, with an empty list, so the caller can read its
    // state and message.
    if (root["content"].get_object().get(content) == simdjson::SUCCESS) {
        r.content.EarthExplainList = Places(content, "EarthExplainList");
        r.content.hasMore = Int(content, "hasMore");
    }
    return r;
}

std::optional<RootCountry> DecodeRootCountry(std::string_view json, std::string* error) {
    simdjson::dom::parser parser;
    object root;
    RootCountry r;
    if (!Envelope(json, error, parser, root, r)) return std::nullopt;
    object content;
    simdjson::dom::array groups;
    if (root["content"].get_object().get(content) == simdjson::SUCCESS &&
        content["Countrys"].get_array().get(groups) == simdjson::SUCCESS)
        for (element g : groups) {
            object group;
            if (g.get_object().get(group) != simdjson::SUCCESS) continue;
            r.content.Countrys.push_back({Text(group, "countryCategory"), Places(group, "countryList")});
        }
    return r;
}

std::optional<float> Degrees(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // "12.5 " gives 12.5, while "12.5N", an empty text, "nan" and the overflowing "1e99" give
    // nothing.
    if (end == begin || !end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& path) {
    // The folders go first, so a dot in a folder name cannot cut the result: "v1.2/cover" gives
    // "cover". Only the last dot counts after that, and "a.b.png" gives "a.b".
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
