#pragma once
// Text messages from the host application to a named method of a named scene object.
//
// The host may call Send from any thread, at any time (its own UI thread, a worker, before
// the first frame). Messages are queued as they come and delivered on the main thread at the
// start of the next frame of a world that has them installed, in arrival order; each one is
// delivered exactly once. Delivery finds the active object by name (or by path), then calls
// every method of that name registered by a component type on that object. A message naming
// an object or a method that is not there is dropped with a log line.
//
//   GLOBE_HOST_METHOD(CrossPlatform, ReceiveMsg);     // in the component's .cpp
//   engine::HostMessages::Send("CrossPlatform", "ReceiveMsg", text);
//
// Lifetime: the queue is process-wide, not an engine service, because other threads reach it
// and the host may speak before any engine or world exists; messages wait for the next world
// that delivers them. The method table is process-wide like the component registry: it is
// filled once, in code, at static-init time.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Component;
class World;

class HostMessages {
public:
    using Method = std::function<void(Component&, const std::string& text)>;
    using Matches = bool (*)(const Component&);

    // Any thread. Copies the three texts.
    static void Send(std::string_view objectName, std::string_view methodName, std::string_view text);

    // Main thread: delivers everything queued before the call, in order, to the world's
    // objects. Messages that arrive while it runs wait for the next call. Returns how many
    // were taken from the queue.
    static size_t DeliverPending(World& world);
    // Messages waiting. Any thread.
    static size_t PendingCount();
    // Main thread: sleeps until a message is queued or `seconds` pass; true when one is waiting.
    // A player that idles between frames sleeps here, so that a message does not wait out
    // the idle time.
    static bool WaitForMessage(double seconds);
    // Called on the sender's thread after each Send (null: none): a window loop that sleeps
    // in its own event wait wakes itself from here. Set it before any host thread starts.
    static void SetWakeHandler(void (*wake)());

    // Registers `method` under `name` for components that `matches` accepts.
    static void Register(std::string_view name, Matches matches, Method method);
    template <class T>
    static bool RegisterMethod(const char* name, void (T::*fn)(const std::string&)) {
        Register(
            name, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
            [fn](Component& c, const std::string& text) { (static_cast<T&>(c).*fn)(text); });
        return true;
    }
};

// Delivery at the start of every frame of `world` (its Input phase, before any Update).
// Returns the hook's id.
int InstallHostMessages(World& world);

}  // namespace engine

#define GLOBE_HOST_METHOD_CAT2(a, b) a##b
#define GLOBE_HOST_METHOD_CAT(a, b) GLOBE_HOST_METHOD_CAT2(a, b)
#define GLOBE_HOST_METHOD(Type, Name)                                                        \
    [[maybe_unused]] static const bool GLOBE_HOST_METHOD_CAT(globe_host_method_, __LINE__) = \
        ::engine::HostMessages::RegisterMethod<Type>(#Name, &Type::Name)
