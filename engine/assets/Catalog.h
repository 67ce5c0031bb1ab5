#pragma once
// The catalog file: which bundle holds each key, as what kind of asset and under which entry,
// and where each bundle comes from. Packaged catalogs are trusted no more than downloaded ones:
// both go through the same parser, which refuses anything that could point outside the
// bundle folders.
//
//   {
//     "bundles": { "config": { "file": "config.bundle", "size": 1234,
//                              "sha256": "<64 lower-case hex digits>", "remote": false } },
//     "keys":    { "get3DList": { "bundle": "config", "type": "text", "entry": "get3DList.json" } }
//   }
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct CatalogBundle {
    std::string name;
    std::string file;    // relative to the packaged catalog folder, or to the remote address
    int64_t size = 0;    // bytes of the bundle file
    std::string sha256;  // lower-case hex; also the bundle's name in the download cache
    bool remote = false;
};

struct CatalogKey {
    std::string key;
    std::string bundle;
    std::string type;   // "text", "texture", "spriteatlas", "audioclip", "template", "model"
    std::string entry;  // file inside the bundle
};

struct Catalog {
    std::map<std::string, CatalogBundle, std::less<>> bundles;
    std::map<std::string, CatalogKey, std::less<>> keys;
    std::vector<std::string> keyOrder;  // keys in file order
    std::string sha256;                 // of the catalog text itself; tells one version from another

    const CatalogKey* FindKey(std::string_view key) const;
    const CatalogBundle* FindBundle(std::string_view name) const;
};

// False with `error` set for anything but a well-formed catalog; `out` is then untouched.
bool ParseCatalog(std::string_view text, Catalog& out, std::string& error);

// A relative file name that stays inside its folder: no "..", no leading slash, no
// backslash, no scheme or drive colon, no empty segment, no control characters, and none of
// these once percent-decoded (the refusal names from outside get everywhere, FolderName.h).
bool IsSafeRelativeName(std::string_view name);
bool IsSha256Hex(std::string_view text);

}  // namespace engine
