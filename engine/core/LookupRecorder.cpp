/*
 * Each lookup holds a Scope, and the outermost one's Result hands its outcome to Note, which
 * counts a hit or files a miss under the object searched. Note drops misses while an
 * OptionalLookup is alive. Scope and OptionalLookup keep the recorder that Active() gave them at
 * construction, so the counter each raised is lowered again even if recording stops in between.
 */
#include "engine/core/LookupRecorder.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace engine {

LookupRecorder* LookupRecorder::Active() {
    Engine* e = Engine::Live();
    LookupRecorder* r = e ? e->FindService<LookupRecorder>() : nullptr;
    return r && r->_on ? r : nullptr;
}

void LookupRecorder::Clear() {
    _misses.clear();
    _resolved = 0;
}

void LookupRecorder::Note(std::string_view path, const SceneObject* under, bool found) {
    if (found) {
        ++_resolved;
        return;
    }
    if (_optional > 0) return;
    std::string where = under ? under->GetPath() : std::string("the world");
    for (Miss& m : _misses)
        if (m.path == path && m.under == where) {
            ++m.count;
            return;
        }
    _misses.push_back({std::string(path), std::move(where), 1});
}

std::string LookupRecorder::Report() const {
    std::string out;
    for (const Miss& m : _misses) {
        out += "\"" + m.path + "\" under " + m.under;
        if (m.count > 1) out += " (" + std::to_string(m.count) + " times)";
        out += "\n";
    }
    return out;
}

LookupRecorder::Scope::Scope(std::string_view path, const SceneObject* under)
    : _recorder(Active()), _path(path), _under(under) {
    // The depth before the increment decides: 0 makes this scope the outermost, while a nested one
    // sees 1 or more and reports nothing.
    if (_recorder) _outermost = _recorder->_depth++ == 0;
}

LookupRecorder::Scope::~Scope() {
    if (_recorder) --_recorder->_depth;
}

OptionalLookup::OptionalLookup() : _recorder(LookupRecorder::Active()) {
    if (_recorder) ++_recorder->_optional;
}

OptionalLookup::~OptionalLookup() {
    if (_recorder) --_recorder->_optional;
}

}  // namespace engine
