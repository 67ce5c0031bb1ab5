// The main UI's lists: countries (small and large), the items of a category (small and large),
// the 3D models and the travel routes with their styles and the animated play icon.
#include <string>

#include "app/audio/AudioManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/Country_Title.h"
#include "app/ui/UIMain.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

namespace {

// Relative to the panel that holds the list. The large lists have the same branch one level lower,
// under "bg".
const char* const kContent = "Scroll View/Viewport/Content";
// {0} takes the frame number padded to two digits, so frame 7 reads "预合成 1_00007".
const char* const kFrameFormat = "预合成 1_000{0}";
// Frames run from 00 to 24. At 0.04 s a frame, one pass takes about a second.
constexpr int kFrameCount = 25;

AudioManager* Audio() {
    // Read afresh on each use and possibly null, so callers test the result before calling through
    // it.
    return AudioManager::Instance;
}

void ClickSound() {
    if (AudioManager* a = Audio()) a->PlayClickSound();
}

// "pictures/flags/zhongguo.png" -> "zhongguo".
std::string BaseName(const std::string& path) {
    // The directory goes first, so a dot in a folder name can't be taken for the start of the
    // extension. A path without a slash or a dot passes through whole.
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Replace(std::string s, std::string_view what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement that contains the pattern isn't
    // replaced again. The pattern must not be empty: it would match at every position and the loop
    // would not end.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// A null root, a missing child and a child without a text component all give null, so callers need
// a single test.
engine::Text* TextAt(SceneObject* root, const char* path) {
    SceneObject* o = root ? root->FindChild(path) : nullptr;
    return o ? o->GetComponent<engine::Text>() : nullptr;
}

// A label that the template lacks is skipped silently.
void SetTextAt(SceneObject* root, const char* path, const std::string& s) {
    if (engine::Text* t = TextAt(root, path)) t->SetText(s);
}

engine::UIImage* ImageAt(SceneObject* root, const char* path) {
    SceneObject* o = root ? root->FindChild(path) : nullptr;
    return o ? o->GetComponent<engine::UIImage>() : nullptr;
}

// The item's picture, shown and clipped to its frame ("Image") by a mask that draws nothing.
void ShowFramedPicture(SceneObject* item, std::shared_ptr<engine::Sprite> sprite) {
    // Both "Image" and "Image/Image" must exist in the item's template, as neither lookup is
    // tested. The mask is added on every call, so call this once for each freshly made item.
    item->FindChild("Image/Image")->SetActive(true);
    item->FindChild("Image")->AddComponent<engine::Mask>()->showMaskGraphic = false;
    if (engine::UIImage* pic = ImageAt(item, "Image/Image")) pic->SetSprite(std::move(sprite));
}

void ScrollToTop(SceneObject* panel) {
    SceneObject* view = panel ? panel->FindChild("Scroll View") : nullptr;
    if (auto* sr = view ? view->GetComponent<engine::ScrollRect>() : nullptr) sr->SetNormalizedPosition({1, 1});
}

// The index loop counts on Destroy only queueing a child: the count and the positions must hold
// still while it runs. Queued children can therefore still be met in the container afterwards,
// which is why OnEndEdit skips them.
void DestroyChildren(SceneObject* container) {
    if (!container) return;
    for (int i = 0; i < container->childCount(); ++i) container->world()->Destroy(container->GetChild(i));
}

// Missing, empty, non-numeric and out-of-range texts all read as 0. Trailing characters are
// ignored, so "12.5E" gives 12.5.
float ParseFloat(const Entities::Text& s) {
    try {
        return s ? std::stof(*s) : 0.0f;
    } catch (...) {
        return 0.0f;
    }
}

// Flies the globe camera to a place given as longitude and latitude texts.
void MoveTo(const Entities::Text& lng, const Entities::Text& lat) {
    // Longitude comes first in the pair. A text that can't be read counts as 0, so the camera
    // still moves, to the place that has 0 for that coordinate.
    if (CamOp::Intance) CamOp::Intance->Move(EarthExtention::Conversion({ParseFloat(lng), ParseFloat(lat)}));
}

// The item's own music, loaded after a short delay so the narration's request goes first.
void PlayItemMusic(MainManager* mm, const Entities::Text& file, float delay) {
    // A record without music returns here and leaves whatever is playing as it was.
    if (!mm || !file || file->empty()) return;
    mm->GetAudioClip(
        *file,
        [](std::shared_ptr<engine::AudioClip> clip) {
            if (AudioManager* a = Audio()) a->PlayItemBg(std::move(clip));
        },
        {}, delay);
}

// The records of an optional list, without copying them; a missing list reads as empty.
template <class T>
const std::vector<T>& Items(const std::optional<std::vector<T>>& list) {
    // Static, so the reference returned for a missing list stays valid. For a present list the
    // reference points into the caller's optional: don't pass a temporary, and don't keep the
    // result longer than the list.
    static const std::vector<T> none;
    return list ? *list : none;
}

}  // namespace

// ---- countries ----

void UIMain::LoadCountryList() {
    // Groups are taken from the first content record alone, so an empty content array has to be
    // turned away before the [0] below.
    if (!mm || !mm->knRoot.content || mm->knRoot.content->empty() || !panelCountry) return;
    SceneObject* content = panelCountry->FindChild(kContent);
    engine::World* w = gameObject()->world();
    size_t total = 0;
    for (const Entities::AllCountryData& group : Items((*mm->knRoot.content)[0].allCountryData)) {
        SceneObject* title = w->Instantiate(*countryTitleTemplate.root, content);
        if (auto* ct = title->GetComponent<Country_Title>()) ct->SetText(group.countryCategory.value_or(""));
        const auto& countries = Items(group.countryList);
        // Two countries to a row. With five in a group, k takes 0, 2 and 4, and the inner bound on
        // j leaves the last row with one item. Each group starts a new row under its own title.
        for (size_t k = 0; k < countries.size(); k += 2) {
            SceneObject* row = w->Instantiate(*panelItemTemplate.root, content);
            for (size_t j = k; j < k + 2 && j < countries.size(); ++j)
                AddACountry(countries[j], w->Instantiate(*itemTemplate.root, row));
        }
        total += countries.size();
    }
    SetTextAt(panelCountry.get(), "txtCount", "(" + std::to_string(total) + ")");
    ScrollToTop(panelCountry.get());
}

// Builds the same groups as LoadCountryList, six to a row, inside the large panel. Nothing is
// cleared first, so a second call would add the groups again below the existing ones.
void UIMain::LoadCountryLargeList() {
    if (!mm || !mm->knRoot.content || mm->knRoot.content->empty()) return;
    SceneObject* large = LargeList("panelCountry");
    SceneObject* content = large->FindChild("bg/Scroll View/Viewport/Content");
    engine::World* w = gameObject()->world();
    size_t total = 0;
    for (const Entities::AllCountryData& group : Items((*mm->knRoot.content)[0].allCountryData)) {
        SceneObject* title = w->Instantiate(*countryTitleTemplate.root, content);
        if (auto* ct = title->GetComponent<Country_Title>()) ct->SetText(group.countryCategory.value_or(""));
        const auto& countries = Items(group.countryList);
        for (size_t k = 0; k < countries.size(); k += 6) {
            SceneObject* row = w->Instantiate(*panelItemTemplate.root, content);
            // Overrides the padding that the shared row template brings, for this row only; the
            // small list keeps the template's own.
            if (auto* layout = row->GetComponent<engine::HorizontalLayoutGroup>()) layout->padding = {0, 0, 0, 0};
            for (size_t j = k; j < k + 6 && j < countries.size(); ++j)
                AddACountry(countries[j], w->Instantiate(*itemTemplate.root, row));
        }
        total += countries.size();
    }
    SetTextAt(large, "bg/title", "国家列表<size=25><color=#BFBFBF>(" + std::to_string(total) + ")");
    ScrollToTop(large->FindChild("bg"));
}

// Fills one card and wires its click, for the small and the large list alike. Without a button the
// card still shows its name and picture.
void UIMain::AddACountry(const Entities::CountryList& c, SceneObject* go) {
    SetTextAt(go, "name", c.name.value_or(""));
    ShowFramedPicture(go, mm ? mm->GetCountrySprite(BaseName(c.earthShowImg.value_or(""))) : nullptr);
    auto* button = go->GetComponent<engine::Button>();
    if (!button) return;
    // This reference turns null once the card is destroyed, so the handler can test it before
    // reading the name.
    engine::Ref<SceneObject> self = go;
    // The record is captured by copy, so the click doesn't depend on the loaded document still
    // holding it.
    button->onClick.AddListener([this, c, self] {
        if (SceneObject* large = LargeList("panelCountry")) large->SetActive(false);
        ClickSound();
        LoadDetail(c, 0.1f, true);
        PlayItemMusic(mm.get(), c.backgroundMusic, 0.1f);
        ShowPanel(2);
        if (self) Log::Info(self->name);
        _isDetailOn = true;
        MoveTo(c.lng, c.lat);
        if (mm) {
            // One key serves both calls: it picks the globe's texture and finds the country's
            // marker to scale. A missing modelUrl becomes an empty key.
            const std::string key = c.modelUrl.value_or("");
            mm->SetEarthTex(key);
            mm->ImgScale(mm->FindCountry(key), 1.5f, 0.5f);
        }
    });
}

// ---- items ----

void UIMain::ClearCommonList() {
    DestroyChildren(panelCommon ? panelCommon->FindChild(kContent) : nullptr);
}

void UIMain::ClearCommonLargeList() {
    DestroyChildren(LargeList("panelCommon")->FindChild("bg/Scroll View/Viewport/Content"));
}

namespace {
std::string ItemsTitle(const Entities::Content& c) {
    // A category without a list shows (0) in its title.
    const size_t n = c.allData ? c.allData->size() : 0;
    return c.categoryName.value_or("") + "<size=34><color=#BFBFBF> (" + std::to_string(n) + ")";
}
}  // namespace

void UIMain::LoadCommonList(const Entities::Content& c) {
    // The old rows are only queued for destruction here, so for a while they can share the
    // container with the new ones built below.
    ClearCommonList();
    if (!panelCommon) return;
    SetTextAt(panelCommon.get(), "title", ItemsTitle(c));
    SceneObject* content = panelCommon->FindChild(kContent);
    engine::World* w = gameObject()->world();
    const auto& items = Items(c.allData);
    // Items sit in rows of two, and OnEndEdit relies on that nesting when it walks row by row.
    for (size_t k = 0; k < items.size(); k += 2) {
        SceneObject* row = w->Instantiate(*panelItemTemplate.root, content);
        for (size_t j = k; j < k + 2 && j < items.size(); ++j)
            AddAItem(items[j], w->Instantiate(*itemTemplate.root, row));
    }
    ScrollToTop(panelCommon.get());
}

void UIMain::LoadCommonLargeList(const Entities::Content& c) {
    ClearCommonLargeList();
    SceneObject* bg = LargeList("panelCommon")->FindChild("bg");
    SetTextAt(bg, "title", ItemsTitle(c));
    SceneObject* content = bg->FindChild(kContent);
    engine::World* w = gameObject()->world();
    // Items go straight into the content without row objects, unlike in LoadCommonList.
    for (const Entities::AllData& d : Items(c.allData)) AddAItem(d, w->Instantiate(*itemTemplate.root, content));
    ScrollToTop(bg);
}

void UIMain::AddAItem(const Entities::AllData& d, SceneObject* go) {
    SetTextAt(go, "name", EarthExtention::ToOmitString(d.name.value_or(""), 7));
    ShowFramedPicture(go, mm ? mm->GetCommonSprite(BaseName(d.coverImg.value_or(""))) : nullptr);
    // The badge shows just for items that have a model of their own.
    go->FindChild("ri360")->SetActive(d.modelUrl && !d.modelUrl->empty());
    auto* button = go->GetComponent<engine::Button>();
    if (!button) return;
    engine::Ref<SceneObject> self = go;
    button->onClick.AddListener([this, d, self] {
        if (SceneObject* large = LargeList("panelCommon")) large->SetActive(false);
        ClickSound();
        LoadDetail(d, 0.1f, true);
        PlayItemMusic(mm.get(), d.backgroundMusic, 0.1f);
        ShowPanel(2);
        if (self) Log::Info(self->name);
        _isDetailOn = true;
        MoveTo(d.lng, d.lat);
        if (mm) {
            // Items pass an empty texture key where a country passes its modelUrl. Their marker is
            // found by explainId instead.
            mm->SetEarthTex("");
            mm->ImgScale(mm->FindSprite(d.explainId), 1.5f, 0.5f);
        }
    });
}

// Filters the small list in place by switching items on and off, without rebuilding it. The match
// is a plain, case-sensitive search anywhere in the label's text, and an empty query brings every
// item back.
void UIMain::OnEndEdit(const std::string& s) {
    SceneObject* content = panelCommon ? panelCommon->FindChild(kContent) : nullptr;
    if (!content) return;
    for (int r = 0; r < content->childCount(); ++r) {
        SceneObject* row = content->GetChild(r);
        // Rows left from the previous category may still be waiting for destruction after
        // ClearCommonList.
        if (row->IsDestroyQueued()) continue;
        for (int i = 0; i < row->childCount(); ++i) {
            SceneObject* item = row->GetChild(i);
            engine::Text* name = TextAt(item, "name");
            item->SetActive(s.empty() || (name && name->text().find(s) != std::string::npos));
        }
    }
}

// ---- 3D models ----

engine::Color UIMain::Get3DbgColor() {
    // The colour is read before the index moves on, so with three colours the calls give 0, 1, 2,
    // 0. The index is not reset between lists, and the palette must not be empty because its size
    // is the divisor.
    const engine::Color c = _3DBgColors[size_t(_3dColorIndex)];
    _3dColorIndex = (_3dColorIndex + 1) % int32_t(_3DBgColors.size());
    return c;
}

void UIMain::Load3DList(const Entities::_3D::Root& c) {
    if (!panel3D) return;
    const auto& records = Items(c.content);
    SetTextAt(panel3D.get(), "title", "3D列表<size=34><color=#BFBFBF> (" + std::to_string(records.size()) + ")");
    SceneObject* content = panel3D->FindChild(kContent);
    engine::World* w = gameObject()->world();
    for (const Entities::_3D::Content& d : records) Add3DItem(d, w->Instantiate(*itemTemplate.root, content));
    ScrollToTop(panel3D.get());
}

void UIMain::Add3DItem(const Entities::_3D::Content& d, SceneObject* go) {
    EarthExtention::SetText(TextAt(go, "name"), d.name.value_or(""), 239);
    // A colour is drawn only when the frame has a graphic, so a card without one doesn't use up a
    // turn.
    if (auto* frame = go->FindChild("Image")->GetComponent<engine::Graphic>()) frame->color = Get3DbgColor();
    go->FindChild("Image/Image")->SetActive(true);
    if (engine::UIImage* pic = ImageAt(go, "Image/Image"); pic && mm)
        pic->SetSprite(mm->Get3DSprite(d.modelUrl.value_or("")));
    go->FindChild("ri360")->SetActive(true);
    if (auto* button = go->GetComponent<engine::Button>()) {
        button->onClick.AddListener([this, d] {
            ClickSound();
            if (!mm) return;
            mm->Show3DModel(d);
            mm->Load3DData(d);
        });
    }
}

// ---- routes ----

void UIMain::InitMenuLine() {
    // Builds one card for each route. A missing route list counts as empty, which gives a title of
    // (0) and the empty notice.
    if (!mm || !lineParent || !lineItemTemplate) return;
    const auto& routes = Items(mm->lineRoot.content);
    SetTextAt(panelList.get(), "bg/panelLine/title",
              "环游路线<size=32><color=#BFBFBF>(" + std::to_string(routes.size()) + ")");
    // An empty route document leaves the panel with a line saying so.
    if (panelLine) panelLine->FindChild("txtEmpty")->SetActive(routes.empty());
    engine::World* w = gameObject()->world();
    for (size_t i = 0; i < routes.size(); ++i) {
        const Entities::Line::Content& r = routes[i];
        SceneObject* go = w->Instantiate(*lineItemTemplate.root, lineParent->gameObject());
        // A card's position here must equal its route's index, since SelectLine compares the two.
        // That holds when the list is empty before this loop.
        listLine.push_back(go);
        SetTextAt(go, "C/title", r.lineName.value_or(""));
        SetTextAt(go, "C/Text", r.intro.value_or(""));
        if (engine::UIImage* icon = ImageAt(go, "C/icon/icon"))
            icon->SetSprite(mm->GetLineSprite(BaseName(r.lineIcon.value_or(""))));
        // The first card gets the selected look, which also starts its play icon. curIndex2 is
        // left alone, so no route counts as clicked yet.
        SetLineStyle(go, i == 0);
        // Routes with state 0 are dimmed and show "wait" in place of the play button. This has to
        // follow SetLineStyle, which sets the card's colour and the button's visibility itself.
        if (r.state == 0) {
            if (auto* img = go->GetComponent<engine::Graphic>()) img->color = {1, 1, 1, 0.3f};
            if (auto* group = go->FindChild("C")->GetComponent<engine::CanvasGroup>()) group->alpha = 0.15f;
            go->FindChild("btnPlay")->SetActive(false);
            go->FindChild("wait")->SetActive(true);
        }
        // Only the index is captured; LineClick looks the route up again and checks the range at
        // the time of the click.
        if (auto* b = go->GetComponent<engine::Button>()) b->onClick.AddListener([this, i] { LineClick(int32_t(i)); });
        engine::Ref<SceneObject> self = go;
        if (auto* play = go->FindChild("btnPlay")->GetComponent<engine::Button>()) {
            play->onClick.AddListener([this, self] {
                if (self) LinePlayClick(self.get());
            });
        }
    }
}

void UIMain::SetLineStyle(SceneObject* m, bool select) {
    if (!m) return;
    auto* card = m->GetComponent<engine::RoundedImage>();
    SceneObject* play = m->FindChild("btnPlay");
    engine::Text* title = TextAt(m, "C/title");
    // The intro follows the title so it stays readable on the gold of the selected card.
    engine::Text* intro = TextAt(m, "C/Text");
    if (select) {
        if (card) {
            card->SetGradient(_geSelect);
            card->color = {1, 1, 1, 1};
        }
        if (title) title->color = {38 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1};
        if (intro) intro->color = {77 / 255.0f, 60 / 255.0f, 20 / 255.0f, 1};
        play->SetActive(true);
        // Starting this icon stops the one before it, so a single icon animates at a time. The
        // unselected branch merely hides its button, and a routine left on a hidden icon waits
        // until the icon shows.
        PlayAnimateSprite(play->GetComponent<engine::UIImage>(), kFrameFormat, kFrameCount);
    } else {
        if (card) {
            card->SetGradient(_geNormal);
            card->color = {0.5f, 0.5f, 0.5f, 0.05f};
        }
        if (title) title->color = {230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1};
        if (intro) intro->color = {207 / 255.0f, 224 / 255.0f, 245 / 255.0f, 1};
        play->SetActive(false);
    }
}

void UIMain::SelectLine(int32_t index) {
    // An index that matches no card leaves all of them unselected.
    for (size_t i = 0; i < listLine.size(); ++i) SetLineStyle(listLine[i].get(), int32_t(i) == index);
}

void UIMain::LineClick(int32_t i) {
    // The cast turns a negative index into a huge one, so this one comparison rejects both ends of
    // the range.
    if (!mm || !mm->lineRoot.content || size_t(i) >= mm->lineRoot.content->size()) return;
    const Entities::Line::Content& r = (*mm->lineRoot.content)[size_t(i)];
    // Tested before anything changes, so a route that isn't open yet shows the tip and the current
    // selection and sound stay as they are.
    if (r.state == 0) {
        CanvasTip::Show("敬请期待");
        return;
    }
    // A second click on the current route must not restart its narration and flight. curIndex2 is
    // shared: under curIndex1 0 and 1 the toolbar reads it as the category index.
    if (curIndex2 == i) return;
    if (EarthPoints::Instance) EarthPoints::Instance->HideMyLocaion();
    ClickSound();
    curIndex2 = i;
    SelectLine(i);
    if (r.audioUrl && !r.audioUrl->empty()) {
        // The callback captures nothing of r, which refers into the route document and may not
        // outlive the request.
        mm->GetAudioClip(*r.audioUrl, [this](std::shared_ptr<engine::AudioClip> clip) {
            if (AudioManager* a = Audio()) a->PlayItemName(std::move(clip));
            _canAniSprite = true;
        });
    }
    PlayItemMusic(mm.get(), r.backgroundMusic, 0.1f);
    Log::Info("PlayLine");
    if (LineManager::Instance) LineManager::Instance->PlayLine(r.id, r.lineName.value_or(""));
}

void UIMain::LinePlayClick(SceneObject* m) {
    ClickSound();
    AudioManager* a = Audio();
    engine::UIImage* play = ImageAt(m, "btnPlay");
    // One button both pauses and resumes the narration, and what is playing now decides which.
    if (a && a->IsItemNamePlaying()) {
        a->PauseItemName();
        // The routine stops before the still picture is set, otherwise its next frame would draw
        // over it.
        StopAnimateSprite();
        if (play) play->SetSprite(GetUISprite("播放按钮@3x"));
        return;
    }
    if (a) a->PlayItemName();
    _canAniSprite = true;
    PlayAnimateSprite(play, kFrameFormat, kFrameCount);
}

void UIMain::PlayAnimateSprite(engine::UIImage* img, const std::string& s, int32_t count) {
    _aniSpriteIndex = 0;
    // The old routine has to end first, as both would advance the same _aniSpriteIndex. It ends
    // even when the new image is null or the count is not positive; a count of zero would
    // otherwise reach the modulo in AnimateSprite.
    StopAnimateSprite();
    if (!img || count <= 0) return;
    _routineAniSprite = StartRoutine(AnimateSprite(img, s, count));
}

void UIMain::StopAnimateSprite() {
    if (_routineAniSprite) StopRoutine(_routineAniSprite);
    // Cleared so that a repeated stop finds no routine and does nothing.
    _routineAniSprite = {};
}

// Image reference and format are taken by value because the routine outlives the call that starts
// it; a reference to the caller's string would dangle after the first wait. The loop ends by
// itself once the image is destroyed.
engine::Routine UIMain::AnimateSprite(engine::Ref<engine::UIImage> img, std::string format, int32_t count) {
    while (img) {
        // The selected route's icon animates from the start, while the route panel is put
        // away: until it shows, the routine waits without waking the idle loop.
        if (!img->gameObject()->activeInHierarchy()) {
            // The condition holds only a reference to this frame's own local: a capture that
            // needs destroying, inside a co_await expression, is destroyed twice by this compiler.
            const engine::Ref<SceneObject> icon = img->gameObject();
            engine::WaitInstruction shown =
                engine::WaitUntilEvent([&icon] { return !icon || icon->activeInHierarchy(); });
            co_await std::move(shown);
            // Back to the loop's test, because the wait also ends when the icon has been
            // destroyed.
            continue;
        }
        if (saUI) {
            std::string index = std::to_string(_aniSpriteIndex);
            // Pads to two digits to match the sprite names: "7" becomes "07", while "24" stays.
            if (index.size() < 2) index.insert(0, 2 - index.size(), '0');
            img->SetSprite(saUI->GetSprite(Replace(format, "{0}", index)));
        }
        _aniSpriteIndex = (_aniSpriteIndex + 1) % count;
        co_await engine::Wait(0.04f);
    }
}
