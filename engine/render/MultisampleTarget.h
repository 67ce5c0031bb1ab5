#pragma once
// A multisampled colour + depth framebuffer that a camera draws into and that is then
// blit-resolved into the picture everyone else sees: the window's surface or a render texture.
//
// Why a framebuffer of our own rather than a multisampled window: SDL's offscreen driver and
// EGL pbuffers on Mesa seldom offer multisampled configurations, while renderbuffers with
// samples are part of every GL ES 3 context. The target also keeps its pixels between frames
// (a window's back buffer does not after a swap), so a frame that redraws only part of the
// screen can draw into it and resolve.
//
// Lifetime: GL names made in the current context, freed by Release() (the GL device calls it
// before it ends) or handed to the device's garbage through a GpuSlot for render textures.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class MultisampleTarget {
public:
    // The samples a GL ES 3 context can give, at most `wanted`, as a power of two; 1 (logged)
    // when it has none to give (logged with `log`). Needs a current context.
    static int SupportedSamples(int wanted, bool log = true);

    // Makes the renderbuffers for `width` x `height` (again when the size or the samples
    // change). `colorFormat` is the GL internal format of what it resolves into: a resolve
    // blit needs the same format on both sides. False (nothing kept) when the driver refuses.
    bool Ensure(int width, int height, int samples, uint32_t colorFormat);
    void Bind();
    // Resolves the whole picture into framebuffer `destination` (0: the surface); the bound
    // framebuffer stays bound. The depth is thrown away: nothing reads it after a resolve, and on tiled GPUs
    // not writing it back saves a full-screen copy. False when the driver refuses the blit.
    bool ResolveInto(uint32_t destination);
    // Resolves only the rectangles (pixels, rounded out to whole ones, kept inside the target),
    // for a destination that still holds the resolve of everything outside them. Returns the
    // pixels resolved in `area` (overlaps counted twice). False when the driver refuses a blit.
    bool ResolveRectsInto(uint32_t destination, const std::vector<Rect>& rects, int64_t& area);
    void Release();

    bool ready() const { return _fbo != 0; }
    int samples() const { return _samples; }
    int width() const { return _width; }
    int height() const { return _height; }
    // Drawn into since the last resolve.
    bool dirty = false;
    // Keep the samples' depth after a resolve: a target that holds the last frame for partial
    // redraws draws its next rectangles against it.
    bool keepDepth = false;

    uint32_t framebuffer() const { return _fbo; }
    uint32_t colorBuffer() const { return _color; }
    uint32_t depthBuffer() const { return _depth; }
    // Hands the GL names over (to a GpuSlot) without deleting them.
    void Forget() { _fbo = _color = _depth = 0; }

    // Resolves `width` x `height` of multisampled framebuffer `from` into `to`; false when
    // the driver refuses (formats or sizes that differ). The bound framebuffer stays bound.
    static bool Blit(uint32_t from, uint32_t to, int width, int height, bool keepDepth = false);
    // The same for boxes of pixels [x0, x1) x [y0, y1), four ints each, at the same place on
    // both sides.
    static bool BlitBoxes(uint32_t from, uint32_t to, const int* boxes, int count, bool keepDepth);

private:
    uint32_t _fbo = 0, _color = 0, _depth = 0;
    int _width = 0, _height = 0, _samples = 0;
    uint32_t _format = 0;
};

// The internal format of the framebuffer's colour (0: the surface), for a matching resolve.
uint32_t FramebufferColorFormat(uint32_t framebuffer);

}  // namespace engine
