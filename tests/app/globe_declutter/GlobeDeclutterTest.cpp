// Crowded places on the real globe scene and the packaged content, driven as a child drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/MarkerDeclutter.h"
#include "app/globe/MarkerHorizon.h"
#include "app/main/MainManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "tests/app/globe_declutter/DeclutterProbe.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;
using globe_test::Seen;

namespace {

class GlobeDeclutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.Prepare("globe-declutter-test");
        ASSERT_TRUE(g.Load());
        tw = g.tw.get();
        mm = g.mm;
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        cam->IsModleContinuousRotate = false;
        SceneObject* img = mm->earth->FindChild("Img");
        ASSERT_NE(img, nullptr);
        declutter = img->GetComponent<MarkerDeclutter>();
        ASSERT_NE(declutter, nullptr);
        // Animated markers show their first frames.
        g.Frames(10);
    }

    // Flies the view over a place at a path position, as a list entry does, and waits for it.
    void FlyTo(float lng, float lat, float level) {
        cam->Move(EarthExtention::Conversion({lng, lat}), level, 0, nullptr, 0.1f);
        for (int i = 0; i < 600 && cam->_isMove; ++i) tw->Step();
        ASSERT_FALSE(cam->_isMove);
        g.Frames(3);
    }

    globe_test::GlobeScene g;
    TestWorld* tw = nullptr;
    MainManager* mm = nullptr;
    CamOp* cam = nullptr;
    MarkerDeclutter* declutter = nullptr;
};

// Over Europe and over the Caribbean, far, halfway and near: no two things drawn cover each other
// by more than a quarter of the smaller, no marker or bubble covers a sea name, a bubble stands
// for its hidden, untappable members, and nearer views need fewer bubbles.
TEST_F(GlobeDeclutterTest, AtEveryZoomNothingCoversMoreThanAQuarterAndSeaNamesStayFree) {
    struct Place {
        const char* name;
        float lng, lat;
    };
    int farBubbles = 0;
    for (const Place& place : {Place{"Europe", 12, 50}, Place{"the Caribbean", -70, 17}}) {
        int grouped[3] = {0, 0, 0};
        const float levels[3] = {0, 5, float(cam->maxZoomIndex)};
        for (int z = 0; z < 3; ++z) {
            SCOPED_TRACE(std::string(place.name) + " at path position " + std::to_string(levels[z]));
            FlyTo(place.lng, place.lat, levels[z]);
            const std::vector<Seen> seen = globe_test::SeenMarkers(*mm, *declutter);
            ASSERT_FALSE(seen.empty());
            for (size_t a = 0; a < seen.size(); ++a)
                for (size_t b = a + 1; b < seen.size(); ++b) {
                    const float o = ScreenBox::Overlap(seen[a].box, seen[b].box);
                    const float limit = 0.25f * std::min(seen[a].box.Area(), seen[b].box.Area());
                    EXPECT_LE(o, limit + 1.0f) << seen[a].object->name << " and " << seen[b].object->name;
                }
            for (const ScreenBox& label : globe_test::SeenLabels(*mm->earth))
                for (const Seen& s : seen)
                    EXPECT_LE(ScreenBox::Overlap(label, s.box), 1.0f) << s.object->name << " covers a sea name";
            for (const Seen& s : seen) {
                if (!s.bubble) continue;
                auto* bubble = s.object->GetComponent<MarkerBubble>();
                ASSERT_GE(bubble->members, 2);
                EXPECT_EQ(int(bubble->group.size()), bubble->members);
                grouped[z] += bubble->members;
                // A calm, large target: at least 96 px on the 1080-line reference screen.
                EXPECT_GE(s.box.Height(), 96.0f * float(Screen::height) / 1080.0f - 1);
                for (auto& m : bubble->group) {
                    ASSERT_TRUE(m);
                    EXPECT_FALSE(m->GetComponent<SpriteRenderer>()->enabled()) << m->name;
                    if (auto* col = m->GetComponent<Collider>()) {
                        EXPECT_FALSE(col->enabled) << m->name;
                    }
                }
            }
        }
        EXPECT_GT(grouped[0], 0) << place.name << " is crowded from afar";
        EXPECT_LT(grouped[2], grouped[0]) << "near, " << place.name << "'s places stand apart";
        farBubbles += grouped[0];
    }
    EXPECT_GT(farBubbles, 0);
}

