/*
 * Drives the download screen: progress figures come in through UpdateProgress, are turned into two
 * texts and a bar value, and are stored as well as pushed to the scene objects. The stored copies
 * keep the state readable when an object or its control is absent. Cancelling goes through a
 * process-wide hook that the host sets, independent of any one canvas.
 */
#include "app/assets/CanvasDownload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/TextLabel.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"

using engine::Log;

CanvasDownload* CanvasDownload::Instance = nullptr;

namespace {
std::function<void()> g_backToPlatform;

// Seven significant digits without trailing zeros, as the log's other figures are written.
std::string FormatFloat(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", double(f));
    return text;
}

void Show(const engine::Ref<engine::SceneObject>& obj, const std::string& text) {
    if (!obj) return;
    if (auto* label = obj->GetComponent<engine::ITextLabel>()) label->SetText(text);
}
}  // namespace

void CanvasDownload::Awake() {
    Instance = this;
}

void CanvasDownload::Start() {
    if (auto* button = _btnBack ? _btnBack->GetComponent<engine::Button>() : nullptr)
        button->onClick.AddListener([this] { CancelDownload(); });
}

// The screen covers the whole window with its opaque sky while it shows, so the globe loading
// behind it is not drawn until it goes.
void CanvasDownload::OnEnable() {
    if (auto* pipeline = engine::RenderPipeline::Instance()) pipeline->SetSceneCovered(true);
}

void CanvasDownload::OnDisable() {
    if (auto* pipeline = engine::RenderPipeline::Instance()) pipeline->SetSceneCovered(false);
}

void CanvasDownload::OnDestroy() {
    // A newer canvas may have taken over Instance in its Awake; the check keeps an older one from
    // clearing it.
    if (Instance == this) Instance = nullptr;
}

int64_t CanvasDownload::Megabytes(int64_t bytes) {
    // The factor is 1/1024, a power of two, so whole megabytes stay exact: 5242880 bytes give 5,
    // and one byte more gives 6.
    return int64_t(std::ceil(double(bytes) * 0.0009765625 * 0.0009765625));
}

std::string CanvasDownload::Percent(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", double(value) * 100.0);
    return text;
}

void CanvasDownload::UpdateProgress(int64_t f1, int64_t f2, float p, int a1, int a2) {
    Log::Info("UpdateProgress:" + std::to_string(f1) + "," + std::to_string(f2) + "," + FormatFloat(p));
    _shownText1 = "第" + std::to_string(a1) + "/" + std::to_string(a2) + "个文件 资源下载中 " +
                  std::to_string(Megabytes(f1)) + "Mb/" + std::to_string(Megabytes(f2)) + "Mb";
    Show(_text1, _shownText1);
    // NaN, as from 0/0, would pass through clamp unchanged, so it is turned into 0 first.
    _barValue = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
    if (auto* bar = _slider ? _slider->GetComponent<engine::Slider>() : nullptr) {
        bar->SetValue(_barValue);
        // Reads the value back so that the percentage matches what the slider holds, should it
        // adjust the value it was given.
        _barValue = bar->value();
    }
    _shownText2 = Percent(_barValue);
    Show(_text2, _shownText2);
}

void CanvasDownload::UpdateProgress(const engine::DownloadStatus& ds, int i1, int i2) {
    UpdateProgress(ds.downloadedBytes, ds.totalBytes, ds.Percent(), i1, i2);
}

void CanvasDownload::ShowDownload(bool b) {
    // The flag is inverted because _bg1 is the cover: true hides it and reveals the progress.
    if (_bg1) _bg1->SetActive(!b);
}

void CanvasDownload::DownloadFailed() {
    if (_mask1) _mask1->SetActive(true);
}

void CanvasDownload::SetBackToPlatform(std::function<void()> fn) {
    g_backToPlatform = std::move(fn);
}

void CanvasDownload::CancelDownload() {
    if (g_backToPlatform)
        g_backToPlatform();
    else
        Log::Error("CancelDownload: no host bridge to return to");
}

GLOBE_COMPONENT(CanvasDownload, FIELD(_slider), FIELD(_btnBack), FIELD(_text1), FIELD(_text2), FIELD(_mask1),
                FIELD(_bg1));
