/*
 * Loads assets by catalog key, fetching remote bundles into a hash-checked cache first, and counts
 * the handles that share each loaded asset. A load creates an operation, enters it in the key
 * table and queues it; Pump then advances the network, the downloads and the queued operations in
 * that order, normally once per frame from a world hook. When the last handle of a finished key is
 * released, its asset moves to the unused table, where a later load can pick it up again until
 * UnloadUnusedAssets or a catalog update empties it. All of this state lives in one System per
 * engine, and nothing here takes a lock.
 */
#include "engine/assets/Assets.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "engine/assets/Sha256.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/StorageUrl.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Paths.h"
#include "engine/scene/SceneManager.h"

namespace engine {
namespace fs = std::filesystem;

// ---- operations ----

namespace detail {

// The first outcome stands; later calls to Succeed or Fail do nothing. Result and status are set
// before Notify, so a callback sees the finished operation and one it adds through OnDone runs
// immediately.
void AssetOperation::Succeed(std::shared_ptr<void> value) {
    if (done) return;
    result = std::move(value);
    status = AsyncOperationStatus::Succeeded;
    done = true;
    Notify();
}

void AssetOperation::Fail(std::string why) {
    if (done) return;
    // Callers log the error they are given; it carries names and transfer errors from outside.
    error = Log::Outside(why);
    status = AsyncOperationStatus::Failed;
    done = true;
    Notify();
}

// On a finished operation the callback runs inside this call, before OnDone returns; otherwise it
// waits for Notify.
void AssetOperation::OnDone(std::weak_ptr<HandleState> asker, std::function<void()> fn) {
    if (done) {
        fn();
        return;
    }
    _waiters.push_back({std::move(asker), std::move(fn)});
}

// Ends the operation without telling anyone: the waiters are dropped uncalled, even when the
// operation had already finished. Reset uses this, so that no callback runs while the system is
// being torn down.
void AssetOperation::Abandon(std::string why) {
    _waiters.clear();
    if (done) return;
    error = std::move(why);
    status = AsyncOperationStatus::Failed;
    done = true;
}

void AssetOperation::Notify() {
    // The list is taken out first, because a callback may reach this operation again. A waiter
    // whose handle has been released or destroyed is skipped, and the locked pointer keeps the
    // handle's state alive during its callback.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto& w : waiters)
        if (auto s = w.asker.lock(); s && !s->released) w.fn();
}

}  // namespace detail

namespace {

using detail::AssetOperation;
using detail::HandleState;

// One bundle fetched from the remote address; shared by every operation that needs it.
struct BundleDownload {
    CatalogBundle info;
    std::string url;
    std::shared_ptr<WebRequest> request;
    bool done = false;
    bool ok = false;
    std::string error;
    std::vector<uint8_t> memory;  // the verified bytes, when the cache folder cannot take them
    // The byte count at the end of the transfer, kept because the request is gone by then.
    int64_t received = 0;

