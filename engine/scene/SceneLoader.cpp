/*
 * Turns JSON text into detached SceneObject trees. LoadSceneFile, LoadSceneText and LoadTemplate
 * meet in FromText, which checks the top level of the document and hands its object list to a
 * Loader. The Loader builds the trees depth first and sets component fields through
 * ComponentRegistry; references to other objects are queued and bound once the last tree stands,
 * since they may point forward in the file. A Loader can call LoadTemplate in turn, so loads nest,
 * and they share the template cache and the set of names in progress in LoaderState. The first
 * error ends a load and empties its roots.
 */
#include "engine/scene/SceneLoader.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/LookupRecorder.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {
namespace {
// Where the engine's scenes and templates are read from, and the templates read so far.
struct LoaderState {
    std::string scenes = "data/scenes";
    std::string templates = "data/templates";
    // Keyed by the bare template name without its folder, so the entries hold for one templates
    // folder at a time.
    std::map<std::string, std::shared_ptr<SceneObject>> templateCache;
    // Names whose files are being read right now. Meeting one of them again means a template
    // reached itself, directly or through another.
    std::set<std::string> templatesLoading;
};

// Looked up from the current engine on each call, so this code keeps no global of its own.
LoaderState& State() {
    return Engine::Current().Service<LoaderState>();
}

// False means the file did not open, and `out` is then untouched. An empty file returns true with
// an empty text.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Builds the trees of one file. It is also the FieldContext that field readers call back, which is
// how a field asks for an object reference or a template while its component is being read.
class Loader : public FieldContext {
public:
    explicit Loader(std::string file) : _file(std::move(file)) {}

    // Builds every root first, then binds the queued references. On false, `roots` may hold part
    // of the file; FromText clears it.
    bool Objects(const Json& list, std::vector<std::unique_ptr<SceneObject>>& roots) {
        if (!list.IsArray()) return Fail("", "\"objects\" must be a list");
        for (auto& item : list.Items()) {
            std::unique_ptr<SceneObject> obj;
            if (!Object(item, nullptr, "", obj)) return false;
            roots.push_back(std::move(obj));
        }
        // Set after the loop because Walk searches the finished list, and DeferObject needs no
        // roots while the trees are being built.
        _roots = &roots;
        return ResolveDeferred();
    }

    const std::string& error() const { return _error; }

    // Stores the holder and the error location along with the path, because both members will have
    // moved on to later fields by the time the reference is resolved.
    void DeferObject(const std::string& path, std::function<bool(SceneObject*, std::string&)> bind) override {
        _deferred.push_back({path, _holder, _where, std::move(bind)});
    }

    // The nested load runs in a Loader of its own, so `_holder` and `_where` here keep their
    // values.
    bool LoadTemplate(const std::string& name, TemplateRef& out, std::string& error) override {
        auto root = SceneLoader::LoadTemplate(name, error);
        if (!root) return false;
        out.name = name;
        out.root = std::move(root);
        return true;
    }

private:
    // A reference waiting for the whole file. The raw holder pointer stays good because moving a
    // unique_ptr into its parent or the root list does not move the object itself.
    struct Deferred {
        std::string path;
        SceneObject* holder;
        std::string where;
        std::function<bool(SceneObject*, std::string&)> bind;
    };

    // Keeps the first message, which is the one nearest the cause, and returns false so callers
    // can write `return Fail(...)`.
    bool Fail(const std::string& where, const std::string& what) {
        if (_error.empty()) _error = _file + ": " + (where.empty() ? "" : where + ": ") + what;
        return false;
    }

