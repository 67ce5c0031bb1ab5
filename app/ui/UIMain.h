#pragma once
// The globe scene's screen interface: the topic chooser, the category menus, the side list
// panel with its five sub-panels (country list, item list, detail, 3D list, route list), the
// two full-screen large lists, the mini player, the top card and the back-to-top button.
//
// One in the globe scene, reached through Instance (set in Awake, cleared in OnDestroy) or the
// main controller's field. Scene references are filled by the scene file; every child path
// looked up by name below them is part of the contract with that file.
//
// The frame and topics live in UIMain.cpp, the lists in UIMainLists.cpp, the detail view and
// its playback in UIMainDetail.cpp, the toolbar and the settings panel in UIMainToolbar.cpp.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/Lyric.h"
#include "app/content/Entities.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"

namespace engine {
class AudioClip;
class Button;
class PointerEventData;
class SceneObject;
class Slider;
class Sprite;
class SpriteAtlas;
class Text;
class Transform;
}  // namespace engine

class MainManager;

class UIMain : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static UIMain* Instance;

    UIMain();
    ~UIMain() override;

    // ---- scene references ----
    // Category menu button: a button and an image on its root, children "Image" and "Text (LBL)".
    engine::TemplateRef btnMenu2Template;
    // Its grandparent is the knowledge menu container, its great-grandparent the second-level
    // menu panel (with the child "btnShowPanelMenu2").
    engine::Ref<engine::Transform> knMenu2Parent;
    engine::Ref<engine::Transform> scMenu2Parent;
    engine::Ref<engine::Transform> lineParent;
    std::shared_ptr<engine::SpriteAtlas> saUI;
    engine::Ref<engine::SceneObject> panelTopic;
    // Position in the list is the topic index.
    std::vector<engine::Ref<engine::Button>> listTopicButtons;
    engine::Ref<engine::Button> btnMenuTopic;
    // Children "bg" (the sliding part: anchored x 0 shown, 600 hidden) and "btnShowPanelList".
    engine::Ref<engine::SceneObject> panelList;
    engine::Ref<engine::SceneObject> panel3D;
    engine::Ref<engine::SceneObject> panelCountry;
    engine::Ref<engine::SceneObject> panelCommon;
    engine::Ref<engine::SceneObject> panelLine;
    engine::Ref<engine::SceneObject> panelDetail;
    engine::Ref<engine::SceneObject> panelTop;
    engine::TemplateRef countryTitleTemplate;
    engine::TemplateRef panelItemTemplate;
    engine::TemplateRef itemTemplate;
    engine::TemplateRef lineItemTemplate;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::SceneObject> btnBackToTop;
    engine::Ref<engine::SceneObject> popDetail;
    engine::Ref<engine::SceneObject> panelSetting;
    // Where the pictures, sounds and data come from; opened from the settings panel.
    engine::Ref<engine::SceneObject> panelCredits;

    // ---- state ----
    // The created knowledge category buttons, scenery category buttons and route items.
    std::vector<engine::Ref<engine::SceneObject>> listMenuKn;
    std::vector<engine::Ref<engine::SceneObject>> listMenuSc;
    std::vector<engine::Ref<engine::SceneObject>> listLine;
    bool isMenu2Expand = true;
    // Seconds of every animated slide of the side list panel and of the second-level menu.
    float duration = 0.3f;
    // The user holds the progress slider.
    bool isSliderOp = false;
    engine::Ref<engine::Text> _linePrompt;
    engine::Ref<engine::Text> _detailText;
    // 0 knowledge, 1 scenery, 2 routes, 99 the Moon.
    int32_t curIndex1 = 1;
    // The category or route position inside the topic, 0 for the Moon, -1 none.
    int32_t curIndex2 = -1;
    // Narration language: 0 Chinese, 1 English.
    int32_t lang = 0;
    // The open top card or detail was reached by picking on the globe, not from a list.
    bool IsClickFromEarth = false;
    engine::Ref<MainManager> mm;
    bool _isDetailOn = false;
    std::optional<Entities::AllData> curAllData;
    std::optional<Entities::CountryList> curCountryList;
    std::optional<Entities::Line::AllData> curLineData;
    std::unique_ptr<Lyric> lyric;
    // The user chose the large lists.
    bool isLargeListOn = false;
    engine::UIGradient _geSelect;
    engine::UIGradient _geNormal;
    engine::Color cSelect{77 / 255.0f, 77 / 255.0f, 77 / 255.0f, 1};
    engine::Color cUnSelect{38 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1};
    int32_t _aniSpriteIndex = 0;
    engine::RoutineHandle _routineAniSprite;
    // A route's name narration was started and its end should reset the play icons.
    bool _canAniSprite = false;
    int32_t _3dColorIndex = 0;
    std::array<engine::Color, 5> _3DBgColors;
    // The running slide of the side list panel; at most one.
    engine::TweenHandle bgTweener;
    // The running slide's direction and what it does at its end.
    bool _bgTweenShows = false;
    std::function<void()> _bgOnComplete;
    bool isUpdateLyricPos = false;
    // The route's own music, kept while the 3D list is open.
    std::shared_ptr<engine::AudioClip> _audioClipItemBg;
    bool isPanelTopDrag = false;
    engine::Ref<engine::SceneObject> _btnEndAni;

    // ---- lifecycle ----
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Once, after the documents and atlases are loaded and the country and 3D lists built:
    // menus, route list, topic buttons, the 0.1 s progress tick, the sound switches, music.
    void Init();

    // ---- topics and panels ----
    void ChangeTopic(int32_t index);
    // Topic 1 with the chooser reset; the host's return to default.
    void ResetTopic();
    // Panel modes: -1 none, 0 countries, 1 items, 2 detail, 3 3D list, 4 routes.
    void ShowPanel(int32_t f);
    // Slides the side list panel in (`b`) or out over `d` seconds; a running slide is killed first.
    void ShowPanelList(bool b, std::function<void()> onComplete, float d);
    // The whole panel on or off, without animation.
    void ShowPanelList(bool show);
    bool IsPanelExpand() const;
    void ResetMenu2();
    void SetCurIndex(int32_t idx1, int32_t idx2) {
        curIndex1 = idx1;
        curIndex2 = idx2;
    }
    // 1: the topic; 2: the category or route position; anything else 0.
    int32_t GetCurIndex(int32_t index) const { return index == 1 ? curIndex1 : index == 2 ? curIndex2 : 0; }
    int32_t GetLang() const { return lang; }
    // Null when the atlas has no sprite of that name.
    std::shared_ptr<engine::Sprite> GetUISprite(const std::string& name) const;
    bool isDetailOn() const { return _isDetailOn; }
    // False also hides the mini player and clears the globe's highlight and marker pulse.
    void isDetailOn(bool value);
    // The large list of the current topic and category on or off.
    void ShowLargeList(bool b);
    void ShowBackToTop(bool b);

    // ---- category menus ----
    void InitMenuKn();
    void InitMenuSc();
    void MenuKnClick(int32_t i);
    void MenuScClick(int32_t i);
    void SelectMenuKn(engine::SceneObject* m);
    void SelectMenuAt(engine::SceneObject* m);
    void ResetMenuKn();
    void ResetMenuSc();
    // Hands a press on the topic chooser's backdrop to the category button under it.
    void NextEvent(engine::PointerEventData& e);

    // ---- handlers bound to controls ----
    void TopicButtonClick(engine::Button* clicked);
    void btnMenuTopicClick();
    void panelTopicClick();
    void panelTopicPointerDown(engine::PointerEventData& e);
    void btnShowPanelMenu2Click();
    void btnShowPanelListClick();
    void btnHidePanelListClick(bool showBtnShow = false);
    void btnDetailBackClick();
    void btn3DClick();
    void btn3DBackClick();
    void btnLargeListClick();
    void btnLargeListOffClick();
    void LargePanelClose();
    void btnIconClick();
    void btnBackToTopClick();

    // ---- lists ----
    void LoadCountryList();
    void LoadCountryLargeList();
    void LoadCommonList(const Entities::Content& c);
    void LoadCommonLargeList(const Entities::Content& c);
    void ClearCommonList();
    void ClearCommonLargeList();
    void Load3DList(const Entities::_3D::Root& c);
    void InitMenuLine();
    void SelectLine(int32_t index);
    void SetLineStyle(engine::SceneObject* m, bool select);
    void LineClick(int32_t i);
    void LinePlayClick(engine::SceneObject* m);
    // Filters the small item list by name.
    void OnEndEdit(const std::string& s);
    void PlayAnimateSprite(engine::UIImage* img, const std::string& s, int32_t count);
    void StopAnimateSprite();
    void AddACountry(const Entities::CountryList& c, engine::SceneObject* go);
    void AddAItem(const Entities::AllData& d, engine::SceneObject* go);
    void Add3DItem(const Entities::_3D::Content& d, engine::SceneObject* go);
    engine::Color Get3DbgColor();

    // ---- toolbar and settings (UIMainToolbar.cpp) ----
    // The stored sound switches onto the audio manager and the settings panel's switches.
    void InitSetting();
    // The marker-visibility button's picture for the current category.
    void SetBtnShowEarthImgSprite();
    void PlayClickSound();
    // The two switches: toggled, stored, sent to the content service; no click of their own.
    void btnBgmClick();
    void btnSoundClick();
    // Releases every loaded asset, then hands the child back to the host.
    void btnBackClick();
    // Flies to the device's position and marks it; not while a route is drawing.
    void btnLocationClick();
    // Only the flight, without the route check and the marker.
    void OnLocationClick();
    // Hides or shows the current category's markers on the globe.
    void btnShowEarthImgClick();
    void btnQuizClick();
    // The settings panel: the toolbar's button opens and closes it; its close button and a
    // tap beside it close it.
    void btnSettingClick();
    void btnSettingCloseClick();
    void btnCreditsClick();
    void btnCreditsCloseClick();
    // The credits as the panel shows them, from the packaged credits file; a line saying they
    // cannot be shown when the file is missing or damaged.
    static std::string CreditsText();
    // The marker-visibility handle rides on the side list's edge: shown while the list is out.
    void ShowBtnShowEarthImg(bool show);