    // Capped at the catalog size, since a reply may run past it: 1020 bytes received for a bundle
    // of 1000 count as 1000. A failed download keeps reporting the bytes that had arrived.
    int64_t Received() const {
        if (done) return ok ? info.size : received;
        return request ? std::min<int64_t>(request->downloadedBytes(), info.size) : 0;
    }
};

// A key that is loading or has live handles. refs counts the handles given out by Acquire and can
// reach 0 while the load is still running; LoadOp::Finish then parks the asset as unused.
struct KeyEntry {
    std::shared_ptr<AssetOperation> op;
    const void* typeTag = nullptr;
    int refs = 0;
    std::string signature;  // what the catalog said about the key when it was loaded
    std::string kind;
};

// A loaded asset without handles. The signature decides whether a later load may reuse it, and the
// kind finds the unloader when it is dropped.
struct UnusedAsset {
    std::shared_ptr<void> asset;
    const void* typeTag = nullptr;
    std::string signature;
    std::string kind;
};

struct System {
    bool initialized = false;
    Catalog catalog;
    fs::path catalogDir;
    std::string remote;
    fs::path cacheDir;
    std::map<std::string, KeyEntry, std::less<>> keys;
    std::map<std::string, UnusedAsset, std::less<>> unused;
    // Bundles that could not be stored in the cache folder are here too, under "memory:" and their
    // hash instead of a path.
    std::map<std::string, std::shared_ptr<AssetBundle>> bundles;       // open bundles by path
    std::map<std::string, std::shared_ptr<BundleDownload>> downloads;  // in flight, by hash
    std::set<std::string> verified;  // cached bundles whose hash was checked in this run
    std::vector<std::shared_ptr<AssetOperation>> running;
    World* hookWorld = nullptr;
    std::weak_ptr<int> hookToken;
    int hookId = 0;
    bool unloadHook = false;  // UnloadUnusedAssets reaches this system
};

System& S() {
    return Engine::Current().Service<System>();
}

// Asset errors name keys, bundles, addresses and transfer errors that came from outside.
void Error(const std::string& text) {
    Log::Error("[Assets] " + Log::Outside(text));
}

// Reply limits of the remote files. The catalog lists every key and bundle, some 20 KB
// today; 4 MB is two hundred times that. A bundle must be exactly its catalog size, so a
// reply may run only a little past it: just far enough to report the wrong size as such.
constexpr int64_t kCatalogMaxBytes = int64_t(4) << 20;
constexpr int64_t kBundleMarginBytes = int64_t(64) << 10;

// Exactly one slash ends up between the parts: "host/a" and "host/a/" both give
// "host/a/catalog.json".
std::string JoinRemote(const std::string& base, std::string_view file) {
    if (!base.empty() && base.back() == '/') return base + std::string(file);
    return base + "/" + std::string(file);
}

// Everything in the catalog that decides which bytes a key loads and how they are converted. A
// change in any part makes the loaded asset outdated: moving a key from entry "a.txt" to "b.txt"
// in the same bundle is enough.
std::string Signature(const CatalogKey& k, const CatalogBundle& b) {
    return b.sha256 + "|" + (b.remote ? "r" : "l") + b.file + "|" + k.type + "|" + k.entry;
}

// Without a current world nothing is hooked, and operations advance only when something else calls
// Pump, as WaitForOperation does. An expired token means that the world dropped the hook, even if
// a new world has the same address.
void EnsureHook() {
    World* w = World::Current();
    if (!w) return;
    if (S().hookWorld == w && !S().hookToken.expired()) return;
    Assets::Install(*w);
}

// Called at the start of the public calls that need the catalog. An earlier explicit Initialize
// stays in force; otherwise the packaged catalog is read here.
void EnsureReady() {
    if (!S().unloadHook) {
        S().unloadHook = true;
        Resources::SetUnloadUnusedAssetsHook([] { Assets::UnloadUnusedAssets(); });
    }
    AssetTypes::RegisterStandardKinds();
    if (!S().initialized) Assets::Initialize(Paths::Packaged("catalog/catalog.json"));
    EnsureHook();
}

fs::path CachePath(const CatalogBundle& b) {
    return Assets::CacheFolder() / (b.sha256 + ".bundle");
}

// True when the remote bundle is in the cache and its bytes match the hash. A cached file
// that does not match is removed, so that it is fetched again.
bool VerifiedInCache(const CatalogBundle& b) {
    fs::path path = CachePath(b);
    std::error_code ec;
    // Asked before the verified set, so a file deleted during the run is noticed and fetched
    // again.
    if (!fs::is_regular_file(path, ec)) return false;
    if (S().verified.count(b.sha256)) return true;
    // Reads the whole file, so it is done once per hash and run; the verified set answers
    // afterwards.
    std::string actual = Sha256::HexOfFile(path.string());
    if (actual == b.sha256) {
        S().verified.insert(b.sha256);
        return true;
    }
    Error("cached bundle \"" + b.name + "\" (" + path.string() + ") does not match its hash; fetching it again");
    fs::remove(path, ec);
    return false;
}

// Compares the size without hashing, which keeps the download size query cheap. Loading goes
// through VerifiedInCache instead.
bool PresentInCache(const CatalogBundle& b) {
    std::error_code ec;
    fs::path path = CachePath(b);
    if (!fs::is_regular_file(path, ec)) return false;
    auto size = fs::file_size(path, ec);
    return !ec && int64_t(size) == b.size;
}

// Callers wanting the same hash share one download, whatever names their bundles have. One that
// cannot start is returned already done with its error and is not entered in the table, so a later
// call tries again.
std::shared_ptr<BundleDownload> StartDownload(const CatalogBundle& b) {
    if (auto it = S().downloads.find(b.sha256); it != S().downloads.end()) return it->second;
    auto d = std::make_shared<BundleDownload>();
    d->info = b;
    if (Assets::RemoteAddress().empty()) {
        d->done = true;
        d->error = "bundle \"" + b.name + "\" is remote and no remote address is set";
        Error(d->error);
        return d;
    }
    // The catalog parser refused such names already; a request is the last place to stop one.
    if (!SafeJoinStorageUrl(Assets::RemoteAddress(), b.file, d->url)) {
        d->done = true;
        d->error = "bundle \"" + b.name + "\" names a file outside the remote folder; not requested";
        Error(d->error);
        return d;
    }
    d->request = WebRequest::Get(d->url);
    // A bundle listed with 1000000 bytes may send up to 1065536 before the limit applies; anything
    // between the two is reported by StepDownload as a wrong size.
    d->request->SetMaxBytes(b.size + kBundleMarginBytes);
    d->request->Send();
    S().downloads[b.sha256] = d;
    return d;
}

// Writes to a ".part" file and renames it when complete, so an interrupted write leaves nothing
// under the name the cache looks for. False means that the caller has to keep the bytes itself.
bool StoreInCache(BundleDownload& d, std::span<const uint8_t> bytes) {
    std::error_code ec;
    fs::create_directories(Assets::CacheFolder(), ec);
    fs::path final = CachePath(d.info);
    fs::path part = final;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the check, because buffered bytes may fail to reach the disk only at this
        // point.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return false;
        }
    }
    fs::rename(part, final, ec);
    if (ec) {
        fs::remove(part, ec);
        return false;
    }
    return true;
}

