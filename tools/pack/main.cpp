// globe-pack: builds asset bundles and the catalog from a listing file.
//
//   globe-pack LISTING --out DIR [--remote-out DIR]
//
// The listing names bundles and, under each, the assets it holds. Paths are relative to the
// listing's own folder; "#" starts a comment.
//
//   bundle config                         # a local bundle: packaged beside the catalog
//   text        get3DList   ../documents/3d.json
//   bundle pictures remote                # fetched from the remote address on demand
//   texture     EarthNight  pictures/night.jpg
//   spriteatlas saCountry   atlases/saCountry.json   # its "texture" picture is packed too
//   bundle earth unlisted file=models/earth.ab       # opened by path, not in the catalog
//   model       Earth       models/earth.glb
//
// DIR receives catalog.json, catalog.hash and the local bundles; remote bundles go to the
// remote folder (DIR when none is given) with a copy of the catalog and its hash, so that the
// folder can be served as the remote address as it is. The output is the same byte for byte
// for the same inputs: entries in listing order, fixed times and attributes.
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Catalog.h"
#include "engine/assets/Sha256.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

struct Asset {
    std::string type;
    std::string key;
    fs::path source;
    int line = 0;
};

struct Bundle {
    std::string name;
    bool remote = false;
    bool unlisted = false;
    std::string file;
    std::vector<Asset> assets;
    int line = 0;
};

struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
};

const std::set<std::string> kKinds = {"text", "texture", "spriteatlas", "audioclip", "template", "model"};

bool Fail(const std::string& text) {
    std::cerr << "globe-pack: " << text << "\n";
    return false;
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const fs::path& path, const void* data, size_t size) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) return false;
    }
    fs::rename(temp, path, ec);
    return !ec;
}

// Entry names inside a bundle are made from keys; anything that is not a plain name character
// becomes "_".
std::string EntryStem(const std::string& key) {
    std::string stem;
    for (char c : key) stem += (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    if (stem == "." || stem == "..") stem = "_" + stem;
    return stem;
}

bool ParseListing(const fs::path& listing, std::vector<Bundle>& bundles) {
    std::ifstream in(listing);
    if (!in) return Fail("cannot read " + listing.string());
    fs::path base = listing.parent_path();
    std::string line;
    int number = 0;
    std::set<std::string> keys, names, files;
    auto where = [&] { return listing.string() + ":" + std::to_string(number) + ": "; };
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;
        if (w[0] == "bundle") {
            if (w.size() < 2) return Fail(where() + "a bundle needs a name");
            Bundle b;
            b.name = w[1];
            b.line = number;
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "remote")
                    b.remote = true;
                else if (w[i] == "unlisted")
                    b.unlisted = true;
                else if (w[i].rfind("file=", 0) == 0)
                    b.file = w[i].substr(5);
                else
                    return Fail(where() + "unknown bundle option \"" + w[i] + "\"");
            }
            if (b.file.empty()) b.file = EntryStem(b.name) + ".bundle";
            if (!engine::IsSafeRelativeName(b.file))
                return Fail(where() + "the bundle file \"" + b.file + "\" is not a plain relative name");
            if (!names.insert(b.name).second) return Fail(where() + "bundle \"" + b.name + "\" is named twice");
            if (!files.insert(b.file).second) return Fail(where() + "two bundles write " + b.file);
            bundles.push_back(std::move(b));
            continue;
        }
        if (!kKinds.count(w[0])) return Fail(where() + "unknown kind \"" + w[0] + "\"");
        if (bundles.empty()) return Fail(where() + "an asset before the first bundle line");
        if (w.size() != 3) return Fail(where() + "expected: KIND KEY PATH");
        if (!bundles.back().unlisted && !keys.insert(w[1]).second)
            return Fail(where() + "key \"" + w[1] + "\" is listed twice");
        bundles.back().assets.push_back({w[0], w[1], base / w[2], number});
    }
    return true;
}

bool CollectEntries(const Bundle& b, std::vector<Entry>& entries, Json& manifest,
                    std::map<std::string, std::string>& entryOf) {
    std::set<std::string> used = {"manifest.json"};
    auto add = [&](std::string name, std::vector<uint8_t> bytes, const Asset& a) {
        if (!used.insert(name).second)
            return Fail(a.source.string() + ": entry " + name + " is already in bundle " + b.name);
        entries.push_back({std::move(name), std::move(bytes)});
        return true;
    };
    manifest = Json::object();
    manifest["assets"] = Json::object();
    std::map<std::string, fs::path> pages;  // atlas pictures packed so far, and their files
    for (const Asset& a : b.assets) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(a.source, bytes))
            return Fail("line " + std::to_string(a.line) + ": cannot read " + a.source.string());
        std::string entry = EntryStem(a.key) + a.source.extension().string();
        if (a.type == "spriteatlas") {
            entry = EntryStem(a.key) + ".json";
            Json atlas = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (atlas.is_discarded() || !atlas.is_object() || !atlas.contains("texture") ||
                !atlas["texture"].is_string())
                return Fail(a.source.string() + ": an atlas JSON needs a \"texture\"");
            std::string picture = atlas["texture"].get<std::string>();
            if (!engine::IsSafeRelativeName(picture))
                return Fail(a.source.string() + ": the atlas picture must be a plain relative name");
            std::vector<uint8_t> pictureBytes;
            fs::path pictureSource = a.source.parent_path() / picture;
            if (!ReadFile(pictureSource, pictureBytes)) return Fail("cannot read " + pictureSource.string());
            // Atlases that share a page (the markers' frames) name the same picture: it is
            // packed once. Two different pictures under one name are still an error.
            auto [shared, first] = pages.emplace(picture, pictureSource);
            if (!first && shared->second != pictureSource)
                return Fail(a.source.string() + ": entry " + picture + " is already in bundle " + b.name + " from " +
                            shared->second.string());
            if (first && !add(picture, std::move(pictureBytes), a)) return false;
        }
        if (!add(entry, std::move(bytes), a)) return false;
        manifest["assets"][a.key] = Json{{"type", a.type}, {"entry", entry}};
        entryOf[a.key] = entry;
    }
    return true;
}

