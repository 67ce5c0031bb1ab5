#pragma once
// The side panel that presents one chosen place of the category browser: name, narration text,
// cover picture or small model, and the narration on the panel's own audio source with
// play/pause, a seekable bar and the played and total times; previous/next step within the list
// the place came from. Listening time goes to the content service.
#include <memory>
#include <string>
#include <vector>

#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class AudioSource;
class AudioSourceComponent;
class RawImage;
class Button;
class Slider;
class Text;
class UIImage;
}  // namespace engine

class SidebarPanel_3D : public engine::Behaviour {
public:
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> PlayedTex, UnplayedTex;
    engine::Ref<engine::Button> SoundButton;
    int playState = 0;  // 0 stopped, 1 playing, 2 paused
    bool isSliderInUse = false;
    engine::SpriteRef soundOn, soundOff;
    std::vector<engine::SpriteRef> spritesImageBtn;  // [0] small model shown, [1] picture shown
    engine::Ref<engine::AudioSourceComponent> audioSource;
    engine::Ref<engine::UIImage> image;
    engine::Ref<engine::Text> NameTex, sliderTex;
    engine::Ref<engine::Button> Full_screenBtn, ImgBtn;
    engine::Ref<engine::SceneObject> smallModelCamera;  // looks at the small model while it shows
    engine::Ref<engine::RawImage> modelView;            // where the panel shows what it sees
    int listID = 0;
    std::string key;
    int explainId = 0;

    // The 3D sidebar ("SidebarPanel_3D" under the canvas), found on first use.
    static SidebarPanel_3D* Instance();
    // What the pop-up's listen button calls: the place it shows, in its list.
    static void OpenFromPopUp(const struct SidebarRequest& request);

    // The entry for whoever hands a place over: shows the panel filled from `record` (of list
    // `list`, at `index` within it) and starts its narration.
    void Show(const EarthExplainList& record, int list, int index = -1);

    void Play(const std::string& url, int flag, int list, const std::string& placeKey, int id);
    void SetValue(int list, const std::string& placeKey, int id);
    engine::Routine PlayAudio(std::string path);
    void PlayOrPause();
    void SoundButtonPress();
    void Stop();
    bool IsPlaying() const;
    void Close();
    void Hide();
    void RecoverBtnClick();
    void BackBtnClick();
    void UpperClick() { Step(-1); }
    void NextClick() { Step(+1); }
    void ImgBtnClick();
    void Full_screenBtnClick();
    void OnSliderValueChanged(float v);
    void OnCliderPointerDown();
    void OnCliderPointerUp();
    void UpdateProgress();
    void InitProgress();
    void SetUI(const EarthExplainList& record);
    void SetButtonActiveByListID();

    // "mm:ss" below an hour, "hh:mm:ss" from an hour on.
    static std::string GetFormatTime(int sec);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::AudioSource* Source();
    void Report(int seconds);
    void SetIcon(bool playing);
    // The picture/model toggle's icon for what shows now.
    void SetToggleIcon();
    void Step(int direction);
    void ShowSmallModel(bool show);
    std::string ModelUrlOfKey() const;
    bool _picturesShown = true;
    bool _started = false;
};
