#pragma once
// Shaders by name. "Sprites/Default" is the file data/shaders/Sprites/Default.glsl: one GLSL ES
// 3.00 file holding both stages between "#ifdef VERTEX" and "#ifdef FRAGMENT", plus pragma
// lines that set the render state and property defaults:
//
//   #pragma queue Transparent            (Background, Geometry, AlphaTest, Transparent, Overlay, or a number)
//   #pragma blend Alpha                  (Off, Alpha, Additive, Premultiplied, Multiply)
//   #pragma zwrite Off                   (On, Off)
//   #pragma ztest LEqual                 (Less, LEqual, Always, Equal, GEqual, Greater)
//   #pragma cull Off                     (Back, Front, Off)
//   #pragma property _Color (1,1,1,1)    (a float, a vector, or white/black/gray/bump/clear for samplers)
//
// A "vec4 <sampler>_TexelSize" uniform receives (1/width, 1/height, width, height) of the
// texture bound to that sampler (1x1 for an unset one).
//
// A shader file is read once and cached; the device compiles it once per context.
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"

namespace engine {

enum class BlendMode { Opaque, Alpha, Additive, Premultiplied, Multiply };
enum class CullMode { Back, Front, Off };
enum class CompareFunction { Less, LessEqual, Always, Equal, GreaterEqual, Greater };

struct RenderQueue {
    static constexpr int Background = 1000;
    static constexpr int Geometry = 2000;
    static constexpr int AlphaTest = 2450;
    static constexpr int Transparent = 3000;
    static constexpr int Overlay = 4000;
    // Queues above this one are drawn back to front, after the skybox.
    static constexpr int GeometryLast = 2500;
};

struct RenderState {
    int queue = RenderQueue::Geometry;
    BlendMode blend = BlendMode::Opaque;
    bool zWrite = true;
    CompareFunction zTest = CompareFunction::LessEqual;
    CullMode cull = CullMode::Back;
};

enum class DefaultTexture { White, Black, Gray, Bump, Clear };

struct ShaderPropertyDefault {
    std::string name;
    bool isTexture = false;
    DefaultTexture texture = DefaultTexture::White;
    Vector4 value;  // floats use x
};

class Shader {
public:
    // Cached by name; null with an error line when no such file exists or it does not parse.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // The folder of shader files; default: "shaders" in the packaged data folder.
    static void SetFolder(std::string folder);
    static const std::string& Folder();
    static void ClearCache();
    // Reads the named shaders and has the current device build them now (a splash screen's
    // time), so that a scene drawing with them finds them ready. Returns how many are usable.
    static int WarmUp(std::span<const std::string_view> names);
    // And draws each variant once (RenderDevice::Warm). Returns how many were drawn.
    static int WarmUp(std::span<const struct ProgramVariant> variants);
    // The same draws on worker threads while this one goes on (RenderDevice::WarmInBackground).
    // Returns how many were queued; 0 when the device cannot (then WarmUp them here instead).
    static int WarmUpInBackground(std::span<const struct ProgramVariant> variants);
    // From text (tests, generated shaders). Null with `error` set on a bad pragma or missing stage.
    static std::shared_ptr<Shader> FromSource(std::string name, std::string_view source, std::string& error);

    ~Shader();
    const std::string& name() const { return _name; }
    const RenderState& state() const { return _state; }
    const std::string& vertexSource() const { return _vertex; }
    const std::string& fragmentSource() const { return _fragment; }
    const std::vector<ShaderPropertyDefault>& defaults() const { return _defaults; }
    const ShaderPropertyDefault* FindDefault(std::string_view property) const;

    // Set by the device when compiling fails, so the error is logged once and the shader skipped.
    bool failed = false;
    GpuSlot gpu;

private:
    std::string _name;
    RenderState _state;
    std::string _vertex, _fragment;
    std::vector<ShaderPropertyDefault> _defaults;
};

}  // namespace engine
