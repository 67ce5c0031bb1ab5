/*
 * Registers the component types with the scene loader by expanding one name list twice: first into
 * declarations of the registration functions, then into calls to them. RegisterAppComponents runs
 * the engine's own registration first, then goes through the list from top to bottom. It ends by
 * pointing a static hook of the browser's pop-up at the sidebar's handler, which lets the pop-up
 * open the sidebar without the browser code naming the viewer. Run it before a scene that names
 * these components is loaded.
 */
#include "app/AppComponents.h"

#include "app/browser/ClickShowOrHide.h"
#include "app/viewer/SidebarPanel_3D.h"
#include "engine/physics/Collider.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UIComponents.h"

// Each line names a component registered with GLOBE_COMPONENT in its own .cpp file.
#define GLOBE_APP_COMPONENTS(X) \
    X(SplashSceneScript)        \
    X(EmptyScene)               \
    X(MainManager)              \
    X(AAManager)                \
    X(AssetMgr)                 \
    X(AssetSprite)              \
    X(AssetText)                \
    X(AssetAudioClip)           \
    X(ResourceManager)          \
    X(CanvasDownload)           \
    X(EarthWebRequest)          \
    X(AudioManager)             \
    X(SoundBtnChange)           \
    X(CamOp)                    \
    X(CamRotateControl)         \
    X(CrossPlatform)            \
    X(AndroidVSVistar)          \
    X(EarthPoints)              \
    X(LineManager)              \
    X(UIMain)                   \
    X(SpriteGif)                \
    X(CanvasTip)                \
    X(CanvasOverlay)            \
    X(PopDetail)                \
    X(AniSprite)                \
    X(AutoHide)                 \
    X(AutoRectTransform)        \
    X(OnUIClicked)              \
    X(LogCanvas)                \
    X(GetClickBtn)              \
    X(Country_Title)            \
    X(LookAtCam)                \
    X(MarkerHorizon)            \
    X(EarthTiles)               \
    X(MarkerDeclutter)          \
    X(MarkerBubble)             \
    X(EarthClick)               \
    X(AutoRing)                 \
    X(EarthControl)             \
    X(RotateSkybox)             \
    X(NightLights)              \
    X(GlobeSurface)             \
    X(SunLight)                 \
    X(MoonPhase)                \
    X(ClickRayCastHitControl)   \
    X(UI3D)                     \
    X(UI3DAni)                  \
    X(EarthLine)                \
    X(EarthLinePoint)           \
    X(AndroidTestBtn)           \
    X(Load)                     \
    X(UIContro)                 \
    X(ExplainPanel)             \
    X(SearchBtn)                \
    X(ClickShowOrHide)          \
    X(CountryView)              \
    X(Country_Item)             \
    X(JingXuan)                 \
    X(ParkItem)                 \
    X(AnimalItem)               \
    X(MuseumItem)               \
    X(MonumentItem)             \
    X(ReligioustItem)           \
    X(VacationItem)             \
    X(FilmItem)                 \
    X(MemorialItem)             \
    X(RedItem)                  \
    X(NaturalItem)              \
    X(Model3DItem)              \
    X(Attractions_Item)         \
    X(Park)                     \
    X(GetParkBtn)               \
    X(BtnClick)                 \
    X(ReadCountryJson)          \
    X(Model)                    \
    X(ModelPanel)               \
    X(Model3DPanel)             \
    X(CamShowModel)             \
    X(ShowModelControl)         \
    X(SidebarPanel_3D)          \
    X(SpriteListID)

// Pastes each listed name onto GlobeRegister_, so X(CamOp) becomes the declaration void
// GlobeRegister_CamOp(); at global scope. The list needs no component headers for this, since only
// the name is used. A misspelled entry still compiles here, because a declaration needs no
// definition; it shows up at link time, when the call below finds no such function.
#define GLOBE_DECLARE(T) void GlobeRegister_##T();
GLOBE_APP_COMPONENTS(GLOBE_DECLARE)
#undef GLOBE_DECLARE

void RegisterAppComponents() {
    // The engine's own components that the view's scene files use.
    engine::RegisterPhysicsComponents();
    engine::RegisterCameraRigComponents();
    engine::RegisterRenderComponents();
    engine::RegisterUIComponents();
// The second expansion turns X(CamOp) into the call GlobeRegister_CamOp(); and so refers to each
// registration function by name, which makes the linker bring in the code that defines it. Both
// expansions read the same list, so adding a component takes one new entry there, with a backslash
// after every entry but the last.
#define GLOBE_CALL(T) GlobeRegister_##T();
    GLOBE_APP_COMPONENTS(GLOBE_CALL)
#undef GLOBE_CALL
    // The browser's pop-up hands a place to the narration sidebar. The sidebar's panel starts
    // hidden, so it cannot say so itself; the viewer is built on the browser, not under it.
    ClickShowOrHide::onOpenSidebar = &SidebarPanel_3D::OpenFromPopUp;
}