private:
    // Wires the scene's controls to the handlers above, by path.
    void BindControls();
    engine::Routine AnimateSprite(engine::Ref<engine::UIImage> img, std::string format, int32_t count);
    engine::Routine SlideInNextFrame();
    // Shows the back-to-top button while a long list is scrolled past its first screens.
    void OnListScroll(engine::SceneObject* scrollView, engine::Vector2 position);
    // The second-level menu panel: the great-grandparent of knMenu2Parent.
    engine::SceneObject* Menu2Panel() const;
    // The large list of that name under the main UI itself (not the sub-panel).
    engine::SceneObject* LargeList(const char* name) const;
    // "bg", "btnShowPanelList" ... under panelList.
    engine::SceneObject* ListPart(const char* path) const;

public:
    // Detail view and playback (UIMainDetail.cpp)
    //
    // The loaders fill panelDetail from a record in the current language, start its narration
    // `f` seconds later on the item channel and load its lyric; the 0.1 s tick keeps the times,
    // the slider, the play icons and the lit lyric line in step with the narration's position.
    void LoadDetail(const Entities::CountryList& c, float f, bool setLangDefault);
    void LoadDetail(const Entities::AllData& c, float f, bool setLangDefault);
    // A route stop: always in Chinese, without a lyric; `setLangDefault` is not used.
    void LoadDetail(const Entities::Line::AllData& c, float f, bool setLangDefault = true);
    void LoadDetail(const Entities::Moon& c);
    // The Moon picked on the globe: its detail in the side list, with its own music.
    void LoadMoon();
    void StopLine();
    void UpdateAudioProgress();
    void UpdateLyric();
    // Whether the body follows the lit lyric line; a drag on the body turns it off until the
    // next load.
    void UpdateLyricPos(bool b);
    void SetLangToDefault();
    // Chinese <-> English for the open record; `go` is the image that shows the language.
    void btnLangClick(engine::SceneObject* go);
    void OnSliderValueChanged(float f);
    void OnSliderPointerDown();
    void OnSliderPointerUp();
    void btnPlayClick();
    void btnPrevClick();
    void btnNextClick();
    // The top card of a marker picked on the globe: name, picture, spoken name then the
    // English one; a tap on the card opens the detail.
    void ShowPanelTop(const Entities::CountryList& c);
    void ShowPanelTop(const Entities::AllData& c);
    // The top card's backdrop: a release that was not a drag closes the card and hands the
    // release to the category buttons beneath.
    void PanelTopPointerDown();
    void PanelTopDrag();
    void PanelTopPointerUp(engine::PointerEventData& e);
    void btnEndAniClick();
    void ShowBtnEndAni(bool b);
    void ShowLinePrompt(bool show, const std::string& txt);
    // The unwrapped width of `s` laid out with the settings of `txt`.
    float GetTextPreferredWidth(engine::Text* txt, const std::string& s) const;
    const std::optional<Entities::AllData>& GetCurAllData() const { return curAllData; }

    // The body text of a lyric with `current` lit: `all` every line, `before` the lines ahead
    // of the lit one (every line when none is lit), `b` the lit line's position (0 for none).
    struct LyricText {
        std::string all;
        std::string before;
        int b = 0;
    };
    static LyricText BuildLyricText(const std::vector<LyricItem>& lines, const LyricItem* current);
    // The body's vertical scroll position for the lit line: w and W the widths of `before`
    // and of the whole text, b the lit line's position among n lines.
    static float LyricScrollY(float w, float W, int b, int n);
    // One step through a list of `count` with wrapping; a position outside it (-1) steps to
    // the last (previous) or the first (next).
    static int StepIndex(int pos, int count, bool next);
    // One step through groups of the given sizes with wrapping across groups (empty groups
    // are passed over): the (group, index) after or before (group, index).
    static std::pair<int, int> StepGroups(const std::vector<int>& sizes, int group, int index, bool next);

