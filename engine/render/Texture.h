#pragma once
// Images in memory and textures. Decoding (PNG, JPEG) is CPU-side and works without GL; the
// renderer uploads a texture once, with mipmaps, the first time something draws with it.
//
// Rows are stored bottom-up: row 0 is the bottom of the picture, as GL samples it, so
// GetPixel(x, y) and texture coordinates (0, 0) both name the bottom-left corner.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"

namespace engine {

// RGBA bytes, bottom-up rows.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    Image() = default;
    Image(int w, int h, Color32 fill = Color32(0, 0, 0, 0));
    bool empty() const { return width <= 0 || height <= 0; }
    Color32 GetPixel(int x, int y) const;  // clamped to the edges
    void SetPixel(int x, int y, Color32 c);
    void FlipVertically();

    // Any format stb_image reads (PNG, JPEG, ...). False with `error` set for bad data.
    static bool Decode(std::span<const uint8_t> bytes, Image& out, std::string& error);
    static bool Load(const std::string& path, Image& out, std::string& error);
    // PNG with the top row first, as viewers expect.
    std::vector<uint8_t> EncodePng() const;
    bool SavePng(const std::string& path, std::string& error) const;
};

// Alpha8 samples as white with that alpha (glyphs); Gray8 as an opaque grey (masks). RGB565
// is a picture without alpha (a JPEG, an RGB PNG) in two bytes a pixel, 5-6-5 bits with an
// ordered dither, host-order 16-bit words: the software driver keeps RGB8 in four bytes, so
// this is the form in which an opaque picture costs less than one with alpha.
enum class TextureFormat { RGBA32, Alpha8, Gray8, RGB565 };

// Packs rows of RGB bytes into 5-6-5 words with a 4 x 4 ordered dither (so that gradients
// such as the sea's do not band), in place of `pixels`.
void PackRgb565(std::vector<uint8_t>& pixels, int w, int h);
struct PendingDecode;  // a picture being decoded on a worker thread

