#include "engine/render/Texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"

namespace engine {

// ---- Image ----

Image::Image(int w, int h, Color32 fill) : width(w), height(h), pixels(size_t(std::max(0, w * h)) * 4) {
    // With a zero or negative w * h the buffer is empty and nothing is filled.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

// Coordinates outside the picture read the nearest edge pixel, whereas SetPixel ignores them. An
// empty image has no edge to clamp to, hence the early return.
Color32 Image::GetPixel(int x, int y) const {
    if (empty()) return {};
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// Swaps rows from both ends towards the middle. With height 5, rows 0 and 4 then 1 and 3 change
// places, and row 2 stays.
void Image::FlipVertically() {
    size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &pixels[size_t(y) * row];
        uint8_t* b = &pixels[size_t(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// Leaves out untouched on failure; on success its size and pixels are replaced, always with four
// bytes a pixel.
bool Image::Decode(std::span<const uint8_t> bytes, Image& out, std::string& error) {
    if (bytes.empty()) {
        error = "no data";
        return false;
    }
    // stb takes the length as an int, so the size must be checked before the cast below.
    if (bytes.size() > size_t(INT32_MAX)) {
        error = "too large";
        return false;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = why ? why : "not a picture";
        return false;
    }
    out.width = w;
    out.height = h;
    // stb reads the top row first: copy the rows in reverse, one pass instead of copy and flip.
    const size_t row = size_t(w) * 4;
    out.pixels.resize(row * size_t(h));
    for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[size_t(h - 1 - y) * row], data + size_t(y) * row, row);
    stbi_image_free(data);
    return true;
}

bool Image::Load(const std::string& path, Image& out, std::string& error) {
    // Opened at the end so that tellg gives the file size; the seek back to the start must come
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // One read of the known size rather than a byte at a time through stream iterators.
    const std::streamoff size = in.tellg();
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    in.seekg(0);
    if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot read " + path;
        return false;
    }
    // An empty file gets this far and fails here with "no data".
    if (!Decode(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

namespace {
// Output callback for stb: ctx is the vector EncodePng passes in, and appending keeps the bytes in
// order if they come in several pieces.
void AppendBytes(void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    auto* p = static_cast<uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}
}  // namespace

// An empty result means either an empty image or a failed encoding; SavePng rules out the first to
// tell them apart.
std::vector<uint8_t> Image::EncodePng() const {
    std::vector<uint8_t> png;
    if (empty()) return png;
    // Bottom-up rows: start at the last row and walk up with a negative stride.
    const uint8_t* top = &pixels[size_t(height - 1) * size_t(width) * 4];
    // For a 2 x 3 image top is at byte 16 and the stride is -8, so stb reads the rows at 16, 8 and
    // 0 and writes the picture upright.
    stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, top, -width * 4);
    return png;
}

bool Image::SavePng(const std::string& path, std::string& error) const {
    if (empty()) {
        error = "empty image";
        return false;
    }
    // Encoded before the file is opened, as opening truncates it: a failed encoding leaves an
    // existing file as it was.
    std::vector<uint8_t> png = EncodePng();
    if (png.empty()) {
        error = "PNG encoding failed";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- Texture ----

Texture::Texture(int width, int height, TextureFormat format) : Texture(width, height, format, true) {}

// Sizes below 1 become 1. Without allocate the pixel buffer stays empty, and the caller has to
// fill it or arrange for a later decode.
Texture::Texture(int width, int height, TextureFormat format, bool allocate)
    : _width(std::max(1, width)), _height(std::max(1, height)), _format(format) {
    if (allocate) _pixels.assign(size_t(_width) * size_t(_height) * size_t(bytesPerPixel()), 0);
}

Texture::~Texture() {
    ReleaseGpuSlot(GpuKind::Texture, gpu);
}

// Takes over the image's buffer rather than copying it, so a caller that moves its image in pays
// for no second copy.
std::shared_ptr<Texture> Texture::FromImage(Image image, std::string name) {
    if (image.empty()) return nullptr;
    // Not the allocating constructor: zeroing a picture's worth of bytes only to replace them.
    std::shared_ptr<Texture> t(new Texture(image.width, image.height, TextureFormat::RGBA32, false));
    t->_pixels = std::move(image.pixels);
    t->name = std::move(name);
    return t;
}

// Decodes on the calling thread before returning, unlike the Deferred and Async variants, and
// always yields RGBA32.
std::shared_ptr<Texture> Texture::FromEncodedBytes(std::span<const uint8_t> bytes, const std::string& label) {
    Image img;
    std::string err;
    if (!Image::Decode(bytes, img, err)) {
        Log::Error("texture " + (label.empty() ? std::string("(bytes)") : label) + " does not decode: " + err);
        return nullptr;
    }
    return FromImage(std::move(img), label);
}

void PackRgb565(std::vector<uint8_t>& pixels, int w, int h) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> packed(size_t(w) * size_t(h) * 2);
    auto* out = reinterpret_cast<uint16_t*>(packed.data());
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = pixels.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x, in += 3) {
            // The threshold spreads the step of 8 (red, blue) or 4 (green) over a 4 x 4 block.
            const int d = kBayer[y & 3][x & 3];
            const int r = std::min(31, (in[0] + d / 2) >> 3);
            const int g = std::min(63, (in[1] + d / 4) >> 2);
            const int b = std::min(31, (in[2] + d / 2) >> 3);
            out[size_t(y) * size_t(w) + size_t(x)] = uint16_t((r << 11) | (g << 5) | b);
        }
    }
    pixels = std::move(packed);
}

namespace {
// A grey picture (a mask) is kept in a quarter of the bytes and one without alpha in half.
TextureFormat FormatFor(int channels) {
    return channels == 1 ? TextureFormat::Gray8 : channels == 3 ? TextureFormat::RGB565 : TextureFormat::RGBA32;
}

// Bytes a pixel as decoded: an RGB565 picture decodes to RGB and is packed after its mipmap
// chain is built from the full bytes.
int DecodeChannels(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGBA32:
            return 4;
        case TextureFormat::RGB565:
            return 3;
        case TextureFormat::Alpha8:
        case TextureFormat::Gray8:
            break;
    }
    return 1;
}

// The decoded pixels (and levels) in the texture's own form.
void Pack(TextureFormat format, std::vector<uint8_t>& pixels, int w, int h) {
    if (format == TextureFormat::RGB565 && !pixels.empty()) PackRgb565(pixels, w, h);
}

// `channels` bytes a pixel, rows bottom-up.
bool DecodeAs(std::span<const uint8_t> bytes, int channels, int& w, int& h, std::vector<uint8_t>& pixels,
              std::string& error) {
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        error = bytes.empty() ? "no data" : "too large";
        return false;
    }
    // stb reports the file's own channel count in n, but converts to the requested channels; the
    // row size must therefore use channels, not n.
    int n = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, channels);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = why ? why : "not a picture";
        return false;
    }
    const size_t row = size_t(w) * size_t(channels);
    pixels.resize(row * size_t(h));
    for (int y = 0; y < h; ++y) std::memcpy(&pixels[size_t(h - 1 - y) * row], data + size_t(y) * row, row);
    stbi_image_free(data);
    return true;
}

// A failed open and a failed tellg both end up as size -1, so one check covers them.
bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
    if (size < 0) {
        error = "cannot open " + path;
        return false;
    }
    bytes.resize(size_t(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}
}  // namespace

// Members in this order: the result is written by the worker before it sets `done`.
struct PendingDecode {
    int width = 0, height = 0, channels = 4;
    TextureFormat format = TextureFormat::RGBA32;
    std::vector<uint8_t> pixels;
    // Levels below the full picture, which itself stays in pixels.
    std::vector<std::vector<uint8_t>> mips;
    std::string error;
    std::promise<bool> promise;
    // Members are initialised in declaration order, so promise has to stand above this line. The
    // future's get() also makes the worker's writes to the other fields visible to the reading
    // thread.
    std::future<bool> done = promise.get_future();
};

namespace {
// A few threads that decode pictures. Owned by the engine: its end runs what is queued and
// joins them, so no decode outlives the engine and every waiting texture gets its answer.
//
// A large picture's decode holds about twice its decoded size at its height (the decoder's
// own buffer beside the bottom-up copy it is turned into, or the decoder's working buffers
// beside its output), for the tens of milliseconds the decode takes. Those heights of the
// globe's first pictures, decoded side by side behind the splash while the programs build on
// their own threads, were the start's peak of memory. So while the budget is on (as long as
// those threads build), large decodes share it: one starts while the ones running leave it
// room (the first always does, whatever its size), in the order they were asked for; small
// ones run beside them at once. Otherwise (streamed tiles, marker pages) every worker takes
// the next job, so that nothing shown later waits in a queue of large ones.
class DecodeWorkers {
public:
    // Bytes of decoding height the large decodes running together may hold.
    static constexpr size_t kBudget = size_t(16) << 20;
    // A decode whose height is below this runs outside the budget.
    static constexpr size_t kLarge = size_t(1) << 20;

    DecodeWorkers() {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
        for (unsigned i = 0; i < n; ++i) _threads.emplace_back([this] { Work(); });
    }
    ~DecodeWorkers() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) t.join();
    }
    // `height`: the bytes the job holds at its height (0 when small or not known).
    void Post(std::function<void()> job, size_t height = 0) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back({std::move(job), height >= kLarge ? height : 0});
        }
        _wake.notify_one();
    }

