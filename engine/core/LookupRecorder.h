#pragma once
// Records the lookups of scene objects by name or path (SceneObject::FindChild,
// Transform::Find, World::Find and SceneObject::Find, the "@/..." references of scene files)
// that found nothing, with the object each was looked up under. The scene files are the
// contract with the code; a test that runs the real scene turns recording on and fails on every
// lookup that missed, so a renamed object in a scene file, or a new lookup in the code, cannot
// pass unseen.
//
// Lifetime: an Engine service, off until Start() and ended with its engine. When it is off, a
// lookup costs one service query and records nothing. Main thread only, like every lookup.
//
// Code that asks for an object that may legitimately be absent says so at the call site with
// an OptionalLookup scope (or FindChildOptional); those misses are not recorded.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneObject;

class LookupRecorder {
public:
    struct Miss {
        std::string path;
        std::string under;  // the object's path from the top of its tree, or "the world"
        int count = 0;      // how often the same lookup missed
    };

    // The current engine's recorder while it records, else null.
    static LookupRecorder* Active();

    void Start() { _on = true; }
    void Stop() { _on = false; }
    bool recording() const { return _on; }
    void Clear();

    const std::vector<Miss>& misses() const { return _misses; }
    // Lookups that found their object since the last Clear, for a test that checks the recorder
    // saw the code at all.
    int resolvedCount() const { return _resolved; }
    // One line per miss: "path" under "object" (n times).
    std::string Report() const;

    // One lookup from a lookup function: nested lookups (World::Find walking with FindChild, a
    // scene reference walking its parts) count once, as the outermost call.
    class Scope {
    public:
        // `under` null: a lookup in the whole world.
        Scope(std::string_view path, const SceneObject* under);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        template <class T>
        T* Result(T* found) {
            if (_recorder && _outermost) _recorder->Note(_path, _under, found != nullptr);
            return found;
        }

    private:
        LookupRecorder* _recorder;
        bool _outermost = false;
        std::string_view _path;
        const SceneObject* _under;
    };

private:
    friend class OptionalLookup;
    void Note(std::string_view path, const SceneObject* under, bool found);

    bool _on = false;
    int _depth = 0;
    int _optional = 0;
    int _resolved = 0;
    std::vector<Miss> _misses;
};

// While alive, lookups that find nothing are expected: the code is checking whether an
// optional object is there.
class OptionalLookup {
public:
    OptionalLookup();
    ~OptionalLookup();
    OptionalLookup(const OptionalLookup&) = delete;
    OptionalLookup& operator=(const OptionalLookup&) = delete;

private:
    LookupRecorder* _recorder;
};

}  // namespace engine
