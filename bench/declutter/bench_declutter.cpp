// A thousand markers on the near half of a globe filling a 1280 x 720 screen, crowded the way
// places are (most in a few regions), with a dozen sea names: the declutter's whole decision per
// changed view, from world positions to the plan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/globe/MarkerDeclutter.h"
#include "engine/core/Math.h"

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

struct Scene {
    ScreenProjector view;
    std::vector<Vector3> points;
    std::vector<ScreenBox> labels;
};

// The fixed seed gives the same crowd on every run, so that timings can be compared.
Scene MakeScene(int markers) {
    Scene s;
    s.view.eye = {0, 0, -36};
    s.view.rotation = Quaternion::identity();
    s.view.toCamera = Quaternion::identity();
    // Half of a 60-degree field: tan(30°) is about 0.577.
    s.view.tanHalf = std::tan(30.0f * engine::Mathf::Deg2Rad);
    s.view.aspect = 1280.0f / 720.0f;
    s.view.width = 1280;
    s.view.height = 720;
    std::mt19937 rng(7);
    std::normal_distribution<float> spread(0, 0.25f);
    std::uniform_real_distribution<float> any(-1.2f, 1.2f);
    const Vector2 regions[] = {{0.2f, 0.8f}, {-0.3f, 0.4f}, {0.9f, 0.1f}, {-1.0f, -0.2f}, {0.4f, -0.6f}};
    for (int i = 0; i < markers; ++i) {
        // Every fourth marker is scattered widely, up to 1.2 radians in longitude and 0.72 in
        // latitude; the others gather around a region, so i = 6 falls near {-0.3, 0.4}.
        Vector2 ll = i % 4 == 0 ? Vector2(any(rng), any(rng) * 0.6f)
                                : regions[size_t(i) % 5] + Vector2(spread(rng), spread(rng));
        const float lng = ll.x, lat = ll.y;
        // Longitude and latitude 0 give (0, 0, -10.08), the point nearest the eye at z = -36; the
        // minus on z is what turns the crowd towards the camera.
        s.points.push_back(Vector3(std::cos(lat) * std::sin(lng), std::sin(lat), -std::cos(lat) * std::cos(lng)) *
                           10.08f);
    }
    // Names of 90 x 28 pixels in five staggered rows: i = 7 starts at (720, 220). Neighbours
    // overlap in x, but rows lie 35 apart, so no two boxes meet.
    for (int i = 0; i < 12; ++i) {
        const float x = 300 + 60.0f * float(i), y = 150 + 35.0f * float(i % 5);
        s.labels.push_back({x, y, x + 90, y + 28});
    }
    return s;
}

void BM_DeclutterDecision(benchmark::State& state) {
    const Scene scene = MakeScene(int(state.range(0)));
    // Boxes, solver and plan live outside the loop, and the reserve keeps push_back from
    // allocating inside the timing.
    std::vector<ScreenBox> boxes;
    boxes.reserve(scene.points.size());
    DeclutterSolver solver;
    DeclutterPlan plan;
    const float half = 0.19f;  // world half-size of a marker picture at the far zoom
    for (auto _ : state) {
        boxes.clear();
        for (const Vector3& p : scene.points) {
            // Starts inside out, so that the first corner sets all four sides.
            ScreenBox b{1e9f, 1e9f, -1e9f, -1e9f};
            // The picture stands on its point, 0.38 wide and high. Offsets along world x and y
            // face the camera only because the view's rotation is the identity.
            for (Vector2 c : {Vector2(-half, 0), Vector2(half, 0), Vector2(half, 2 * half), Vector2(-half, 2 * half)}) {
                const Vector3 s = scene.view.ToScreen(p + Vector3(c.x, c.y, 0));
                b.x0 = std::min(b.x0, s.x);
                b.y0 = std::min(b.y0, s.y);
                b.x1 = std::max(b.x1, s.x);
                b.y1 = std::max(b.y1, s.y);
            }
            boxes.push_back(b);
        }
        solver.Solve(boxes, scene.labels, 100.0f * 720.0f / 1080.0f, 1280, 720, plan);
        benchmark::DoNotOptimize(plan.owner.data());
    }
    int bubbles = 0;
    // A group is counted once, at the marker that owns itself, and only if it holds more than one:
    // owners {0, 0, 0, 3} with counts of 3 at 0 and 1 at 3 make one bubble.
    for (size_t i = 0; i < plan.owner.size(); ++i) bubbles += plan.owner[i] == int(i) && plan.count[i] > 1;
    state.counters["bubbles"] = float(bubbles);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DeclutterDecision)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The grid's part alone, on boxes measured once.
void BM_DeclutterGrid(benchmark::State& state) {
    const Scene scene = MakeScene(int(state.range(0)));
    std::vector<ScreenBox> boxes;
    for (const Vector3& p : scene.points) {
        const Vector3 s = scene.view.ToScreen(p);
        // The half-size in pixels at this point's depth: at 0.02 world units per pixel, 0.19
        // becomes 9.5 and the box 19 wide.
        const float h = 0.19f / scene.view.WorldPerPixel(s.z);
        boxes.push_back({s.x - h, s.y, s.x + h, s.y + 2 * h});
    }
    DeclutterSolver solver;
    DeclutterPlan plan;
    for (auto _ : state) {
        // Same arguments as in the full decision, so the gap between the two at 1000 markers is
        // roughly the cost of projecting the corners.
        solver.Solve(boxes, scene.labels, 100.0f * 720.0f / 1080.0f, 1280, 720, plan);
        benchmark::DoNotOptimize(plan.owner.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DeclutterGrid)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