    // A missing key leaves its value alone, so a template instance keeps the placement its clone
    // came with.
    static bool ReadTransformValues(const Json& o, SceneObject& obj, std::string& err) {
        FieldContext* none = nullptr;
        (void)none;
        // Passes the address of x for three floats, which relies on x, y and z lying in a row in
        // Vector3.
        if (auto* p = o.Get("position"); p && !ReadFloats(*p, &obj.transform().localPosition.x, 3, err)) {
            err = "position: " + err;
            return false;
        }
        if (auto* r = o.Get("rotation")) {
            Vector3 e;
            if (!ReadFloats(*r, &e.x, 3, err)) {
                err = "rotation: " + err;
                return false;
            }
            // The file gives rotation as three Euler angles; the transform stores a quaternion.
            obj.transform().localRotation = Quaternion::Euler(e);
        }
        if (auto* s = o.Get("scale")) {
            // A single number scales evenly: 2 becomes (2, 2, 2). Otherwise a list of three is
            // expected.
            if (s->IsNumber()) {
                float f = float(s->AsNumber());
                obj.transform().localScale = Vector3(f, f, f);
            } else if (!ReadFloats(*s, &obj.transform().localScale.x, 3, err)) {
                err = "scale: " + err;
                return false;
            }
        }
        return true;
    }

    // Builds one object and, by recursion, its children. `out` is handed to the caller, who adopts
    // it or adds it to the roots. `parentPath` grows by "/name" at each level and serves the error
    // messages.
    bool Object(const Json& o, SceneObject* parent, const std::string& parentPath, std::unique_ptr<SceneObject>& out) {
        if (!o.IsObject())
            return Fail(parentPath, std::string("an object must be a JSON object, found ") + o.TypeName());
        std::string name = "GameObject";
        if (auto* n = o.Get("name")) {
            if (!n->IsString()) return Fail(parentPath, "\"name\" must be a text");
            name = n->AsString();
        }
        std::string path = parentPath + "/" + name;

        if (auto* t = o.Get("template")) {
            // An instance of a template, with its own name and placement.
            if (!t->IsString()) return Fail(path, "\"template\" must be a text");
            std::string err;
            auto tmpl = SceneLoader::LoadTemplate(t->AsString(), err);
            if (!tmpl) return Fail(path, err);
            // The cached template is shared, so the instance is a clone and the changes below do
            // not reach the template.
            out = World::CloneDetached(*tmpl);
            // Without a "name" key the clone keeps the template's own name, not the "GameObject"
            // default.
            if (o.Get("name")) out->name = name;
        } else {
            out = std::make_unique<SceneObject>(name);
        }
        SceneObject& obj = *out;

        // An unknown key is an error, so a misspelt one such as "postion" is reported instead of
        // being dropped.
        static const std::set<std::string> known = {"name", "active", "position",   "rotation", "scale",
                                                    "tag",  "layer",  "components", "children", "template"};
        for (auto& [k, v] : o.Members())
            if (!known.count(k)) return Fail(path, "unknown key \"" + k + "\"");

        if (auto* a = o.Get("active")) {
            if (!a->IsBool()) return Fail(path, "\"active\" must be true or false");
            obj.SetActive(a->AsBool());
        }
        if (auto* tg = o.Get("tag"); tg && tg->IsString()) obj.tag = tg->AsString();
        if (auto* l = o.Get("layer"); l && l->IsNumber()) obj.layer = int(l->AsNumber());
        std::string err;
        if (!ReadTransformValues(o, obj, err)) return Fail(path, err);

        // For a template instance, the listed components and children are added to the clone; they
        // do not edit the ones it already has.
        if (auto* comps = o.Get("components")) {
            if (!comps->IsArray()) return Fail(path, "\"components\" must be a list");
            for (auto& c : comps->Items())
                if (!ComponentEntry(c, obj, path)) return false;
        }
        if (auto* kids = o.Get("children")) {
            if (!kids->IsArray()) return Fail(path, "\"children\" must be a list");
            for (auto& k : kids->Items()) {
                std::unique_ptr<SceneObject> child;
                if (!Object(k, &obj, path, child)) return false;
                obj.AdoptChild(std::move(child));
            }
        }
        (void)parent;
        return true;
    }