// Does nothing until the request has finished, then settles the download in one go. Size is
// checked before the hash because it costs nothing, and both before anything is written to the
// cache.
void StepDownload(BundleDownload& d) {
    if (d.done || !d.request || !d.request->IsDone()) return;
    // Moved to a local so that the reply's memory is freed on return. The span over the data below
    // points into this request and must not outlive it.
    auto request = std::move(d.request);
    d.done = true;
    d.received = request->downloadedBytes();
    const std::string& name = d.info.name;
    if (request->result() != WebResult::Success) {
        d.error = "download of bundle \"" + name + "\" from " + d.url + " failed: " + request->error();
        Error(d.error);
        return;
    }
    std::span<const uint8_t> bytes = request->data();
    if (int64_t(bytes.size()) != d.info.size) {
        d.error = "bundle \"" + name + "\" from " + d.url + " has " + std::to_string(bytes.size()) +
                  " bytes, the catalog says " + std::to_string(d.info.size) + "; not cached";
        Error(d.error);
        return;
    }
    std::string actual = Sha256::Hex(bytes);
    if (actual != d.info.sha256) {
        d.error = "bundle \"" + name + "\" from " + d.url + " failed its SHA-256 check (expected " + d.info.sha256 +
                  ", got " + actual + "); not cached";
        Error(d.error);
        return;
    }
    if (StoreInCache(d, bytes)) {
        S().verified.insert(d.info.sha256);
    } else {
        Log::Warning("[Assets] the cache folder " + Assets::CacheFolder().string() + " cannot store bundle \"" + name +
                     "\"; it is kept in memory for this run");
        // Copied, since the request that owns the bytes ends with this function.
        d.memory.assign(bytes.begin(), bytes.end());
    }
    d.ok = true;
}

// Open bundles are shared by path. A failed open is not remembered, so the next load tries the
// file again.
std::shared_ptr<AssetBundle> OpenBundle(const std::string& path, std::string& error) {
    if (auto it = S().bundles.find(path); it != S().bundles.end()) return it->second;
    auto bundle = AssetBundle::Open(path, error);
    if (bundle) S().bundles[path] = bundle;
    return bundle;
}

// Non-empty memory marks a bundle that the cache folder could not take; an archive built from it
// is shared under its label in the same table as the files.
std::shared_ptr<AssetBundle> OpenDownloaded(const BundleDownload& d, std::string& error) {
    if (d.memory.empty()) return OpenBundle(CachePath(d.info).string(), error);
    std::string label = "memory:" + d.info.sha256;
    if (auto it = S().bundles.find(label); it != S().bundles.end()) return it->second;
    auto bundle = AssetBundle::FromBytes(d.memory, label, error);
    if (bundle) S().bundles[label] = bundle;
    return bundle;
}

void ReleaseKey(const std::string& key, const std::shared_ptr<AssetOperation>& op);