private:
    // Binds the detail's controls; runs in Awake.
    void AwakeDetail();
    void SetDetailTexts(const std::string& title, const std::string& body);
    void SetDetailPicture(const std::shared_ptr<engine::Sprite>& sprite);
    void SetCountryBadge(const Entities::Text& country, int32_t isModel);
    void ScrollBodyToTop();
    // The narration `file` after `delay` s, played as a new one with `explainId` (0 keeps the
    // running id) in the language in force when it arrives.
    void LoadNarration(const std::string& file, float delay, int32_t explainId);
    void LoadItemMusic(const Entities::Text& file, float delay);
    void LoadLyric(const Entities::Text& file);
    void SetPlayIcons(bool playing);
    // Opens the detail of the top card's record.
    void OpenFromPanelTop(const std::function<void()>& load);
    void ShowPanelTopCommon(const Entities::Text& name, const std::string& nameEn,
                            const std::shared_ptr<engine::Sprite>& picture, const Entities::Text& music,
                            const Entities::Text& nameAudio, const Entities::Text& nameEnAudio);
    void StepRouteStop(bool next);
    void StepCountry(bool next);
    void StepItem(bool next);
    void StepDetail(bool next);
    engine::Routine EnglishNameAfter(std::shared_ptr<engine::AudioClip> clip, std::string en);
    // The wait for the top card's spoken name to end before the English one is asked for.
    engine::RoutineHandle _routinePanelTopName;

    // What the progress tick last acted on. While nothing plays and none of it has changed, a
    // tick would write what the screen already shows, so the idle loop does not wake for it.
    struct ProgressSeen {
        bool valid = false, playing = false, stop = false, sliderOp = false;
        float pos = 0, length = 0;
        size_t lyricLines = 0;
        int32_t topic = 0;
        bool operator==(const ProgressSeen&) const = default;
    };
    ProgressSeen ProgressNow();
    bool ProgressHasWork();
    ProgressSeen _progressSeen;
};
