// Scroll views: normalised position, dragging with inertia and elastic ends, and the
// recycling list.
#include <gtest/gtest.h>

#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

// Remembers the item a recycled cell was last told to show.
class RecordingCell : public Behaviour, public IScrollCell {
public:
    int index = -1;
    int shows = 0;
    void ScrollCellIndex(int i) override {
        index = i;
        ++shows;
    }
};

class Scroll : public UIFixture {
protected:
    // A 600 x 400 viewport centred on the screen (x 660..1260, y 340..740) with a mask.
    template <class T = ScrollRect>
    T* MakeView(float contentHeight) {
        RectTransform* view = MakeAt("Scroll View", nullptr, {960, 540}, {600, 400});
        view->gameObject()->AddComponent<UIImage>();
        view->gameObject()->AddComponent<Mask>();
        RectTransform* content =
            Make("Content", view->gameObject(), {0, 1}, {1, 1}, {0, 0}, {0, contentHeight}, {0.5f, 1});
        auto* s = view->gameObject()->AddComponent<T>();
        s->content = content;
        s->horizontal = false;
        return s;
    }
    float ContentY(ScrollRect* s) { return s->content->anchoredPosition().y; }
};

TEST_F(Scroll, NormalisedPositionRoundTrips) {
    ScrollRect* s = MakeView(2000);
    Frame();
    EXPECT_FLOAT_EQ(s->verticalNormalizedPosition(), 1.0f);  // at the top
    for (float v : {0.3f, 0.0f, 0.75f, 1.0f}) {
        SCOPED_TRACE(v);
        s->SetVerticalNormalizedPosition(v);
        EXPECT_NEAR(s->verticalNormalizedPosition(), v, 1e-4f);
        EXPECT_NEAR(ContentY(s), (1 - v) * (2000 - 400), 0.02f);
    }
    // (1, 1) is the top; a content no wider than the view does not move sideways.
    s->SetVerticalNormalizedPosition(0.2f);
    s->SetNormalizedPosition({1, 1});
    EXPECT_NEAR(ContentY(s), 0, 0.02f);
    EXPECT_NEAR(s->content->anchoredPosition().x, 0, 0.02f);
    // A content shorter than the view rests at its top and reads as the top.
    s->content->SetSizeDelta({0, 100});
    EXPECT_FLOAT_EQ(s->verticalNormalizedPosition(), 1.0f);
}

TEST_F(Scroll, DragCarriesOnWithInertiaAndReportsItsPosition) {
    ScrollRect* s = MakeView(3000);
    std::vector<float> reported;
    s->onValueChanged.AddListener([&](Vector2 p) { reported.push_back(p.y); });
    Frame();
    // A quick upward flick: 300 px in five frames.
    Drag({960, 400}, {960, 700}, 5);
    const float released = ContentY(s);
    EXPECT_GT(released, 250);
    Frame(10);
    EXPECT_GT(ContentY(s), released + 50);  // still moving after the finger left
    EXPECT_TRUE(tw.RunUntil([&] { return s->velocity() == Vector2::zero(); }, 600));
    const float rest = ContentY(s);
    Frame(5);
    EXPECT_FLOAT_EQ(ContentY(s), rest);
    ASSERT_GE(reported.size(), 3u);
    // Scrolling down the list moves the normalised position from 1 towards 0.
    EXPECT_LT(reported.back(), reported.front());
    EXPECT_NEAR(reported.back(), s->verticalNormalizedPosition(), 1e-4f);
}

TEST_F(Scroll, ElasticEndsGiveAndSpringBack) {
    ScrollRect* s = MakeView(2000);
    Frame();
    // Pulled down 300 px past the top: the content follows less than the finger.
    TouchDown({960, 600});
    for (int i = 1; i <= 6; ++i) TouchMove({960, 600 - 50.0f * i});
    const float stretched = ContentY(s);
    EXPECT_LT(stretched, -20);
    EXPECT_GT(stretched, -300);
    TouchUp({960, 300});
    Frame(60);
    EXPECT_NEAR(ContentY(s), 0, 0.5f);
    // Clamped views never leave their ends.
    s->movementType = ScrollRect::MovementType::Clamped;
    TouchDown({960, 600});
    for (int i = 1; i <= 6; ++i) TouchMove({960, 600 - 50.0f * i});
    EXPECT_NEAR(ContentY(s), 0, 0.01f);
    TouchUp({960, 300});
}

