// The floor: what this machine's GL ES draws for the globe scene's geometry with no engine at
// all. SDL2 + GL ES 3, a window of the view's size, one textured sphere (a 2048 x 1024 mipmapped
// picture) and N alpha-blended marker quads (one 64 x 64 picture) that turn with it: two draws a
// frame. It behaves as a careful program would, so that its CPU is a floor too: it spins until
// the first press, then draws only when a drag moves the globe, and sleeps on events otherwise.
//
//   bench_floor [--size WxH] [--markers N] [--fast] [--msaa N]
//
// Frames are paced to 60 a second unless --fast. With GLOBE_SWAP_LOG=FILE every swap appends
// its steady-clock time in nanoseconds to FILE, as the player does.
//
// Like the view, it draws with 4 samples a pixel by default (--msaa N, 0 for none): into a
// multisampled colour + depth framebuffer of the window's size that is resolved onto the window
// before each swap. The view's steady frame is then compared with the same visible result.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

const char* kSphereVs = R"(#version 300 es
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 uv;
uniform mat4 mvp;
out vec2 vUv;
void main() { vUv = uv; gl_Position = mvp * vec4(pos, 1.0); })";

const char* kSphereFs = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D tex;
out vec4 color;
void main() { color = texture(tex, vUv); })";

// Each marker is a quad facing the camera, placed on the turning sphere.
const char* kMarkerVs = R"(#version 300 es
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 place;
uniform mat4 mvp;
uniform vec2 halfSize;
out vec2 vUv;
void main() {
    vec4 c = mvp * vec4(place * 1.01, 1.0);
    vUv = corner * 0.5 + 0.5;
    gl_Position = c + vec4(corner * halfSize * c.w, 0.0, 0.0);
})";

const char* kMarkerFs = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D tex;
out vec4 color;
void main() { color = texture(tex, vUv); })";

GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "bench_floor: shader: %s\n", log);
    }
    return s;
}

GLuint Program(const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(p);
    return p;
}

struct Mat4 {
    float m[16] = {};
};

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Perspective camera 4.5 radii from the sphere's centre, the sphere turned by yaw and pitch.
Mat4 Mvp(float aspect, float yaw, float pitch) {
    Mat4 p;
    const float f = 1.0f / std::tan(0.5f * 40.0f * 3.14159265f / 180.0f), n = 0.1f, fa = 20.0f;
    p.m[0] = f / aspect;
    p.m[5] = f;
    p.m[10] = (fa + n) / (n - fa);
    p.m[11] = -1;
    p.m[14] = 2 * fa * n / (n - fa);
    Mat4 v;
    v.m[0] = v.m[5] = v.m[10] = v.m[15] = 1;
    v.m[14] = -4.5f;
    Mat4 ry, rx;
    ry.m[0] = std::cos(yaw), ry.m[2] = -std::sin(yaw), ry.m[8] = std::sin(yaw), ry.m[10] = std::cos(yaw);
    ry.m[5] = ry.m[15] = 1;
    rx.m[5] = std::cos(pitch), rx.m[6] = std::sin(pitch), rx.m[9] = -std::sin(pitch), rx.m[10] = std::cos(pitch);
    rx.m[0] = rx.m[15] = 1;
    return Mul(p, Mul(v, Mul(rx, ry)));
}

// A made-up planet: deep blue sea, green and brown land, so that the screen looks like a globe
// at night over dark space (the same broad colours the view shows).
GLuint EarthTexture() {
    const int w = 2048, h = 1024;
    std::vector<unsigned char> px(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / w * 6.2831853f, v = float(y) / h * 3.14159265f;
            const float land = std::sin(3 * u) * std::sin(2 * v) + 0.5f * std::sin(7 * u + 1) * std::cos(5 * v);
            unsigned char* o = &px[(size_t(y) * w + x) * 4];
            if (land > 0.35f) {
                o[0] = 60 + (x * 7 + y * 3) % 50, o[1] = 110, o[2] = 50;
            } else {
                o[0] = 8, o[1] = 24, o[2] = 72 + (x + y) % 16;
            }
        }
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 12, GL_RGBA8, w, h);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    if (const GLenum e = glGetError()) std::fprintf(stderr, "bench_floor: texture upload: GL error 0x%x\n", e);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// A round badge with a light rim and a warm centre, soft at its edge.
GLuint MarkerTexture() {
    const int s = 64;
    std::vector<unsigned char> px(size_t(s) * s * 4);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float dx = (x + 0.5f) / s * 2 - 1, dy = (y + 0.5f) / s * 2 - 1, r = std::sqrt(dx * dx + dy * dy);
            unsigned char* o = &px[(size_t(y) * s + x) * 4];
            const bool rim = r > 0.72f;
            o[0] = 255, o[1] = rim ? 250 : 119, o[2] = rim ? 245 : 50;
            o[3] = static_cast<unsigned char>(255.0f * std::fmin(1.0f, std::fmax(0.0f, (1.0f - r) * 12.0f)));
        }
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// The window's colour format, for a resolve blit (both sides must match).
GLenum SurfaceFormat() {
    GLint r = 0, g = 0, b = 0, a = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &r);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, &g);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &b);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
    glGetError();
    if (r == 5 && g == 6 && b == 5) return GL_RGB565;
    if (r == 8 && g == 8 && b == 8 && a == 0) return GL_RGB8;
    return GL_RGBA8;
}