// Loads one key: waits for its download if it has one, opens the bundle and converts the entry.
// The key's catalog data is copied in, so a catalog replaced meanwhile does not affect a load
// under way.
class LoadOp : public AssetOperation {
public:
    std::string key;
    const void* typeTag = nullptr;
    CatalogKey entry;
    CatalogBundle bundle;
    std::shared_ptr<BundleDownload> download;

    float Percent() const override {
        if (done) return 1.0f;
        if (!download || download->info.size <= 0) return 0.0f;
        // The last hundredth is held back for opening and converting: 500 of 1000 bytes give
        // 0.495, and 1.0 appears only when the operation is done.
        return 0.99f * float(download->Received()) / float(download->info.size);
    }
    DownloadStatus Download() const override {
        if (!download) return {0, 0, done};
        return {download->info.size, download->Received(), done};
    }
    // Opening and converting happen within a single step, on the thread that pumps. Pump goes by
    // the done flag and ignores the returned value.
    bool Step() override {
        if (done) return true;
        std::string error;
        std::shared_ptr<AssetBundle> b;
        if (download) {
            if (!download->done) return false;
            if (!download->ok) return Finish(nullptr, download->error);
            b = OpenDownloaded(*download, error);
        } else {
            // Reached when no download was needed: a remote bundle was already verified in the
            // cache, a local one lies beside the catalog file.
            fs::path path = bundle.remote ? CachePath(bundle) : S().catalogDir / bundle.file;
            b = OpenBundle(path.string(), error);
        }
        if (!b) return Finish(nullptr, error);
        auto asset = b->LoadEntryUntyped(key, entry.type, entry.entry, typeTag, error);
        return Finish(std::move(asset), error);
    }

private:
    bool Finish(std::shared_ptr<void> asset, const std::string& error);
};

bool LoadOp::Finish(std::shared_ptr<void> asset, const std::string& error) {
    // The key's books are settled before anyone hears of the result, so that a callback that
    // loads the same key again sees the finished state.
    auto self = shared_from_this();
    auto it = S().keys.find(key);
    // False when a catalog update has removed the key or a newer load has taken its place. The
    // table is then left alone, and the result reaches only the handles of this operation.
    bool current = it != S().keys.end() && it->second.op == self;
    if (!asset) {
        Error("\"" + key + "\" did not load: " + error);
        // Removed so that the next load of the key starts over instead of joining a failed
        // operation.
        if (current) S().keys.erase(it);
        Fail(error);
        return true;
    }
    // Every handle was released during the load. The asset is kept as unused rather than thrown
    // away, just as if it had been released afterwards.
    if (current && it->second.refs <= 0) {
        S().unused[key] = {asset, typeTag, it->second.signature, it->second.kind};
        S().keys.erase(it);
    }
    Succeed(std::move(asset));
    return true;
}

// Fetches the bundles of a set of keys that are not cached.
class DownloadOp : public AssetOperation {
public:
    std::vector<std::shared_ptr<BundleDownload>> parts;

    int64_t Total() const {
        int64_t t = 0;
        for (auto& p : parts) t += p->info.size;
        return t;
    }
    int64_t Received() const {
        int64_t r = 0;
        for (auto& p : parts) r += p->Received();
        return r;
    }
    float Percent() const override {
        if (done) return 1.0f;
        int64_t total = Total();
        return total > 0 ? 0.99f * float(Received()) / float(total) : 0.0f;
    }
    DownloadStatus Download() const override { return {Total(), Received(), done}; }
    bool Step() override {
        if (done) return true;
        // Waits for all parts even if one has failed, then reports the first failure in list
        // order. With no parts, because everything was cached, the first step succeeds.
        for (auto& p : parts)
            if (!p->done) return false;
        for (auto& p : parts)
            if (!p->ok) {
                Fail(p->error);
                return true;
            }
        Succeed(std::make_shared<bool>(true));
        return true;
    }
};

// A GET of a remote catalog file, then `finish` over its body.
class RemoteFileOp : public AssetOperation {
public:
    std::string what;
    std::shared_ptr<WebRequest> request;
    // Has to end in Succeed or Fail: the request is gone once this runs, so an operation left open
    // here would never finish on a later step.
    std::function<void(RemoteFileOp&, const std::string& body)> finish;