private:
    struct Job {
        std::function<void()> run;
        size_t height = 0;  // counted against the budget; 0 for a small job
    };

    // The next job that may start: any small one, or the first large one when the budget has
    // room for it (large ones never pass each other, so none waits for ever).
    std::deque<Job>::iterator Next() {
        if (!_budgeted) return _jobs.begin();
        bool largeSeen = false;
        for (auto it = _jobs.begin(); it != _jobs.end(); ++it) {
            if (it->height == 0) return it;
            if (largeSeen) continue;
            largeSeen = true;
            if (_inFlight == 0 || _inFlight + it->height <= kBudget) return it;
        }
        return _jobs.end();
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(_mutex);
                auto next = _jobs.end();
                _wake.wait(lock, [&] {
                    next = _jobs.end();
                    if (_jobs.empty()) return _stopping;
                    next = Next();
                    return next != _jobs.end();
                });
                if (next == _jobs.end()) return;
                job = std::move(*next);
                _jobs.erase(next);
                if (!_budgeted) job.height = 0;
                _inFlight += job.height;
                _peak = std::max(_peak, _inFlight);
                if (job.height > 0) ++_large;
            }
            job.run();
            if (job.height > 0) {
                {
                    std::lock_guard lock(_mutex);
                    _inFlight -= job.height;
                }
                _wake.notify_all();
            }
        }
    }
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::vector<std::thread> _threads;
    size_t _inFlight = 0, _peak = 0;
    int _large = 0;
    bool _budgeted = false;
    bool _stopping = false;

