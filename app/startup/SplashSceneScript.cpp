#include "app/startup/SplashSceneScript.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/assets/AssetKeys.h"
#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"

using namespace engine;

namespace {
// Local time as "yyyy-MM-dd HH:mm:ss fff".
std::string NowStamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d %03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// What the globe scene draws with on its first frames. Building a program costs tens of
// milliseconds under a software rasterizer; the splash is on screen anyway, so they are built
// behind it rather than in the globe's first frame.
constexpr std::string_view kGlobeShaders[] = {
    "Skybox/Panoramic", "Globe/Far", "Globe",      "Globe/Overlay",     "Globe/Moon",     "Standard",
    "Sprites/Default",  "Text",      "UI/Default", "Unlit/Transparent", "Hidden/Outline", "Sprites/OnTop",
};

// And the ways the globe's first frames draw them. A software rasterizer (Mesa's llvmpipe)
// compiles a program's code at its first draw of each combination of state, target and kinds
// of texture, 40 to 140 ms each: the splash draws each one once. The list follows the textures
// the globe draws with; a draw the list misses is counted in the device's programVariants
// and a test names it.
const TextureKind kGlyphs{TextureFormat::Alpha8, FilterMode::Trilinear, TextureWrapMode::Clamp, 3};
const TextureKind kGray{TextureFormat::Gray8};
// Opaque pictures (the surfaces, the Moon, the sky) upload at two bytes a pixel.
const TextureKind kOpaque{TextureFormat::RGB565};
const TextureKind kOpaqueUnmipped{TextureFormat::RGB565, FilterMode::Bilinear};
// In the order they are needed: the workers take them from the top (four at once), and a
// variant no worker has started yet is compiled by the frame that first draws it. The download
// screen's UI comes first; the splash itself draws none of these.
const ProgramVariant kGlobeVariants[] = {
    {"UI/Default", VertexInput::Batches, {}},
    {"UI/Default", VertexInput::Batches, {{"_MainTex", kGlyphs}}},
    {"Globe/Far", VertexInput::Mesh, {{"_MainTex", kOpaque}, {"_MaskMap", kGray}, {"_NightMap", kOpaque}}},
    {"Sprites/OnTop", VertexInput::Batches, {}},
    {"Text", VertexInput::Batches, {{"_MainTex", kGlyphs}}},
    {"Skybox/Panoramic", VertexInput::Mesh, {{"_MainTex", kOpaqueUnmipped}}},
    {"Globe/Moon", VertexInput::Mesh, {{"_MainTex", kOpaque}}},
    {"Sprites/Default", VertexInput::Batches, {}},
    {"Hidden/Outline", VertexInput::Outline, {}},
    // Drawn once the view comes near, with the near picture.
    {"Globe",
     VertexInput::Mesh,
     {{"_MainTex", kOpaque}, {"_SecondTex", kOpaque}, {"_MaskMap", kGray}, {"_NightMap", kOpaque}}},
};

// What the globe's first frame draws from the catalog. Loaded while the splash is up and the
// globe scene fetches its documents, the pictures decode (with their mipmap chains) on the
// decode workers in that time rather than on the main thread in the globe's first frame. The
// globe scene's own loads of these keys then find the loaded assets: a released asset stays
// in the catalog's memory until unused assets are unloaded.
constexpr const char* kFirstFrameTextures[] = {AssetKeys::EarthMainTex, AssetKeys::EarthSecondTex,
                                               AssetKeys::EarthMaskMap, AssetKeys::EarthNight};
constexpr const char* kFirstFrameAtlases[] = {AssetKeys::saCountry};
}  // namespace

void SplashSceneScript::Awake() {
    Log::Info("启动场景 Awake" + NowStamp());
    // Before the splash's first frame: the draws compile on worker threads while the splash
    // shows and the globe scene loads; the globe's first draw of one waits for them if need be.
    _warmingInBackground = Shader::WarmUpInBackground(kGlobeVariants) > 0;
}

void SplashSceneScript::OnEnable() {
    Log::Info("启动场景 OnEnable");
    StartRoutine(DelayLoad());
}

void SplashSceneScript::Start() {
    StartRoutine(StartRoutineBody());
}

void SplashSceneScript::OnDestroy() {
    for (auto& h : _textures) h.Release();
    for (auto& h : _atlases) h.Release();
}

void SplashSceneScript::PrefetchGlobe() {
    for (const char* key : kFirstFrameTextures) _textures.push_back(Assets::LoadAsync<Texture>(key));
    // An atlas keeps its picture encoded until it is drawn; these are drawn at once, so their
    // decode starts the moment they are loaded. Not from a routine of the splash: the splash is
    // replaced as soon as its delay is up, often in the frame the loads finish, and a routine
    // stopped with it would leave the page to decode on the main thread at the globe's first draw.
    for (const char* key : kFirstFrameAtlases) {
        _atlases.push_back(Assets::LoadAsync<SpriteAtlas>(key));
        _atlases.back().Completed([](const Handle<SpriteAtlas>& h) {
            if (auto atlas = h.Result(); atlas && atlas->texture()) atlas->texture()->DecodeInBackground();
        });
    }
}

Routine SplashSceneScript::StartRoutineBody() {
    Log::Info("启动场景 Start");
    co_await EndOfFrame();
    // After the splash's first frame, so that it shows before the work starts. The globe's
    // pictures are asked for first: they decode on the decode workers while the programs build.
    PrefetchGlobe();
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const int built = Shader::WarmUp(kGlobeShaders);
    const auto t1 = Clock::now();
    // Without workers the draws are made here, one after the other.
    const int drawn = _warmingInBackground ? 0 : Shader::WarmUp(kGlobeVariants);
    const auto ms = [](Clock::duration d) { return std::to_string(int(d / std::chrono::milliseconds(1))); };
    Log::Info("启动场景 着色器: " + std::to_string(built) + " 个程序 " + ms(t1 - t0) + " ms, " +
              (_warmingInBackground ? std::string("绘制在后台")
                                    : std::to_string(drawn) + " 种绘制 " + ms(Clock::now() - t1) + " ms"));
}

Routine SplashSceneScript::DelayLoad() {
    co_await Wait(0.1f);
    Log::Info("加载主场景");
    SceneManager::LoadScene("Earth1.1");
}

void EmptyScene::Update() {
    if (Input::GetKeyDown(KeyCode::T)) Resources::UnloadUnusedAssets();
    if (Input::GetKeyDown(KeyCode::P)) SceneManager::LoadScene("Earth1.1");
}

GLOBE_COMPONENT(SplashSceneScript, FIELD(tmp));
GLOBE_COMPONENT(EmptyScene);
