/*
 * Lets a camera draw into a multisampled framebuffer and copies the averaged colour into an
 * ordinary one. SupportedSamples and FramebufferColorFormat supply the arguments for Ensure, which
 * builds the buffers; Bind then directs drawing there and marks the target dirty, and a resolve
 * clears the mark. Both resolves end in BlitBoxes, which does the copying and decides the fate of
 * the depth. A GL context must be current wherever GL is called, and the framebuffer binding is
 * put back except by Bind.
 */
#include "engine/render/MultisampleTarget.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"

namespace engine {

int MultisampleTarget::SupportedSamples(int wanted, bool log) {
    if (wanted <= 1) return 1;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Doubles while the result fits both limits: 8 wanted with a maximum of 4 gives 4, and 6
    // wanted with a maximum of 16 also gives 4, which is logged as less than asked.
    int s = 1;
    while (s * 2 <= wanted && s * 2 <= most) s *= 2;
    if (s < wanted && log)
        Log::Warning("multisampling: " + std::to_string(wanted) + "x asked, this GL offers " +
                     (s > 1 ? std::to_string(s) + "x" : std::string("none")) + " (GL_MAX_SAMPLES " +
                     std::to_string(most) + ")");
    return s;
}

uint32_t FramebufferColorFormat(uint32_t framebuffer) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The surface has no numbered colour attachments; its colour buffer is queried as GL_BACK.
    const GLenum attachment = framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    GLint r = 0, g = 0, b = 0, a = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &r);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, &g);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &b);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glGetError();  // a surface without the query answers with an error: RGBA8 then
    if (r == 5 && g == 6 && b == 5) return GL_RGB565;
    if (r == 8 && g == 8 && b == 8 && a == 0) return GL_RGB8;
    return GL_RGBA8;
}

bool MultisampleTarget::Ensure(int w, int h, int samples, uint32_t colorFormat) {
    // Cheap enough to call each frame: nothing is rebuilt, and the pixels are kept, while all four
    // values match.
    if (_fbo && w == _width && h == _height && samples == _samples && colorFormat == _format) return true;
    Release();
    if (w <= 0 || h <= 0 || samples <= 1) return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Clears errors left by earlier calls, so that the check below reports only on this setup.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &_color);
    glBindRenderbuffer(GL_RENDERBUFFER, _color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, w, h);
    glGenRenderbuffers(1, &_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, _depth);
    // Depth must have the same sample count as colour, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depth);
    // Both tests are needed: the status covers how the attachments fit together, the error covers
    // a refused allocation or sample count.
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (!ok) {
        Release();
        return false;
    }
    // Recorded only on success. After a failure Release has left them at zero, so the next Ensure
    // tries again.
    _width = w;
    _height = h;
    _samples = samples;
    _format = colorFormat;
    dirty = false;
    return true;
}

// Ensure must have succeeded first, because name 0 stands for the surface.
void MultisampleTarget::Bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    dirty = true;
}

bool MultisampleTarget::Blit(uint32_t from, uint32_t to, int w, int h, bool keepDepth) {
    const int box[4] = {0, 0, w, h};
    return BlitBoxes(from, to, box, 1, keepDepth);
}

bool MultisampleTarget::BlitBoxes(uint32_t from, uint32_t to, const int* boxes, int count, bool keepDepth) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // Scissor and colour masks apply to blits: a frame that clipped its last draw must not clip
    // its resolve.
    glDisable(GL_SCISSOR_TEST);
    // Neither the scissor test nor the masks are put back afterwards; later drawing that relies on
    // them must set them again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int i = 0; i < count; ++i) {
        const int* b = boxes + 4 * i;
        // Source and destination boxes are identical because GL ES 3 demands it when resolving
        // samples.
        glBlitFramebuffer(b[0], b[1], b[2], b[3], b[0], b[1], b[2], b[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Read before the invalidation below, so the result speaks for the blits alone.
    const bool ok = glGetError() == GL_NO_ERROR;
    // Only colour is kept, unless the next frame draws against this one's depth.
    if (!keepDepth) {
        const GLenum depth = GL_DEPTH_STENCIL_ATTACHMENT;
        // Has to happen while `from` is still bound for reading, before the old binding returns.
        glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, &depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return ok;
}

bool MultisampleTarget::ResolveInto(uint32_t destination) {
    if (!_fbo) return false;
    dirty = false;
    return Blit(_fbo, destination, _width, _height, keepDepth);
}

bool MultisampleTarget::ResolveRectsInto(uint32_t destination, const std::vector<Rect>& rects, int64_t& area) {
    area = 0;
    if (!_fbo) return false;
    dirty = false;
    // Few rectangles a frame (the pipeline merges them down to a handful).
    constexpr int kMost = 16;
    // A fixed buffer on the stack, sent off whenever it is full: 40 usable rectangles go out as
    // 16, 16 and 8.
    int boxes[4 * kMost];
    int n = 0;
    for (const Rect& r : rects) {
        if (n == kMost) {
            if (!BlitBoxes(_fbo, destination, boxes, n, keepDepth)) return false;
            n = 0;
        }
        // Rounded outwards so partly covered pixels are included: 10.4 to 20.2 becomes 10 to 21.
        // Clamping to the target can leave nothing, and such a box is skipped.
        const int x0 = std::max(0, int(std::floor(r.xMin()))), y0 = std::max(0, int(std::floor(r.yMin())));
        const int x1 = std::min(_width, int(std::ceil(r.xMax()))), y1 = std::min(_height, int(std::ceil(r.yMax())));
        if (x1 <= x0 || y1 <= y0) continue;
        int* b = boxes + 4 * n++;
        b[0] = x0;
        b[1] = y0;
        b[2] = x1;
        b[3] = y1;
        // Widened before multiplying, so the product is not limited to the range of int.
        area += int64_t(x1 - x0) * int64_t(y1 - y0);
    }
    // With no boxes left there is nothing to copy, which counts as success.
    return n == 0 || BlitBoxes(_fbo, destination, boxes, n, keepDepth);
}

// Zeroing the names makes a repeated call harmless and forces the next Ensure to rebuild.
// keepDepth stays, as it is the owner's setting rather than part of the buffers.
void MultisampleTarget::Release() {
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_color) glDeleteRenderbuffers(1, &_color);
    if (_depth) glDeleteRenderbuffers(1, &_depth);
    _fbo = _color = _depth = 0;
    _width = _height = _samples = 0;
    _format = 0;
    dirty = false;
}

}  // namespace engine
