#pragma once
// A material is a shader plus named properties, set by name as the view does ("_MainTex",
// "_blend", "_Texture0", "_Rotation"). Every property name the shader declares as a uniform
// receives the value set here, or the shader's default.
//
// Sharing: a material is held by shared_ptr. Renderers that name the same material share it
// (a change shows on all of them); Renderer::material() gives a renderer its own copy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

enum class MaterialPropertyType { Float, Vector, Color, Texture };

struct MaterialProperty {
    std::string name;
    MaterialPropertyType type = MaterialPropertyType::Float;
    Vector4 value;  // floats use x; colours are (r, g, b, a)
    std::shared_ptr<Texture> texture;
};

class Material {
public:
    explicit Material(std::shared_ptr<Shader> shader);
    // Looks the shader up by name; a missing shader leaves the material undrawable (logged).
    explicit Material(std::string_view shaderName);
    // A copy is an independent material with the same shader and property values.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    // Shared materials by file: "materials/Trees" reads data/materials/Trees.json
    // ({"shader": "...", "<property>": value, ...}) once; every caller gets the same material.
    static std::shared_ptr<Material> Load(const std::string& path);
    static void ClearCache();
    // The materials renderers use when none is set.
    static const std::shared_ptr<Material>& DefaultSprite();  // "Sprites/Default"
    static const std::shared_ptr<Material>& DefaultText();    // "Text"
    static const std::shared_ptr<Material>& DefaultLine();    // "Sprites/Default", its own instance
    static const std::shared_ptr<Material>& DefaultMesh();    // "Standard"

    std::string name;

    const std::shared_ptr<Shader>& shader() const { return _shader; }
    void SetShader(std::shared_ptr<Shader> shader);
    // -1 (the default) means the shader's queue.
    int renderQueue() const;
    void SetRenderQueue(int queue);

    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int value) { SetFloat(name, float(value)); }
    void SetColor(std::string_view name, Color value);
    void SetVector(std::string_view name, Vector4 value);
    // Null clears the property (the shader's default texture is used).
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);

    // The stored value, else the shader's declared default, else `fallback`.
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    int GetInt(std::string_view name, int fallback = 0) const { return int(GetFloat(name, float(fallback))); }
    Color GetColor(std::string_view name, Color fallback = Color::white()) const;
    Vector4 GetVector(std::string_view name, Vector4 fallback = {}) const;
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    bool HasProperty(std::string_view name) const;

    // "_Color" and "_MainTex", as most shaders call them.
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    const std::vector<MaterialProperty>& properties() const { return _props; }
    // Changes with every property or shader change; renderers compare it to skip redraws.
    uint32_t version() const { return _version; }

private:
    MaterialProperty* Find(std::string_view name);
    const MaterialProperty* Find(std::string_view name) const;
    MaterialProperty& Slot(std::string_view name, MaterialPropertyType type);
    bool Holds(std::string_view name, MaterialPropertyType type, Vector4 value) const;
    void SetValue(std::string_view name, MaterialPropertyType type, Vector4 value);

    std::shared_ptr<Shader> _shader;
    std::vector<MaterialProperty> _props;
    int _queue = -1;
    uint32_t _version = 1;
};

}  // namespace engine