public:
    void Budget(bool on) {
        {
            std::lock_guard lock(_mutex);
            if (_budgeted == on) return;
            _budgeted = on;
        }
        _wake.notify_all();
    }
    Texture::DecodeLoad Load() {
        std::lock_guard lock(_mutex);
        return {kBudget, _peak, _large};
    }
};

// The bytes a decode of a w x h picture to `channels` bytes a pixel holds at its height.
size_t DecodeHeight(int w, int h, int channels) {
    return w > 0 && h > 0 ? size_t(w) * size_t(h) * size_t(channels) * 2 : 0;
}

// The chain is built with the decode: a mipmap upload then costs the main thread no more than
// the picture's own, where glGenerateMipmap under a software driver costs it about as much again.
void Finish(PendingDecode& p, bool ok) {
    if (ok) {
        p.mips = BuildMipChain(p.pixels.data(), p.width, p.height, p.channels);
        Pack(p.format, p.pixels, p.width, p.height);
        int w = p.width, h = p.height;
        for (auto& level : p.mips) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            Pack(p.format, level, w, h);
        }
    }
    p.promise.set_value(ok);
}

void DecodeOnWorker(const std::shared_ptr<PendingDecode>& p, std::span<const uint8_t> bytes) {
    Finish(*p, DecodeAs(bytes, p->channels, p->width, p->height, p->pixels, p->error));
}
}  // namespace