    float Percent() const override { return done ? 1.0f : request ? 0.99f * request->downloadProgress() : 0.0f; }
    bool Step() override {
        if (done) return true;
        if (!request || !request->IsDone()) return false;
        // Taken out of the member but kept alive here, as its address, error and text are still
        // read below.
        auto r = std::move(request);
        if (r->result() != WebResult::Success) {
            Error(what + " from " + r->url() + " failed: " + r->error());
            Fail(r->url() + ": " + r->error());
            return true;
        }
        finish(*this, r->text());
        return true;
    }
};

// Opens the file directly, outside the shared table of open bundles, so each call gets an archive
// of its own that lives as long as its owners hold it.
class BundleFileOp : public AssetOperation {
public:
    std::string path;
    bool Step() override {
        if (done) return true;
        std::string error;
        auto bundle = AssetBundle::Open(path, error);
        if (!bundle) {
            Error("bundle file " + error);
            Fail(error);
        } else {
            Succeed(bundle);
        }
        return true;
    }
};

// The unloader runs while the entry still exists, because it is given the entry's name and asset.
// The iterator is invalid afterwards.
void DropUnused(std::map<std::string, UnusedAsset, std::less<>>::iterator it) {
    if (const AssetKind* kind = AssetTypes::Find(it->second.kind); kind && kind->unload)
        kind->unload(it->first, it->second.asset);
    S().unused.erase(it);
}

void DropAllUnused() {
    while (!S().unused.empty()) DropUnused(S().unused.begin());
}

std::shared_ptr<HandleState> Hold(std::shared_ptr<AssetOperation> op) {
    auto state = std::make_shared<HandleState>();
    state->op = std::move(op);
    return state;
}

// Logs the error and returns a handle that is already finished, so callers meet the same interface
// as for a real load. The operation is never queued; a callback added to it runs at once.
std::shared_ptr<HandleState> Failed(std::string error) {
    Error(error);
    auto op = std::make_shared<AssetOperation>();
    op->Fail(std::move(error));
    return Hold(op);
}

void Run(const std::shared_ptr<AssetOperation>& op) {
    S().running.push_back(op);
}

// Run when a handle made by Acquire lets go. The operation is compared as well as the key: after a
// catalog update the key may belong to a newer load, whose count an old handle must not lower.
void ReleaseKey(const std::string& key, const std::shared_ptr<AssetOperation>& op) {
    auto it = S().keys.find(key);
    if (it == S().keys.end() || it->second.op != op) return;
    KeyEntry& e = it->second;
    if (--e.refs > 0) return;
    // Still loading: the finished asset goes to the unused ones then (LoadOp::Finish).
    if (!op->done) return;
    // Only a successful result is worth parking; a failed one just leaves the table.
    if (op->status == AsyncOperationStatus::Succeeded) S().unused[key] = {op->result, e.typeTag, e.signature, e.kind};
    S().keys.erase(it);
}

// Each handle gets its own state and gives back one reference. The release callback holds the
// operation itself, so it can still tell which load it belongs to after the key has been reloaded.
std::shared_ptr<HandleState> Acquire(const std::string& key, KeyEntry& e) {
    ++e.refs;
    auto state = Hold(e.op);
    state->onRelease = [key, op = e.op] { ReleaseKey(key, op); };
    return state;
}

std::string WrongType(const std::string& key, const CatalogKey& k, const void* typeTag) {
    return "\"" + key + "\" is a " + k.type + ", asked for as " + AssetTypes::NamesOf(typeTag);
}

}  // namespace

// ---- the system ----

bool Assets::Initialize(const fs::path& catalogFile) {
    System& s = S();
    // Set before reading, so a missing or damaged catalog is reported once and not read again on
    // each call that needs it.
    s.initialized = true;
    s.catalogDir = catalogFile.parent_path();
    s.catalog = Catalog{};
    std::ifstream in(catalogFile, std::ios::binary);
    if (!in) {
        Error("the catalog " + catalogFile.string() + " cannot be read; no asset can be loaded");
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!ParseCatalog(text, s.catalog, error)) {
        Error("the catalog " + catalogFile.string() + " is damaged: " + error);
        return false;
    }
    return true;
}

// The catalog is read within the call, so the handle is already finished when it is returned.
Handle<void> Assets::InitializeAsync() {
    EnsureReady();
    auto op = std::make_shared<AssetOperation>();
    op->Succeed(std::make_shared<bool>(true));
    return Handle<void>(Hold(op));
}

bool Assets::IsInitialized() {
    return S().initialized;
}

