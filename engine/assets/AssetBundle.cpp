/*
 * Reads assets out of a zip archive that is either a file on disk or a block of bytes in memory.
 * Both factories build a bundle, hand the open zip handle to its Archive and then run
 * ReadManifest, which fills the name table and the name order from the manifest's JSON; a bundle
 * whose manifest fails is dropped. Loading by name looks up the manifest record, reads that
 * entry's bytes and passes them to ConvertAsset. Failures come back as a false or null result,
 * with the reason in the caller's error string, prefixed by the bundle's path or label.
 */
#include "engine/assets/AssetBundle.h"

#include <simdjson.h>
#include <zip.h>

#include "engine/assets/Catalog.h"

namespace engine {
namespace {
// Larger entries are refused rather than read: a damaged or hostile header can claim any size.
constexpr zip_uint64_t kMaxEntryBytes = 256ull << 20;

std::string ZipError(zip_t* zip) {
    const char* text = zip ? zip_strerror(zip) : nullptr;
    return text ? text : "unknown zip error";
}
}  // namespace

// Owns the zip handle and, for in-memory archives, the bytes it reads from. The destructor body
// runs before the members are destroyed, so the handle is discarded while the bytes still exist.
struct AssetBundle::Archive {
    zip_t* zip = nullptr;
    std::vector<uint8_t> bytes;  // kept alive for archives opened from memory
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

// Defaulted here, where Archive is a complete type, because destroying the owned Archive needs its
// definition.
AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path, std::string& error) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        // The message text belongs to the zip_error_t, so it is copied into error before
        // zip_error_fini releases it.
        error = path + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return nullptr;
    }
    std::shared_ptr<AssetBundle> bundle(new AssetBundle());
    bundle->_zip = std::make_unique<Archive>();
    // From here the Archive closes the handle, so a manifest failure below needs no cleanup of its
    // own.
    bundle->_zip->zip = zip;
    bundle->_path = path;
    if (!bundle->ReadManifest(error)) return nullptr;
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::FromBytes(std::vector<uint8_t> bytes, std::string label, std::string& error) {
    std::shared_ptr<AssetBundle> bundle(new AssetBundle());
    bundle->_zip = std::make_unique<Archive>();
    bundle->_zip->bytes = std::move(bytes);
    bundle->_path = std::move(label);
    zip_error_t e;
    zip_error_init(&e);
    auto& b = bundle->_zip->bytes;
    // The 0 tells libzip not to free the buffer: the vector keeps ownership and must not be
    // resized or moved from while the archive is open.
    zip_source_t* src = zip_source_buffer_create(b.empty() ? nullptr : b.data(), b.size(), 0, &e);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &e) : nullptr;
    if (!zip) {
        error = bundle->_path + ": " + zip_error_strerror(&e);
        // libzip takes over the source only when the open succeeds; after a failed open it is
        // still ours to free.
        if (src) zip_source_free(src);
        zip_error_fini(&e);
        return nullptr;
    }
    zip_error_fini(&e);
    bundle->_zip->zip = zip;
    if (!bundle->ReadManifest(error)) return nullptr;
    return bundle;
}

bool AssetBundle::HasEntry(std::string_view entry) const {
    return zip_name_locate(_zip->zip, std::string(entry).c_str(), 0) >= 0;
}