// Halves the picture until it is 1 x 1 and returns the smaller levels without the original: 4 x 2
// gives 2 x 1 and 1 x 1. A 1 x 1 picture or bad arguments give an empty list.
std::vector<std::vector<uint8_t>> BuildMipChain(const uint8_t* pixels, int w, int h, int channels) {
    std::vector<std::vector<uint8_t>> levels;
    if (!pixels || w <= 0 || h <= 0 || channels < 1 || channels > 4) return levels;
    const uint8_t* src = pixels;
    const size_t bpp = size_t(channels);
    while (w > 1 || h > 1) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> dst(size_t(nw) * size_t(nh) * bpp);
        for (int y = 0; y < nh; ++y) {
            // The clamps matter once one side is down to a single pixel: a 1 x 4 level then reads
            // its only column twice. With an odd side above 1, the last row or column is left out:
            // width 5 becomes 2 and reads columns 0 to 3.
            const uint8_t* r0 = src + size_t(std::min(2 * y, h - 1)) * size_t(w) * bpp;
            const uint8_t* r1 = src + size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * bpp;
            uint8_t* out = &dst[size_t(y) * size_t(nw) * bpp];
            for (int x = 0; x < nw; ++x) {
                const size_t a = size_t(std::min(2 * x, w - 1)) * bpp, b = size_t(std::min(2 * x + 1, w - 1)) * bpp;
                // The + 2 rounds to nearest: 10, 20, 30 and 42 add up to 102, and 104 / 4 gives 26
                // where plain division would give 25.
                for (size_t c = 0; c < bpp; ++c)
                    out[size_t(x) * bpp + c] = uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
            }
        }
        levels.push_back(std::move(dst));
        // Each level is averaged from the one just stored, not from the full picture.
        src = levels.back().data();
        w = nw;
        h = nh;
    }
    return levels;
}

std::vector<std::vector<uint8_t>> BuildMipChainRgb565(const uint8_t* words, int w, int h) {
    if (!words || w <= 0 || h <= 0) return {};
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, words + 2 * i, 2);
        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        rgb[3 * i] = uint8_t((r << 3) | (r >> 2));
        rgb[3 * i + 1] = uint8_t((g << 2) | (g >> 4));
        rgb[3 * i + 2] = uint8_t((b << 3) | (b >> 2));
    }
    std::vector<std::vector<uint8_t>> levels = BuildMipChain(rgb.data(), w, h, 3);
    for (auto& level : levels) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        PackRgb565(level, w, h);
    }
    return levels;
}

// Reads just the header here, so a broken header is reported at once but damaged pixel data not
// until DecodeNow. No thread is involved, and this route builds no mip chain.
std::shared_ptr<Texture> Texture::FromEncodedBytesDeferred(std::vector<uint8_t> bytes, const std::string& label) {
    int w = 0, h = 0, n = 0;
    const bool ok = !bytes.empty() && bytes.size() <= size_t(INT32_MAX) &&
                    stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n) && w > 0 && h > 0;
    if (!ok) {
        const char* why = bytes.empty() ? "no data" : stbi_failure_reason();
        Log::Error("texture " + (label.empty() ? std::string("(bytes)") : label) +
                   " does not decode: " + (why ? why : "not a picture"));
        return nullptr;
    }
    std::shared_ptr<Texture> t(new Texture(w, h, FormatFor(n), false));
    // Shared and const, so a worker can read the same bytes without a copy and keep them alive by
    // itself.
    t->_encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    t->_decodePending = true;
    t->name = label;
    return t;
}

