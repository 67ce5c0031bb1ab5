// The globe as a child sees it, on the real globe scene and the packaged content.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "tests/support/GlobeScene.h"

using namespace engine;

namespace {

class GlobeLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.Prepare("globe-look-test");
        ASSERT_TRUE(g.Load());
        tw = g.tw.get();
        mm = g.mm;
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        cam->IsModleContinuousRotate = false;
        g.Frames(2);
    }

    // The first marker of a slot of the marker table.
    SceneObject* FirstMarker(size_t group, size_t slot) {
        if (group >= mm->earthSprites.size() || slot >= mm->earthSprites[group].size()) return nullptr;
        for (auto& m : mm->earthSprites[group][slot])
            if (m) return m.get();
        return nullptr;
    }

    globe_test::GlobeScene g;
    TestWorld* tw = nullptr;
    MainManager* mm = nullptr;
    CamOp* cam = nullptr;
};

// A jump along the path in one write sizes the markers for where the camera lands, not for
// where it was: the far end shows them at scaleMax, the near end at scaleMin.
TEST_F(GlobeLookTest, MarkersAreSizedForThePathPositionAZoomLandsOn) {
    SceneObject* country = FirstMarker(0, 0);
    SceneObject* item = FirstMarker(1, 0);
    ASSERT_TRUE(country && item) << "the packaged content has country and scenic-spot markers";
    const float nearEnd = float(cam->maxZoomIndex);
    ASSERT_GT(nearEnd, 0.0f);
    struct Case {
        float from, to, k;
    };
    for (const Case& c : {Case{nearEnd, 0, mm->scaleMax}, Case{0, nearEnd, mm->scaleMin}}) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        cam->SetPathPos(c.from);
        cam->SetPathPos(c.to);
        EXPECT_FLOAT_EQ(country->transform().localScale.y, mm->spritesCountryScale * c.k);
        EXPECT_FLOAT_EQ(country->transform().localScale.x, -mm->spritesCountryScale * c.k);
        EXPECT_FLOAT_EQ(item->transform().localScale.y, mm->spritesScale * c.k);
        g.Frames(1);
        EXPECT_FLOAT_EQ(item->transform().localScale.y, mm->spritesScale * c.k) << "and it stays so";
    }
}

}  // namespace