bool AssetBundle::ReadEntry(std::string_view entry, std::vector<uint8_t>& out, std::string& error) const {
    // libzip wants a null-terminated name, which a string_view does not promise.
    std::string name(entry);
    zip_int64_t index = zip_name_locate(_zip->zip, name.c_str(), 0);
    if (index < 0) {
        error = _path + ": no entry \"" + name + "\"";
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_zip->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = _path + ": entry \"" + name + "\": " + ZipError(_zip->zip);
        return false;
    }
    // The limit is inclusive: 268435456 bytes passes, one more is refused. The check comes before
    // the resize, so a claimed size alone cannot force a huge allocation.
    if (st.size > kMaxEntryBytes) {
        error = _path + ": entry \"" + name + "\" is too large";
        return false;
    }
    zip_file_t* file = zip_fopen_index(_zip->zip, zip_uint64_t(index), 0);
    if (!file) {
        error = _path + ": entry \"" + name + "\": " + ZipError(_zip->zip);
        return false;
    }
    out.resize(size_t(st.size));
    zip_uint64_t done = 0;
    bool ok = true;
    while (done < st.size) {
        // One read may return less than was asked for. With 100 bytes expected and 60 returned,
        // the next call asks for the remaining 40 at offset 60; a 0 there means the data ended
        // early.
        zip_int64_t n = zip_fread(file, out.data() + done, st.size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += zip_uint64_t(n);
    }
    // A short read or a CRC mismatch both mean the entry is damaged.
    if (ok) {
        // libzip compares the CRC on reaching the end of the data, so one more byte is requested
        // to get there. Only 0 is good: 1 means more data than declared, -1 a read error. An empty
        // entry skips the loop and is checked here alone.
        char extra;
        if (zip_fread(file, &extra, 1) != 0) ok = false;
    }
    // Must come before zip_fclose, since the error text belongs to the open file.
    if (!ok) error = _path + ": entry \"" + name + "\" is damaged: " + zip_file_strerror(file);
    zip_fclose(file);
    if (!ok) out.clear();
    return ok;
}

bool AssetBundle::ReadManifest(std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadEntry(ManifestEntry, bytes, error)) return false;
    simdjson::dom::parser parser;
    simdjson::padded_string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    simdjson::dom::element doc;
    simdjson::dom::object assets;
    if (parser.parse(text).get(doc) != simdjson::SUCCESS || doc["assets"].get(assets) != simdjson::SUCCESS) {
        error = _path + ": the manifest is not a JSON object with \"assets\"";
        return false;
    }
    for (auto field : assets) {
        BundleAsset a;
        // The key, type and entry are views into the parser's memory, which goes away on return,
        // so each is copied into the record.
        a.name.assign(field.key);
        std::string_view type, entry;
        if (field.value["type"].get(type) != simdjson::SUCCESS ||
            field.value["entry"].get(entry) != simdjson::SUCCESS || type.empty() || !IsSafeRelativeName(entry) ||
            a.name.empty()) {
            error = _path + ": manifest asset \"" + a.name + "\" needs a \"type\" and a plain \"entry\"";
            return false;
        }
        a.type.assign(type);
        a.entry.assign(entry);
        // A JSON object may repeat a key and the parser reports both fields, so duplicates are
        // caught here.
        if (_assets.count(a.name)) {
            error = _path + ": manifest asset \"" + a.name + "\" is listed twice";
            return false;
        }
        // Keeps the manifest's order for GetAllAssetNames; the name is copied before the record is
        // moved away.
        _order.push_back(a.name);
        _assets.emplace(a.name, std::move(a));
    }
    return true;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    return _order;
}

const BundleAsset* AssetBundle::Find(std::string_view name) const {
    auto it = _assets.find(name);
    // The pointer refers into the bundle's own table, so it must not outlive the bundle.
    return it == _assets.end() ? nullptr : &it->second;
}

std::shared_ptr<void> AssetBundle::LoadAssetUntyped(std::string_view name, const void* typeTag,
                                                    std::string& error) const {
    const BundleAsset* a = Find(name);
    if (!a) {
        error = _path + ": no asset \"" + std::string(name) + "\"";
        return nullptr;
    }
    return LoadEntryUntyped(a->name, a->type, a->entry, typeTag, error);
}

std::shared_ptr<void> AssetBundle::LoadEntryUntyped(std::string_view name, std::string_view type,
                                                    std::string_view entry, const void* typeTag,
                                                    std::string& error) const {
    std::vector<uint8_t> bytes;
    if (!ReadEntry(entry, bytes, error)) return nullptr;
    AssetSource source{name, entry, bytes, this};
    std::string why;
    auto asset = ConvertAsset(type, typeTag, source, why);
    if (!asset) error = _path + ": \"" + std::string(name) + "\": " + why;
    return asset;
}

}  // namespace engine
