#pragma once
// The offscreen GL ES context of a render test binary: made on first use, at the size the
// first caller asks for, and kept for the whole run, since making one costs more than most
// tests. hasGL() is false where no context can be made; such tests skip.
#include <memory>

#include "engine/render/GraphicsContext.h"

namespace globe_test {

inline engine::GraphicsContext& OffscreenGl(int width, int height) {
    static std::unique_ptr<engine::GraphicsContext> ctx = [&] {
        engine::GraphicsOptions o;
        o.width = width;
        o.height = height;
        o.headless = true;
        return engine::GraphicsContext::Create(o);
    }();
    return *ctx;
}

}  // namespace globe_test