void Assets::SetRemoteAddress(std::string baseUrl) {
    S().remote = std::move(baseUrl);
}
const std::string& Assets::RemoteAddress() {
    return S().remote;
}
void Assets::SetCacheFolder(fs::path folder) {
    S().cacheDir = std::move(folder);
}
fs::path Assets::CacheFolder() {
    return S().cacheDir.empty() ? Paths::Writable("bundles") : S().cacheDir;
}

const Catalog& Assets::CurrentCatalog() {
    EnsureReady();
    return S().catalog;
}

// Tries three sources in order: an entry already in the key table, a parked unused asset with the
// same signature, and a new load. The requested type is checked before anything is fetched or
// opened, and each handle returned without an error holds one reference.
std::shared_ptr<HandleState> Assets::LoadUntyped(const std::string& key, const void* typeTag) {
    EnsureReady();
    System& s = S();
    const CatalogKey* k = s.catalog.FindKey(key);
    // A key still loading is joined as well: ten requests for it share one operation and one
    // converted asset, with a count of 10.
    if (auto it = s.keys.find(key); it != s.keys.end()) {
        if (it->second.typeTag != typeTag)
            return Failed(k ? WrongType(key, *k, typeTag) : "\"" + key + "\" asked for as another type");
        return Acquire(key, it->second);
    }
    if (!k) return Failed("no key \"" + key + "\" in the catalog");
    // Dereferenced without a check: each key of a catalog has to name a bundle of the same
    // catalog.
    const CatalogBundle& b = *s.catalog.FindBundle(k->bundle);
    const AssetKind* kind = AssetTypes::Find(k->type);
    if (!kind) return Failed("\"" + key + "\": no loader for assets of kind \"" + k->type + "\"");
    if (kind->typeTag != typeTag) return Failed(WrongType(key, *k, typeTag));
    std::string signature = Signature(*k, b);

    // Reuses the parked asset through a new operation that is finished from the start and needs no
    // queueing. The count begins at 0 and Acquire raises it to 1.
    if (auto u = s.unused.find(key); u != s.unused.end() && u->second.signature == signature) {
        auto op = std::make_shared<LoadOp>();
        op->key = key;
        op->typeTag = typeTag;
        op->entry = *k;
        op->bundle = b;
        op->Succeed(u->second.asset);
        s.unused.erase(u);
        KeyEntry& e = s.keys[key];
        e = {op, typeTag, 0, signature, k->type};
        return Acquire(key, e);
    }
    // What is parked under the key at this point has an outdated signature. Its unloader runs
    // before the new asset is converted, so the two do not overlap under one name.
    if (auto u = s.unused.find(key); u != s.unused.end()) DropUnused(u);

    auto op = std::make_shared<LoadOp>();
    op->key = key;
    op->typeTag = typeTag;
    op->entry = *k;
    op->bundle = b;
    // A null download tells LoadOp::Step to read the bundle from the cache or from beside the
    // catalog.
    if (b.remote && !VerifiedInCache(b)) op->download = StartDownload(b);
    KeyEntry& e = s.keys[key];
    e = {op, typeTag, 0, signature, k->type};
    Run(op);
    return Acquire(key, e);
}

int Assets::ReferenceCount(const std::string& key) {
    auto it = S().keys.find(key);
    return it == S().keys.end() ? 0 : it->second.refs;
}

// Parked assets count as loaded although their ReferenceCount is 0; a key still loading does not.
bool Assets::IsLoaded(const std::string& key) {
    if (S().unused.count(key)) return true;
    auto it = S().keys.find(key);
    return it != S().keys.end() && it->second.op->status == AsyncOperationStatus::Succeeded;
}

Handle<int64_t> Assets::GetDownloadSizeAsync(const std::vector<std::string>& keys) {
    EnsureReady();
    std::set<std::string> counted;
    int64_t total = 0;
    for (const std::string& key : keys) {
        const CatalogKey* k = S().catalog.FindKey(key);
        if (!k) return Handle<int64_t>(Failed("GetDownloadSize: no key \"" + key + "\" in the catalog"));
        const CatalogBundle& b = *S().catalog.FindBundle(k->bundle);
        // Each missing bundle counts once: two keys in one bundle of 10 MB add 10 MB, not 20.
        // Local and cached bundles add nothing.
        if (b.remote && !PresentInCache(b) && counted.insert(b.sha256).second) total += b.size;
    }
    auto op = std::make_shared<AssetOperation>();
    op->Succeed(std::make_shared<int64_t>(total));
    return Handle<int64_t>(Hold(op));
}

