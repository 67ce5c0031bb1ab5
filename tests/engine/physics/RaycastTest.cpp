// Ray casts against every collider kind in a live test world: hits and their values, nearest
// first, back faces, what is ignored (disabled, inactive, other layers, beyond reach, rays
// that start inside), and shapes carried by scaled and rotated transforms.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// A unit quad in the XY plane facing -Z, the side a camera looking along +Z sees.
std::vector<Vector3> QuadFacingMinusZ(float half = 1.0f) {
    Vector3 a{-half, -half, 0}, b{-half, half, 0}, c{half, half, 0}, d{half, -half, 0};
    return {a, b, c, a, c, d};
}

// A closed cube of side 2 with outward-facing triangles.
std::vector<Vector3> Cube() {
    std::vector<Vector3> tris;
    // Each face: the quad above turned to face outward along one axis.
    const Quaternion faces[] = {Quaternion::Euler(0, 0, 0),  Quaternion::Euler(0, 180, 0),
                                Quaternion::Euler(0, 90, 0), Quaternion::Euler(0, -90, 0),
                                Quaternion::Euler(90, 0, 0), Quaternion::Euler(-90, 0, 0)};
    for (const Quaternion& q : faces)
        for (const Vector3& p : QuadFacingMinusZ()) tris.push_back(q * (p + Vector3(0, 0, -1)));
    return tris;
}

struct RaycastTest : ::testing::Test {
    TestWorld tw;
    void TearDown() override { Physics::queriesHitBackfaces = false; }

    SceneObject* Make(const char* name, Vector3 pos, SceneObject* parent = nullptr) {
        SceneObject* o = tw.world().CreateObject(name, parent);
        o->transform().localPosition = pos;
        return o;
    }
    BoxCollider* Box(const char* name, Vector3 pos, Vector3 size = {1, 1, 1}) {
        auto* b = Make(name, pos)->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    SphereCollider* Sphere(const char* name, Vector3 pos, float radius = 0.5f) {
        auto* s = Make(name, pos)->AddComponent<SphereCollider>();
        s->radius = radius;
        return s;
    }
    MeshCollider* Mesh(const char* name, Vector3 pos, const std::vector<Vector3>& tris) {
        auto* m = Make(name, pos)->AddComponent<MeshCollider>();
        m->SetTriangles(tris);
        return m;
    }
    static std::string NameOf(const RaycastHit& h) { return h.gameObject() ? h.gameObject()->name : "(none)"; }
};

const Ray kForward({0, 0, -10}, {0, 0, 1});

}  // namespace

TEST_F(RaycastTest, EachColliderKindReportsWhereAndHowItWasHit) {
    Box("box", {0, 0, 0}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_EQ(NameOf(hit), "box");
    EXPECT_FLOAT_EQ(hit.distance, 9.0f);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.point, {0, 0, -1}));
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, {0, 0, -1}));
    EXPECT_EQ(hit.triangleIndex, -1);
    tw.world().DestroyImmediate(hit.gameObject());

    Sphere("ball", {0, 1, 0}, 2.0f);
    ASSERT_TRUE(Physics::Raycast(Ray({0, 1, -10}, {0, 0, 1}), hit));
    EXPECT_EQ(NameOf(hit), "ball");
    EXPECT_FLOAT_EQ(hit.distance, 8.0f);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, {0, 0, -1}));
    tw.world().DestroyImmediate(hit.gameObject());

    Mesh("quad", {0, 0, 0}, QuadFacingMinusZ());
    ASSERT_TRUE(Physics::Raycast(Ray({0.5f, -0.5f, -4}, {0, 0, 1}), hit));
    EXPECT_EQ(NameOf(hit), "quad");
    EXPECT_FLOAT_EQ(hit.distance, 4.0f);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.point, {0.5f, -0.5f, 0}));
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, {0, 0, -1}));
    EXPECT_EQ(hit.triangleIndex, 1);  // the second triangle holds the lower right corner
    const Vector3 w = hit.barycentricCoordinate;
    EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-5);
}

