#pragma once
// The download-progress canvas of the globe scene: which file of how many, the megabytes, a
// bar with a percentage, a cover over the progress until there is something to download, a
// failure notice, and the way back to the host.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/DownloadStatus.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

class CanvasDownload : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static CanvasDownload* Instance;

    engine::Ref<engine::SceneObject> _slider;   // the bar (a slider)
    engine::Ref<engine::SceneObject> _btnBack;  // the failure view's way back to the host
    engine::Ref<engine::SceneObject> _text1;    // "第{0}/{1}个文件 资源下载中 {2}Mb/{3}Mb"
    engine::Ref<engine::SceneObject> _text2;    // the bar's value as a percentage
    engine::Ref<engine::SceneObject> _mask1;    // failure notice
    engine::Ref<engine::SceneObject> _bg1;      // cover over the progress display

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void UpdateProgress(int64_t f1, int64_t f2, float p, int a1, int a2);
    void UpdateProgress(const engine::DownloadStatus& ds, int i1, int i2);
    void ShowDownload(bool b);
    void DownloadFailed();
    // Back to the host application, through the host bridge's hook.
    void CancelDownload();
    // What CancelDownload calls; the host bridge sets it.
    static void SetBackToPlatform(std::function<void()> fn);

    // What the canvas shows now. The texts go to the objects' text controls, the value to the
    // bar's slider, when the objects carry them.
    const std::string& Text1() const { return _shownText1; }
    const std::string& Text2() const { return _shownText2; }
    float BarValue() const { return _barValue; }

    // Whole megabytes, rounded up: bytes / 1024 / 1024.
    static int64_t Megabytes(int64_t bytes);
    // "12.34%": two decimals, as the device formats numbers.
    static std::string Percent(float value);

private:
    std::string _shownText1, _shownText2;
    float _barValue = 0;
};
