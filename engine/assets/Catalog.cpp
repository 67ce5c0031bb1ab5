/*
 * Turns the JSON text of a catalog into lookup tables and refuses the whole text at the first
 * fault. ParseCatalog reads all bundles before the keys, because ReadKey looks up each key's
 * bundle in the half-built catalog. Text, ReadBundle and ReadKey report failure by returning false
 * with a message that says which bundle or key is wrong. Everything gathers in a local catalog
 * that replaces the caller's only at the end, so a failed parse leaves the old one in use.
 */
#include "engine/assets/Catalog.h"

#include <simdjson.h>

#include "engine/assets/Sha256.h"
#include "engine/core/FolderName.h"

namespace engine {

// The result points into the map, so it holds only until this catalog is replaced or destroyed.
// The maps' std::less<> lets a string_view be looked up without building a string.
const CatalogKey* Catalog::FindKey(std::string_view key) const {
    auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

const CatalogBundle* Catalog::FindBundle(std::string_view name) const {
    auto it = bundles.find(name);
    return it == bundles.end() ? nullptr : &it->second;
}

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.size() > 1024) return false;
    // Remote bundle names become addresses, and the server decodes them.
    if (FolderEscapeReason(name)) return false;
    if (name.front() == '/') return false;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
    // compare below 0x20 and be refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
    size_t start = 0;
    // With <= a trailing slash still gets its empty last segment checked: "a/" gives "a", then
    // start is 2, equal to the size, and the empty rest is refused. For "a" start becomes 2, past
    // the size of 1, and the loop ends.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view segment = name.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = slash + 1;
    }
    return true;
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// An absent optional field returns true and leaves `out` as it was. An empty text counts as
// present, so callers that need content check for it themselves.
bool Text(object o, const char* field, std::string& out, bool required, std::string& error, const std::string& where) {
    element v;
    if (o[field].get(v) != simdjson::SUCCESS) {
        if (required) error = where + ": \"" + field + "\" is missing";
        return !required;
    }
    std::string_view s;
    if (v.get(s) != simdjson::SUCCESS) {
        error = where + ": \"" + field + "\" must be a text";
        return false;
    }
    out.assign(s);
    return true;
}

bool ReadBundle(std::string_view name, element value, CatalogBundle& b, std::string& error) {
    std::string where = "bundle \"" + std::string(name) + "\"";
    object o;
    if (value.get(o) != simdjson::SUCCESS) {
        error = where + " must be an object";
        return false;
    }
    b.name.assign(name);
    if (!Text(o, "file", b.file, true, error, where)) return false;
    if (!IsSafeRelativeName(b.file)) {
        error = where + ": the file name \"" + b.file + "\" leaves the bundle folder";
        return false;
    }
    element size;
    int64_t bytes = 0;
    // Fractions, quoted numbers and values beyond int64 fail the second get; zero is accepted.
    if (o["size"].get(size) != simdjson::SUCCESS || size.get(bytes) != simdjson::SUCCESS || bytes < 0) {
        error = where + ": \"size\" must be a whole number of bytes";
        return false;
    }
    b.size = bytes;
    if (!Text(o, "sha256", b.sha256, true, error, where)) return false;
    if (!IsSha256Hex(b.sha256)) {
        error = where + ": \"sha256\" must be 64 lower-case hex digits";
        return false;
    }
    element remote;
    // A missing "remote" keeps the default false, but a wrong type such as the text "true" is an
    // error instead of quietly making the bundle local.
    if (o["remote"].get(remote) == simdjson::SUCCESS && remote.get(b.remote) != simdjson::SUCCESS) {
        error = where + ": \"remote\" must be true or false";
        return false;
    }
    return true;
}

bool ReadKey(std::string_view name, element value, const Catalog& c, CatalogKey& k, std::string& error) {
    std::string where = "key \"" + std::string(name) + "\"";
    object o;
    if (value.get(o) != simdjson::SUCCESS) {
        error = where + " must be an object";
        return false;
    }
    if (name.empty()) {
        error = "a key must not be empty";
        return false;
    }
    k.key.assign(name);
    if (!Text(o, "bundle", k.bundle, true, error, where) || !Text(o, "type", k.type, true, error, where) ||
        !Text(o, "entry", k.entry, true, error, where))
        return false;
    if (!c.FindBundle(k.bundle)) {
        error = where + ": no bundle \"" + k.bundle + "\"";
        return false;
    }
    if (k.type.empty()) {
        error = where + ": \"type\" is empty";
        return false;
    }
    if (!IsSafeRelativeName(k.entry)) {
        error = where + ": the entry name \"" + k.entry + "\" is not a plain name inside the bundle";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCatalog(std::string_view text, Catalog& out, std::string& error) {
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input, hence the padded copy. Parsed elements
    // point into `parser`, so the readers copy each text they keep.
    simdjson::padded_string padded(text);
    element doc;
    if (auto e = parser.parse(padded).get(doc); e != simdjson::SUCCESS) {
        error = std::string("not JSON: ") + simdjson::error_message(e);
        return false;
    }
    object root;
    if (doc.get(root) != simdjson::SUCCESS) {
        error = "the catalog must be a JSON object";
        return false;
    }
    Catalog c;
    object bundles, keys;
    if (root["bundles"].get(bundles) != simdjson::SUCCESS) {
        error = "\"bundles\" must be an object";
        return false;
    }
    if (root["keys"].get(keys) != simdjson::SUCCESS) {
        error = "\"keys\" must be an object";
        return false;
    }
    for (auto field : bundles) {
        CatalogBundle b;
        if (!ReadBundle(field.key, field.value, b, error)) return false;
        // simdjson hands out repeated fields one by one, so a duplicate name does reach this
        // check; emplace alone would silently keep the first.
        if (c.bundles.count(b.name)) {
            error = "bundle \"" + b.name + "\" is listed twice";
            return false;
        }
        c.bundles.emplace(b.name, std::move(b));
    }
    for (auto field : keys) {
        CatalogKey k;
        if (!ReadKey(field.key, field.value, c, k, error)) return false;
        if (c.keys.count(k.key)) {
            error = "key \"" + k.key + "\" is listed twice";
            return false;
        }
        // Must come before the emplace below, which moves `k` and its name away.
        c.keyOrder.push_back(k.key);
        c.keys.emplace(k.key, std::move(k));
    }
    // Taken over the raw text, so even a change of spacing counts as a different version.
    c.sha256 = Sha256::Hex(text);
    out = std::move(c);
    return true;
}

}  // namespace engine