// Pictures, audio and glTF binaries are compressed already; deflating them again only costs time.
bool Stored(const std::string& entry) {
    static const std::set<std::string> kept = {".png", ".jpg", ".jpeg", ".mp3", ".glb", ".ab", ".bundle"};
    return kept.count(fs::path(entry).extension().string()) > 0;
}

bool WriteBundle(const fs::path& path, const std::vector<Entry>& entries) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".tmp";
    fs::remove(temp, ec);
    int code = 0;
    zip_t* zip = zip_open(temp.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return Fail("cannot create " + temp.string());
    // 1980-01-01 00:00 local time: the first time a zip can hold. Only the fields the DOS
    // time keeps matter, and mktime of the same fields is the same everywhere in one zone;
    // libzip writes the fields back, so the bytes do not depend on the zone.
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    time_t fixed = std::mktime(&tm);
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(zip, e.bytes.empty() ? nullptr : e.bytes.data(), e.bytes.size(), 0);
        if (!src) return Fail("zip: " + std::string(zip_strerror(zip)));
        zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return Fail("zip: " + std::string(zip_strerror(zip)));
        }
        zip_uint64_t i = zip_uint64_t(index);
        zip_set_file_compression(zip, i, Stored(e.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, Stored(e.name) ? 0 : 9);
        zip_file_set_mtime(zip, i, fixed, 0);
        zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16);
    }
    if (zip_close(zip) != 0) {
        std::string why = zip_strerror(zip);
        zip_discard(zip);
        return Fail("cannot write " + temp.string() + ": " + why);
    }
    fs::rename(temp, path, ec);
    if (ec) return Fail("cannot write " + path.string());
    return true;
}

int Usage() {
    std::cerr << "usage: globe-pack LISTING --out DIR [--remote-out DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path listing, out, remoteOut;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--remote-out" && i + 1 < argc)
            remoteOut = argv[++i];
        else if (!a.empty() && a[0] != '-' && listing.empty())
            listing = a;
        else
            return Usage();
    }
    if (listing.empty() || out.empty()) return Usage();
    if (remoteOut.empty()) remoteOut = out;

    std::vector<Bundle> bundles;
    if (!ParseListing(listing, bundles)) return 1;

    Json catalog = Json::object();
    catalog["bundles"] = Json::object();
    catalog["keys"] = Json::object();
    for (const Bundle& b : bundles) {
        std::vector<Entry> entries;
        Json manifest;
        std::map<std::string, std::string> entryOf;
        if (!CollectEntries(b, entries, manifest, entryOf)) return 1;
        std::string text = manifest.dump(2) + "\n";
        entries.insert(entries.begin(), Entry{"manifest.json", std::vector<uint8_t>(text.begin(), text.end())});
        fs::path path = (b.remote ? remoteOut : out) / b.file;
        if (!WriteBundle(path, entries)) return 1;
        if (b.unlisted) continue;
        std::error_code ec;
        auto size = fs::file_size(path, ec);
        std::string hash = engine::Sha256::HexOfFile(path.string());
        if (ec || hash.empty()) return Fail("cannot read back " + path.string()), 1;
        catalog["bundles"][b.name] =
            Json{{"file", b.file}, {"size", int64_t(size)}, {"sha256", hash}, {"remote", b.remote}};
        for (const Asset& a : b.assets)
            catalog["keys"][a.key] = Json{{"bundle", b.name}, {"type", a.type}, {"entry", entryOf[a.key]}};
    }

    std::string text = catalog.dump(2) + "\n";
    std::string hash = engine::Sha256::Hex(text) + "\n";
    std::set<fs::path> folders = {out, remoteOut};
    for (const fs::path& folder : folders) {
        if (!WriteFile(folder / "catalog.json", text.data(), text.size()) ||
            !WriteFile(folder / "catalog.hash", hash.data(), hash.size()))
            return Fail("cannot write the catalog into " + folder.string()), 1;
    }
    std::cout << "globe-pack: " << bundles.size() << " bundles, " << catalog["keys"].size() << " keys -> "
              << out.string() << "\n";
    return 0;
}
