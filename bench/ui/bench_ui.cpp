// UI frame costs: a 200-row list laid out and turned into geometry every frame (the lists of
// the main UI create every row), and a 5,000-item recycling list scrolled every frame. The
// GL variants add drawing the draw list offscreen (skipped without a GL context).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIComponents.h"
#include "engine/ui/UIRenderer.h"

using namespace engine;

namespace {

// Times UI layout and draw-list building for long lists on a 1920 x 1080 canvas. The scene
// supplies a masked scroll view, and the benchmarks fill its content with rows of one shared
// design. The two 200-row cases keep every row alive and call the layout and then the draw-list
// build themselves inside the loop; the recycling case hands a single template row to the list and
// steps the whole world. The names here repeat every six rows.
const char* kNames[] = {"中国 China", "日本 Japan", "埃及 Egypt", "法国 France", "巴西 Brazil", "澳大利亚 Australia"};

// Anchors are fractions of the parent. Where the two anchors are equal, size is the real size;
// where they differ, it is added to the anchored span, so a negative width insets the rectangle.
RectTransform* Rect_(World& w, const char* name, SceneObject* parent, Vector2 amin, Vector2 amax, Vector2 pos,
                     Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = w.CreateObject(name, parent);
    RectTransform* rt = RectTransform::Ensure(*o);
    rt->SetAnchors(amin, amax);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
}

// A row as the lists draw one: a rounded card, a masked picture, a name and a second line.
void FillRow(World& w, SceneObject* row, int i) {
    row->AddComponent<RoundedImage>()->cornerRadius = 24;
    RectTransform* frame = Rect_(w, "Image", row, {0, 1}, {0, 1}, {16, -16}, {80, 80}, {0, 1});
    frame->gameObject()->AddComponent<RoundedImage>()->cornerRadius = 20;
    // The rounded frame only shapes the clipping and is not drawn itself.
    frame->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    // At 112 in an 80 frame, the centred picture overhangs by 16 on each side, which gives the
    // mask something to cut.
    Rect_(w, "Image", frame->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {112, 112})
        ->gameObject()
        ->AddComponent<UIImage>();
    // Stretches with the row: in a 472 wide row it is 472 - 140 = 332 wide, starts at 116 and
    // leaves 24 at the right.
    auto* name =
        Rect_(w, "name", row, {0, 1}, {1, 1}, {116, -12}, {-140, 50}, {0, 1})->gameObject()->AddComponent<Text>();
    name->fontSize = 34;
    name->SetText(kNames[i % 6]);
    // Starts at 62 down, exactly where the name ends (12 + 50).
    auto* sub =
        Rect_(w, "continent", row, {0, 1}, {1, 1}, {116, -62}, {-140, 38}, {0, 1})->gameObject()->AddComponent<Text>();
    sub->fontSize = 26;
    sub->SetText("第 " + std::to_string(i + 1) + " 行 · Row " + std::to_string(i + 1) + "<color=#BFBFBF> (" +
                 std::to_string(i) + ")");
}

// The raw pointers refer to objects owned by the world and are dead once its roots are destroyed.
// The scroll pointer is null until View is called.
struct Scene {
    TestWorld tw;
    SceneObject* canvasObject;
    Canvas* canvas;
    ScrollRect* scroll = nullptr;
    Scene() {
        RegisterUIComponents();
        // Set before the canvas exists, so the first layout below already uses this size.
        Screen::width = 1920;
        Screen::height = 1080;
        canvasObject = tw.world().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        canvasObject->AddComponent<CanvasScaler>();
        canvas->UpdateLayout();
    }
    RectTransform* View(bool recycling) {
        RectTransform* view = Rect_(tw.world(), "Scroll View", canvasObject, {0, 0}, {0, 0}, {960, 540}, {500, 900});
        view->gameObject()->AddComponent<UIImage>();
        view->gameObject()->AddComponent<Mask>();
        // Pinned to the top edge with a top pivot, so the content grows downwards and a larger
        // anchored y scrolls further down the list.
        RectTransform* content =
            Rect_(tw.world(), "Content", view->gameObject(), {0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1});
        scroll = recycling ? view->gameObject()->AddComponent<RecyclingList>()
                           : view->gameObject()->AddComponent<ScrollRect>();
        scroll->content = content;
        scroll->horizontal = false;
        return content;
    }
};

// One offscreen context for the GL variants.
GraphicsContext* Gl() {
    // Created on first use and kept until the program ends, so repeated benchmark runs share one
    // context.
    static std::unique_ptr<GraphicsContext> ctx = [] {
        GraphicsOptions o;
        o.width = 1920;
        o.height = 1080;
        o.headless = true;
        return GraphicsContext::Create(o);
    }();
    return ctx->hasGL() ? ctx.get() : nullptr;
}

void List200(benchmark::State& state, bool gl) {
    // Declared before the scene so that it outlives it. It stays null in the CPU variant, and the
    // loop tests it to decide whether to draw.
    std::unique_ptr<RenderPipeline> pipeline;
    if (gl) {
        if (!Gl()) {
            state.SkipWithError("no GL context");
            return;
        }
        Gl()->MakeCurrent();
        pipeline = RenderPipeline::Create(*Gl());
    }
    Scene s;
    RectTransform* content = s.View(false);
    auto* vg = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    vg->padding = {14, 14, 14, 14};
    vg->spacing = 12;
    // Rows keep their own height of 112. With spacing and padding the content is 200 * 112 + 199 *
    // 12 + 28 = 24,816 high.
    vg->childControlHeight = false;
    vg->childForceExpandWidth = true;
    content->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 200; ++i) {
        RectTransform* row =
            Rect_(s.tw.world(), "item", content->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 112});
        FillRow(s.tw.world(), row->gameObject(), i);
    }
    s.tw.Step();
    float y = 0;
    for (auto _ : state) {
        // The list moves a little every frame, as under a finger.
        y = y > 20000 ? 0 : y + 37;
        // The offset peaks at 20,017 before going back to 0, so the 900 high view is always full
        // of rows.
        content->SetAnchoredPosition({0, y});
        s.canvas->UpdateLayout();
        s.canvas->BuildDrawList();
        if (pipeline) {
            UIRenderer::Shared().DrawNow(pipeline->device(), {s.canvas});
            Image px;
            pipeline->device().ReadPixels(nullptr, 0, 0, 1, 1, px);  // waits for the GPU
        }
        benchmark::DoNotOptimize(s.canvas->drawList().vertices.data());
    }
    state.counters["graphicsDrawn"] = s.canvas->drawList().graphicsDrawn;
    state.counters["triangles"] = double(s.canvas->drawList().indices.size() / 3);
    s.tw.world().DestroyAllRoots();
}

