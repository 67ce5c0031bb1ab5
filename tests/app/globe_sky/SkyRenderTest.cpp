// The day and the night drawn where the Sun puts them: the real globe scene and the packaged
// content rendered offscreen for a fixed time and again twelve hours later, probed at places
// all over the visible face of the globe. A place the formula puts in daylight is lit, one it
// puts in the night is dark (or city-lit), and half a day later the two swap; a child's drag
// carries the lit half round with the globe.
// GLOBE_RENDER_KEEP=prefix keeps the pictures as prefix-<n>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/SolarPosition.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

struct Place {
    float lng, lat;
};

struct Probe {
    Place place;
    float sun;    // cosine of the Sun's angle from the zenith there, by the formula
    float value;  // brightness of the drawn pixel: its largest channel
    Vector2 screen;
};

// One run of the globe scene at a fixed time, with the globe turned to `globeY` and still.
class SkyRun {
public:
    globe_test::GlobeScene g;
    std::unique_ptr<RenderPipeline> pipeline;
    double time = 0;
    static inline int shot = 0;

    ::testing::AssertionResult Start(const char* iso, float globeY) {
        g.Prepare("globe-sky-render");
        ViewSettings::Current().hasTime = true;
        time = *ViewSettings::ParseTime(iso);
        ViewSettings::Current().time = time;
        pipeline = RenderPipeline::Create(Gl());
        if (!pipeline->isGL()) return ::testing::AssertionFailure() << "no GL pipeline";
        RenderPipeline::Install(g.tw->world());
        if (auto r = g.Load(); !r) return r;
        CamOp::Intance->IsModleContinuousRotate = false;
        // The markers stand over the surface and would hide it from the probes.
        for (const char* layer : {"Img", "Text", "Text (1)"})
            if (SceneObject* o = g.mm->earth->FindChild(layer)) o->SetActive(false);
        g.mm->earth->transform().SetLocalEulerAngles({0, globeY, 0});
        g.Frames(30);
        return ::testing::AssertionSuccess();
    }

    // The places on a 10-degree grid that face the camera well inside the limb, drawn now.
    std::vector<Probe> Look(const std::vector<Place>& only = {}) {
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(std::string(keep) + "-" + std::to_string(shot++) + ".png", err);
        }
        const Camera* cam = Camera::main();
        const Transform& globe = g.mm->earth->transform();
        const Vector3 sun = SolarPosition::SunDirectionInGlobe(time);
        std::vector<Place> places = only;
        if (places.empty())
            for (int lat = -50; lat <= 50; lat += 10)
                for (int lng = -180; lng < 180; lng += 10) places.push_back({float(lng), float(lat)});
        std::vector<Probe> out;
        for (const Place& p : places) {
            const Vector3 local = EarthExtention::Conversion({p.lng, p.lat});
            const Vector3 world = globe.TransformPoint(local);
            const Vector3 toCam = (cam->transform().position() - world).normalized();
            if (Vector3::Dot(globe.TransformDirection(local).normalized(), toCam) < 0.45f) continue;
            const Vector3 s = cam->WorldToScreenPoint(world);
            if (s.x < 4 || s.y < 4 || s.x > kW - 4 || s.y > kH - 4) continue;
            const Color32 c = img.GetPixel(int(s.x), int(s.y));
            out.push_back({p, Vector3::Dot(sun, local / EarthExtention::Radius), float(std::max({c.r, c.g, c.b})),
                           Vector2(s.x, s.y)});
        }
        return out;
    }
};

float Median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The globe's turn that puts the line between day and night across the middle of the view:
// the camera looks from the globe's -Z side, so the face it sees is longitude -90 turned by
// the globe's angle; the Sun's longitude 90 degrees from there puts the line down the centre.
float TerminatorFacing(double time) {
    const SunPlace s = SolarPosition::Sun(time);
    return float(s.subsolarLongitude) + 90.0f + 90.0f;
}

TEST(SkyRender, DayAndNightAreWhereTheSunPutsThemAndTurnWithTheGlobe) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    // The March equinox of 2027 at 12:00 UTC; then midnight UTC, half a day on.
    const char* noon = "2027-03-20T12:00:00Z";
    const char* midnight = "2027-03-21T00:00:00Z";
    const float globeY = TerminatorFacing(*ViewSettings::ParseTime(noon));

    std::vector<Probe> first;
    {
        SkyRun run;
        ASSERT_TRUE(run.Start(noon, globeY));
        first = run.Look();
        std::vector<float> day, night;
        std::vector<Place> lit;
        for (const Probe& p : first) {
            if (p.sun > 0.35f) day.push_back(p.value);
            if (p.sun < -0.35f) night.push_back(p.value);
            if (p.sun > 0.35f) lit.push_back(p.place);
        }
        ASSERT_GE(day.size(), 8u) << "the day side faces the camera in part";
        ASSERT_GE(night.size(), 8u) << "and the night side";
        // Mostly sea either side: lit sea is blue, the sea at night near black.
        EXPECT_GT(Median(day), 2.0f * Median(night)) << Median(day) << " vs " << Median(night);

        // A child turns the globe: the places lit before are as lit as they were, wherever
        // they now are on the screen.
        const Vector2 mid(kW / 2.0f, kH / 2.0f);
        ASSERT_TRUE(Succeeded(run.g.tw->Drag(mid - Vector2(120, 0), mid + Vector2(40, 0), 12)));
        run.g.Frames(40);
        const std::vector<Probe> dragged = run.Look(lit);
        int kept = 0, moved = 0;
        for (const Probe& b : dragged)
            for (const Probe& a : first) {
                if (a.place.lng != b.place.lng || a.place.lat != b.place.lat) continue;
                if (b.value >= 0.7f * a.value) ++kept;
                if (Vector2::Distance(a.screen, b.screen) > 30.0f) ++moved;
            }
        ASSERT_GE(dragged.size(), 6u);
        EXPECT_GE(moved, int(dragged.size()) * 9 / 10) << "the drag turned the globe";
        EXPECT_GE(kept, int(dragged.size()) * 9 / 10) << kept << " of " << dragged.size();
        run.g.tw->world().DestroyAllRoots();
    }
    {
        // Half a day on, at the same turn of the globe: day and night have swapped.
        SkyRun run;
        ASSERT_TRUE(run.Start(midnight, globeY));
        std::vector<Probe> later = run.Look();
        int swapped = 0, compared = 0;
        for (const Probe& a : first) {
            if (std::fabs(a.sun) < 0.35f) continue;
            for (const Probe& b : later) {
                if (b.place.lng != a.place.lng || b.place.lat != a.place.lat) continue;
                ++compared;
                const bool wasDay = a.sun > 0;
                if (wasDay ? a.value > 1.8f * b.value : b.value > 1.8f * a.value) ++swapped;
            }
        }
        ASSERT_GE(compared, 16);
        EXPECT_GE(swapped, compared * 9 / 10) << swapped << " of " << compared;
        run.g.tw->world().DestroyAllRoots();
    }
}

}  // namespace
