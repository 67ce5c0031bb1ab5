// The detail view of the main UI: a country, an item, a route stop or the Moon with its title,
// text and picture; its narration with the progress bar, the time labels, the play icons and
// the lit lyric line kept in step by a 0.1 s tick; the slider, play/pause, previous/next, the
// language switch, the top card of a picked marker, and the controls of a running route.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "app/audio/AudioManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/PopDetail.h"
#include "app/ui/UIMain.h"
#include "app/ui/UISprites.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

namespace {

using namespace ui_sprites;
// BuildLyricText puts these tags into the full text alone. The part it collects for measuring
// stays free of markup.
constexpr const char* kLitOpen = "<color=#FF7732>";
constexpr const char* kLitClose = "</color>";

// May be null, so callers test the result on each use instead of keeping it across callbacks.
AudioManager* Audio() {
    return AudioManager::Instance;
}

void PlayClick() {
    if (AudioManager* am = Audio()) am->PlayClickSound();
}

// "country/cn.png" -> "cn": pictures are named in the atlases without folder and extension.
std::string FileStem(const Entities::Text& path) {
    if (!path) return {};
    std::string_view s = *path;
    // The folder goes first, so a dot in a folder name cannot be taken for the start of the
    // extension. Then the cut is at the last dot: "a.b/x.y.png" becomes "x.y".
    if (size_t slash = s.find_last_of("/\\"); slash != std::string_view::npos) s.remove_prefix(slash + 1);
    if (size_t dot = s.rfind('.'); dot != std::string_view::npos) s = s.substr(0, dot);
    return std::string(s);
}

// Accepts the text only if the whole of it is one finite number. std::from_chars takes neither
// leading spaces nor a plus sign, so both are stripped first: " +12.5 " gives 12.5, while "12.5N"
// fails because a character is left over. On failure `out` may already have been written, so use
// it only after true.
bool ParseDegrees(const Entities::Text& text, float& out) {
    if (!text) return false;
    std::string_view s = *text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

std::string Trimmed(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// A null root, a path that leads nowhere and an object without the component all give null, so
// callers can chain lookups with one test.
template <class T>
T* ComponentAt(SceneObject* root, std::string_view path) {
    SceneObject* o = root ? root->FindChild(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

void SetActiveAt(SceneObject* root, std::string_view path, bool active) {
    if (SceneObject* o = root ? root->FindChild(path) : nullptr) o->SetActive(active);
}

// A button's icon: its own image, or the image drawn inside it on its child "Image".
engine::UIImage* IconOf(SceneObject* o) {
    if (!o) return nullptr;
    if (auto* img = o->GetComponent<engine::UIImage>()) return img;
    SceneObject* inner = o->FindChildOptional("Image");
    return inner ? inner->GetComponent<engine::UIImage>() : nullptr;
}

engine::UIImage* IconAt(SceneObject* root, std::string_view path) {
    return IconOf(root ? root->FindChild(path) : nullptr);
}

void SetTextAt(SceneObject* root, std::string_view path, const std::string& text) {
    if (auto* t = ComponentAt<engine::Text>(root, path)) t->SetText(text);
}

// A picture slot may be a sprite image or a raw image; a missing sprite leaves it empty.
void SetPictureOn(SceneObject* o, const std::shared_ptr<engine::Sprite>& sprite) {
    if (!o) return;
    if (auto* img = o->GetComponent<engine::UIImage>()) {
        img->SetSprite(sprite);
    } else if (auto* raw = o->GetComponent<engine::RawImage>()) {
        raw->texture = sprite ? sprite->texture : nullptr;
        // A sprite may be just a part of its texture, while a raw image draws what uvRect selects,
        // in fractions of the texture. A rect at x 256 and 128 wide in a 1024 wide texture becomes
        // 0.25 and 0.125. The size test keeps the divisions away from zero.
        if (sprite && sprite->texture && sprite->texture->width() > 0 && sprite->texture->height() > 0) {
            const float w = float(sprite->texture->width()), h = float(sprite->texture->height());
            raw->uvRect = {sprite->rect.x / w, sprite->rect.y / h, sprite->rect.width / w, sprite->rect.height / h};
        }
        // The texture and uvRect are plain fields, so the image has to be told that its vertices
        // no longer match them.
        raw->SetVerticesDirty();
    }
}

// The record a detail shows, by language.
template <class R>
std::string TitleOf(const R& c, int lang) {
    return (lang == 0 ? c.name : c.nameEn).value_or("");
}
template <class R>
std::string BodyOf(const R& c, int lang) {
    // The Chinese text passes through To1String to become one string, while the English one is
    // already a single text. A missing English text gives an empty body.
    return lang == 0 ? EarthExtention::To1String(c.audioText) : c.audioTextEn.value_or("");
}
template <class R>
const Entities::Text& NarrationOf(const R& c, int lang) {
    // Returns a reference into the record, so the record must outlive its use.
    return lang == 0 ? c.audioUrl : c.audioEnUrl;
}
template <class R>
const Entities::Text& LyricOf(const R& c, int lang) {
    return lang == 0 ? c.subtitleUrl : c.subtitleEnUrl;
}

}  // namespace

// ---- pure pieces ----

UIMain::LyricText UIMain::BuildLyricText(const std::vector<LyricItem>& lines, const LyricItem* current) {
    // The current line is recognised by its address, so `current` must point into `lines`; an
    // equal copy would not be lit. With lines A, B, C and B current, `all` holds the three with B
    // in colour, `before` holds A and `b` is 1. With null nothing is lit and `before` takes the
    // whole text.
    LyricText out;
    bool reached = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LyricItem& line = lines[i];
        if (&line == current) {
            reached = true;
            out.b = int(i);
            out.all.append(kLitOpen).append(line.mText).append(kLitClose);
            continue;
        }
        out.all += line.mText;
        if (!reached) out.before += line.mText;
    }
    return out;
}

float UIMain::LyricScrollY(float w, float W, int b, int n) {
    float r = W > 0 ? w / W : 0.0f;
    // Early lines sit a little lower, the last few higher, so the lit line stays in view.
    if (b < 10) r -= 0.025f;
    // Counts the lit line itself, so the last line gives 1. The larger shift therefore covers the
    // last three lines and the smaller one the two before them.
    const int after = n - b;
    if (after < 4)
        r += 0.06f;
    else if (after < 6)
        r += 0.03f;
    // The shifts can leave the range: the first line gives 1 + 0.025, and a share of 0.95 near the
    // end gives 1 - 1.01. The clamp brings these to 1 and 0.
    return std::clamp(1.0f - r, 0.0f, 1.0f);
}

// Steps with wrap-around: from 4 of 5, next gives 0, and from 0, previous gives 4. A position of
// -1, meaning the current record was not found, leads to the first entry on next and the last on
// previous. An empty list gives -1, so callers rule that out before they use the result as an
// index.
int UIMain::StepIndex(int pos, int count, bool next) {
    if (count <= 0) return -1;
    if (next) return pos + 1 >= count || pos + 1 < 0 ? 0 : pos + 1;
    return pos - 1 < 0 || pos - 1 >= count ? count - 1 : pos - 1;
}

// Steps through several lists as if they were one, skipping empty ones. With sizes 3, 0, 2, next
// from group 0, index 2 runs past the end, passes over group 1 and gives {2, 0}. Previous from {0,
// 0} goes round to the last entry, {2, 1}.
std::pair<int, int> UIMain::StepGroups(const std::vector<int>& sizes, int group, int index, bool next) {
    const int groups = int(sizes.size());
    if (groups == 0) return {-1, -1};
    if (group >= 0 && group < groups) {
        const int inGroup = index + (next ? 1 : -1);
        if (inGroup >= 0 && inGroup < sizes[size_t(group)]) return {group, inGroup};
    } else {
        // With no known group, the start is set one step off, so that the loop's first step lands
        // on group 0 for next and on the last group for previous.
        group = next ? groups - 1 : 0;
    }
    // Runs up to and including `groups`, so the starting group is looked at last. If it is the
    // only one with entries, the step wraps around inside it.
    for (int k = 1; k <= groups; ++k) {
        // The remainder of a negative number is negative in C++, so the count is added and the
        // remainder taken again: from group 0 of 3, one back is -1, then 2.
        const int g = ((group + (next ? k : -k)) % groups + groups) % groups;
        if (sizes[size_t(g)] > 0) return {g, next ? 0 : sizes[size_t(g)] - 1};
    }
    // Reached when no group has an entry; callers test for the negative group before indexing.
    return {-1, -1};
}

// ---- set-up ----

void UIMain::AwakeDetail() {
    // The listeners hold this reference instead of a bare `this` and test it before each call, as
    // they may be invoked long after this method has returned.
    engine::Ref<UIMain> self = this;
    auto bindClick = [](SceneObject* root, std::string_view path, std::function<void()> fn) {
        if (auto* b = ComponentAt<engine::Button>(root, path)) b->onClick.AddListener(std::move(fn));
    };
    SceneObject* detail = panelDetail.get();
    bindClick(detail, "btnPlay", [self] {
        if (self) self->btnPlayClick();
    });
    bindClick(detail, "btnPrev", [self] {
        if (self) self->btnPrevClick();
    });
    bindClick(detail, "btnNext", [self] {
        if (self) self->btnNextClick();
    });
    // The pop-up's button shares its handler with the detail's, so both act on the same narration.
    bindClick(popDetail.get(), "btnPlay", [self] {
        if (self) self->btnPlayClick();
    });
    if (panelList) {
        // Looked up once here and handed to btnLangClick, which changes the sprite on this child
        // and not on the button itself.
        engine::Ref<SceneObject> langImage = panelList->FindChild("bg/btnLang/bg");
        bindClick(panelList.get(), "bg/btnLang", [self, langImage] {
            if (self) self->btnLangClick(langImage.get());
        });
    }
    if (engine::Slider* s = slider.get()) {
        // A value change only updates the time label at the handle. The narration itself jumps
        // when the pointer is released.
        s->onValueChanged.AddListener([self](float v) {
            if (self) self->OnSliderValueChanged(v);
        });
        s->onPointerDown.AddListener([self] {
            if (self) self->OnSliderPointerDown();
        });
        s->onPointerUp.AddListener([self] {
            if (self) self->OnSliderPointerUp();
        });
    }
    // Dragging the body to read on leaves it where the child put it.
    if (SceneObject* body = detail ? detail->FindChild("Scroll View") : nullptr) {
        auto* trigger = body->GetComponent<engine::EventTrigger>();
        // An existing trigger is reused, so whatever already listens on it stays connected.
        if (!trigger) trigger = body->AddComponent<engine::EventTrigger>();
        trigger->onBeginDrag.AddListener([self](engine::PointerEventData&) {
            if (self) self->UpdateLyricPos(false);
        });
    }
    if (SceneObject* card = panelTop.get()) {
        auto* trigger = card->GetComponent<engine::EventTrigger>();
        if (!trigger) trigger = card->AddComponent<engine::EventTrigger>();
        trigger->onPointerDown.AddListener([self](engine::PointerEventData&) {
            if (self) self->PanelTopPointerDown();
        });
        trigger->onDrag.AddListener([self](engine::PointerEventData&) {
            if (self) self->PanelTopDrag();
        });
        trigger->onPointerUp.AddListener([self](engine::PointerEventData& e) {
            if (self) self->PanelTopPointerUp(e);
        });
    }
    if (_btnEndAni)
        if (auto* b = _btnEndAni->GetComponent<engine::Button>())
            b->onClick.AddListener([self] {
                if (self) self->btnEndAniClick();
            });
}

// ---- the detail's pieces ----

void UIMain::SetDetailTexts(const std::string& title, const std::string& body) {
    SetTextAt(panelDetail.get(), "title/Viewport/Content/Text", title);
    if (_detailText) _detailText->SetText(body);
}

// The detail and the pop-up show the same picture, and a null sprite clears both, so no picture of
// the previous record stays behind.
void UIMain::SetDetailPicture(const std::shared_ptr<engine::Sprite>& sprite) {
    SetPictureOn(panelDetail ? panelDetail->FindChild("PImage/riCountry") : nullptr, sprite);
    SetPictureOn(popDetail ? popDetail->FindChild("btnIcon/Image") : nullptr, sprite);
}

// The model button and the country badge are independent: the first depends on isModel being
// exactly 1, the second on a country name that is present and not empty.
void UIMain::SetCountryBadge(const Entities::Text& country, int32_t isModel) {
    SceneObject* d = panelDetail.get();
    const bool badge = country.has_value() && !country->empty();
    SetActiveAt(d, "PImage/piModel", isModel == 1);
    SetActiveAt(d, "PImage/countryBg", badge);
    SetActiveAt(d, "PImage/piCountry", badge);
    SetActiveAt(d, "PImage/RawImage", badge);
    SetTextAt(d, "PImage/piCountry/Text", country.value_or(""));
}

void UIMain::ScrollBodyToTop() {
    if (auto* sr = ComponentAt<engine::ScrollRect>(panelDetail.get(), "Scroll View")) sr->SetNormalizedPosition({1, 1});
}

// The clip arrives in a callback, so the file name and id are captured by value. The language,
// however, is read from `lang` at the moment the clip arrives.
void UIMain::LoadNarration(const std::string& file, float delay, int32_t explainId) {
    if (!mm) return;
    engine::Ref<UIMain> self = this;
    mm->GetAudioClip(
        file,
        [self, file, explainId](std::shared_ptr<engine::AudioClip> clip) {
            // A reply with nothing playable in it (a missing or damaged file) must not take the
            // channel: the panel keeps its texts and the previous narration's times.
            if (!clip || (clip->IsStreamComplete() && clip->Length() <= 0)) {
                Log::Error("讲解无法播放: " + file);
                return;
            }
            if (self && Audio()) Audio()->PlayItem(clip, explainId, self->lang, true);
        },
        [file] { Log::Error("讲解加载失败: " + file); }, delay);
}

// A record without music returns early and leaves the current item music as it is. The callbacks
// capture just the name, since they need nothing from this object.
void UIMain::LoadItemMusic(const Entities::Text& file, float delay) {
    if (!mm || !file || file->empty()) return;
    const std::string name = *file;
    mm->GetAudioClip(
        name,
        [name](std::shared_ptr<engine::AudioClip> clip) {
            // A clip still streaming may report no length yet, so zero length counts as a failure
            // only once the stream is complete.
            if (!clip || (clip->IsStreamComplete() && clip->Length() <= 0)) {
                Log::Error("音乐无法播放: " + name);
                return;
            }
            if (Audio()) Audio()->PlayItemBg(clip);
        },
        [name] { Log::Error("音乐加载失败: " + name); }, delay);
}

void UIMain::LoadLyric(const Entities::Text& file) {
    if (!lyric) return;
    if (!file) {
        // Load is called for a record without a lyric too, so the lyric object learns of the
        // change instead of being left with the previous record's file.
        lyric->Load(std::nullopt);
        return;
    }
    lyric->Load(mm ? mm->GetAudioLyricPath(*file) : *file);
}

void UIMain::SetPlayIcons(bool playing) {
    // The icon shows what a click will do, not the present state: pause while playing, play
    // otherwise. The three buttons get the same sprite so that they cannot disagree.
    std::shared_ptr<engine::Sprite> icon = GetUISprite(playing ? kPauseSprite : kPlaySprite);
    auto set = [&icon](SceneObject* root, std::string_view path) {
        if (auto* img = IconAt(root, path)) img->SetSprite(icon);
    };
    set(panelDetail.get(), "btnPlay");
    set(popDetail.get(), "btnPlay");
    set(panelList.get(), "btnShowPanelList/btnPlay");
}

// ---- loaders ----

void UIMain::SetLangToDefault() {
    // Must run before a record's title, body, narration and lyric are picked, because those
    // helpers choose by `lang`.
    Log::Info("设置默认语言");
    lang = 0;
    if (auto* img = ComponentAt<engine::UIImage>(panelList.get(), "bg/btnLang/bg"))
        img->SetSprite(GetUISprite(kChineseSprite));
}

void UIMain::LoadDetail(const Entities::CountryList& c, float f, bool setLangDefault) {
    // Lets the body follow the lit line again, in case the reader dragged it away during the
    // previous record.
    isUpdateLyricPos = true;
    if (PopDetail* pop = PopDetail::Instance()) {
        pop->curIndex1 = curIndex1;
        pop->curIndex2 = curIndex2;
    }
    ShowBackToTop(false);
    if (setLangDefault) SetLangToDefault();
    // Kept for later calls: the language switch reloads from it, and StepCountry searches the
    // lists for an equal record to find where it stands.
    curCountryList = c;
    SetDetailTexts(TitleOf(c, lang), BodyOf(c, lang));
    SetDetailPicture(mm ? mm->GetCountrySprite(FileStem(c.coverImg)) : nullptr);
    SceneObject* d = panelDetail.get();
    // A country has neither a model nor a badge, and the panel is shared with items, so what an
    // item may have switched on is hidden here.
    for (const char* p : {"PImage/piModel", "PImage/countryBg", "PImage/piCountry", "PImage/RawImage"})
        SetActiveAt(d, p, false);
    ScrollBodyToTop();
    LoadNarration(NarrationOf(c, lang).value_or(""), f, c.explainId);
    LoadLyric(LyricOf(c, lang));
}

void UIMain::LoadDetail(const Entities::AllData& c, float f, bool setLangDefault) {
    isUpdateLyricPos = true;
    if (PopDetail* pop = PopDetail::Instance()) {
        pop->curIndex1 = curIndex1;
        pop->curIndex2 = curIndex2;
    }
    ShowBackToTop(false);
    if (setLangDefault) SetLangToDefault();
    curAllData = c;
    SetDetailTexts(TitleOf(c, lang), BodyOf(c, lang));
    SetDetailPicture(mm ? mm->GetCommonSprite(FileStem(c.coverImg)) : nullptr);
    SetCountryBadge(c.country, c.isModel);
    if (c.isModel == 1)
        if (auto* b = ComponentAt<engine::Button>(panelDetail.get(), "PImage/piModel")) {
            // The button stays while the records change. Without the removal, listeners of earlier
            // items would remain and one click would open their models as well.
            b->onClick.RemoveAllListeners();
            engine::Ref<UIMain> self = this;
            // The record is captured by value, since `c` is the caller's reference and the click
            // comes later.
            b->onClick.AddListener([self, c] {
                if (!self || !self->mm) return;
                self->mm->Show3DModel(c);
                self->mm->Load3DData(c);
            });
        }
    ScrollBodyToTop();
    LoadNarration(NarrationOf(c, lang).value_or(""), f, c.explainId);
    LoadLyric(LyricOf(c, lang));
}

// Route stops are shown in Chinese whatever the flag says, so the parameter is ignored. No lyric
// is loaded here, and UpdateLyric leaves the body alone while the topic is 2.
void UIMain::LoadDetail(const Entities::Line::AllData& c, float f, bool /*setLangDefault*/) {
    SetLangToDefault();
    // Silences a spoken route name first, so that it does not run into the stop's narration.
    if (AudioManager* am = Audio()) am->PauseItemName();
    curLineData = c;
    SetDetailTexts(c.name.value_or(""), EarthExtention::To1String(c.audioText));
    SetDetailPicture(mm ? mm->GetLineSprite(FileStem(c.detailImg)) : nullptr);
    SceneObject* d = panelDetail.get();
    for (const char* p : {"PImage/piModel", "PImage/countryBg", "PImage/piCountry", "PImage/RawImage"})
        SetActiveAt(d, p, false);
    SetTextAt(d, "PImage/piCountry/Text", "");
    ScrollBodyToTop();
    // Stops pass 0 where countries and items pass their explainId.
    LoadNarration(c.audioUrl.value_or(""), f, 0);
}

void UIMain::LoadDetail(const Entities::Moon& c) {
    isUpdateLyricPos = true;
    SetLangToDefault();
    SetDetailTexts(TitleOf(c, lang), BodyOf(c, lang));
    SetDetailPicture(mm ? mm->GetCountrySprite("moon") : nullptr);
    SetCountryBadge(c.country, 0);
    LoadNarration(NarrationOf(c, lang).value_or(""), 0, c.explainId);
    // The narration is requested without delay and the music 0.3 later, so the two requests do not
    // start together.
    LoadItemMusic(c.backgroundMusic, 0.3f);
    LoadLyric(LyricOf(c, lang));
}

void UIMain::LoadMoon() {
    PlayClick();
    // The value 99 marks the Moon: btnLangClick tests for it to reload the Moon's record. The
    // second index of 0 matters as well, since StepItem then walks the first scenery category when
    // previous or next is pressed. Both are set before the detail is loaded.
    curIndex1 = 99;
    curIndex2 = 0;
    if (mm) LoadDetail(mm->moon);
    ShowPanel(2);
    _isDetailOn = true;
    if (mm) mm->SetEarthTex("");
    ResetMenu2();
    engine::Ref<SceneObject> list = panelList;
    ShowPanelList(
        true,
        [list] {
            if (list) SetActiveAt(list.get(), "bg/btnHidePanelList", true);
        },
        duration);
}

// ---- language ----

void UIMain::btnLangClick(SceneObject* go) {
    PlayClick();
    // Reports the narration being left, before `lang` changes. The argument is false here, while
    // the tick passes true when a narration has played out.
    if (AudioManager* am = Audio()) am->UploadExploreRecord(false);
    lang = (lang + 1) % 2;
    if (auto* img = go ? go->GetComponent<engine::UIImage>() : nullptr)
        img->SetSprite(GetUISprite(lang == 1 ? kEnglishSprite : kChineseSprite));
    Log::Info(std::to_string(curIndex1) + "," + std::to_string(curIndex2));
    // Replaces just what depends on the language: title, body, narration and lyric. Picture, badge
    // and scroll position stay. It is generic because countries, items and the Moon are different
    // types that the helper templates read alike.
    auto reload = [this](const auto& r) {
        SetDetailTexts(TitleOf(r, lang), BodyOf(r, lang));
        LoadNarration(NarrationOf(r, lang).value_or(""), 0.1f, 0);
        LoadLyric(LyricOf(r, lang));
    };
    // The indices decide which record is on show, not which of the stored records is filled,
    // because a country and an item seen earlier can both still be held.
    if (curIndex1 == 0 && curIndex2 == 0) {
        if (curCountryList) reload(*curCountryList);
    } else if (curIndex1 == 99) {
        if (mm) reload(mm->moon);
    } else if (curAllData) {
        reload(*curAllData);
    }
}

// ---- the tick ----

UIMain::ProgressSeen UIMain::ProgressNow() {
    // A snapshot of the state the tick depends on. If the tick comes to show something new, add it
    // here too, or ProgressHasWork will miss its changes while the narration is paused. Without a
    // valid narration the default snapshot is returned.
    ProgressSeen s;
    AudioManager* am = Audio();
    if (!am || !am->IsItemValid()) return s;
    s.valid = true;
    s.playing = am->IsItemPlaying();
    s.stop = am->isItemStop;
    s.sliderOp = isSliderOp;
    s.pos = am->GetItemPos();
    s.length = am->GetItemLength();
    s.lyricLines = lyric ? lyric->GetItems().size() : 0;
    s.topic = curIndex1;
    return s;
}

bool UIMain::ProgressHasWork() {
    // A narration or a route's spoken name that plays moves what the tick shows.
    if (_canAniSprite) return true;
    AudioManager* am = Audio();
    if (!am) return false;
    if (am->IsItemValid() && am->IsItemPlaying()) return true;
    // Nothing is playing at this point, so work remains only if something differs from the last
    // tick, such as a position moved on the slider or lyric lines that have arrived.
    return ProgressNow() != _progressSeen;
}

void UIMain::UpdateAudioProgress() {
    AudioManager* am = Audio();
    if (!am) return;
    // Taken before the tick acts. When the end of a narration sets isItemStop below, the snapshot
    // no longer matches, and ProgressHasWork asks for another tick.
    _progressSeen = ProgressNow();
    // Runs before the validity test below, as a spoken route name can end while no narration is
    // loaded. Clearing the flag makes the icons reset once, not on each tick.
    if (!am->IsItemNamePlaying() && _canAniSprite) {
        _canAniSprite = false;
        StopAnimateSprite();
        std::shared_ptr<engine::Sprite> play = GetUISprite(kPlaySprite);
        for (auto& item : listLine)
            if (auto* img = IconAt(item.get(), "btnPlay")) img->SetSprite(play);
    }
    if (!am->IsItemValid()) return;
    const float p = am->GetItemPos();
    const float L = am->GetItemLength();
    SceneObject* d = panelDetail.get();
    SetTextAt(d, "Slider/txtLeft", EarthExtention::GetFormatTime(p));
    SetTextAt(d, "Slider/txtRight", EarthExtention::GetFormatTime(L));
    // A clip that has not decoded a sample yet has no length to measure against.
    const float ratio = L > 0 ? p / L : -1.0f;
    // While the pointer holds the slider the tick must not write to it, or the handle would be
    // pulled back. A negative ratio means the length is unknown: the slider stays, and the end
    // test below, which asks for exactly 0, cannot match.
    if (!isSliderOp && slider && ratio >= 0) slider->SetValue(ratio);
    const bool playing = am->IsItemPlaying();
    // The source rewinds to 0 and stops when a narration has played out; isItemStop makes the
    // end count once per narration.
    if (ratio == 0.0f && !playing && !am->isItemStop) {
        // Set first in the closing steps, so the next tick, which again sees position 0 and no
        // playback, does not upload the record or hide the panels a second time.
        am->isItemStop = true;
        am->SetItemPos(0);
        SetActiveAt(panelList.get(), "btnShowPanelList", false);
        am->UploadExploreRecord(true);
        am->StopItemBg();
        if (popDetail) popDetail->SetActive(false);
    }
    SetPlayIcons(playing);
    if (mm) mm->Update3DLyric();
    UpdateLyric();
}

float UIMain::GetTextPreferredWidth(engine::Text* txt, const std::string& s) const {
    return txt ? txt->GetPreferredWidth(s) : 0.0f;
}

void UIMain::UpdateLyric() {
    // Topic 2 is the routes, whose body is the stop's own text. Without this test, lines left from
    // an earlier lyric would overwrite it.
    if (curIndex1 == 2 || !lyric || !_detailText) return;
    AudioManager* am = Audio();
    // The position is in seconds and the search takes milliseconds, so 12.5 becomes 12500.
    const int64_t t = am ? int64_t(am->GetItemPos() * 1000.0) : 0;
    const std::vector<LyricItem>& lines = lyric->GetItems();
    // Until a lyric has lines (still on its way, or a file that could not be had) the body
    // keeps the record's own text, so the panel is never left blank.
    if (lines.empty()) return;
    const LyricItem* current = lyric->SearchCurrentItem(t);
    LyricText text = BuildLyricText(lines, current);
    _detailText->SetText(text.all);
    // Measured after SetText, so it belongs to the new text. Preferred width serves as the measure
    // of how much text there is, and the ratio of the two widths tells how far down the lit line
    // lies.
    const float W = _detailText->preferredWidth();
    const float w = GetTextPreferredWidth(_detailText.get(), text.before);
    const float y = LyricScrollY(w, W, text.b, int(lines.size()));
    // After the reader has dragged the body, the lit line still moves on but the scroll position
    // is left alone.
    if (isUpdateLyricPos)
        if (auto* sr = ComponentAt<engine::ScrollRect>(panelDetail.get(), "Scroll View"))
            sr->SetNormalizedPosition({1, y});
}

// Dragging the body passes false here. Loading a country, an item or the Moon sets the flag back
// to true.
void UIMain::UpdateLyricPos(bool b) {
    isUpdateLyricPos = b;
}

// ---- slider and play ----

void UIMain::OnSliderValueChanged(float f) {
    AudioManager* am = Audio();
    // Without a valid narration the length counts as 0, so the label shows time zero. With a
    // length of 120, a value of 0.25 is shown as 30 seconds.
    const float L = am && am->IsItemValid() ? am->GetItemLength() : 0.0f;
    if (slider) SetTextAt(slider->gameObject(), "Handle Slide Area/Handle/Text", EarthExtention::GetFormatTime(L * f));
}

void UIMain::OnSliderPointerDown() {
    if (slider) SetActiveAt(slider->gameObject(), "Handle Slide Area/Handle/Text", true);
    // From here until release the tick leaves the slider to the user.
    isSliderOp = true;
}

void UIMain::OnSliderPointerUp() {
    if (slider) SetActiveAt(slider->gameObject(), "Handle Slide Area/Handle/Text", false);
    AudioManager* am = Audio();
    // The jump comes before the flag is cleared, so the next tick to write the slider reads the
    // new position and the handle does not spring back.
    if (am && am->IsItemValid() && slider) am->SetItemPos(am->GetItemLength() * slider->value());
    isSliderOp = false;
}

void UIMain::btnPlayClick() {
    PlayClick();
    AudioManager* am = Audio();
    if (!am) return;
    if (am->IsItemPlaying()) {
        am->PauseItem();
        return;
    }
    am->PlayItem();
    // If the general background music is on, it gives way to the item's own music, so that the two
    // do not play over each other.
    if (am->IsBgmPlaying()) {
        am->PlayBgm(false);
        am->PlayItemBg();
    }
}

// ---- previous and next ----

void UIMain::btnPrevClick() {
    StepDetail(false);
}

void UIMain::btnNextClick() {
    StepDetail(true);
}

void UIMain::StepDetail(bool next) {
    PlayClick();
    // The old narration is paused at once, because the next one is only requested below and
    // arrives later.
    if (AudioManager* am = Audio()) am->PauseItem();
    if (curIndex1 == 2)
        StepRouteStop(next);
    else if (curIndex1 == 0 && curIndex2 == 0)
        StepCountry(next);
    else
        StepItem(next);
}

void UIMain::StepRouteStop(bool next) {
    // The second index picks the route here. It is tested for negative values before the cast,
    // which would otherwise turn -1 into a huge number.
    if (!mm || !mm->lineRoot.content || curIndex2 < 0 || size_t(curIndex2) >= mm->lineRoot.content->size()) return;
    const auto& stops = (*mm->lineRoot.content)[size_t(curIndex2)].allData;
    if (!stops || stops->empty()) return;
    int pos = -1;
    // Finds the stop on show by its id. With no current stop, or none that matches, the position
    // stays -1 and StepIndex starts at one end of the route.
    for (size_t i = 0; i < stops->size() && curLineData; ++i)
        if ((*stops)[i].id == curLineData->id) {
            pos = int(i);
            break;
        }
    const Entities::Line::AllData stop = (*stops)[size_t(StepIndex(pos, int(stops->size()), next))];
    LoadDetail(stop, 0.1f);
    SceneObject* go = mm->FineLineSprite(stop.id);
    // The detail has already changed by now; a stop without a marker simply leaves the camera
    // where it is.
    if (!go) return;
    if (CamOp* cam = CamOp::Intance) {
        // These defaults hold when the route has no camera stops or cannot be found.
        float level = CamOp::MoveLevel, xPercent = 0;
        // Stops are shown as closely as the route's first camera stop shows its start.
        if (EarthLine* line = LineManager::Instance ? LineManager::Instance->GetEarthLine(curIndex2) : nullptr;
            line && !line->movePos.empty()) {
            level = line->movePos.front().level;
            xPercent = line->movePos.front().xPercent;
        }
        cam->Move(go->transform().localPosition, level, xPercent, nullptr, 0.3f);
    }
    mm->ImgScale(go->FindChildOptional("HuanYou"), 1.5f, 0.5f);
}

void UIMain::StepCountry(bool next) {
    if (!mm || !mm->knRoot.content || mm->knRoot.content->empty()) return;
    const auto& groups = (*mm->knRoot.content)[0].allCountryData;
    if (!groups || groups->empty()) return;
    std::vector<int> sizes;
    int group = -1, index = -1;
    for (size_t g = 0; g < groups->size(); ++g) {
        const auto& list = (*groups)[g].countryList;
        // A missing list is entered as size 0 instead of being left out, so that positions in
        // `sizes` keep matching those in `groups`.
        sizes.push_back(list ? int(list->size()) : 0);
        // The search ends at the first match, since `group` is then no longer negative, but the
        // outer loop goes on to collect the remaining sizes.
        for (size_t i = 0; group < 0 && list && curCountryList && i < list->size(); ++i)
            if ((*list)[i] == *curCountryList) {
                group = int(g);
                index = int(i);
            }
    }
    auto [g, i] = StepGroups(sizes, group, index, next);
    // Negative when all the lists are empty. Otherwise StepGroups has picked a group with entries,
    // so its list can be dereferenced below.
    if (g < 0) return;
    const Entities::CountryList c = (*(*groups)[size_t(g)].countryList)[size_t(i)];
    curCountryList = c;
    // The false keeps the chosen language while stepping, unlike opening a record from the top
    // card.
    LoadDetail(c, 0.1f, false);
    LoadItemMusic(c.backgroundMusic, 0.1f);
    float lng = 0, lat = 0;
    // The camera moves only if both coordinates parse; a record with one unusable value still
    // shows its detail and music.
    if (CamOp* cam = CamOp::Intance; cam && ParseDegrees(c.lng, lng) && ParseDegrees(c.lat, lat))
        cam->Move(EarthExtention::Conversion({lng, lat}));
    mm->SetEarthTex(c.modelUrl.value_or(""));
    mm->ImgScale(mm->FindCountry(c.modelUrl.value_or("")), 1.5f, 0.5f);
}

void UIMain::StepItem(bool next) {
    if (!mm) return;
    // The knowledge topic walks its own categories; every other topic (the Moon's too) the
    // scenery's.
    const Entities::Root& root = curIndex1 == 0 ? mm->knRoot : mm->scRoot;
    if (!root.content || curIndex2 < 0 || size_t(curIndex2) >= root.content->size()) return;
    const auto& items = (*root.content)[size_t(curIndex2)].allData;
    if (!items || items->empty()) return;
    int pos = -1;
    // Compares whole records, not ids, and takes the first equal one. If none is found, StepIndex
    // begins at the first or last item.
    for (size_t i = 0; i < items->size() && curAllData; ++i)
        if ((*items)[i] == *curAllData) {
            pos = int(i);
            break;
        }
    const Entities::AllData c = (*items)[size_t(StepIndex(pos, int(items->size()), next))];
    curAllData = c;
    LoadDetail(c, 0.1f, false);
    LoadItemMusic(c.backgroundMusic, 0.1f);
    float lng = 0, lat = 0;
    // As with countries, both coordinates must parse before the camera moves. Conversion takes the
    // longitude first.
    if (CamOp* cam = CamOp::Intance; cam && ParseDegrees(c.lng, lng) && ParseDegrees(c.lat, lat))
        cam->Move(EarthExtention::Conversion({lng, lat}));
    mm->ImgScale(mm->FindSprite(c.explainId), 1.5f, 0.5f);
}

// ---- the top card ----

void UIMain::ShowPanelTopCommon(const Entities::Text& name, const std::string& nameEn,
                                const std::shared_ptr<engine::Sprite>& picture, const Entities::Text& music,
                                const Entities::Text& nameAudio, const Entities::Text& nameEnAudio) {
    SceneObject* card = panelTop.get();
    if (!card) return;
    card->SetActive(true);
    SceneObject* bg = card->FindChild("bg");
    if (bg) bg->transform().localScale = {1, 1, 1};
    EarthExtention::SetText(ComponentAt<engine::Text>(card, "bg/Text (LBL)"), name.value_or(""), 300);
    SetTextAt(card, "bg/Text (LBL) (1)", nameEn);
    if (auto* img = ComponentAt<engine::UIImage>(card, "bg/Image/Image")) img->SetSprite(picture);
    LoadItemMusic(music, 0);
    // The English name is started from this clip's callback, so a record without a Chinese name
    // recording speaks neither.
    if (mm && nameAudio && !nameAudio->empty()) {
        engine::Ref<UIMain> self = this;
        const std::string file = *nameAudio;
        const std::string en = nameEnAudio.value_or("");
        mm->GetAudioClip(
            file,
            [self, file, en](std::shared_ptr<engine::AudioClip> clip) {
                if (!clip || (clip->IsStreamComplete() && clip->Length() <= 0)) {
                    Log::Error("名称读音无法播放: " + file);
                    return;
                }
                if (!self) return;
                if (Audio()) Audio()->PlayItemName(clip);
                // A routine still waiting on the previous card's name is stopped, or its English
                // name would follow the wrong Chinese one.
                if (self->_routinePanelTopName.IsRunning()) self->StopRoutine(self->_routinePanelTopName);
                if (!en.empty()) self->_routinePanelTopName = self->StartRoutine(self->EnglishNameAfter(clip, en));
            },
            [file] { Log::Error("名称读音加载失败: " + file); }, 0);
    }
}

// The clip and the name are taken by value because the coroutine lives on after its caller has
// returned, and references could dangle across the waits.
engine::Routine UIMain::EnglishNameAfter(std::shared_ptr<engine::AudioClip> clip, std::string en) {
    // The name streams in: its length is known once the download has ended, by which time
    // part of it has already been spoken.
    const double started = engine::Time::time;
    while (!clip->IsStreamComplete()) co_await engine::NextFrame();
    // The wait is what remains of the name. For a clip of 1.5 s whose download took 0.4 s, the
    // English name is asked for after 1.1 s. If the download lasted longer than the clip, the
    // maximum turns the negative rest into 0.
    const float spoken = float(engine::Time::time - started);
    if (mm) mm->PlayEnAudio(en, std::max(0.0f, clip->Length() - spoken));
}

void UIMain::ShowPanelTop(const Entities::CountryList& c) {
    ShowPanelTopCommon(c.name, Trimmed(c.nameEn.value_or("")),
                       mm ? mm->GetCountrySprite(FileStem(c.coverImg)) : nullptr, c.backgroundMusic, c.nameAudio,
                       c.nameEnAudio);
    // The record is copied into the closure, as the card may be tapped much later. The plain
    // `this` relies on the listener in OpenFromPanelTop, which tests its own reference before it
    // calls `load`. Passing true opens the detail in the default language.
    OpenFromPanelTop([this, c] { LoadDetail(c, 0.3f, true); });
}

void UIMain::ShowPanelTop(const Entities::AllData& c) {
    ShowPanelTopCommon(c.name, c.nameEn.value_or(""), mm ? mm->GetCommonSprite(FileStem(c.coverImg)) : nullptr,
                       c.backgroundMusic, c.nameAudio, c.nameEnAudio);
    OpenFromPanelTop([this, c] { LoadDetail(c, 0.3f, true); });
}

void UIMain::OpenFromPanelTop(const std::function<void()>& load) {
    SceneObject* card = panelTop.get();
    if (auto* b = ComponentAt<engine::Button>(card, "bg")) {
        // The card is reused for each picked marker. Without the removal, a tap would also load
        // the records of markers picked before.
        b->onClick.RemoveAllListeners();
        engine::Ref<UIMain> self = this;
        b->onClick.AddListener([self, load] {
            // Has to come before `load`, whose closure holds a plain `this`.
            if (!self) return;
            PlayClick();
            load();
            self->ShowPanel(2);
            self->isDetailOn(true);
            if (self->panelTop) self->panelTop->SetActive(false);
            engine::Ref<SceneObject> list = self->panelList;
            self->ShowPanelList(
                true,
                [list] {
                    if (list) SetActiveAt(list.get(), "bg/btnHidePanelList", true);
                },
                self->duration);
            // Both calls are needed: the routine may still be waiting for the Chinese name to
            // download, or it may have ended and handed the English name on to PlayEnAudio.
            if (self->_routinePanelTopName.IsRunning()) self->StopRoutine(self->_routinePanelTopName);
            if (self->mm) self->mm->StopEnAudio();
        });
    }
    // The card and the list panel take turns: showing the card closes the list with a time of 0
    // and hides its two buttons, and tapping the card opens the list again.
    engine::Ref<SceneObject> list = panelList;
    ShowPanelList(
        false,
        [list] {
            if (!list) return;
            SetActiveAt(list.get(), "btnShowPanelList", false);
            SetActiveAt(list.get(), "bg/btnHidePanelList", false);
        },
        0);
}

// Press, drag and release together tell a tap from a drag: the press clears the flag, any drag
// sets it, and the release acts only if it is still clear.
void UIMain::PanelTopPointerDown() {
    isPanelTopDrag = false;
}

void UIMain::PanelTopDrag() {
    isPanelTopDrag = true;
}

void UIMain::PanelTopPointerUp(engine::PointerEventData& e) {
    if (isPanelTopDrag) return;
    // The card is hidden and its music stopped before the event is passed to NextEvent, so the
    // card is no longer active when that runs.
    if (panelTop) panelTop->SetActive(false);
    if (mm) mm->StopEarthHint();
    if (AudioManager* am = Audio()) am->StopItemBg();
    NextEvent(e);
}

// ---- route animation controls ----

void UIMain::StopLine() {
    // The end button goes first, then the camera's move and the route itself are stopped. Each
    // part may be absent without keeping the others from being stopped.
    if (_btnEndAni) _btnEndAni->SetActive(false);
    if (CamOp* cam = CamOp::Intance) cam->StopMove();
    if (LineManager* lines = LineManager::Instance) lines->StopLine();
}

void UIMain::btnEndAniClick() {
    StopLine();
}

void UIMain::ShowBtnEndAni(bool b) {
    if (_btnEndAni) _btnEndAni->SetActive(b);
}

void UIMain::ShowLinePrompt(bool show, const std::string& txt) {
    if (!_linePrompt) return;
    // The text is replaced even when the prompt is being hidden, so an old prompt does not linger
    // in it.
    _linePrompt->SetText(txt);
    _linePrompt->gameObject()->SetActive(show);
}
