/*
 * Carries text from host threads into components on the thread that runs the world. Send puts a
 * message on a process-wide queue under its mutex, then wakes whoever sleeps. The Input phase hook
 * calls DeliverPending, which takes the whole queue in one swap and passes each message to
 * Deliver. That finds the object and calls the methods whose name and type test match an entry in
 * the registration table.
 */
#include "engine/platform/HostMessages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/LookupRecorder.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {

struct Message {
    std::string object, method, text;
};

// The mutex guards only the message list. The wake pointer is atomic because Send reads it after
// releasing the lock.
struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> messages;
    std::atomic<void (*)()> wake{nullptr};
};

// Never destroyed: a host thread may still call Send while the process exits.
Queue& TheQueue() {
    static Queue* q = new Queue;
    return *q;
}

struct Entry {
    std::string name;
    HostMessages::Matches matches;
    HostMessages::Method method;
};

// Built on first use, so registrations made by static initialisers in other source files find a
// constructed table whatever order those run in.
std::vector<Entry>& Methods() {
    static std::vector<Entry> methods;
    return methods;
}

std::string Describe(const Message& m) {
    // The text itself may carry secrets or be huge: only its size goes into the line.
    return Log::Outside(m.object) + "." + Log::Outside(m.method) + " (" + std::to_string(m.text.size()) + " bytes)";
}

void Deliver(World& world, const Message& m) {
    // The name comes from the host, not from the code's contract with the scene files.
    SceneObject* obj = nullptr;
    {
        OptionalLookup fromOutside;
        obj = world.Find(m.object);
    }
    if (!obj) {
        Log::Warning("host message to " + Describe(m) + " dropped: no active object of that name");
        return;
    }
    // The components first, then the calls: a method may add or remove components.
    std::vector<std::pair<Ref<Component>, const HostMessages::Method*>> calls;
    // The list holds pointers into the method table, so Register must not run until the calls
    // below are over: growing the vector would move its entries.
    for (auto& c : obj->components())
        for (auto& e : Methods())
            if (e.name == m.method && e.matches(*c)) calls.emplace_back(Ref<Component>(c.get()), &e.method);
    if (calls.empty()) {
        Log::Warning("host message to " + Describe(m) + " dropped: the object has no such method");
        return;
    }
    for (auto& [c, method] : calls) {
        // With two matching components, the first call may destroy the second; its Ref then tests
        // false and the call is skipped.
        if (!c) continue;
        // Catching per call lets the remaining components and the rest of the batch still get
        // their messages.
        try {
            (*method)(*c, m.text);
        } catch (const std::exception& e) {
            Log::Error("host message to " + Describe(m) + " failed: " + Log::Outside(e.what()));
        } catch (...) {
            Log::Error("host message to " + Describe(m) + " failed");
        }
    }
}

}  // namespace

void HostMessages::Send(std::string_view objectName, std::string_view methodName, std::string_view text) {
    Message m{std::string(objectName), std::string(methodName), std::string(text)};
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        q.messages.push_back(std::move(m));
    }
    // Notifying after the lock is released lets the woken thread take the mutex at once, and lets
    // the wake handler call PendingCount without deadlock.
    q.arrived.notify_all();
    if (auto wake = q.wake.load()) wake();
}

bool HostMessages::WaitForMessage(double seconds) {
    Queue& q = TheQueue();
    std::unique_lock lock(q.mutex);
    // The predicate is tested before sleeping, so a message queued earlier returns true at once,
    // and a spurious wake-up goes back to waiting.
    return q.arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !q.messages.empty(); });
}

void HostMessages::SetWakeHandler(void (*wake)()) {
    TheQueue().wake = wake;
}

size_t HostMessages::DeliverPending(World& world) {
    std::deque<Message> batch;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        // Swapping under the lock keeps it short and leaves it free during delivery, so a method
        // may itself call Send.
        batch.swap(q.messages);
    }
    for (const Message& m : batch) Deliver(world, m);
    return batch.size();
}

size_t HostMessages::PendingCount() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.messages.size();
}

void HostMessages::Register(std::string_view name, Matches matches, Method method) {
    Methods().push_back(Entry{std::string(name), matches, std::move(method)});
}

int InstallHostMessages(World& world) {
    World* w = &world;
    return world.AddPhaseHook(
        FramePhase::Input, [w] { HostMessages::DeliverPending(*w); },
        [] { return HostMessages::PendingCount() > 0 ? 0.0 : kNoFrameNeeded; });
}

}  // namespace engine