std::shared_ptr<Texture> Texture::FromEncodedBytesAsync(std::vector<uint8_t> bytes, const std::string& label) {
    auto t = FromEncodedBytesDeferred(std::move(bytes), label);
    if (!t) return nullptr;
    t->DecodeInBackground();
    return t;
}

void Texture::DecodeInBackground() {
    if (!_decodePending || _decode || !_encoded) return;
    auto pending = std::make_shared<PendingDecode>();
    pending->channels = DecodeChannels(_format);
    pending->format = _format;
    Engine::Current().Service<DecodeWorkers>().Post(
        [pending, encoded = _encoded] { DecodeOnWorker(pending, *encoded); },
        DecodeHeight(_width, _height, pending->channels));
    _decode = std::move(pending);
}

void Texture::BudgetLargeDecodes(bool on) {
    Engine::Current().Service<DecodeWorkers>().Budget(on);
}

Texture::DecodeLoad Texture::DecodeLoadSoFar() {
    return Engine::Current().Service<DecodeWorkers>().Load();
}

bool Texture::decodeReady() const {
    if (!_decodePending) return true;
    return _decode && _decode->done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Texture::DecodeNow() const {
    _decodePending = false;
    std::string err;
    if (auto pending = std::move(_decode)) {
        const bool ok = pending->done.get();
        if (ok && pending->width == _width && pending->height == _height) {
            _pixels = std::move(pending->pixels);
            _mipLevels = std::move(pending->mips);
            return;
        }
        if (!_sourcePath.empty()) {
            Log::Error("texture not loaded: " + (ok ? _sourcePath + ": its size changed" : pending->error));
            return;
        }
        Log::Error("texture " + name + " does not decode: " + (ok ? std::string("its size changed") : pending->error));
        // Once is enough: the renderer would otherwise try (and log) again every frame.
        _encoded.reset();
        return;
    }
    if (!_encoded) return;
    int w = 0, h = 0;
    if (!DecodeAs(*_encoded, DecodeChannels(_format), w, h, _pixels, err) || w != _width || h != _height) {
        Log::Error("texture " + name + " does not decode: " + (err.empty() ? "its size changed" : err));
        _encoded.reset();
        _pixels.clear();
        return;
    }
    Pack(_format, _pixels, w, h);
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& path) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info(path.c_str(), &w, &h, &n) || w <= 0 || h <= 0) {
        // The whole read names what is wrong (missing file, not a picture) the way callers expect.
        Image img;
        std::string err;
        if (Image::Load(path, img, err)) err = path + ": unreadable header";
        Log::Error("texture not loaded: " + err);
        return nullptr;
    }
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    std::shared_ptr<Texture> t(new Texture(w, h, FormatFor(n), false));
    t->name = dot == std::string::npos ? base : base.substr(0, dot);
    t->_sourcePath = path;
    auto pending = std::make_shared<PendingDecode>();
    pending->channels = DecodeChannels(t->format());
    pending->format = t->format();
    Engine::Current().Service<DecodeWorkers>().Post(
        [pending, path] {
            std::vector<uint8_t> bytes;
            if (!ReadAll(path, bytes, pending->error)) return Finish(*pending, false);
            const bool ok =
                DecodeAs(bytes, pending->channels, pending->width, pending->height, pending->pixels, pending->error);
            if (!ok) pending->error = path + ": " + pending->error;
            Finish(*pending, ok);
        },
        DecodeHeight(w, h, pending->channels));
    t->_decode = std::move(pending);
    t->_decodePending = true;
    return t;
}

namespace {
// Weak: a texture lives as long as something shows it, so this cache holds no GPU copy.
struct TextureCache {
    std::map<std::string, std::weak_ptr<Texture>> textures;
};

std::map<std::string, std::weak_ptr<Texture>>& Cache() {
    return Engine::Current().Service<TextureCache>().textures;
}
}  // namespace

