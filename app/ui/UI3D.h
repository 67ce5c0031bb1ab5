#pragma once
// The 3D mode panel: the model's name, the narration's current line in a bubble, play, language
// and back. UI3DAni is the loading overlay that shows while a model loads.
//
// Who owns the narration depends on the way in: a model opened from the 3D list starts its own
// narration and music and stops them on the way back; a model opened from a detail follows the
// detail's narration and leaves it running.
#include <memory>
#include <optional>
#include <string>

#include "app/assets/AAManager.h"
#include "app/audio/Lyric.h"
#include "app/content/Entities.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class MainManager;

namespace engine {
class SceneObject;
class Slider;
class Text;
}  // namespace engine

class UI3D : public engine::Behaviour {
public:
    engine::Ref<MainManager> mm;  // found on first use
    engine::Ref<engine::Text> txtName;
    // The current line; its parent is the bubble that frames it.
    engine::Ref<engine::Text> txtContent;
    // Key of the model on show: the main controller hides that model on the way back.
    std::string modelUrl;
    bool isFrom3DList = false;
    std::unique_ptr<Lyric> lyric = std::make_unique<Lyric>();

    // The buttons are wired here, so the scene needs nothing but the children's names.
    void Awake() override;
    // The bubble starts hidden and the renderer's ambient occlusion follows the panel.
    void OnEnable() override;
    void OnDisable() override;

    // From a 3D list tile: fills the panel and starts the model's own narration and music.
    void LoadData(const Entities::_3D::Content& c);
    // From a detail's 3D button: fills the panel; the detail's narration keeps playing.
    void LoadData(const Entities::AllData& c);
    // On the main UI's tick: the line at the narration's position and the play icon.
    void UpdateLyric();

    void btnBackClick();
    void btnPlayClick();
    void btnLangClick();
    void PlayClickSound();

private:
    MainManager* Mm();
    void ShowName(const Entities::Text& zh, const Entities::Text& en, int lang);
    void ShowLangIcon(int lang);
    void LoadLyric(const Entities::Text& file);
    engine::SceneObject* Bubble() const;

    std::optional<Entities::_3D::Content> _c;
};

// The model's loading overlay. It hides itself when made; the model view shows it and the
// asset loader moves its bar and hides it again when the model is in place.
class UI3DAni : public engine::Behaviour, public IModelLoadingOverlay {
public:
    static UI3DAni* Instance;
    engine::Ref<engine::Slider> slider;  // 0..1

    void Awake() override;
    void OnDestroy() override;
    void Show(bool b) override;
    void SetProgress(float p) override;
};