    // Creates the component, gives it to the object, then fills its fields. `target` points at the
    // instance the object now owns.
    bool ComponentEntry(const Json& c, SceneObject& obj, const std::string& path) {
        if (!c.IsObject()) return Fail(path, "a component must be a JSON object");
        auto* type = c.Get("type");
        if (!type || !type->IsString()) return Fail(path, "a component needs a \"type\"");
        const std::string& typeName = type->AsString();
        const ComponentTypeInfo* info = ComponentRegistry::Find(typeName);
        if (!info) return Fail(path, "unknown component \"" + typeName + "\"");

        std::unique_ptr<Component> comp = info->create();
        Component* target = comp.get();
        // An object already has a transform, so a transform entry replaces it instead of being
        // added. The release comes first so that two unique_ptrs do not own the same instance.
        if (auto* t = dynamic_cast<Transform*>(comp.get())) {
            comp.release();
            target = obj.ReplaceTransform(std::unique_ptr<Transform>(t));
        } else {
            obj.AddComponentInstance(std::move(comp));
        }
        // Field readers may call DeferObject, which copies these two members, so they must be set
        // before `read` runs.
        _holder = &obj;
        for (auto& [key, value] : c.Members()) {
            if (key == "type") continue;
            _where = path + ": " + typeName + "." + key;
            // Handled here and not through the registry, so it works for any Behaviour without a
            // registered field.
            if (key == "enabled") {
                auto* b = dynamic_cast<Behaviour*>(target);
                if (!b || !value.IsBool())
                    return Fail(path, typeName + ".enabled: expected true or false on a behaviour");
                b->SetEnabled(value.AsBool());
                continue;
            }
            const FieldInfo* f = info->FindField(key);
            if (!f) return Fail(path, typeName + "." + key + ": unknown field");
            std::string err;
            if (!f->read(*target, value, *this, err)) return Fail(path, typeName + "." + key + ": " + err);
        }
        return true;
    }

    // Runs Walk inside a LookupRecorder scope, which receives the result whether or not the object
    // was found.
    SceneObject* Resolve(const std::string& ref, SceneObject* holder) {
        LookupRecorder::Scope lookup(ref, holder);
        return lookup.Result(Walk(ref, holder));
    }

    // Finds the object a reference names, or null. From /House/Key, "@../Door/Handle" drops the
    // "@", goes up to House, then down to Door and Handle. Paths that do not start as relative
    // begin at a root of this file; the world is not searched.
    SceneObject* Walk(const std::string& ref, SceneObject* holder) {
        std::string_view p = ref;
        if (!p.empty() && p[0] == '@') p.remove_prefix(1);
        if (p.rfind("./", 0) == 0 || p.rfind("../", 0) == 0 || p == ".") {
            SceneObject* cur = holder;
            while (!p.empty() && cur) {
                size_t slash = p.find('/');
                std::string_view part = p.substr(0, slash);
                p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
                if (part.empty() || part == ".") continue;
                // Going above a root or missing a child makes `cur` null, which ends the loop and
                // returns null.
                cur = part == ".." ? cur->parent() : cur->FindChild(part);
            }
            return cur;
        }
        while (!p.empty() && p[0] == '/') p.remove_prefix(1);
        size_t slash = p.find('/');
        std::string_view first = p.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
        // Root names may repeat. For "World/Sun/Halo" each root named World is tried until one has
        // "Sun/Halo" below it.
        for (auto& r : *_roots)
            if (r->name == first) {
                SceneObject* hit = rest.empty() ? r.get() : r->FindChild(rest);
                if (hit) return hit;
            }
        return nullptr;
    }

    bool ResolveDeferred() {
        for (auto& d : _deferred) {
            SceneObject* target = Resolve(d.path, d.holder);
            if (!target) {
                if (_error.empty()) _error = _file + ": " + d.where + ": the path " + d.path + " does not exist";
                return false;
            }
            std::string err;
            if (!d.bind(target, err)) {
                if (_error.empty()) _error = _file + ": " + d.where + ": " + err;
                return false;
            }
        }
        return true;
    }

