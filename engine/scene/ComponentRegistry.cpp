/*
 * Keeps the process-wide table of component types by name and reads the colour and sprite fields
 * of scene files. Registration fills the table through Add, and Find hands out pointers into it.
 * The readers return false with a message when a value has the wrong form, leaving the target as
 * it was.
 */
#include "engine/scene/ComponentRegistry.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, ComponentTypeInfo, std::less<>>& Types() {
    // Built on first use, because registrations run during static initialisation, whose order
    // across source files is not fixed.
    static std::map<std::string, ComponentTypeInfo, std::less<>> types;
    return types;
}
}  // namespace

void ComponentRegistry::Add(ComponentTypeInfo info) {
    std::string key = info.name;
    // A repeated name replaces the earlier entry in place, so calling a registration function
    // again adds no duplicate.
    Types()[key] = std::move(info);
}

const ComponentTypeInfo* ComponentRegistry::Find(std::string_view name) {
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (auto& [k, v] : Types()) names.push_back(k);
    return names;
}

bool FieldReader<Color>::Read(const Json& v, Color& o, FieldContext&, std::string& e) {
    if (v.IsString()) {
        auto c = Color::FromHex(v.AsString());
        if (!c) {
            e = "bad colour \"" + v.AsString() + "\"";
            return false;
        }
        o = *c;
        return true;
    }
    if (v.IsArray() && (v.Items().size() == 3 || v.Items().size() == 4)) {
        // Alpha starts at 1, so [1, 0.5, 0] reads as an opaque colour.
        float f[4] = {0, 0, 0, 1};
        if (!ReadFloats(v, f, int(v.Items().size()), e)) return false;
        o = Color{f[0], f[1], f[2], f[3]};
        return true;
    }
    e = std::string("expected a colour, found ") + v.TypeName();
    return false;
}

bool SplitPrefixed(const Json& v, std::string_view prefix, std::string& rest, std::string& err) {
    if (!v.IsString() || v.AsString().rfind(prefix, 0) != 0) {
        err = "expected a text starting with \"" + std::string(prefix) + "\"";
        return false;
    }
    rest = v.AsString().substr(prefix.size());
    return true;
}

bool FieldReader<SpriteRef>::Read(const Json& v, SpriteRef& o, FieldContext&, std::string& e) {
    if (v.IsNull()) return true;
    std::string rest;
    if (!SplitPrefixed(v, "@sprite:", rest, e)) return false;
    // The first slash divides the text: "ui/icons/ok" gives atlas "ui" and name "icons/ok". Both
    // parts must be non-empty.
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size()) {
        e = "a sprite is written \"@sprite:atlas/name\"";
        return false;
    }
    o.atlas = rest.substr(0, slash);
    o.name = rest.substr(slash + 1);
    return true;
}

}  // namespace engine