// A tap on a bubble flies the camera nearer, over the middle of its group, where its members
// spread into smaller bubbles; tapping on, the child reaches a place standing on its own and
// opens its card.
TEST_F(GlobeDeclutterTest, ATapOnABubbleComesNearerToItsGroup) {
    FlyTo(12, 50, 0);
    auto biggestBubble = [&](const std::vector<Ref<SceneObject>>* among) {
        MarkerBubble* best = nullptr;
        for (const Seen& s : globe_test::SeenMarkers(*mm, *declutter)) {
            if (!s.bubble) continue;
            auto* b = s.object->GetComponent<MarkerBubble>();
            if (among && std::none_of(among->begin(), among->end(), [&](const Ref<SceneObject>& m) {
                    return std::any_of(b->group.begin(), b->group.end(),
                                       [&](const Ref<SceneObject>& x) { return x.get() == m.get(); });
                }))
                continue;
            if (!best || b->members > best->members) best = b;
        }
        return best;
    };
    MarkerBubble* bubble = biggestBubble(nullptr);
    ASSERT_NE(bubble, nullptr) << "Europe from afar shows a bubble";
    const std::vector<Ref<SceneObject>> group = bubble->group;
    SceneObject* standing = nullptr;
    for (int tap = 0; tap < 3 && !standing; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap + 1));
        const int members = bubble->members;
        const Vector3 middle = bubble->localPoint;
        const float before = cam->PathPos();
        const ScreenBox box = globe_test::SpriteBox(*bubble->gameObject());
        ASSERT_TRUE(Succeeded(tw->Tap(box.Centre())));
        EXPECT_TRUE(cam->_isMove) << "the tap starts a flight";
        for (int i = 0; i < 600 && cam->_isMove; ++i) tw->Step();
        ASSERT_FALSE(cam->_isMove);
        g.Frames(3);
        EXPECT_NEAR(cam->PathPos(), std::min(CamOp::MoveLevel, std::floor(before) + bubble->zoomSteps), 0.01f);
        // The group's middle is now before the camera, near the middle of the screen.
        const Vector3 s = Camera::main()->WorldToScreenPoint(mm->earth->transform().TransformPoint(middle));
        EXPECT_NEAR(s.x, float(Screen::width) / 2, float(Screen::width) * 0.2f);
        EXPECT_NEAR(s.y, float(Screen::height) / 2, float(Screen::height) * 0.3f);
        // Its members have more room now: no bubble holds them all.
        MarkerBubble* next = biggestBubble(&group);
        EXPECT_TRUE(!next || next->members < members) << members << " places still share one bubble";
        for (auto& m : group) {
            ASSERT_TRUE(m);
            if (m->GetComponent<SpriteRenderer>()->enabled() && m->GetComponent<BoxCollider>()) standing = m.get();
        }
        if (!next) break;
        bubble = next;
    }
    ASSERT_NE(standing, nullptr) << "a place of the group stands on its own";
    ASSERT_TRUE(Succeeded(tw->Tap(standing->GetPath())));
    EXPECT_TRUE(g.ui->panelTop->activeSelf()) << standing->name << " opens its card";
    // While it pulses it stays in sight: its neighbours make room, it does not join them.
    for (int i = 0; i < 40; ++i) {
        g.Frames(1);
        ASSERT_TRUE(standing->GetComponent<SpriteRenderer>()->enabled()) << "frame " << i;
    }
}

}  // namespace