    std::string _file;
    std::string _error;
    std::vector<Deferred> _deferred;
    const std::vector<std::unique_ptr<SceneObject>>* _roots = nullptr;
    SceneObject* _holder = nullptr;
    std::string _where;
};

// Shared by scenes and templates. `label` is the file name shown in error messages and need not
// exist on disk.
SceneFileResult FromText(const std::string& text, const std::string& label, bool isTemplate) {
    SceneFileResult result;
    std::string err;
    auto doc = Json::Parse(text, err);
    if (!doc) {
        result.error = label + ": " + err;
        return result;
    }
    if (!doc->IsObject()) {
        result.error = label + ": the file must hold a JSON object";
        return result;
    }
    for (auto& [k, v] : doc->Members())
        if (k != "name" && k != "objects" && k != "object") {
            result.error = label + ": unknown key \"" + k + "\"";
            return result;
        }
    Loader loader(label);
    const Json* objects = doc->Get("objects");
    // Declared outside the block below because `objects` may point at it until the load is done.
    Json single;
    // A template may give one "object" in place of a list; it is wrapped into a list of one so
    // both forms take the same route.
    if (!objects && isTemplate) {
        if (auto* o = doc->Get("object")) {
            single = Json::MakeArray();
            single.Push(*o);
            objects = &single;
        }
    }
    if (!objects) {
        result.error = label + ": no \"objects\" list";
        return result;
    }
    if (!loader.Objects(*objects, result.roots)) {
        result.error = loader.error();
        // Drops the half-built trees, so a result with an error carries no objects.
        result.roots.clear();
    }
    return result;
}
}  // namespace

void SceneLoader::SetFolders(std::string scenes, std::string templates) {
    State().scenes = std::move(scenes);
    State().templates = std::move(templates);
    // Cached entries came from the old folder and would otherwise be returned for the same names
    // in the new one.
    ClearTemplateCache();
}

const std::string& SceneLoader::ScenesFolder() {
    return State().scenes;
}
const std::string& SceneLoader::TemplatesFolder() {
    return State().templates;
}

SceneFileResult SceneLoader::LoadSceneFile(const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) {
        SceneFileResult r;
        r.error = path + ": cannot be read";
        return r;
    }
    return FromText(text, path, false);
}

SceneFileResult SceneLoader::LoadSceneText(const std::string& text, const std::string& fileLabel) {
    return FromText(text, fileLabel, false);
}

// Tests that the file opens, not that it parses, so a load can still fail after true.
bool SceneLoader::SceneExists(const std::string& name) {
    std::ifstream in(State().scenes + "/" + name + ".json");
    return bool(in);
}

// A failed load is not cached, so the next call reads the file again.
std::shared_ptr<SceneObject> SceneLoader::LoadTemplate(const std::string& name, std::string& error) {
    if (auto it = State().templateCache.find(name); it != State().templateCache.end()) return it->second;
    // Names with ".." or a slash are refused, which keeps the file directly inside the templates
    // folder.
    if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    // If A contains B and B contains A, the second request for A arrives while A is still in the
    // set and stops here, before the recursion can run on.
    if (State().templatesLoading.count(name)) {
        error = "the template " + name + " contains itself";
        return nullptr;
    }
    std::string path = State().templates + "/" + name + ".json";
    std::string text;
    if (!ReadFile(path, text)) {
        error = "the template " + name + " does not exist (" + path + ")";
        return nullptr;
    }
    State().templatesLoading.insert(name);
    SceneFileResult r = FromText(text, path, true);
    // Erased before the result is checked, so a failed template can be asked for again without
    // being taken for a cycle.
    State().templatesLoading.erase(name);
    if (!r.ok()) {
        error = r.error;
        return nullptr;
    }
    if (r.roots.size() != 1) {
        error = path + ": a template holds exactly one object";
        return nullptr;
    }
    std::shared_ptr<SceneObject> root(std::move(r.roots.front()));
    State().templateCache[name] = root;
    return root;
}

// Drops the cache's own shared pointers; a template that a TemplateRef still holds lives on.
void SceneLoader::ClearTemplateCache() {
    State().templateCache.clear();
}

}  // namespace engine