// A framebuffer of `samples` a pixel (at most what the context offers), or 0 for none.
GLuint MultisampledScreen(int width, int height, int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    samples = std::min(samples, int(most));
    if (samples <= 1) {
        std::fprintf(stderr, "bench_floor: no multisampling\n");
        return 0;
    }
    GLuint rb[2], fbo = 0;
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, SurfaceFormat(), width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "bench_floor: no %dx multisampled framebuffer here; drawing without it\n", samples);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return 0;
    }
    std::fprintf(stderr, "bench_floor: multisampling %dx\n", samples);
    return fbo;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720, markers = 500, msaa = 4;
    bool fast = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        } else if (a == "--markers" && i + 1 < argc) {
            markers = std::atoi(argv[++i]);
        } else if (a == "--fast") {
            fast = true;
        } else if (a == "--msaa" && i + 1 < argc) {
            msaa = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_floor [--size WxH] [--markers N] [--fast] [--msaa N]\n");
            return 2;
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    FILE* swapLog = nullptr;
    if (const char* path = std::getenv("GLOBE_SWAP_LOG")) swapLog = std::fopen(path, "w");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* win =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    if (!ctx) {
        std::fprintf(stderr, "bench_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    const GLuint samples = MultisampledScreen(width, height, msaa);

    // The sphere: 96 x 48 quads.
    std::vector<float> verts;
    std::vector<unsigned> idx;
    const int sl = 96, st = 48;
    for (int j = 0; j <= st; ++j)
        for (int i = 0; i <= sl; ++i) {
            const float u = float(i) / sl, v = float(j) / st;
            const float th = u * 6.2831853f, ph = v * 3.14159265f;
            verts.insert(verts.end(), {std::sin(ph) * std::cos(th), std::cos(ph), std::sin(ph) * std::sin(th), u, v});
        }
    for (int j = 0; j < st; ++j)
        for (int i = 0; i < sl; ++i) {
            const unsigned a = unsigned(j * (sl + 1) + i), b = a + sl + 1;
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    GLuint vao[2], buf[4];
    glGenVertexArrays(2, vao);
    glGenBuffers(4, buf);
    glBindVertexArray(vao[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buf[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * 4), verts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));

    // Markers spread over the sphere on a golden-angle spiral, one instance each.
    std::vector<float> places;
    for (int i = 0; i < markers; ++i) {
        const float y = 1 - 2 * (i + 0.5f) / float(markers), r = std::sqrt(1 - y * y), a = 2.39996323f * float(i);
        places.insert(places.end(), {r * std::cos(a), y, r * std::sin(a)});
    }
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindVertexArray(vao[1]);
    glBindBuffer(GL_ARRAY_BUFFER, buf[2]);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buf[3]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(places.size() * 4), places.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glVertexAttribDivisor(1, 1);

    const GLuint sphere = Program(kSphereVs, kSphereFs), marker = Program(kMarkerVs, kMarkerFs);
    const GLuint earthTex = EarthTexture(), markerTex = MarkerTexture();
    const float aspect = float(width) / float(height);
    float yaw = 0, pitch = 0.3f;
    bool spinning = true, dragging = false, dirty = true;
    auto last = std::chrono::steady_clock::now();
    auto next = last;
    while (!g_stop) {
        SDL_Event e;
        bool any = false;
        // Still: sleep until something happens rather than drawing the same picture again.
        if (!spinning && !dirty && SDL_WaitEventTimeout(&e, 250)) any = true;
        while (any || SDL_PollEvent(&e)) {
            any = false;
            if (e.type == SDL_QUIT) g_stop = 1;
            if (e.type == SDL_MOUSEBUTTONDOWN) spinning = false, dragging = true;
            if (e.type == SDL_MOUSEBUTTONUP) dragging = false;
            if (e.type == SDL_MOUSEMOTION && dragging) {
                yaw += float(e.motion.xrel) * 0.005f;
                pitch += float(e.motion.yrel) * 0.005f;
                dirty = true;
            }
            if (e.type == SDL_WINDOWEVENT) dirty = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (spinning) yaw += 0.3f * std::chrono::duration<float>(now - last).count();
        last = now;
        if (!spinning && !dirty) continue;
        dirty = false;

        const Mat4 mvp = Mvp(aspect, yaw, pitch);
        glBindFramebuffer(GL_FRAMEBUFFER, samples);
        glViewport(0, 0, width, height);
        glClearColor(0.01f, 0.01f, 0.03f, 1);
        glDepthMask(GL_TRUE);  // the markers leave it off, and it masks the depth clear too
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);  // the index order winds the outside clockwise
        glDisable(GL_BLEND);
        glUseProgram(sphere);
        glUniformMatrix4fv(glGetUniformLocation(sphere, "mvp"), 1, GL_FALSE, mvp.m);
        glBindTexture(GL_TEXTURE_2D, earthTex);
        glBindVertexArray(vao[0]);
        glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_INT, nullptr);

        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUseProgram(marker);
        glUniformMatrix4fv(glGetUniformLocation(marker, "mvp"), 1, GL_FALSE, mvp.m);
        glUniform2f(glGetUniformLocation(marker, "halfSize"), 28.0f / float(width), 28.0f / float(height));
        glBindTexture(GL_TEXTURE_2D, markerTex);
        glBindVertexArray(vao[1]);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, markers);
        if (samples) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, samples);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // The samples' depth is not needed after the resolve.
            const GLenum depth = GL_DEPTH_STENCIL_ATTACHMENT;
            glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, &depth);
        }
        SDL_GL_SwapWindow(win);
        if (swapLog) {
            std::fprintf(swapLog, "%lld\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count()));
            std::fflush(swapLog);
        }
        if (!fast) {
            next += std::chrono::microseconds(16667);
            const auto t = std::chrono::steady_clock::now();
            if (next < t) next = t;
            std::this_thread::sleep_until(next);
        }
    }
    if (swapLog) std::fclose(swapLog);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