TEST_F(RaycastTest, NearestHitFirstAcrossKinds) {
    Mesh("far quad", {0, 0, 6}, QuadFacingMinusZ(3));
    Sphere("middle ball", {0, 0, 3});
    Box("near box", {0, 0, 0});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_EQ(NameOf(hit), "near box");

    auto all = Physics::RaycastAll(kForward);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(NameOf(all[0]), "near box");
    EXPECT_EQ(NameOf(all[1]), "middle ball");
    EXPECT_EQ(NameOf(all[2]), "far quad");
    EXPECT_LT(all[0].distance, all[1].distance);
    EXPECT_LT(all[1].distance, all[2].distance);

    // maxDistance cuts the far ones off.
    EXPECT_EQ(Physics::RaycastAll(kForward, 12.6f).size(), 2u);
    EXPECT_EQ(Physics::RaycastAll(kForward, 9.0f).size(), 0u);
}

TEST_F(RaycastTest, BackFacesAreHitOnlyWhenAskedFor) {
    Mesh("quad", {0, 0, 0}, QuadFacingMinusZ());
    const Ray fromBehind({0, 0, 5}, {0, 0, -1});
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(fromBehind, hit));
    Physics::queriesHitBackfaces = true;
    ASSERT_TRUE(Physics::Raycast(fromBehind, hit));
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);

    // From inside a closed mesh every triangle faces away.
    Physics::queriesHitBackfaces = false;
    tw.world().DestroyImmediate(hit.gameObject());
    Mesh("cube", {0, 0, 0}, Cube());
    EXPECT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_FLOAT_EQ(hit.distance, 9.0f);
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0.3f, 0.2f, 1}), hit));
    Physics::queriesHitBackfaces = true;
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
}

TEST_F(RaycastTest, IgnoredColliders) {
    BoxCollider* disabled = Box("disabled", {0, 0, -4});
    disabled->enabled = false;
    SceneObject* hidden = Make("hidden parent", {0, 0, 0});
    Make("inside hidden", {0, 0, -2}, hidden)->AddComponent<SphereCollider>();
    hidden->SetActive(false);
    SceneObject* ignored = Make("ignore-raycast layer", {0, 0, 0});
    ignored->AddComponent<BoxCollider>();
    ignored->layer = Physics::IgnoreRaycastLayer;
    Box("on layer 8", {0, 0, 2})->gameObject()->layer = 8;
    Box("target", {0, 0, 4});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_EQ(NameOf(hit), "on layer 8");
    ASSERT_TRUE(Physics::Raycast(kForward, hit, Mathf::Infinity, Physics::DefaultRaycastLayers & ~(1 << 8)));
    EXPECT_EQ(NameOf(hit), "target");
    EXPECT_EQ(Physics::RaycastAll(kForward).size(), 2u);
    ASSERT_TRUE(Physics::Raycast(kForward, hit, Mathf::Infinity, Physics::AllLayers));
    EXPECT_EQ(NameOf(hit), "ignore-raycast layer");

    // Switching back on makes them hit again.
    disabled->enabled = true;
    hidden->SetActive(true);
    auto all = Physics::RaycastAll(kForward);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(NameOf(all[0]), "disabled");
    EXPECT_EQ(NameOf(all[1]), "inside hidden");

    // A template outside the world is never hit.
    auto detached = std::make_unique<SceneObject>("template");
    detached->AddComponent<BoxCollider>()->size = {100, 100, 100};
    EXPECT_EQ(Physics::RaycastAll(kForward).size(), 4u);
}

TEST_F(RaycastTest, RaysStartingInsideABoxOrSphereDoNotHitIt) {
    Box("box", {0, 0, 0}, {2, 2, 2});
    Sphere("ball", {0, 0, 5}, 1.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(NameOf(hit), "ball");
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 5}, {0, 0, 1}), hit));
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, -1}), hit));  // both behind
}