// Fills the cache without opening a bundle or converting an asset, so no key gains a reference. An
// unknown key fails the whole request.
Handle<void> Assets::DownloadDependenciesAsync(const std::vector<std::string>& keys) {
    EnsureReady();
    auto op = std::make_shared<DownloadOp>();
    std::set<std::string> seen;
    for (const std::string& key : keys) {
        const CatalogKey* k = S().catalog.FindKey(key);
        if (!k) return Handle<void>(Failed("DownloadDependencies: no key \"" + key + "\" in the catalog"));
        const CatalogBundle& b = *S().catalog.FindBundle(k->bundle);
        // The cache check comes last because it may hash a whole file; thanks to the seen set it
        // runs once per bundle, however many keys share it.
        if (!b.remote || !seen.insert(b.sha256).second || VerifiedInCache(b)) continue;
        op->parts.push_back(StartDownload(b));
    }
    Run(op);
    return Handle<void>(Hold(op));
}

// Fetches just the small hash file and compares it with the current catalog. The result is an
// empty list when they match and holds the catalog's id when they differ; nothing is replaced
// until UpdateCatalogs is called.
Handle<std::vector<std::string>> Assets::CheckForCatalogUpdates() {
    EnsureReady();
    auto op = std::make_shared<RemoteFileOp>();
    if (RemoteAddress().empty()) {
        Log::Info("[Assets] no remote address: no catalog update to check");
        op->Succeed(std::make_shared<std::vector<std::string>>());
        return Handle<std::vector<std::string>>(Hold(op));
    }
    op->what = "catalog update check";
    op->request = WebRequest::Get(JoinRemote(RemoteAddress(), "catalog.hash"));
    op->request->SetMaxBytes(kCatalogMaxBytes);
    op->request->Send();
    op->finish = [](RemoteFileOp& self, const std::string& body) {
        std::string hash = body;
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r' || hash.back() == ' ')) hash.pop_back();
        // An error page or an empty body sent as a successful reply stops here; otherwise it would
        // pass for a changed catalog.
        if (!IsSha256Hex(hash)) {
            std::string error = "the remote catalog hash is not 64 lower-case hex digits";
            Error(error);
            self.Fail(error);
            return;
        }
        auto ids = std::make_shared<std::vector<std::string>>();
        if (hash != S().catalog.sha256) ids->push_back(CatalogId);
        self.Succeed(ids);
    };
    Run(op);
    return Handle<std::vector<std::string>>(Hold(op));
}

// Replaces the catalog with the remote one. An empty id list asks for the same update as naming
// the catalog, and no hash is compared first.
Handle<std::vector<ResourceLocator>> Assets::UpdateCatalogs(const std::vector<std::string>& ids) {
    EnsureReady();
    auto op = std::make_shared<RemoteFileOp>();
    if (RemoteAddress().empty())
        return Handle<std::vector<ResourceLocator>>(Failed("UpdateCatalogs: no remote address is set"));
    for (const std::string& id : ids)
        if (id != CatalogId)
            return Handle<std::vector<ResourceLocator>>(Failed("UpdateCatalogs: no catalog \"" + id + "\""));
    op->what = "catalog update";
    op->request = WebRequest::Get(JoinRemote(RemoteAddress(), "catalog.json"));
    op->request->SetMaxBytes(kCatalogMaxBytes);
    op->request->Send();
    op->finish = [](RemoteFileOp& self, const std::string& body) {
        // Parsed into a separate object, so a damaged reply leaves the current catalog and the
        // loaded keys untouched.
        Catalog next;
        std::string error;
        if (!ParseCatalog(body, next, error)) {
            error = "the remote catalog is damaged: " + error;
            Error(error);
            self.Fail(error);
            return;
        }
        System& s = S();
        // Keys whose bundle or entry changed are loaded afresh from now on; handles of the old
        // asset keep it until they are released.
        for (auto it = s.keys.begin(); it != s.keys.end();) {
            const CatalogKey* k = next.FindKey(it->first);
            // Erasing the entry does not end its operation: a load still running finishes for the
            // handles it has, and their releases find no matching entry.
            if (!k || Signature(*k, *next.FindBundle(k->bundle)) != it->second.signature)
                it = s.keys.erase(it);
            else
                ++it;
        }
        // Parked assets all go, including those whose signature is unchanged; these are loaded
        // again on the next request.
        DropAllUnused();
        s.catalog = std::move(next);
        Log::Info("[Assets] catalog updated: " + std::to_string(s.catalog.keys.size()) + " keys");
        auto locators = std::make_shared<std::vector<ResourceLocator>>();
        locators->push_back({CatalogId, s.catalog.keyOrder});
        self.Succeed(locators);
    };
    Run(op);
    return Handle<std::vector<ResourceLocator>>(Hold(op));
}