// The cache key is the path as passed in, not the resolved one, so two spellings of the same file
// give two textures.
std::shared_ptr<Texture> Texture::Load(const std::string& path) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end())
        if (auto t = it->second.lock()) return t;
    std::string full = !path.empty() && path[0] == '/' ? path : Paths::Packaged(path).string();
    auto t = FromFile(full);
    // Failures are not stored, so the next call tries the file again; a new texture replaces an
    // expired entry.
    if (t) cache[path] = t;
    return t;
}

// Textures still in use live on, but the next Load of their path creates a second one.
void Texture::ClearCache() {
    Cache().clear();
}

namespace {
std::shared_ptr<Texture> Solid(Color32 c, const char* name) {
    // 2 x 2 with its mipmap, sampled like every picture (trilinear, repeated): a software
    // rasterizer compiles a program's code once per kind of texture it meets, and a stand-in
    // that is point-sampled, or has a single level, would cost each program drawing with one a
    // compile of its own. Shaders still see an unset texture as 1 x 1 (its _TexelSize).
    auto t = std::make_shared<Texture>(2, 2);
    t->SetPixels({c.r, c.g, c.b, c.a, c.r, c.g, c.b, c.a, c.r, c.g, c.b, c.a, c.r, c.g, c.b, c.a});
    t->name = name;
    t->mipmaps = true;
    t->filterMode = FilterMode::Trilinear;
    t->keepPixels = true;
    return t;
}
}  // namespace

// Created on first use and shared by all callers from then on, so a change to its pixels or
// settings shows everywhere it is used.
const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> t = Solid({255, 255, 255, 255}, "white");
    return t;
}
const std::shared_ptr<Texture>& Texture::Black() {
    static const std::shared_ptr<Texture> t = Solid({0, 0, 0, 255}, "black");
    return t;
}
const std::shared_ptr<Texture>& Texture::Gray() {
    static const std::shared_ptr<Texture> t = Solid({128, 128, 128, 255}, "gray");
    return t;
}
const std::shared_ptr<Texture>& Texture::Bump() {
    static const std::shared_ptr<Texture> t = Solid({128, 128, 255, 255}, "bump");
    return t;
}

const std::shared_ptr<Texture>& Texture::Clear() {
    static const std::shared_ptr<Texture> t = Solid({0, 0, 0, 0}, "clear");
    return t;
}

Color32 Texture::GetPixel(int x, int y) const {
    DecodeIfPending();
    if (_pixels.empty()) return {0, 0, 0, 255};
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    size_t i = (size_t(y) * size_t(_width) + size_t(x)) * size_t(bytesPerPixel());
    switch (_format) {
        case TextureFormat::Alpha8:
            return {255, 255, 255, _pixels[i]};
        case TextureFormat::Gray8:
            return {_pixels[i], _pixels[i], _pixels[i], 255};
        case TextureFormat::RGB565: {
            uint16_t v = 0;
            std::memcpy(&v, &_pixels[i], 2);
            const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            return {uint8_t(r * 255 / 31), uint8_t(g * 255 / 63), uint8_t(b * 255 / 31), 255};
        }
        case TextureFormat::RGBA32:
            break;
    }
    return {_pixels[i], _pixels[i + 1], _pixels[i + 2], _pixels[i + 3]};
}

