/*
 * Drives the panel shown with a 3D model and the overlay shown while one loads. Both LoadData
 * overloads fill in the name, the language icon and the lyric, and set isFrom3DList, which later
 * decides how the language and back buttons treat the audio. Narration and music arrive through
 * callbacks that may run after the request has returned, so these capture copies and engine
 * references, not the panel. UpdateLyric reads the narration's position on each call and brings
 * the bubble and the play icon up to date. UI3DAni registers itself as the loading overlay and is
 * driven through that interface.
 */
#include "app/ui/UI3D.h"

#include <cstdint>

#include "app/audio/AudioManager.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "app/ui/UISprites.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

namespace {
using namespace ui_sprites;

// Language 1 takes the English text, every other value the Chinese one. There is no fallback: a
// missing English text stays empty even when a Chinese one exists. The result refers to one of the
// arguments, so it must not outlive them.
const Entities::Text& Pick(const Entities::Text& zh, const Entities::Text& en, int lang) {
    return lang == 1 ? en : zh;
}

// The manager's own audio manager comes first and the global one second, which also covers a null
// `mm`. The result can still be null, so callers test it.
AudioManager* Audio(MainManager* mm) {
    return mm && mm->audioManager ? mm->audioManager.get() : AudioManager::Instance;
}

// A narration or music reply with nothing playable in it must not take its channel.
bool Playable(const std::shared_ptr<engine::AudioClip>& clip) {
    // A clip that is still streaming passes even if its length reads 0; only a completed one
    // without any length is refused.
    return clip && !(clip->IsStreamComplete() && clip->Length() <= 0);
}
}  // namespace

// ---- UI3D ----

void UI3D::Awake() {
    // The listeners hold an engine reference and test it, so a click that outlives the panel does
    // nothing.
    engine::Ref<UI3D> self = this;
    auto wire = [&](const char* name, void (UI3D::*handler)(), bool click) {
        SceneObject* o = gameObject()->FindChild(name);
        auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
        if (!b) {
            Log::Error(std::string("UI3D 没有按钮 ") + name);
            return;
        }
        b->onClick.AddListener([self, handler, click] {
            if (!self) return;
            if (click) self->PlayClickSound();
            (self.get()->*handler)();
        });
    };
    wire("btnBack", &UI3D::btnBackClick, true);
    wire("btnPlay", &UI3D::btnPlayClick, true);
    // The language switch gives its click itself (or through the main UI's switch).
    wire("btnLang", &UI3D::btnLangClick, false);
}

MainManager* UI3D::Mm() {
    if (!mm) mm = MainManager::Instance;
    return mm.get();
}

SceneObject* UI3D::Bubble() const {
    engine::Transform* parent = txtContent ? txtContent->transform().parent() : nullptr;
    return parent ? parent->gameObject() : nullptr;
}

void UI3D::OnEnable() {
    // Hidden until UpdateLyric finds a line with words, so the text of an earlier model does not
    // show up first.
    if (SceneObject* bubble = Bubble()) bubble->SetActive(false);
    if (MainManager* m = Mm()) m->SetSSAO(true);
}

void UI3D::OnDisable() {
    if (MainManager* m = Mm()) m->SetSSAO(false);
}

void UI3D::ShowName(const Entities::Text& zh, const Entities::Text& en, int lang) {
    if (txtName) txtName->SetText(Pick(zh, en, lang).value_or(""));
}

void UI3D::ShowLangIcon(int lang) {
    MainManager* m = Mm();
    SceneObject* o = gameObject()->FindChild("btnLang/bg");
    auto* img = o ? o->GetComponent<engine::UIImage>() : nullptr;
    if (img && m) img->SetSprite(m->GetUISprite(lang == 1 ? kEnglishSprite : kChineseSprite));
}

void UI3D::LoadLyric(const Entities::Text& file) {
    MainManager* m = Mm();
    // An absent and an empty file name both load as nothing. Without a manager to resolve it, the
    // name itself is passed on as the path.
    if (!file || file->empty()) {
        lyric->Load(std::nullopt);
        return;
    }
    lyric->Load(m ? m->GetAudioLyricPath(*file) : *file);
}

void UI3D::LoadData(const Entities::_3D::Content& c) {
    MainManager* m = Mm();
    _c = c;
    isFrom3DList = true;
    modelUrl = c.modelUrl.value_or("");
    const int lang = m ? m->GetLang() : 0;
    ShowName(c.name, c.nameEn, lang);
    ShowLangIcon(lang);
    if (m) {
        const std::string narration = Pick(c.audioUrl, c.audioEnUrl, lang).value_or("");
        // The id and the language are captured by value, so a late reply is handed to PlayItem
        // with the language it was requested in, whatever the panel shows by then.
        const int32_t id = c.explainId;
        m->GetAudioClip(
            narration,
            [m = engine::Ref<MainManager>(m), id, lang, narration](std::shared_ptr<engine::AudioClip> clip) {
                if (!Playable(clip)) {
                    Log::Error("讲解无法播放: " + narration);
                    return;
                }
                if (AudioManager* am = Audio(m.get())) am->PlayItem(clip, id, lang, false);
            },
            [narration] { Log::Error("讲解加载失败: " + narration); }, 0.1f);
        if (c.backgroundMusic && !c.backgroundMusic->empty()) {
            const std::string music = *c.backgroundMusic;
            m->GetAudioClip(
                music,
                [m = engine::Ref<MainManager>(m), music](std::shared_ptr<engine::AudioClip> clip) {
                    if (!Playable(clip)) {
                        Log::Error("音乐无法播放: " + music);
                        return;
                    }
                    if (AudioManager* am = Audio(m.get())) am->PlayItemBg(clip);
                },
                [music] { Log::Error("音乐加载失败: " + music); }, 0.1f);
        }
    }
    LoadLyric(Pick(c.subtitleUrl, c.subtitleEnUrl, lang));
}