void BM_List200_LayoutAndDrawList(benchmark::State& state) {
    List200(state, false);
}
void BM_List200_LayoutDrawListAndGL(benchmark::State& state) {
    List200(state, true);
}

// Building the 200 rows and their first layout: what filling a list costs once.
void BM_List200_Build(benchmark::State& state) {
    Scene s;
    RectTransform* content = s.View(false);
    auto* vg = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    vg->childControlHeight = false;
    content->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            RectTransform* row =
                Rect_(s.tw.world(), "item", content->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 112});
            FillRow(s.tw.world(), row->gameObject(), i);
        }
        s.canvas->UpdateLayout();
        s.canvas->BuildDrawList();
        // Teardown and the new empty content are untimed, so each iteration builds all 200 rows
        // from nothing.
        state.PauseTiming();
        s.tw.world().DestroyImmediate(content->gameObject());
        content = Rect_(s.tw.world(), "Content", s.scroll->gameObject(), {0, 1}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 1});
        vg = content->gameObject()->AddComponent<VerticalLayoutGroup>();
        vg->childControlHeight = false;
        content->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit =
            ContentSizeFitter::FitMode::PreferredSize;
        // The old content is gone, so the scroll view must point at the new one before the next
        // layout.
        s.scroll->content = content;
        state.ResumeTiming();
    }
    s.tw.world().DestroyAllRoots();
}

// A whole frame (input, updates, the list recycling its cells, layout, draw list) of a
// 5,000-item list scrolled 37 px a frame.
void BM_Recycling5000_ScrollFrame(benchmark::State& state) {
    Scene s;
    RectTransform* content = s.View(true);
    // Valid because View(true) created exactly this type.
    auto* list = static_cast<RecyclingList*>(s.scroll);
    RectTransform* tmpl = Rect_(s.tw.world(), "cell", s.canvasObject, {0, 0}, {0, 0}, {0, 0}, {500, 112});
    FillRow(s.tw.world(), tmpl->gameObject(), 0);
    tmpl->gameObject()->AddComponent<CellIndexLabel>()->format = "第 {0} 项 · Item {0}";
    // The template only serves as a pattern for cells, so it is hidden.
    tmpl->gameObject()->SetActive(false);
    list->cellTemplate = tmpl->gameObject();
    list->totalCount = 5000;
    list->spacing = {0, 12};
    s.tw.Step();
    float y = 0;
    for (auto _ : state) {
        // One item takes 112 + 12 = 124 px. The offset returns to 0 after passing 619,000 of
        // 620,000, while the items left still fill the view.
        y = y > 5000 * 124 - 1000 ? 0 : y + 37;
        content->SetAnchoredPosition({0, y});
        s.tw.Step();
    }
    state.counters["cells"] = list->cellObjectCount();
    state.counters["graphicsDrawn"] = s.canvas->drawList().graphicsDrawn;
    s.tw.world().DestroyAllRoots();
}

}  // namespace

BENCHMARK(BM_List200_LayoutAndDrawList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List200_LayoutDrawListAndGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List200_Build)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Recycling5000_ScrollFrame)->Unit(benchmark::kMicrosecond);
