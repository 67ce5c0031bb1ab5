#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"

using namespace engine;

// The fixture is a quad facing +Z in glTF's right-handed frame, at z = 0.5, its picture red
// on top and blue below.
TEST(Model, GltfArrivesMirroredIntoTheLeftHandedFrameWithItsPicture) {
    auto model = ModelAsset::Load("models/render_check_quad.gltf");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshes.size(), 1u);
    const Mesh& m = *model->meshes[0];
    ASSERT_EQ(m.vertices.size(), 4u);
    ASSERT_EQ(m.indices.size(), 6u);
    EXPECT_EQ(m.vertices[2], Vector3(1, 1, -0.5f));
    EXPECT_EQ(m.normals[0], Vector3(0, 0, -1));
    EXPECT_EQ(m.uv[0], Vector2(0, 0));  // the bottom-left corner samples the bottom of the picture
    EXPECT_EQ(m.uv[2], Vector2(1, 1));
    // Its front now faces -Z: corners clockwise from there, Cross(b - a, c - a) towards -Z.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        Vector3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
        EXPECT_LT(Vector3::Cross(b - a, c - a).z, 0);
    }
    ASSERT_EQ(model->meshMaterials[0].size(), 1u);
    auto tex = model->meshMaterials[0][0]->GetTexture("_MainTex");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->GetPixel(0, 1), Color32(255, 0, 0));  // top row
    EXPECT_EQ(tex->GetPixel(1, 0), Color32(0, 0, 255));

    auto root = model->Instantiate();
    SceneObject* quad = root->FindChild("Quad");
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->transform().localPosition, Vector3(0, 0, -2));
    auto* mr = quad->GetComponent<MeshRenderer>();
    ASSERT_TRUE(mr);
    EXPECT_EQ(mr->mesh, model->meshes[0]);

    std::vector<std::shared_ptr<Material>> mats;
    auto merged = model->MergedMesh(mats);
    EXPECT_EQ(merged->vertices[2], Vector3(1, 1, -2.5f));
    EXPECT_EQ(mats.size(), 1u);
}

TEST(Model, MissingOrBrokenFilesLogAndGiveNothing) {
    LogCapture log;
    EXPECT_EQ(ModelAsset::Load("models/none.glb"), nullptr);
    EXPECT_TRUE(log.ContainsError("models/none.glb"));
    const uint8_t junk[] = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 12, 0, 0, 0};
    EXPECT_EQ(ModelAsset::FromGlb(junk, "junk.glb"), nullptr);
    EXPECT_TRUE(log.ContainsError("junk.glb"));
}

// Loads by path share one model while anything holds it; once nothing does, the model (its
// converted meshes and pictures) is gone, and a later load reads the file again.
TEST(Model, ALoadIsSharedWhileHeldAndFreedOnceNothingHoldsIt) {
    const size_t before = ModelAsset::LiveCachedModels();
    auto a = ModelAsset::Load("models/render_check_quad.gltf");
    auto b = ModelAsset::Load("models/render_check_quad.gltf");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ModelAsset::LiveCachedModels(), before + 1);

    // What a mesh renderer keeps: the merged mesh and the materials, not the model.
    std::vector<std::shared_ptr<Material>> mats;
    auto merged = a->MergedMesh(mats);
    std::weak_ptr<ModelAsset> model = a;
    a.reset();
    b.reset();
    EXPECT_TRUE(model.expired());
    EXPECT_EQ(ModelAsset::LiveCachedModels(), before);
    EXPECT_EQ(merged->vertices.size(), 4u);
    ASSERT_EQ(mats.size(), 1u);
    EXPECT_EQ(mats[0]->GetTexture("_MainTex")->GetPixel(0, 1), Color32(255, 0, 0));

    auto again = ModelAsset::Load("models/render_check_quad.gltf");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->meshes.size(), 1u);
}
