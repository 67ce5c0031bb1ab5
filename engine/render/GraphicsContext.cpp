/*
 * Opens a GL ES 3 context by whichever route works first, then wraps the operations whose details
 * depend on that route: making it current, presenting, sizing, sharing and teardown. An SDL window
 * is tried first unless headless, then SDL's offscreen driver, then a bare EGL pbuffer, and
 * failing those the object stays without a context. SDL and EGL handles sit in separate fields and
 * one route fills its own set, so later calls pick their path by testing a handle or the mode.
 * CreateShared derives a second context for use on another thread; it borrows the display or
 * window, so it must be destroyed before the GraphicsContext.
 */
#include "engine/render/GraphicsContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace engine {

const char* GraphicsContext::modeName() const {
    switch (_mode) {
        case GraphicsMode::Window:
            return "window";
        case GraphicsMode::Offscreen:
            return "offscreen (SDL)";
        case GraphicsMode::EglPbuffer:
            return "EGL pbuffer";
        case GraphicsMode::None:
            break;
    }
    return "none";
}

// Hands back an object even when no route works, so callers look at the mode rather than test for
// null. The requested size is stored first because DrawableSize falls back to it when there is no
// SDL window.
std::unique_ptr<GraphicsContext> GraphicsContext::Create(const GraphicsOptions& o) {
    auto ctx = std::unique_ptr<GraphicsContext>(new GraphicsContext());
    ctx->_width = o.width;
    ctx->_height = o.height;
    ctx->_msaa = o.msaa;
    if (!o.headless) {
        if (ctx->TrySdl(o, false)) return ctx;
        Log::Warning("no window could be opened; drawing offscreen instead");
    }
    if (ctx->TrySdl(o, true)) return ctx;
    if (ctx->TryEglPbuffer(o)) return ctx;
    Log::Warning("no GL ES 3 context could be created: using the null renderer (nothing is drawn)");
    return ctx;
}

// On failure it destroys the window, shuts the video subsystem down and clears _sdlVideo. That
// matters for the second call: SDL picks its video driver at initialisation, so the offscreen hint
// only works if the windowed attempt has let go.
bool GraphicsContext::TrySdl(const GraphicsOptions& o, bool offscreen) {
    // The offscreen driver renders through EGL without any display server.
    if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Warning(std::string("video ") + (offscreen ? "(offscreen) " : "") + "not available: " + SDL_GetError());
        return false;
    }
    _sdlVideo = true;
    // SDL reads these when it creates the window and the context, so they have to be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!offscreen) {
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    SDL_Window* w =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    // A missing window leaves c null as well, so the one branch below handles both failures.
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!c) {
        // The message reads SDL_GetError before the cleanup, whose own SDL calls could replace the
        // error.
        Log::Warning(std::string("no GL ES 3 context ") + (offscreen ? "offscreen" : "in a window") + ": " +
                     SDL_GetError());
        if (w) SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        _sdlVideo = false;
        return false;
    }
    SDL_GL_MakeCurrent(w, c);
    // The swap interval applies to the current context, so this follows SDL_GL_MakeCurrent. Only a
    // window with vsync asked for waits for the display.
    SDL_GL_SetSwapInterval(offscreen || !o.vsync ? 0 : 1);
    _window = w;
    _context = c;
    _mode = offscreen ? GraphicsMode::Offscreen : GraphicsMode::Window;
    if (!offscreen) FindSwapBehaviour();
    return true;
}