TEST_F(Scroll, DraggingAListDoesNotPressTheButtonItStartedOn) {
    ScrollRect* s = MakeView(2000);
    RectTransform* row = Make("row", s->content->gameObject(), {0, 1}, {1, 1}, {0, -100}, {0, 100}, {0.5f, 1});
    row->gameObject()->AddComponent<UIImage>();
    auto* b = row->gameObject()->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Frame();
    // Row spans y 540..640 on screen.
    Drag({960, 600}, {960, 750}, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(ContentY(s), 100);
    s->SetVerticalNormalizedPosition(1);
    Frame(2);
    TouchDown({960, 600});
    TouchUp({960, 600});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Scroll, RecyclingListShowsFiveThousandItemsWithAHandfulOfCells) {
    auto* list = MakeView<RecyclingList>(0);
    RectTransform* tmpl = MakeAt("cell", nullptr, {0, 0}, {600, 100});
    tmpl->gameObject()->AddComponent<UIImage>();
    tmpl->gameObject()->AddComponent<RecordingCell>();
    tmpl->gameObject()->SetActive(false);
    list->cellTemplate = tmpl->gameObject();
    list->totalCount = 5000;
    std::vector<int> callbackIndices;
    list->onCellShown = [&](SceneObject*, int i) { callbackIndices.push_back(i); };
    Frame();

    EXPECT_EQ(list->firstShownIndex(), 0);
    EXPECT_LE(list->cellObjectCount(), 7);
    EXPECT_EQ(callbackIndices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(list->content->rect().height, 500000);
    auto check = [&] {
        // Every shown cell sits where its item belongs and was told its index.
        for (int i = list->firstShownIndex(); i <= list->lastShownIndex(); ++i) {
            SceneObject* cell = list->CellAt(i);
            ASSERT_NE(cell, nullptr) << i;
            EXPECT_EQ(cell->GetComponent<RecordingCell>()->index, i);
            const float top = 740 - (i * 100 - ContentY(list));
            EXPECT_NEAR(RectTransform::Of(cell)->GetWorldRect().yMax(), top, 0.05f) << i;
        }
    };
    check();

    list->SetVerticalNormalizedPosition(0.5f);
    Frame();
    const int middle = int((500000 - 400) * 0.5f / 100);
    EXPECT_LE(list->firstShownIndex(), middle);
    EXPECT_GE(list->lastShownIndex(), middle + 3);
    EXPECT_LE(list->cellObjectCount(), 8);
    check();

    list->RefillCells();
    EXPECT_EQ(list->firstShownIndex(), 0);
    EXPECT_NEAR(ContentY(list), 0, 0.01f);

    // At 3000 px a second, cell 100 (10,000 px down) is reached after 3.3 s.
    list->ScrollToCell(100, 3000);
    Frame(100);
    EXPECT_LT(ContentY(list), 9000);
    Frame(120);
    EXPECT_NEAR(ContentY(list), 10000, 0.5f);
    EXPECT_LE(list->firstShownIndex(), 100);
    check();
    // Speed 0 jumps; the end stops at the last full view.
    list->ScrollToCell(4999, 0);
    EXPECT_NEAR(ContentY(list), 500000 - 400, 0.5f);
    Frame();
    EXPECT_EQ(list->lastShownIndex(), 4999);
    check();
    // Fewer items: the content shrinks and the list refills from the top.
    list->totalCount = 3;
    list->RefillCells();
    Frame();
    EXPECT_EQ(list->lastShownIndex(), 2);
    EXPECT_FLOAT_EQ(list->content->rect().height, 300);
}

}  // namespace
}  // namespace engine::uitest
