// The globe as a child sees it, on the real globe scene and the packaged content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/MarkerDeclutter.h"
#include "app/globe/MarkerHorizon.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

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

    // How far apart the Moon's and the globe's discs are on the screen, as an angle seen from the
    // main camera: each sphere fills a cone, and two cones meet only when the angle between
    // their axes is below the sum of their half angles. Positive means the discs are apart.
    float MoonClearance() {
        const Vector3 eye = Camera::main()->transform().position();
        auto* moon = tw->world().Find("MoonPlace/moon")->GetComponent<SphereCollider>();
        auto* globe = mm->earth->GetComponent<SphereCollider>();
        auto cone = [&](const SphereCollider& s, Vector3& axis) {
            const Vector3 d = s.worldCenter() - eye;
            axis = d / d.magnitude();
            return std::asin(std::min(1.0f, s.worldRadius() / d.magnitude()));
        };
        Vector3 a, b;
        const float ra = cone(*moon, a), rb = cone(*globe, b);
        const float between = std::acos(std::clamp(Vector3::Dot(a, b), -1.0f, 1.0f));
        return between - ra - rb;
    }

    // Whether a bubble shown now stands for the marker.
    bool InBubble(const SceneObject* m) {
        auto* d = mm->earth->FindChild("Img")->GetComponent<MarkerDeclutter>();
        for (auto& b : d->Bubbles())
            if (b && b->activeInHierarchy())
                for (auto& member : b->GetComponent<MarkerBubble>()->group)
                    if (member.get() == m) return true;
        return false;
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

// The Moon keeps its own place while the globe spins and is dragged: it never crosses the
// globe's disc, and a child can still tap it open afterwards.
TEST_F(GlobeLookTest, TheMoonStaysBesideTheGlobeThroughSpinsAndDrags) {
    const Vector2 mid(float(Screen::width) / 2, float(Screen::height) / 2);
    auto expectClear = [&](const std::string& when) {
        for (float pos : {0.0f, float(cam->maxZoomIndex) / 2, float(cam->maxZoomIndex)}) {
            cam->SetPathPos(pos);
            g.Frames(1);
            EXPECT_GT(MoonClearance(), 0.0f) << when << ", path position " << pos;
        }
        cam->SetPathPos(0);
        g.Frames(1);
    };
    expectClear("at the start");
    cam->IsModleContinuousRotate = true;
    for (int i = 0; i < 4; ++i) {
        g.Frames(30);
        expectClear("spinning");
    }
    cam->IsModleContinuousRotate = false;
    struct Swipe {
        Vector2 by;
    };
    for (const Swipe& s : {Swipe{{300, 0}}, Swipe{{300, 0}}, Swipe{{0, 200}}, Swipe{{-300, -150}}, Swipe{{300, 0}},
                           Swipe{{300, 0}}, Swipe{{0, -250}}, Swipe{{300, 0}}}) {
        ASSERT_TRUE(Succeeded(tw->Drag(mid - s.by * 0.5f, mid + s.by * 0.5f, 12)));
        g.Frames(3);
        expectClear("just after a drag");
        g.Frames(60);
        expectClear("after the drag coasted");
    }
    ASSERT_TRUE(Succeeded(tw->Tap("MoonPlace/moon")));
    g.Frames(30);
    EXPECT_EQ(g.ui->GetCurIndex(1), 99) << "the Moon opened";
}

// Markers leave at the globe's edge. For every marker of the packaged content, judged by where
// its point on the globe faces: beyond the limb it is neither drawn nor hit by a ray through
// the spot where it would show; well inside it shows in full; close to the limb it is fading.
// A marker standing high above its point is tied to it by a stalk that comes and goes with it.
TEST_F(GlobeLookTest, MarkersPastTheLimbAreNeitherDrawnNorTappableAndHighOnesKeepAStalk) {
    const Vector2 mid(float(Screen::width) / 2, float(Screen::height) / 2);
    Camera* camera = Camera::main();
    const float globeRadius = mm->earth->GetComponent<SphereCollider>()->worldRadius();
    int farSide = 0, fading = 0, full = 0, stalks = 0;
    auto check = [&](const std::string& when) {
        g.Frames(1);
        const Vector3 eye = camera->transform().position();
        const Vector3 centre = mm->earth->transform().position();
        for (auto& group : mm->earthSprites)
            for (auto& slot : group)
                for (auto& m : slot) {
                    if (!m || !m->activeInHierarchy()) continue;
                    auto* sr = m->GetComponent<SpriteRenderer>();
                    ASSERT_NE(sr, nullptr);
                    auto* col = m->GetComponent<Collider>();
                    // Judged by the place the marker stands on; its picture stands above it.
                    Vector3 placed;
                    ASSERT_TRUE(MarkerHorizon::FootOf(*m, placed));
                    const Vector3 up = (placed - centre).normalized();
                    const Vector3 point = centre + up * globeRadius;
                    // A marker gathered into a bubble or moved off a sea name is the declutter's.
                    const bool gathered = InBubble(m.get());
                    // Degrees the camera stands above the point's horizon.
                    const float height = std::asin(Vector3::Dot(up, (eye - point).normalized())) * 180.0f / 3.14159265f;
                    SCOPED_TRACE(when + ", marker " + m->name + ", " + std::to_string(height) + " degrees");
                    // A marker standing high above its point keeps a stalk down to it while shown.
                    const float standing = (placed - centre).magnitude() - globeRadius;
                    Transform* stalk = nullptr;
                    for (int k = 0; k < m->transform().childCount(); ++k)
                        if (m->transform().GetChild(k)->gameObject()->name == "stalk")
                            stalk = m->transform().GetChild(k);
                    if (standing > 0.3f) {
                        ASSERT_NE(stalk, nullptr);
                        auto* line = stalk->gameObject()->GetComponent<LineRenderer>();
                        ASSERT_TRUE(line && line->positionCount() == 2);
                        const Vector3 foot = line->positions[0], tip = line->positions[1];
                        EXPECT_NEAR((foot - centre).magnitude(), globeRadius, 1e-3f) << "it stands on the globe";
                        EXPECT_GE(Vector3::Dot(tip - foot, up), 0.0f);
                        EXPECT_LE((tip - foot).magnitude(), standing + 1e-4f) << "and ends at the picture";
                        const bool gap = (tip - foot).magnitude() > 0;
                        EXPECT_EQ(line->enabled(), sr->enabled() && gap);
                        if (line->enabled()) ++stalks;
                    } else if (stalk) {
                        // Only a marker moved off a sea name has a line: from its place to its picture.
                        auto* line = stalk->gameObject()->GetComponent<LineRenderer>();
                        if (line->enabled()) {
                            const Vector3 tip = line->positions[1];
                            EXPECT_GT((tip - placed).magnitude(), 0.01f);
                        }
                    }
                    if (height < -0.01f) {
                        ++farSide;
                        EXPECT_FALSE(sr->enabled());
                        if (col) {
                            EXPECT_FALSE(col->enabled);
                        }
                        const Vector3 at = camera->WorldToScreenPoint(m->transform().position());
                        RaycastHit hit;
                        if (Physics::Raycast(camera->ScreenPointToRay({at.x, at.y}), hit)) {
                            EXPECT_NE(hit.collider->gameObject(), m.get()) << "a hidden marker was hit";
                        }
                    } else if (height > 0.5f && height < 7.5f) {
                        ++fading;
                        EXPECT_TRUE(sr->enabled() || gathered);
                        EXPECT_GT(sr->color.a, 0.0f);
                        EXPECT_LT(sr->color.a, 1.0f);
                    } else if (height > 8.5f) {
                        ++full;
                        EXPECT_TRUE(sr->enabled() || gathered);
                        EXPECT_EQ(sr->color.a, 1.0f);
                        if (col) {
                            EXPECT_EQ(col->enabled, sr->enabled());
                        }
                    }
                }
    };
    for (float pos : {0.0f, float(cam->maxZoomIndex)}) {
        cam->SetPathPos(pos);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(Succeeded(tw->Drag(mid - Vector2(150, 0), mid + Vector2(150, 0), 10)));
            g.Frames(40);
            check("path position " + std::to_string(pos) + ", after drag " + std::to_string(i));
        }
    }
    EXPECT_GT(farSide, 0);
    EXPECT_GT(fading, 0);
    EXPECT_GT(full, 0);
    EXPECT_GT(stalks, 0);
}

}  // namespace
