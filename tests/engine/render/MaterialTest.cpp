#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialJson.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

using namespace engine;

namespace {
// Returns null when the source is refused, after recording a failure with the parser's message.
// The _blend default of 0.25 and the Transparent queue are relied on by the tests below.
std::shared_ptr<Shader> TestShader() {
    std::string err;
    auto sh = Shader::FromSource("Test/Props", R"(
#pragma queue Transparent
#pragma blend Additive
#pragma zwrite Off
#pragma cull Off
#pragma property _blend 0.25
#pragma property _Tint (1,0.5,0,1)
#pragma property _Detail black
#ifdef VERTEX
void main() { gl_Position = vec4(0.0); }
#endif
#ifdef FRAGMENT
out vec4 c;
void main() { c = vec4(1.0); }
#endif
)",
                                 err);
    EXPECT_TRUE(sh) << err;
    return sh;
}
}  // namespace

TEST(Shader, PragmasSetTheRenderStateAndDefaults) {
    auto sh = TestShader();
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->state().queue, RenderQueue::Transparent);
    EXPECT_EQ(sh->state().blend, BlendMode::Additive);
    EXPECT_FALSE(sh->state().zWrite);
    EXPECT_EQ(sh->state().cull, CullMode::Off);
    ASSERT_TRUE(sh->FindDefault("_Detail"));
    EXPECT_TRUE(sh->FindDefault("_Detail")->isTexture);
    // The source only tests VERTEX with #ifdef, so the define found here must have been added
    // while the stage was built; without it main() would be compiled out.
    EXPECT_NE(sh->vertexSource().find("#define VERTEX"), std::string::npos);

    std::string err;
    // Both stage blocks are present, so the unknown blend word is the only reason left to refuse,
    // and the message must name it. The next source fails for its missing fragment block.
    EXPECT_FALSE(
        Shader::FromSource("bad", "#pragma blend Sideways\n#ifdef VERTEX\n#endif\n#ifdef FRAGMENT\n#endif\n", err));
    EXPECT_NE(err.find("Sideways"), std::string::npos);
    EXPECT_FALSE(Shader::FromSource("half", "#ifdef VERTEX\n#endif\n", err));
}

TEST(Material, StoresPropertiesByNameWithShaderDefaults) {
    Material m(TestShader());
    EXPECT_FLOAT_EQ(m.GetFloat("_blend"), 0.25f);  // the shader's default
    m.SetFloat("_blend", 0.8f);
    EXPECT_FLOAT_EQ(m.GetFloat("_blend"), 0.8f);
    EXPECT_EQ(m.GetColor("_Tint"), Color(1, 0.5f, 0, 1));
    m.SetColor("_Tint", Color::red());
    EXPECT_EQ(m.GetColor("_Tint"), Color::red());
    EXPECT_FLOAT_EQ(m.GetFloat("_Rotation", 7.0f), 7.0f);  // neither set nor declared
    EXPECT_FALSE(m.HasProperty("_Rotation"));

    auto tex = std::make_shared<Texture>(2, 2);
    // Versions are compared with an earlier reading, not with a fixed number, so the sets above
    // may move the counter by any amount.
    uint32_t v = m.version();
    m.SetTexture("_Texture0", tex);
    EXPECT_GT(m.version(), v);
    EXPECT_EQ(m.GetTexture("_Texture0"), tex);
    m.SetTexture("_Texture0", nullptr);
    EXPECT_EQ(m.GetTexture("_Texture0"), nullptr);
    // The queue comes from the shader until the material sets its own.
    EXPECT_EQ(m.renderQueue(), RenderQueue::Transparent);
    m.SetRenderQueue(2000);
    EXPECT_EQ(m.renderQueue(), 2000);
}

// A behaviour that writes a property every frame with the value it already holds must not make
// a still frame look changed; any real change, a type change included, does.
TEST(Material, OnlyASetThatChangesSomethingMovesTheVersion) {
    Material m(TestShader());
    auto tex = std::make_shared<Texture>(2, 2);
    m.SetFloat("_Rotation", 30);
    m.SetColor("_Tint", Color::red());
    m.SetTexture("_Texture0", tex);
    // Read after the first round of sets, so the identical second round must leave it where it is.
    uint32_t v = m.version();
    m.SetFloat("_Rotation", 30);
    m.SetColor("_Tint", Color::red());
    m.SetTexture("_Texture0", tex);
    EXPECT_EQ(m.version(), v);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order on one material, each starting from what the last one left. The
    // vector case needs this: _Tint is already blue, (0, 0, 1, 1), so only the type differs. The
    // new texture has the old one's size, yet counts as a change because it is another object.
    const Case cases[] = {
        {"a new value", [&] { m.SetFloat("_Rotation", 30.5f); }},
        {"a new colour", [&] { m.SetColor("_Tint", Color::blue()); }},
        {"the same numbers as another type", [&] { m.SetVector("_Tint", Vector4(0, 0, 1, 1)); }},
        {"another texture", [&] { m.SetTexture("_Texture0", std::make_shared<Texture>(2, 2)); }},
        {"a float where a texture was", [&] { m.SetFloat("_Texture0", 0); }},
    };
    for (const Case& c : cases) {
        v = m.version();
        c.change();
        EXPECT_GT(m.version(), v) << c.what;
    }
}

