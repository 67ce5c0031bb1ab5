#pragma once
// Component types known by name to scene and template files, with their typed fields.
//
//   GLOBE_COMPONENT(LookAtCam, FIELD(alwaysWorldUp), FIELD(path), FIELD(rotationSpeed));
//
// placed in the component's .cpp at namespace scope. A field's type decides how its value is
// read: numbers, booleans, text, vectors ([x, y, z]), colours ("#RRGGBB" or [r, g, b, a]),
// references by path ("@/Canvas/panelList/bg", "@./child"), templates ("@template:lineItem"),
// sprites ("@sprite:saUI/name"), assets ("@asset:key") and lists of any of these.
//
// Lifetime: process-wide, not an engine service. Types register once, in code, and the list
// never changes after; every engine reads the same one.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/json/Json.h"
#include "engine/scene/AssetRefs.h"

namespace engine {

// What a field reader needs from the loader: deferred reference resolution and templates.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // Resolves a path reference after the whole tree exists; `bind` receives the object.
    virtual void DeferObject(const std::string& path, std::function<bool(SceneObject*, std::string&)> bind) = 0;
    virtual bool LoadTemplate(const std::string& name, TemplateRef& out, std::string& error) = 0;
};

template <class T, class Enable = void>
struct FieldReader;  // static bool Read(const Json&, T&, FieldContext&, std::string& error)

struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const Json&, FieldContext&, std::string&)> read;
};

struct ComponentTypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
};

class ComponentRegistry {
public:
    template <class T>
    static void Register(const char* name, std::vector<FieldInfo> fields) {
        ComponentTypeInfo info;
        info.name = name;
        static const char* const typeName = name;
        info.create = [] {
            auto c = std::make_unique<T>();
            Stamp<T>(*c, typeName);
            return std::unique_ptr<Component>(std::move(c));
        };
        info.fields = std::move(fields);
        Add(std::move(info));
    }
    static const ComponentTypeInfo* Find(std::string_view name);
    static std::vector<std::string> Names();

private:
    template <class T>
    static void Stamp(T& c, const char* typeName) {
        c._typeName = typeName;
        if constexpr (std::is_copy_constructible_v<T>) {
            c._clone = [](const Component& src) -> std::unique_ptr<Component> {
                return std::make_unique<T>(static_cast<const T&>(src));
            };
        }
    }
    static void Add(ComponentTypeInfo info);
};

template <class Owner, class T>
FieldInfo MakeField(const char* name, T Owner::*member) {
    return FieldInfo{name, [member](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         return FieldReader<T>::Read(v, static_cast<Owner&>(c).*member, ctx, err);
                     }};
}

// ---- field readers ----

template <>
struct FieldReader<bool> {
    static bool Read(const Json& v, bool& out, FieldContext&, std::string& err) {
        if (v.IsBool()) {
            out = v.AsBool();
            return true;
        }
        if (v.IsNumber()) {
            out = v.AsNumber() != 0;
            return true;
        }
        err = std::string("expected a boolean, found ") + v.TypeName();
        return false;
    }
};

template <class T>
struct FieldReader<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const Json& v, T& out, FieldContext&, std::string& err) {
        if (!v.IsNumber()) {
            err = std::string("expected a number, found ") + v.TypeName();
            return false;
        }
        out = static_cast<T>(v.AsNumber());
        return true;
    }
};

template <class T>
struct FieldReader<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Read(const Json& v, T& out, FieldContext&, std::string& err) {
        if (!v.IsNumber()) {
            err = std::string("expected a number, found ") + v.TypeName();
            return false;
        }
        out = static_cast<T>(int(v.AsNumber()));
        return true;
    }
};

template <>
struct FieldReader<std::string> {
    static bool Read(const Json& v, std::string& out, FieldContext&, std::string& err) {
        if (v.IsString()) {
            out = v.AsString();
            return true;
        }
        if (v.IsNull()) {
            out.clear();
            return true;
        }
        err = std::string("expected a text, found ") + v.TypeName();
        return false;
    }
};