void UI3D::LoadData(const Entities::AllData& c) {
    MainManager* m = Mm();
    // `_c` keeps the last model from the list. btnLangClick tests this flag before using it, so
    // the old content is not taken for a detail.
    isFrom3DList = false;
    modelUrl = c.modelUrl.value_or("");
    const int lang = m ? m->GetLang() : 0;
    ShowName(c.name, c.nameEn, lang);
    ShowLangIcon(lang);
    LoadLyric(Pick(c.subtitleUrl, c.subtitleEnUrl, lang));
}

void UI3D::UpdateLyric() {
    if (!gameObject()->activeInHierarchy()) return;
    MainManager* m = Mm();
    AudioManager* am = Audio(m);
    // Seconds become whole milliseconds for the search: 12.5 gives 12500. Without a manager the
    // position counts as 0.
    const int64_t t = int64_t((m ? m->GetAudioItemPos() : 0.0f) * 1000.0);
    const LyricItem* line = lyric->SearchCurrentItem(t);
    const std::string text = line ? line->mText : std::string();
    if (txtContent) txtContent->SetText(text);
    if (SceneObject* bubble = Bubble()) bubble->SetActive(!text.empty());
    SceneObject* play = gameObject()->FindChild("btnPlay");
    auto* img = play ? play->GetComponent<engine::UIImage>() : nullptr;
    if (img && m) img->SetSprite(m->GetUISprite(am && am->IsItemPlaying() ? kPauseSprite : kPlaySprite));
}

void UI3D::btnPlayClick() {
    AudioManager* am = Audio(Mm());
    if (!am) return;
    if (am->IsItemPlaying())
        am->PauseItem();
    else
        am->PlayItem();
}

void UI3D::btnLangClick() {
    MainManager* m = Mm();
    UIMain* ui = UIMain::Instance;
    if (!m || !ui) return;
    if (isFrom3DList && _c) {
        PlayClickSound();
        AudioManager* am = Audio(m);
        if (am) am->UploadExploreRecord(false);
        // The main UI's language is the shared value: 0 becomes 1 and 1 becomes 0, and the
        // narration, lyric, name and icon below are all picked with the new one.
        ui->lang = (ui->lang + 1) % 2;
        const int lang = ui->lang;
        const std::string narration = Pick(_c->audioUrl, _c->audioEnUrl, lang).value_or("");
        m->GetAudioClip(
            narration,
            [m = engine::Ref<MainManager>(m), lang, narration](std::shared_ptr<engine::AudioClip> clip) {
                if (!Playable(clip)) {
                    Log::Error("讲解无法播放: " + narration);
                    return;
                }
                // Id 0: the narration goes on counting for the record already playing.
                if (AudioManager* a = Audio(m.get())) a->PlayItem(clip, 0, lang, true);
            },
            [narration] { Log::Error("讲解加载失败: " + narration); }, 0.1f);
        LoadLyric(Pick(_c->subtitleUrl, _c->subtitleEnUrl, lang));
        ShowName(_c->name, _c->nameEn, lang);
    } else {
        // The detail owns the narration: its own switch changes language, texts, narration and
        // its language button, so the detail and this panel never disagree.
        ui->btnLangClick(ui->gameObject()->FindChild("panelList/bg/btnLang/bg"));
        const int lang = ui->lang;
        if (const auto& d = ui->GetCurAllData()) {
            LoadLyric(Pick(d->subtitleUrl, d->subtitleEnUrl, lang));
            ShowName(d->name, d->nameEn, lang);
        }
    }
    ShowLangIcon(ui->lang);
}

void UI3D::btnBackClick() {
    MainManager* m = Mm();
    if (m) m->Hide3DModel();
    if (isFrom3DList)
        if (AudioManager* am = Audio(m)) {
            am->PauseItem();
            am->StopItemBg();
        }
}

void UI3D::PlayClickSound() {
    if (AudioManager* am = Audio(Mm())) am->PlayClickSound();
}

// ---- UI3DAni ----

UI3DAni* UI3DAni::Instance = nullptr;

void UI3DAni::Awake() {
    Instance = this;
    // Registered before it is deactivated: the overlay can then be reached through the interface
    // and shown again although its object is switched off.
    AAManager::SetLoadingOverlay(this);
    gameObject()->SetActive(false);
}

void UI3DAni::OnDestroy() {
    // Cleared only while it is still this one, so another overlay registered in the meantime stays
    // in place.
    if (AAManager::LoadingOverlay() == this) AAManager::SetLoadingOverlay(nullptr);
    if (Instance == this) Instance = nullptr;
}

void UI3DAni::Show(bool b) {
    gameObject()->SetActive(b);
}

void UI3DAni::SetProgress(float p) {
    if (slider) slider->SetValue(p);
}

GLOBE_COMPONENT(UI3D, FIELD(txtName), FIELD(txtContent));
GLOBE_COMPONENT(UI3DAni, FIELD(slider));