TEST(Material, RenderersShareUntilOneAsksForItsOwnCopy) {
    World world;
    auto shared = std::make_shared<Material>(TestShader());
    auto* a = world.CreateObject("a")->AddComponent<MeshRenderer>();
    auto* b = world.CreateObject("b")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    shared->SetFloat("_blend", 0.5f);
    EXPECT_FLOAT_EQ(b->sharedMaterial()->GetFloat("_blend"), 0.5f);

    // From here on a holds its private copy, which starts with the shared values (0.5) and then
    // goes its own way, while b stays on the shared material.
    Material* own = a->material();
    ASSERT_NE(own, shared.get());
    EXPECT_EQ(a->material(), own);  // made once
    EXPECT_FLOAT_EQ(own->GetFloat("_blend"), 0.5f);
    own->SetFloat("_blend", 1.0f);
    EXPECT_FLOAT_EQ(shared->GetFloat("_blend"), 0.5f);
    EXPECT_EQ(b->sharedMaterial(), shared);

    // A copy of the renderer shares what the original holds, and makes its own copy on demand.
    auto* c = world.Instantiate(*a->gameObject())->GetComponent<MeshRenderer>();
    // The original now holds its own copy, so that is what the new renderer shares, not the first
    // shared material.
    EXPECT_EQ(c->sharedMaterial().get(), own);
    EXPECT_NE(c->material(), own);
}

TEST(Shader, FilesShareStagesThroughIncludesOfTheShaderFolder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "shader-includes";
    // Clears whatever an interrupted run left behind, so only the files written below can be
    // found.
    fs::remove_all(dir);
    fs::create_directories(dir / "Common");
    std::ofstream(dir / "Common" / "Stage.glsl") << "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n";
    // This file has no vertex block of its own. A shader lacking a stage is refused, so finding it
    // at all depends on the include being pulled in.
    std::ofstream(dir / "Uses.glsl") << "#pragma queue Overlay\n#include \"Common/Stage.glsl\"\n"
                                        "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    std::ofstream(dir / "Escapes.glsl") << "#include \"../outside.glsl\"\n";
    Shader::SetFolder(dir.string());
    {
        LogCapture log;
        auto sh = Shader::Find("Uses");
        ASSERT_TRUE(sh) << log.Joined();
        EXPECT_NE(sh->vertexSource().find("gl_Position = vec4(0.0)"), std::string::npos);
        // The include line must be replaced by the file's text, since plain GLSL has no #include.
        EXPECT_EQ(sh->vertexSource().find("#include"), std::string::npos);
        EXPECT_EQ(Shader::Find("Escapes"), nullptr);
        EXPECT_TRUE(log.ContainsError("bad include"));
    }
    fs::remove_all(dir);
}

TEST(Material, ATextureWrittenAsAnObjectCarriesItsDroppedLevelsAndBadOnesAreRefused) {
    std::string err;
    auto json = Json::Parse(R"({"shader": "Unlit/Texture",
        "_MainTex": {"texture": "textures/render_check_globe.png", "droppedLevels": 2}})",
                            err);
    ASSERT_TRUE(json) << err;
    auto m = MaterialFromJson(*json, err);
    ASSERT_TRUE(m) << err;
    auto t = m->GetTexture("_MainTex");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->droppedLevels, 2);
    // Two halvings would give 64, so 256 shows that dropped levels do not alter the reported
    // width.
    EXPECT_EQ(t->width(), 256) << "the picture keeps its size";

    // In turn: no texture name, a negative level count, and a number where the name belongs. All
    // three are valid JSON, so the refusal has to come from building the material.
    for (const char* bad :
         {R"({"shader": "Unlit/Texture", "_MainTex": {"droppedLevels": 1}})",
          R"({"shader": "Unlit/Texture", "_MainTex": {"texture": "textures/tree.png", "droppedLevels": -1}})",
          R"({"shader": "Unlit/Texture", "_MainTex": {"texture": 3}})"}) {
        SCOPED_TRACE(bad);
        auto j = Json::Parse(bad, err);
        ASSERT_TRUE(j) << err;
        // Emptied so that the property name looked for below comes from this call and not from the
        // previous round's message.
        err.clear();
        EXPECT_FALSE(MaterialFromJson(*j, err));
        EXPECT_NE(err.find("_MainTex"), std::string::npos) << err;
    }
}