TEST_F(RaycastTest, ShapesFollowScaleAndRotation) {
    // A 1 x 1 x 1 box stretched to 6 along its own X, then turned 90 degrees about Y: its long
    // side now lies along world Z (+X turns to -Z).
    BoxCollider* box = Box("plank", {0, 0, 0});
    box->transform().localScale = {6, 1, 1};
    box->transform().localRotation = Quaternion::Euler(0, 90, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_FLOAT_EQ(hit.distance, 7.0f);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, {0, 0, -1}));
    ASSERT_TRUE(Physics::Raycast(Ray({-10, 0, 2.5f}, {1, 0, 0}), hit));
    EXPECT_FLOAT_EQ(hit.distance, 9.5f);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, {-1, 0, 0}));
    EXPECT_FALSE(Physics::Raycast(Ray({-10, 0, 3.5f}, {1, 0, 0}), hit));
    tw.world().DestroyImmediate(box->gameObject());

    // A sphere keeps its shape: the largest scale sets its radius.
    SphereCollider* ball = Sphere("ball", {0, 0, 0}, 0.5f);
    ball->transform().localScale = {1, 4, 2};
    ASSERT_TRUE(Physics::Raycast(Ray({10, 0, 0}, {-1, 0, 0}), hit));
    EXPECT_FLOAT_EQ(hit.distance, 8.0f);
    tw.world().DestroyImmediate(ball->gameObject());

    // A quad under a scaled, tilted parent: the hit follows the parent and the normal stays
    // perpendicular to the slanted surface.
    SceneObject* parent = Make("parent", {0, 0, 0});
    parent->transform().localScale = {2, 2, 2};
    parent->transform().localRotation = Quaternion::Euler(45, 0, 0);
    SceneObject* quad = Make("quad", {0, 0, 0}, parent);
    quad->AddComponent<MeshCollider>()->SetTriangles(QuadFacingMinusZ());
    ASSERT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_EQ(NameOf(hit), "quad");
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4);
    const Vector3 expectedNormal = Quaternion::Euler(45, 0, 0) * Vector3(0, 0, -1);
    EXPECT_TRUE(Vector3::ApproxEqual(hit.normal, expectedNormal, 1e-4f));
    // The tilted quad reaches 2 * cos 45 = 1.41 up; a ray at height 1.5 passes over it.
    EXPECT_TRUE(Physics::Raycast(Ray({0, 1.3f, -10}, {0, 0, 1}), hit));
    EXPECT_FALSE(Physics::Raycast(Ray({0, 1.5f, -10}, {0, 0, 1}), hit));

    // A mirroring scale keeps the sides the model had.
    quad->transform().localScale = {-1, 1, 1};
    EXPECT_TRUE(Physics::Raycast(kForward, hit));
}

TEST_F(RaycastTest, MeshWithoutTrianglesAsksTheMeshSourceOnce) {
    int asked = 0;
    MeshCollider::SetMeshSource([&](const SceneObject& o, std::vector<Vector3>& pos, std::vector<uint32_t>& idx) {
        ++asked;
        if (o.name != "rendered") return false;
        pos = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
        idx = {0, 1, 2, 0, 2, 3};
        return true;
    });
    Make("rendered", {0, 0, 0})->AddComponent<MeshCollider>();
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_TRUE(Physics::Raycast(kForward, hit));
    EXPECT_EQ(asked, 1);
    MeshCollider::SetMeshSource(nullptr);

    // Indices that point past the vertices drop their triangle.
    auto* m = Make("broken", {0, 0, 5})->AddComponent<MeshCollider>();
    m->SetMesh({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}}, {0, 1, 2, 0, 2, 9});
    EXPECT_EQ(m->triangleCount(), 1);
}