// A still window redraws a few small rectangles a step; it can show just those when it knows
// what its back buffer holds after a swap. EGL answers (and can be asked to preserve); GLX
// does not say (Mesa's software GLX reports its swap method as undefined), but a sub-buffer
// copy shows rectangles without swapping, so the back buffer stays ours.
void GraphicsContext::FindSwapBehaviour() {
    // Needs the new context current, since it asks EGL and then GLX what is bound on this thread.
    // If SDL went through EGL the answer ends in _keepsBackBuffer; otherwise the GLX handles for
    // ShowRects may be filled. When neither applies, both stay as they were.
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLSurface surf = eglGetCurrentSurface(EGL_DRAW);
    if (dpy != EGL_NO_DISPLAY && surf != EGL_NO_SURFACE) {
        EGLint behaviour = 0, id = 0, types = 0, n = 0;
        EGLConfig config = nullptr;
        eglQuerySurface(dpy, surf, EGL_SWAP_BEHAVIOR, &behaviour);
        // The surface only reveals the number of its config, and choosing by that number gives the
        // config itself. Its surface type must carry the preserved bit, or EGL refuses the request
        // to preserve.
        if (behaviour != EGL_BUFFER_PRESERVED && eglQuerySurface(dpy, surf, EGL_CONFIG_ID, &id)) {
            const EGLint attr[] = {EGL_CONFIG_ID, id, EGL_NONE};
            if (eglChooseConfig(dpy, attr, &config, 1, &n) && n == 1 &&
                eglGetConfigAttrib(dpy, config, EGL_SURFACE_TYPE, &types) &&
                (types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) &&
                eglSurfaceAttrib(dpy, surf, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED))
                eglQuerySurface(dpy, surf, EGL_SWAP_BEHAVIOR, &behaviour);
        }
        // Decided by the value EGL reports back after the request, not by the request having been
        // made.
        _keepsBackBuffer = behaviour == EGL_BUFFER_PRESERVED;
        Log::Info(std::string("window: EGL, back buffer ") + (_keepsBackBuffer ? "kept" : "not kept") +
                  " after a swap");
        return;
    }
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using CurrentContext = void* (*)();
    using QueryContext = int (*)(void*, void*, int, int*);
    using QueryExtensions = const char* (*)(void*, int);
    // Looked up at run time, so the program needs no GLX headers or linking, and a platform
    // without GLX simply leaves at the check below.
    auto display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto drawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    auto context = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    auto query = reinterpret_cast<QueryContext>(SDL_GL_GetProcAddress("glXQueryContext"));
    auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    void* copy = SDL_GL_GetProcAddress("glXCopySubBufferMESA");
    // context() is called last, once its pointer is known to be non-null; a null result means no
    // GLX context is current.
    if (!display || !drawable || !context || !query || !extensions || !copy || !context()) return;
    constexpr int kGlxScreen = 0x800C;
    int screen = 0;
    if (query(display(), context(), kGlxScreen, &screen) != 0) return;
    const char* all = extensions(display(), screen);
    // A non-null address does not prove support, because GLX may return stubs for functions it
    // lacks. The extension list of the context's own screen decides.
    if (!all || !std::strstr(all, "GLX_MESA_copy_sub_buffer")) return;
    _glxDisplay = display();
    _glxDrawable = drawable();
    _copySubBuffer = copy;
    Log::Info("window: GLX, still frames show their changed rectangles without a swap");
}

// Does nothing unless FindSwapBehaviour found the GLX copy. Rectangles are in drawable pixels with
// y counted from the bottom, as they reach glXCopySubBufferMESA unflipped.
void GraphicsContext::ShowRects(const std::vector<Rect>& rects) {
    if (!_copySubBuffer) return;
    using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
    auto copy = reinterpret_cast<CopySubBuffer>(_copySubBuffer);
    int w = 0, h = 0;
    DrawableSize(w, h);
    for (const Rect& r : rects) {
        // Edges round outward so partly covered pixels are shown, then clip to the drawable: x
        // from 10.4 to 20.2 copies 10 to 21, a width of 11. In a drawable 800 wide, 900 to 950
        // becomes 900 to 800 and is skipped.
        const int x0 = std::max(0, int(std::floor(r.xMin()))), y0 = std::max(0, int(std::floor(r.yMin())));
        const int x1 = std::min(w, int(std::ceil(r.xMax()))), y1 = std::min(h, int(std::ceil(r.yMax())));
        if (x1 > x0 && y1 > y0) copy(_glxDisplay, _glxDrawable, x0, y0, x1 - x0, y1 - y0);
    }
}