Color Texture::GetPixelBilinear(float u, float v) const {
    // Pixel centres lie at half steps, hence the - 0.5. With width 4, u = 0.5 gives fx = 1.5, an
    // even mix of columns 1 and 2.
    float fx = u * float(_width) - 0.5f, fy = v * float(_height) - 0.5f;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - float(x0), ty = fy - float(y0);
    auto at = [&](int x, int y) {
        if (wrapMode == TextureWrapMode::Repeat) {
            // The remainder of a negative number is negative in C++, so the width is added and the
            // remainder taken again: -1 in a width of 4 becomes 3. Other wrap modes rely on the
            // clamping in GetPixel.
            x = ((x % _width) + _width) % _width;
            y = ((y % _height) + _height) % _height;
        }
        return Color(GetPixel(x, y));
    };
    Color a = Color::LerpUnclamped(at(x0, y0), at(x0 + 1, y0), tx);
    Color b = Color::LerpUnclamped(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
    return Color::LerpUnclamped(a, b, ty);
}

void Texture::SetPixels(std::vector<uint8_t> pixels) {
    // A wrong size is refused before anything changes, so the old content and any pending decode
    // survive.
    if (pixels.size() != size_t(_width) * size_t(_height) * size_t(bytesPerPixel())) {
        Log::Error("texture " + name + ": SetPixels with the wrong number of bytes");
        return;
    }
    // The encoded picture no longer says what the texture holds.
    _decodePending = false;
    _encoded.reset();
    // A worker may still be filling the record; its job holds its own reference, and the result is
    // simply discarded.
    _decode.reset();
    _mipLevels.clear();
    _pixels = std::move(pixels);
    Apply();
}

// The source rows are rowStride bytes apart, which may be more than w pixels when the data is part
// of a larger picture.
void Texture::WriteRegion(int x, int y, int w, int h, const uint8_t* data, int rowStride) {
    DecodeIfPending();
    // A region that is not wholly inside is ignored rather than clipped, and so is a write to a
    // texture without pixels.
    if (_pixels.empty() || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > _width || y + h > _height) return;
    // Encoded bytes and mips describe the picture before this write; a later reload from them
    // would undo it.
    _encoded.reset();
    _mipLevels.clear();
    int bpp = bytesPerPixel();
    for (int r = 0; r < h; ++r)
        std::memcpy(&_pixels[(size_t(y + r) * size_t(_width) + size_t(x)) * size_t(bpp)],
                    data + size_t(r) * size_t(rowStride), size_t(w) * size_t(bpp));
    if (dirty.empty()) {
        // Half-open, with x1 and y1 just past the region. Further writes grow it to the bounding
        // box: (0,0)-(2,2) and (6,6)-(8,8) become (0,0)-(8,8), including untouched pixels between
        // them.
        dirty = {x, y, x + w, y + h};
    } else {
        dirty.x0 = std::min(dirty.x0, x);
        dirty.y0 = std::min(dirty.y0, y);
        dirty.x1 = std::max(dirty.x1, x + w);
        dirty.y1 = std::max(dirty.y1, y + h);
    }
    ++_version;
}

bool Texture::ReloadPixels() {
    if (_decode) {
        DecodeNow();
        return !_pixels.empty();
    }
    if (_encoded) {
        DecodeNow();
        return !_pixels.empty();
    }
    if (_sourcePath.empty()) return false;
    std::vector<uint8_t> bytes;
    std::string err;
    int w = 0, h = 0;
    if (!ReadAll(_sourcePath, bytes, err) || !DecodeAs(bytes, DecodeChannels(_format), w, h, _pixels, err) ||
        w != _width || h != _height) {
        _pixels.clear();
        return false;
    }
    Pack(_format, _pixels, w, h);
    return true;
}

// The encoded bytes and the source path are kept on purpose: ReloadPixels needs one of them to
// bring the pixels back.
void Texture::DropPixelsAfterUpload() {
    // The mip bytes go even if the texture keeps its pixels.
    _mipLevels = {};
    if (isReadable || keepPixels) return;
    _decodePending = false;
    _decode.reset();
    _pixels.clear();
    // clear() alone would keep the memory reserved.
    _pixels.shrink_to_fit();
}

// Passes false for allocate, so no CPU pixels are set aside for it.
RenderTexture::RenderTexture(int width, int height, bool depth)
    : Texture(width, height, TextureFormat::RGBA32, false), _depth(depth) {
    mipmaps = false;
    filterMode = FilterMode::Bilinear;
    wrapMode = TextureWrapMode::Clamp;
    name = "RenderTexture";
}

RenderTexture::~RenderTexture() {
    ReleaseGpuSlot(GpuKind::Framebuffer, multisample);
    ReleaseGpuSlot(GpuKind::Framebuffer, framebuffer);
}

}  // namespace engine