Handle<AssetBundle> Assets::LoadBundleFromFileAsync(const std::string& path) {
    EnsureReady();
    auto op = std::make_shared<BundleFileOp>();
    op->path = path;
    Run(op);
    return Handle<AssetBundle>(Hold(op));
}

// Drops the parked assets first and then closes bundles. Keys with live handles are untouched.
void Assets::UnloadUnusedAssets() {
    System& s = S();
    size_t count = s.unused.size();
    DropAllUnused();
    size_t closed = 0;
    for (auto it = s.bundles.begin(); it != s.bundles.end();) {
        // A count of 1 means that the table is the sole owner; a bundle held elsewhere stays open
        // and shared.
        if (it->second.use_count() == 1) {
            it = s.bundles.erase(it);
            ++closed;
        } else {
            ++it;
        }
    }
    Log::Info("[Assets] unloaded " + std::to_string(count) + " unused assets, closed " + std::to_string(closed) +
              " bundles");
}

bool Assets::HasWorkInFlight() {
    return !S().running.empty() || !S().downloads.empty();
}

// Advances everything by one round. Downloads are stepped before operations, so a load whose
// bundle has just arrived can open it in the same call.
void Assets::Pump() {
    System& s = S();
    if (s.running.empty() && s.downloads.empty()) return;
    WebClient::Default().Pump();
    for (auto it = s.downloads.begin(); it != s.downloads.end();) {
        auto d = it->second;  // kept alive while stepped
        StepDownload(*d);
        it = d->done ? s.downloads.erase(it) : std::next(it);
    }
    // A copy, because callbacks run inside Step may start new loads and so change the list. Those
    // operations get their first step in the next call.
    auto ops = s.running;
    for (auto& op : ops) op->Step();
    std::erase_if(s.running, [](const std::shared_ptr<AssetOperation>& op) { return op->done; });
}

void Assets::Install(World& world) {
    System& s = S();
    // The old world is touched only while the token lives; an expired one means that the hook is
    // gone, and the pointer may be dangling.
    if (s.hookWorld && s.hookWorld != &world && !s.hookToken.expired()) s.hookWorld->RemovePhaseHook(s.hookId);
    // Once this function returns, the hook's lambda is the lasting owner of the token, so the
    // token expires together with the hook.
    auto token = std::make_shared<int>(0);
    s.hookId = world.AddPhaseHook(FramePhase::Pump, [token] { Assets::Pump(); });
    s.hookWorld = &world;
    s.hookToken = token;
}

// Transfers are aborted and operations ended before the state is replaced, so handles that outlive
// the reset see a failed operation instead of one that stays pending. Unloaders still run for the
// parked assets.
void Assets::Reset() {
    System& s = S();
    for (auto& [hash, d] : s.downloads)
        if (d->request) d->request->Abort();
    for (auto& op : s.running) op->Abandon("the asset system was reset");
    DropAllUnused();
    if (s.hookWorld && !s.hookToken.expired()) s.hookWorld->RemovePhaseHook(s.hookId);
    // Also clears the initialized flag, the remote address and the cache folder; the next use
    // reads the packaged catalog unless Initialize is called first.
    s = System{};
}

namespace detail {

// Blocks by pumping until the operation ends. Callbacks of other operations can run during the
// wait, since Pump steps everything that is queued.
void WaitForOperation(AssetOperation& op) {
    while (!op.done) {
        Assets::Pump();
        // Checked again before looking for remaining work, as the pump that finishes the last
        // operation also empties the queue.
        if (op.done) break;
        // With nothing queued or downloading no later pump could finish the operation, so it fails
        // here instead of looping forever.
        if (!Assets::HasWorkInFlight()) {
            op.Fail("nothing is left to wait for");
            break;
        }
        // Waits on the sockets for a moment instead of spinning.
        WebClient::Default().WaitForAll(0.002);
    }
}

}  // namespace detail
}  // namespace engine
