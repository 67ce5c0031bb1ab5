// The ocean names on the real globe scene: a name lying on the globe near its limb is seen
// edge-on, too thin to read, and is left out; turned to face the camera by a child's drag, it
// shows. The null renderer does the same collecting as the GL one, so no pixels are needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {
// Degrees between a label's way out of the globe and its way to the camera: 0 faces the
// camera, 90 lies at the limb.
float AngleToCamera(const TextMesh& label, Vector3 globeCentre) {
    const Vector3 p = label.transform().position();
    const Vector3 out = (p - globeCentre).normalized();
    const Vector3 toCamera = (Camera::main()->transform().position() - p).normalized();
    return std::acos(std::clamp(Vector3::Dot(out, toCamera), -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
}  // namespace

TEST(GlobeLabels, AnOceanNameAtTheLimbIsLeftOutUntilADragTurnsItToTheCamera) {
    globe_test::GlobeScene g;
    g.Prepare("globe-labels-test");
    auto pipeline = RenderPipeline::CreateNull();
    RenderPipeline::Install(g.tw->world());
    ASSERT_TRUE(g.Load());
    CamOp::Intance->IsModleContinuousRotate = false;
    g.Frames(2);

    ASSERT_TRUE(g.mm->transDaYangText);
    std::vector<TextMesh*> labels;
    for (const auto& o : g.mm->transDaYangText->gameObject()->children())
        if (SceneObject* t = o->FindChildOptional("Text (LBL)"))
            if (auto* tm = t->GetComponent<TextMesh>()) labels.push_back(tm);
    ASSERT_GE(labels.size(), 5u);
    const Vector3 centre = g.mm->earth->transform().position();

    // Facing the camera, a name shows; lying at the limb, it does not.
    auto check = [&](std::vector<TextMesh*>& atLimb) {
        int facing = 0;
        atLimb.clear();
        for (TextMesh* t : labels) {
            const float a = AngleToCamera(*t, centre);
            SCOPED_TRACE(t->text + " at " + std::to_string(a) + " degrees");
            if (a < 45) {
                ++facing;
                EXPECT_TRUE(t->isVisible());
            } else if (a > 84 && a < 96) {
                atLimb.push_back(t);
                EXPECT_FALSE(t->isVisible());
            }
        }
        return facing;
    };
    std::vector<TextMesh*> atLimb;
    EXPECT_GE(check(atLimb), 1);

    // A child turns the globe a quarter round or so, in a few drags, until a name that lay at
    // the limb faces the camera.
    TextMesh* turned = nullptr;
    for (int drag = 0; drag < 12 && !turned; ++drag) {
        std::vector<TextMesh*> before = atLimb;
        ASSERT_TRUE(Succeeded(g.tw->Drag({400, 360}, {900, 360}, 20)));
        g.Frames(90);  // the coasting settles
        check(atLimb);
        for (TextMesh* t : before)
            if (AngleToCamera(*t, centre) < 45) turned = t;
    }
    ASSERT_NE(turned, nullptr) << "no name came round from the limb";
    EXPECT_TRUE(turned->isVisible()) << turned->text;
}
