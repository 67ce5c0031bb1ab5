#pragma once
// The window and its GL ES 3 context, or an offscreen one for headless runs.
//
// Headless: SDL's offscreen video driver (EGL on Mesa, no display needed); failing that, an
// EGL pbuffer on Mesa's surfaceless platform; failing that, no GL at all (mode None), and the
// render pipeline uses its null device. Each step down is logged.
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Rect;

enum class GraphicsMode { None, Window, Offscreen, EglPbuffer };

// A second GL context that shares its objects (programs, textures, buffers) with the main one,
// for GL work on another thread: warming programs while the main thread draws. Made on the
// main thread; bound and unbound on the thread that uses it, and ended after it is unbound.
class SharedContext {
public:
    ~SharedContext();
    SharedContext(const SharedContext&) = delete;
    SharedContext& operator=(const SharedContext&) = delete;
    // Makes it current on the calling thread, with no surface of its own to draw to (draw into
    // framebuffer objects). False when the driver refuses.
    bool Bind();
    void Unbind();
    // Frees what SDL keeps for the calling thread (its current context); the last call of a
    // thread SDL did not make, after its context has ended.
    static void EndThread();

private:
    friend class GraphicsContext;
    SharedContext() = default;
    void* _sdlWindow = nullptr;   // SDL_Window*, for an SDL (GLX) context
    void* _sdlContext = nullptr;  // SDL_GLContext
    void* _eglDisplay = nullptr;
    void* _eglContext = nullptr;
    void* _eglSurface = nullptr;  // a 1 x 1 pbuffer where the display cannot bind without one
};

struct GraphicsOptions {
    int width = 1280;
    int height = 720;
    bool headless = false;
    bool fullscreen = false;
    bool vsync = true;
    // Samples per pixel of the screen (0 or 1: none). 4x smooths the globe's limb, the glow and
    // marker edges for about the cost of one full-screen copy a frame; a context offering fewer
    // gets what it offers (logged).
    int msaa = 4;
    std::string title = "Globe";
};

class GraphicsContext {
public:
    // Never null: without GL the mode is None.
    static std::unique_ptr<GraphicsContext> Create(const GraphicsOptions& options);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    GraphicsMode mode() const { return _mode; }
    bool hasGL() const { return _mode != GraphicsMode::None; }
    // SDL_Window* of Window and Offscreen modes, else null.
    void* sdlWindow() const { return _window; }
    // "window", "offscreen (SDL)", "EGL pbuffer", "none".
    const char* modeName() const;
    // The samples per pixel asked for; the render device takes what the context can give.
    int msaa() const { return _msaa; }

    void MakeCurrent();
    void SwapBuffers();
    // A context sharing this one's objects, for another thread; null (with a log line) when the
    // driver cannot make one. Call on the thread this context is current on; it stays current.
    std::unique_ptr<SharedContext> CreateShared();
    // The window's back buffer still holds the last frame after a swap (EGL's swap behaviour,
    // asked to preserve where the configuration allows it). Unknown counts as not.
    bool keepsBackBuffer() const { return _keepsBackBuffer; }
    // The window can be shown rectangles of the back buffer without a swap (GLX's sub-buffer
    // copy): the back buffer is then never given up and keeps everything drawn into it.
    bool canShowRects() const { return _copySubBuffer != nullptr; }
    // Copies the rectangles (pixels, origin bottom-left) of the back buffer onto the window.
    void ShowRects(const std::vector<Rect>& rects);
    // Pixels of the drawable (differs from the window size on high-density displays).
    void DrawableSize(int& width, int& height) const;
    void SetFullscreen(bool on);

private:
    GraphicsContext() = default;
    bool TrySdl(const GraphicsOptions& o, bool offscreen);
    bool TryEglPbuffer(const GraphicsOptions& o);

    GraphicsMode _mode = GraphicsMode::None;
    void* _window = nullptr;   // SDL_Window*
    void* _context = nullptr;  // SDL_GLContext
    void* _eglDisplay = nullptr;
    void* _eglSurface = nullptr;
    void* _eglContext = nullptr;
    int _width = 0, _height = 0;
    int _msaa = 0;
    bool _sdlVideo = false;
    bool _keepsBackBuffer = false;
    void* _copySubBuffer = nullptr;  // glXCopySubBufferMESA
    void* _glxDisplay = nullptr;
    unsigned long _glxDrawable = 0;
    void FindSwapBehaviour();
};

}  // namespace engine
