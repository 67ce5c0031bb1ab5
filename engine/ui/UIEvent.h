#pragma once
// Listener lists of the UI controls (a button's onClick, a slider's onValueChanged).
//
// Listeners are std::function, which cannot be compared, so AddListener hands back an id for
// RemoveListener. Invoking works on a snapshot: a listener may add, remove or replace
// listeners (RemoveAllListeners + AddListener, as list cells do on reuse) while the event runs;
// the change applies from the next Invoke, and a listener removed during the run is skipped.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = int;

template <class... Args>
class UIEvent {
public:
    using Fn = std::function<void(Args...)>;

    UIEvent() = default;
    // A copied control (Instantiate of a template) starts without the original's listeners:
    // they usually capture the original object.
    UIEvent(const UIEvent&) {}
    UIEvent& operator=(const UIEvent&) { return *this; }

    ListenerId AddListener(Fn fn) {
        if (!fn) return 0;
        auto entry = std::make_shared<Entry>(Entry{++_next, std::move(fn), true});
        _entries.push_back(std::move(entry));
        return _next;
    }
    bool RemoveListener(ListenerId id) {
        auto it = std::find_if(_entries.begin(), _entries.end(), [id](const auto& e) { return e->id == id; });
        if (it == _entries.end()) return false;
        (*it)->live = false;
        _entries.erase(it);
        return true;
    }
    void RemoveAllListeners() {
        for (auto& e : _entries) e->live = false;
        _entries.clear();
    }
    int GetListenerCount() const { return int(_entries.size()); }

    void Invoke(Args... args) const {
        if (_entries.empty()) return;
        std::vector<std::shared_ptr<Entry>> snapshot = _entries;
        for (auto& e : snapshot)
            if (e->live) e->fn(args...);
    }

private:
    struct Entry {
        ListenerId id;
        Fn fn;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> _entries;
    ListenerId _next = 0;
};

}  // namespace engine