// The fields are filled only after every step has succeeded, and each failure undoes what was made
// before it. The final 0 given to setenv keeps an EGL_PLATFORM the user has already set.
bool GraphicsContext::TryEglPbuffer(const GraphicsOptions& o) {
    // Mesa's surfaceless platform needs neither a display nor a window system.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    EGLDisplay dpy = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Reached when the extension is absent or yields no display; the environment variable set
    // above can still steer Mesa here.
    if (dpy == EGL_NO_DISPLAY) dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        Log::Warning("EGL is not available");
        return false;
    }
    const EGLint cfgAttr[] = {EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES3_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_DEPTH_SIZE,
                              24,
                              EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, cfgAttr, &cfg, 1, &n) || n < 1) {
        Log::Warning("EGL has no pbuffer configuration for GL ES 3");
        eglTerminate(dpy);
        return false;
    }
    const EGLint pbAttr[] = {EGL_WIDTH, o.width, EGL_HEIGHT, o.height, EGL_NONE};
    EGLSurface surf = eglCreatePbufferSurface(dpy, cfg, pbAttr);
    // Selects the API that eglCreateContext uses on this thread, so it must come before that call.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint ctxAttr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    // A failed surface skips the context, so the branch below covers all three failures and frees
    // only what exists.
    EGLContext ctx = surf != EGL_NO_SURFACE ? eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, ctxAttr) : EGL_NO_CONTEXT;
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, surf, surf, ctx)) {
        Log::Warning("EGL pbuffer context could not be made");
        if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
        if (surf != EGL_NO_SURFACE) eglDestroySurface(dpy, surf);
        eglTerminate(dpy);
        return false;
    }
    _eglDisplay = dpy;
    _eglSurface = surf;
    _eglContext = ctx;
    _mode = GraphicsMode::EglPbuffer;
    return true;
}

// Contexts go before the surfaces or window they draw to, and the display or subsystem goes last.
// The EGL context is released first, because EGL puts off destroying one that is still current.
GraphicsContext::~GraphicsContext() {
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(static_cast<SDL_Window*>(_window));
    if (_sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (_eglDisplay) {
        auto dpy = static_cast<EGLDisplay>(_eglDisplay);
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, static_cast<EGLContext>(_eglContext));
        eglDestroySurface(dpy, static_cast<EGLSurface>(_eglSurface));
        eglTerminate(dpy);
    }
}

// Binds for the calling thread only. Without a context both tests fail and nothing happens.
void GraphicsContext::MakeCurrent() {
    if (_context) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_window), static_cast<SDL_GLContext>(_context));
    if (_eglContext)
        eglMakeCurrent(static_cast<EGLDisplay>(_eglDisplay), static_cast<EGLSurface>(_eglSurface),
                       static_cast<EGLSurface>(_eglSurface), static_cast<EGLContext>(_eglContext));
}

