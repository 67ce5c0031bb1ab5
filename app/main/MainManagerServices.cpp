// The main controller's services to the toolbar and the rest of the view: the device position,
// a camera snapshot, and the small operations that hand a request on to its owner.
#include <stb/stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/platform/Location.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/routine/Routine.h"

using engine::Log;

namespace {

constexpr const char* kNoPositionTip = "未获取到您的位置，请检查定位服务权限";

// The shortest text that reads back as the same value: "39.9", not "39.900002"; a time stamp
// keeps all its digits.
template <class T>
std::string Number(T v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// ---- device position ----

engine::Routine MainManager::GetLocation(LocationCallback onSuccess) {
    engine::LocationService& service = engine::LocationService::Current();
    service.Start();
    int maxWait = 10;
    while (service.status() == engine::LocationStatus::Initializing && maxWait > 0) {
        co_await engine::Wait(1.0f);
        --maxWait;
    }
    if (maxWait < 1) {
        Log::Info("Timed out");
        CanvasTip::Show(kNoPositionTip);
        // A receiver still searching costs battery; the next press starts it again.
        service.Stop();
        co_return;
    }
    if (service.status() == engine::LocationStatus::Failed) {
        Log::Info("Unable to determine device location");
        CanvasTip::Show(kNoPositionTip);
        service.Stop();
        co_return;
    }
    const engine::LocationInfo info = service.lastData().value_or(engine::LocationInfo{});
    const float lat = float(info.latitude);
    const float lng = float(info.longitude);
    Log::Info("Location: " + Number(lat) + " " + Number(lng) + " " + Number(float(info.altitude)) + " " +
              Number(float(info.horizontalAccuracy)) + " " + Number(info.timestamp));
    // A fix at exactly 0 is what a receiver without a position reports, not a place.
    if (lng == 0 || lat == 0)
        CanvasTip::Show(kNoPositionTip);
    else if (onSuccess)
        onSuccess(lng, lat);
    service.Stop();
}

// ---- snapshot ----

std::shared_ptr<engine::Texture> MainManager::CaptureCamera(engine::Camera& camera, engine::Rect rect) {
    const int w = int(rect.width), h = int(rect.height);
    engine::RenderPipeline* pipeline = engine::RenderPipeline::Instance();
    if (w <= 0 || h <= 0 || !pipeline || !pipeline->isGL()) {
        Log::Error("截屏失败: " + std::string(w <= 0 || h <= 0 ? "空的截屏区域" : "没有可用的图形环境"));
        return nullptr;
    }
    // The target is exactly the rectangle's size, so the rectangle's pixels are the whole target.
    // It has a depth buffer: the sky is drawn behind the globe by depth, and without one it
    // covers the globe's surface.
    auto target = std::make_shared<engine::RenderTexture>(w, h, true);
    std::shared_ptr<engine::RenderTexture> previous = camera.targetTexture;
    camera.targetTexture = target;
    camera.Render();
    engine::Image image;
    const bool read = pipeline->ReadPixels(*target, image);
    camera.targetTexture = previous;
    target.reset();
    if (!read || image.width != w || image.height != h) {
        Log::Error("截屏失败: 读取像素出错");
        return nullptr;
    }

    // Three bytes a pixel: a snapshot has no use for the target's alpha.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c] = image.pixels[i * 4 + c];
        rgba[i * 4 + 3] = 255;
    }
    auto texture = std::make_shared<engine::Texture>(w, h);
    texture->keepPixels = true;
    texture->SetPixels(std::move(rgba));

    // Rows are bottom-up: start at the top one and walk down with a negative stride.
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&AppendBytes, &png, w, h, 3, &rgb[size_t(h - 1) * size_t(w) * 3], -w * 3);
    const std::filesystem::path path = engine::Paths::Writable("Screenshot.png");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* f = png.empty() ? nullptr : std::fopen(path.string().c_str(), "wb");
    bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written)
        Log::Error("截屏保存失败: " + path.string());
    else
        Log::Info("截屏了一张照片: " + path.string());
    return texture;
}

// ---- handed on ----

std::shared_ptr<engine::Texture> MainManager::GetCountryBlockTex(const std::string& name) {
    return aAManager ? aAManager->GetCountryBlockTex(name) : nullptr;
}

std::shared_ptr<engine::Texture> MainManager::GetTex(const std::string& name) {
    return aAManager ? aAManager->GetTex(name) : nullptr;
}

void MainManager::GetTex(const std::string& name, AAManager::TextureCallback success, int num) {
    if (aAManager)
        aAManager->GetTex(name, std::move(success), num);
    else if (success)
        success(nullptr);
}

void MainManager::GetAudioClipAA(const std::string& s, AAManager::ClipCallback onSuccess,
                                 std::function<void()> onFailed, float delay) {
    if (aAManager)
        aAManager->GetAudioClipAA(s, std::move(onSuccess), std::move(onFailed), delay);
    else {
        Log::Error("AAManager 为空！无法加载 " + s);
        if (onFailed) onFailed();
    }
}

void MainManager::ResetMenu2() {
    if (UIMain::Instance) UIMain::Instance->ResetMenu2();
}

void MainManager::SetCurIndex(int32_t idx1, int32_t idx2) {
    if (UIMain::Instance) UIMain::Instance->SetCurIndex(idx1, idx2);
}

int32_t MainManager::GetCurIndex(int32_t index) const {
    return UIMain::Instance ? UIMain::Instance->GetCurIndex(index) : 0;
}

void MainManager::EarthContinuousMove(bool b) {
    if (CamOp::Intance) CamOp::Intance->IsModleContinuousRotate = b;
}

void MainManager::ShowEarthLight(bool show) {
    if (earthLight) earthLight->SetActive(show);
}

void MainManager::ShowHighlight(bool show) {
    if (highlightEffect) highlightEffect->SetEnabled(show);
}

void MainManager::ShowMyLog(const std::string& s) {
    Log::Info(s);
}
