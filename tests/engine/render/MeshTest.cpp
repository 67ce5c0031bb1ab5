#include <gtest/gtest.h>

#include "engine/render/Mesh.h"

using namespace engine;

namespace {
Vector3 GlobePoint(float lon, float lat, float r) {
    float lo = lon * Mathf::Deg2Rad, la = lat * Mathf::Deg2Rad;
    return Vector3(std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)) * r;
}

// Every triangle's Cross(b - a, c - a) points away from `inside`: front faces wind clockwise
// seen from outside.
void ExpectOutwardWinding(const Mesh& m, Vector3 inside) {
    int bad = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
        Vector3 n = Vector3::Cross(b - a, c - a);
        if (n.sqrMagnitude() < 1e-12f) continue;
        if (Vector3::Dot(n, (a + b + c) / 3.0f - inside) <= 0) ++bad;
    }
    EXPECT_EQ(bad, 0) << m.name;
}
}  // namespace

TEST(Mesh, SphereFollowsTheGlobeConventionAtKnownPoints) {
    auto m = Mesh::CreateSphere(10.0f, 8, 4);  // a vertex every 45 degrees of longitude
    struct Case {
        float lon, lat;
        Vector2 uv;
    };
    const Case cases[] = {
        {0, 0, {0.5f, 0.5f}},    // longitude 0 on +X, the middle of the picture
        {90, 0, {0.75f, 0.5f}},  // +90 on +Z
        {-90, 0, {0.25f, 0.5f}},
        {-180, 45, {0.0f, 0.75f}},  // the seam, north of the equator: the upper part of the picture
        {180, -45, {1.0f, 0.25f}},
    };
    for (const Case& c : cases) {
        Vector3 want = GlobePoint(c.lon, c.lat, 10.0f);
        size_t found = m->vertices.size();
        for (size_t i = 0; i < m->vertices.size(); ++i)
            if (Vector3::ApproxEqual(m->vertices[i], want, 1e-3f) && std::fabs(m->uv[i].x - c.uv.x) < 1e-4f) found = i;
        ASSERT_LT(found, m->vertices.size()) << "no vertex at lon " << c.lon << " lat " << c.lat;
        EXPECT_NEAR(m->uv[found].y, c.uv.y, 1e-4f);
        EXPECT_TRUE(Vector3::ApproxEqual(m->normals[found], want / 10.0f, 1e-4f));
    }
    EXPECT_TRUE(Vector3::ApproxEqual(m->bounds().extents, Vector3(10, 10, 10), 1e-3f));
    ExpectOutwardWinding(*m, Vector3::zero());
}

TEST(Mesh, BuiltinsWindOutwardAndAreCachedByName) {
    ExpectOutwardWinding(*Mesh::CreateCube(2.0f), Vector3::zero());
    ExpectOutwardWinding(*Mesh::Builtin("shell:10"), Vector3::zero());
    // The quad faces -Z: its front is seen by a camera looking along +Z.
    ExpectOutwardWinding(*Mesh::CreateQuad(), Vector3(0, 0, 1));

    EXPECT_EQ(Mesh::Builtin("sphere:10"), Mesh::Builtin("sphere:10"));
    EXPECT_NEAR(Mesh::Builtin("sphere")->bounds().extents.x, 0.5f, 1e-4f);
    EXPECT_GT(Mesh::Builtin("shell:10")->bounds().extents.x, 10.0f);
    EXPECT_EQ(Mesh::Builtin("sphere:-1"), nullptr);
    EXPECT_EQ(Mesh::Builtin("sphere:x"), nullptr);
    EXPECT_EQ(Mesh::Builtin("teapot"), nullptr);
    // A sphere of its own grid: 48 columns, 24 rows (the doubled seam column included).
    auto coarse = Mesh::Builtin("sphere:2.7:48");
    ASSERT_NE(coarse, nullptr);
    ExpectOutwardWinding(*coarse, Vector3::zero());
    EXPECT_EQ(coarse->vertices.size(), size_t(49 * 25));
    EXPECT_NE(coarse, Mesh::Builtin("sphere:2.7"));
    for (const char* bad : {"sphere:2.7:", "sphere:2.7:47", "sphere:2.7:4", "sphere:2.7:48x", "shell:10:48"})
        EXPECT_EQ(Mesh::Builtin(bad), nullptr) << bad;
}