// Returns null when sharing is impossible, so callers need a way to work without it. Call it on
// the thread that owns the main context: it makes that context current, and both routes below
// start from the current one.
std::unique_ptr<SharedContext> GraphicsContext::CreateShared() {
    if (_mode == GraphicsMode::None) return nullptr;
    MakeCurrent();
    auto shared = std::unique_ptr<SharedContext>(new SharedContext());
    // Through EGL wherever the current context is an EGL one (offscreen, pbuffer, EGL windows):
    // an EGL surface can be current on one thread only, so the shared context binds without
    // the window's. Otherwise (GLX windows) through SDL, on the same window.
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLContext main = eglGetCurrentContext();
    if (dpy != EGL_NO_DISPLAY && main != EGL_NO_CONTEXT) {
        EGLint id = 0, n = 0;
        EGLConfig cfg = nullptr;
        const EGLint ctxAttr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        EGLContext ctx = EGL_NO_CONTEXT;
        // Looks up the main context's own config by its id, so the two contexts are compatible for
        // sharing.
        if (eglQueryContext(dpy, main, EGL_CONFIG_ID, &id)) {
            const EGLint attr[] = {EGL_CONFIG_ID, id, EGL_NONE};
            if (eglChooseConfig(dpy, attr, &cfg, 1, &n) && n == 1) ctx = eglCreateContext(dpy, cfg, main, ctxAttr);
        }
        if (ctx == EGL_NO_CONTEXT) {
            Log::Warning("no shared GL context (EGL error " + std::to_string(eglGetError()) + ")");
            return nullptr;
        }
        const char* ext = eglQueryString(dpy, EGL_EXTENSIONS);
        // Without this extension a context needs some surface to bind, so a 1x1 pbuffer stands in
        // if the config allows one. With it, _eglSurface stays empty and Bind passes no surface.
        if (!ext || !std::strstr(ext, "EGL_KHR_surfaceless_context")) {
            EGLint types = 0;
            const EGLint pb[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            if (eglGetConfigAttrib(dpy, cfg, EGL_SURFACE_TYPE, &types) && (types & EGL_PBUFFER_BIT))
                shared->_eglSurface = eglCreatePbufferSurface(dpy, cfg, pb);
            if (shared->_eglSurface == EGL_NO_SURFACE) {
                eglDestroyContext(dpy, ctx);
                Log::Warning("no shared GL context: the display binds no context without a surface");
                return nullptr;
            }
        }
        // Stored only now, so on the early returns above the SharedContext's destructor finds no
        // context to destroy a second time.
        shared->_eglDisplay = dpy;
        shared->_eglContext = ctx;
        return shared;
    }
    if (!_context) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext c = SDL_GL_CreateContext(static_cast<SDL_Window*>(_window));
    // The attribute is global to SDL and would make later contexts share too.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    MakeCurrent();  // making a context makes it current
    if (!c) {
        Log::Warning(std::string("no shared GL context: ") + SDL_GetError());
        return nullptr;
    }
    shared->_sdlWindow = _window;
    shared->_sdlContext = c;
    return shared;
}

// Call it on the thread that will use the context, since being current is per thread. False means
// that thread must not issue GL calls.
bool SharedContext::Bind() {
    if (_sdlContext)
        return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_sdlWindow), static_cast<SDL_GLContext>(_sdlContext)) == 0;
    auto surface = static_cast<EGLSurface>(_eglSurface);
    return _eglContext &&
           eglMakeCurrent(static_cast<EGLDisplay>(_eglDisplay), surface, surface, static_cast<EGLContext>(_eglContext));
}

// Has to run on the thread that called Bind, as it only releases what is current there.
void SharedContext::Unbind() {
    if (_sdlContext) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_sdlWindow), nullptr);
    if (_eglContext)
        eglMakeCurrent(static_cast<EGLDisplay>(_eglDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Frees the data SDL keeps for the calling thread, which SDL does not do by itself for threads it
// did not create. It belongs after the thread's last SDL call, Unbind included.
void SharedContext::EndThread() {
    SDL_TLSCleanup();
}

// Deletes only the context and the small surface; the window and display are borrowed and stay
// open. Unbind should have run first on the thread using it.
SharedContext::~SharedContext() {
    if (_sdlContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_sdlContext));
    auto dpy = static_cast<EGLDisplay>(_eglDisplay);
    if (_eglContext) eglDestroyContext(dpy, static_cast<EGLContext>(_eglContext));
    if (_eglSurface) eglDestroySurface(dpy, static_cast<EGLSurface>(_eglSurface));
}

void GraphicsContext::SwapBuffers() {
    if (_mode == GraphicsMode::Window) SDL_GL_SwapWindow(static_cast<SDL_Window*>(_window));
    // Offscreen surfaces are read where they are drawn; swapping them would only throw the
    // picture away before a screenshot reads it.
}

// Asked afresh each time because the window can be resized, and in pixels: on a high-DPI screen at
// double scale an 800x600 window gives 1600x1200.
void GraphicsContext::DrawableSize(int& w, int& h) const {
    if (_window) {
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(_window), &w, &h);
        return;
    }
    w = _width;
    h = _height;
}

// Uses the desktop's resolution rather than switching the display mode, so the drawable size can
// change and must be read again. Other modes ignore the call.
void GraphicsContext::SetFullscreen(bool on) {
    if (_mode == GraphicsMode::Window)
        SDL_SetWindowFullscreen(static_cast<SDL_Window*>(_window), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace engine