template <>
struct FieldReader<Vector2> {
    static bool Read(const Json& v, Vector2& o, FieldContext&, std::string& e) { return ReadFloats(v, &o.x, 2, e); }
};
template <>
struct FieldReader<Vector3> {
    static bool Read(const Json& v, Vector3& o, FieldContext&, std::string& e) { return ReadFloats(v, &o.x, 3, e); }
};
template <>
struct FieldReader<Vector4> {
    static bool Read(const Json& v, Vector4& o, FieldContext&, std::string& e) { return ReadFloats(v, &o.x, 4, e); }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldReader<Quaternion> {
    static bool Read(const Json& v, Quaternion& o, FieldContext&, std::string& e) {
        Vector3 eul;
        if (!ReadFloats(v, &eul.x, 3, e)) return false;
        o = Quaternion::Euler(eul);
        return true;
    }
};
template <>
struct FieldReader<Color> {
    static bool Read(const Json& v, Color& o, FieldContext&, std::string& e);
};
template <>
struct FieldReader<Rect> {
    static bool Read(const Json& v, Rect& o, FieldContext&, std::string& e) { return ReadFloats(v, &o.x, 4, e); }
};

bool SplitPrefixed(const Json& v, std::string_view prefix, std::string& rest, std::string& err);

template <>
struct FieldReader<SpriteRef> {
    static bool Read(const Json& v, SpriteRef& o, FieldContext&, std::string& e);
};
template <>
struct FieldReader<AssetRef> {
    static bool Read(const Json& v, AssetRef& o, FieldContext&, std::string& e) {
        if (v.IsNull()) return true;
        return SplitPrefixed(v, "@asset:", o.key, e);
    }
};
template <>
struct FieldReader<TemplateRef> {
    static bool Read(const Json& v, TemplateRef& o, FieldContext& ctx, std::string& e) {
        if (v.IsNull()) return true;
        std::string name;
        if (!SplitPrefixed(v, "@template:", name, e)) return false;
        return ctx.LoadTemplate(name, o, e);
    }
};

template <class T>
struct FieldReader<Ref<T>> {
    static bool Read(const Json& v, Ref<T>& out, FieldContext& ctx, std::string& err) {
        if (v.IsNull()) {
            out = nullptr;
            return true;
        }
        if (!v.IsString() || v.AsString().empty() || v.AsString()[0] != '@') {
            err = std::string("expected a reference \"@/path\", found ") + v.TypeName();
            return false;
        }
        Ref<T>* slot = &out;
        ctx.DeferObject(v.AsString(), [slot](SceneObject* o, std::string& e) {
            if constexpr (std::is_same_v<T, SceneObject>) {
                *slot = o;
            } else if constexpr (std::is_same_v<T, Transform>) {
                *slot = &o->transform();
            } else {
                T* c = o->GetComponent<T>();
                if (!c) {
                    e = "the object " + o->GetPath() + " has no component of the field's type";
                    return false;
                }
                *slot = c;
            }
            return true;
        });
        return true;
    }
};

template <class T>
struct FieldReader<std::vector<T>> {
    static bool Read(const Json& v, std::vector<T>& out, FieldContext& ctx, std::string& err) {
        if (!v.IsArray()) {
            err = std::string("expected a list, found ") + v.TypeName();
            return false;
        }
        // Sized first: deferred references keep pointers to the elements.
        out.clear();
        out.resize(v.Items().size());
        for (size_t i = 0; i < v.Items().size(); ++i) {
            if (!FieldReader<T>::Read(v.Items()[i], out[i], ctx, err)) {
                std::string where = "[";
                where += std::to_string(i);
                where += "]: ";
                where += err;
                err = std::move(where);
                return false;
            }
        }
        return true;
    }
};

}  // namespace engine

#define FIELD(member) ::engine::MakeField<Self>(#member, &Self::member)

// Registers `Type` under its own name; the registration runs when the program starts, and
// `GlobeRegister_Type()` can be called to make sure the linker keeps it.
#define GLOBE_COMPONENT(Type, ...)                                         \
    void GlobeRegister_##Type() {                                          \
        using Self = Type;                                                 \
        ::engine::ComponentRegistry::Register<Self>(#Type, {__VA_ARGS__}); \
    }                                                                      \
    [[maybe_unused]] static const bool globe_registered_##Type = (GlobeRegister_##Type(), true)