// The mipmap levels below a picture of w x h with `channels` bytes a pixel (level 1 first, down
// to 1 x 1), each the box average of the level above; an odd edge repeats its last row or column.
std::vector<std::vector<uint8_t>> BuildMipChain(const uint8_t* pixels, int w, int h, int channels = 4);
// The same for a picture of 5-6-5 words: averaged in 8-bit colour, each level packed again.
std::vector<std::vector<uint8_t>> BuildMipChainRgb565(const uint8_t* words, int w, int h);
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture {
public:
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA32);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Null, with an error line naming `label`, when the bytes do not decode.
    static std::shared_ptr<Texture> FromEncodedBytes(std::span<const uint8_t> bytes, const std::string& label = {});
    // Keeps the encoded picture (a fraction of its decoded size) and decodes it only when the
    // pixels are first needed: at the upload, or a CPU read. Atlases that are never drawn then
    // never cost their RGBA size, and a drawn one holds its pixels only until the upload. The
    // header is checked here; null, with an error line, when it is not a picture.
    static std::shared_ptr<Texture> FromEncodedBytesDeferred(std::vector<uint8_t> bytes, const std::string& label = {});
    // Checks the header here and decodes the picture, with its mipmap chain, on the engine's
    // decode workers at once, so that the pictures a scene loads for its first frame decode side
    // by side and off the main thread; the first read or upload takes the result (waiting for
    // it if it is not done). The encoded picture is kept for a later context.
    static std::shared_ptr<Texture> FromEncodedBytesAsync(std::vector<uint8_t> bytes, const std::string& label = {});
    // The same for a picture file.
    static std::shared_ptr<Texture> FromFile(const std::string& path);
    // A deferred picture that is about to be drawn: its decode (with the mipmap chain) starts
    // on the decode workers now, so that the upload finds it done instead of decoding on the
    // main thread. Nothing for a picture that is decoded or already decoding.
    void DecodeInBackground();
    // True when reading the pixels (or the first upload) would not wait: nothing is left to
    // decode, or a worker has finished it. A picture streamed in while the view runs is drawn
    // only from then on, so that the main thread never waits for a decode.
    bool decodeReady() const;
    // While `on`, large decodes on the workers share a budget of bytes held at their height
    // (see Texture.cpp); the render pipeline turns it on while the programs are still being
    // built on warm-up threads, whose compilers' memory the decodes would otherwise stack on.
    static void BudgetLargeDecodes(bool on);
    // `budget`, the most `peak` bytes of height held by budgeted decodes running together since
    // the engine started, and `large`, how many large decodes ran under the budget.
    struct DecodeLoad {
        size_t budget = 0, peak = 0;
        int large = 0;
    };
    static DecodeLoad DecodeLoadSoFar();
    static std::shared_ptr<Texture> FromImage(Image image, std::string name = {});
    // A path relative to the packaged data folder (or absolute), decoded once and shared
    // while anything holds it. Null with an error line when it cannot be read.
    static std::shared_ptr<Texture> Load(const std::string& path);
    static void ClearCache();

    // The textures unset sampler properties fall back to (2x2, one colour; a shader's
    // _TexelSize reads 1x1 for them).
    static const std::shared_ptr<Texture>& White();
    static const std::shared_ptr<Texture>& Black();
    static const std::shared_ptr<Texture>& Gray();
    static const std::shared_ptr<Texture>& Bump();   // a flat normal map
    static const std::shared_ptr<Texture>& Clear();  // transparent black

    std::string name;
    FilterMode filterMode = FilterMode::Trilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    bool mipmaps = true;
    // Keep the CPU pixels after upload. Off by default: a globe texture is tens of megabytes.
    bool isReadable = false;
    // Mipmap levels left out of the upload, from the top: 1 uploads the picture at half its size.
    // For a picture packaged larger than it is ever drawn (a marker's frames shown at a fifth of
    // their size): a trilinear read at half size or smaller samples the same box-filtered levels
    // either way, so the look is the same and the driver holds a quarter of the bytes. Sizes and
    // texture coordinates stay those of the whole picture; only trilinear textures drop levels.
    int droppedLevels = 0;
    // The last mipmap level made and sampled (-1: the whole chain). An atlas whose cells keep
    // blank borders for so many levels stops there, so that no level blends neighbours.
    int maxMipLevel = -1;

    int width() const { return _width; }
    int height() const { return _height; }
    TextureFormat format() const { return _format; }
    int bytesPerPixel() const {
        return _format == TextureFormat::RGBA32 ? 4 : _format == TextureFormat::RGB565 ? 2 : 1;
    }
    bool hasPixels() const { return !_pixels.empty(); }
    const std::vector<uint8_t>& pixels() const {
        DecodeIfPending();
        return _pixels;
    }
    // Levels 1 and down, built with the decode (empty for pixels set in code): uploaded with
    // the picture, so that the device does not build them on the main thread.
    const std::vector<std::vector<uint8_t>>& mipLevels() const {
        DecodeIfPending();
        return _mipLevels;
    }
    // Opaque black when the pixels are gone; Alpha8 reads as white with that alpha.
    Color32 GetPixel(int x, int y) const;
    Color GetPixelBilinear(float u, float v) const;

    // Replaces all pixels (sizes must match) and schedules an upload.
    void SetPixels(std::vector<uint8_t> pixels);
    // Writes a block of rows and marks it for upload; for the glyph atlas.
    void WriteRegion(int x, int y, int w, int h, const uint8_t* data, int rowStride);
    // Marks the whole texture for upload again.
    void Apply() {
        ++_version;
        _dirtyAll = true;
    }

    uint32_t version() const { return _version; }

    // Renderer-side (see GpuResource.h).
    GpuSlot gpu;
    // The region written since the last upload; the device clears it.
    struct DirtyRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    DirtyRect dirty;
    bool dirtyAll() const { return _dirtyAll; }
    void ClearDirty() {
        dirty = {};
        _dirtyAll = false;
    }
    // After upload: drops the CPU copy unless readable (and unless the texture changes often).
    void DropPixelsAfterUpload();
    // A texture read from a file, or holding its encoded picture, can decode it again (for a
    // new GL context, or the first upload of a deferred one); false otherwise.
    bool ReloadPixels();
    const std::string& sourcePath() const { return _sourcePath; }
    bool keepPixels = false;  // set by textures that are written after upload

protected:
    Texture(int width, int height, TextureFormat format, bool allocate);

private:
    void DecodeIfPending() const {
        if (_decodePending) DecodeNow();
    }
    void DecodeNow() const;

    int _width, _height;
    TextureFormat _format;
    // Filled on demand (from `_decode` or `_encoded`) while `_decodePending`; reads see the
    // decoded picture.
    mutable std::vector<uint8_t> _pixels;
    mutable std::vector<std::vector<uint8_t>> _mipLevels;
    mutable bool _decodePending = false;
    // Shared with the worker that decodes it; emptied when it turns out not to decode.
    mutable std::shared_ptr<const std::vector<uint8_t>> _encoded;
    mutable std::shared_ptr<PendingDecode> _decode;  // while a worker decodes
    std::string _sourcePath;
    uint32_t _version = 1;
    bool _dirtyAll = true;
};

// An offscreen colour target (with depth) a camera can draw into, and that materials can
// sample like any texture. Its pixels live on the GPU only; read them with
// RenderPipeline::ReadPixels.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, bool depth = true);
    ~RenderTexture() override;
    bool hasDepth() const { return _depth; }
    // Samples per pixel a camera draws with (1: none), read when the target is first drawn
    // into. With more, the camera draws into a multisampled framebuffer that is resolved into
    // this texture when the camera is done and before anything samples or reads it back.
    int antiAliasing = 1;
    // The framebuffer around the colour texture.
    GpuSlot framebuffer;
    // The multisampled one (framebuffer, colour and depth renderbuffers) with antiAliasing > 1.
    GpuSlot multisample;

private:
    bool _depth;
};

}  // namespace engine
