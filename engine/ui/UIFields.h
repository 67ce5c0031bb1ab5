#pragma once
// Scene-file fields of the UI components that are properties (a setter keeps derived state in
// step) or enums written by name ("alignment": "MiddleCenter").
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

// Value types only: the value is read into a temporary and handed to the setter.
template <class Owner, class Base, class T>
FieldInfo MakeProperty(const char* name, void (Base::*setter)(T)) {
    using V = std::decay_t<T>;
    return FieldInfo{name, [setter](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         V value{};
                         if (!FieldReader<V>::Read(v, value, ctx, err)) return false;
                         (static_cast<Owner&>(c).*setter)(value);
                         return true;
                     }};
}

template <class E>
bool ReadEnumByName(const Json& v, E& out, std::initializer_list<std::pair<const char*, E>> names, std::string& err) {
    if (v.IsNumber()) {
        out = static_cast<E>(int(v.AsNumber()));
        return true;
    }
    if (v.IsString()) {
        for (auto& [n, e] : names)
            if (v.AsString() == n) {
                out = e;
                return true;
            }
        err = "unknown value \"" + v.AsString() + "\"";
        return false;
    }
    err = std::string("expected a name or a number, found ") + v.TypeName();
    return false;
}

// A plain field, possibly declared in a base class of the component.
template <class Owner, class Base, class T>
FieldInfo MakeUIField(const char* name, T Base::*member) {
    return FieldInfo{name, [member](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         return FieldReader<T>::Read(v, static_cast<Owner&>(c).*member, ctx, err);
                     }};
}

}  // namespace engine

#define UIFIELD(member) ::engine::MakeUIField<Self>(#member, &Self::member)
#define UIFIELD_AS(name, member) ::engine::MakeUIField<Self>(name, &Self::member)
#define PROPERTY(name, setter) ::engine::MakeProperty<Self>(name, &Self::setter)

// GLOBE_COMPONENT under another name in scene files (a class whose name is taken in C++).
#define GLOBE_COMPONENT_AS(Type, SceneName, ...)                               \
    void GlobeRegister_##Type() {                                              \
        using Self = Type;                                                     \
        ::engine::ComponentRegistry::Register<Self>(SceneName, {__VA_ARGS__}); \
    }                                                                          \
    [[maybe_unused]] static const bool globe_registered_##Type = (GlobeRegister_##Type(), true)

// Lets scene files name the values of an enum: GLOBE_ENUM_NAMES(TextAnchor, {"UpperLeft", TextAnchor::UpperLeft}, ...)
#define GLOBE_ENUM_NAMES(Type, ...)                                                   \
    template <>                                                                       \
    struct FieldReader<Type> {                                                        \
        static bool Read(const Json& v, Type& out, FieldContext&, std::string& err) { \
            return ReadEnumByName<Type>(v, out, {__VA_ARGS__}, err);                  \
        }                                                                             \
    }
