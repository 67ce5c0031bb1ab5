#pragma once
// The view's way out to the host application: one text per call, "SUCCESS" or "BACK_VISTAR",
// delivered as the host's "vistar3DSendMessage". Three kinds stand behind this interface:
// the JNI host (an Android activity, or a JVM in the tests, app/startup/JniHostBridge.h), the
// desktop player's own host (prints the word), and none (a build without a host app, the
// default). Tests record the words.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class HostBridge {
public:
    virtual ~HostBridge() = default;
    // Reaches the host's activity, once per run of the bridge; false with `error` when there
    // is none to reach.
    virtual bool Open(std::string& error) {
        (void)error;
        return true;
    }
    // Throws (std::exception) when the call does not reach the host or the host fails.
    virtual void vistar3DSendMessage(const std::string& word) = 0;

    // The bridge in use; the one without a host until someone installs another.
    static HostBridge& Current();
    // Null restores the bridge without a host. The next word opens the new bridge afresh.
    static void Install(std::shared_ptr<HostBridge> bridge);
    // Counts Install calls, so that the view's side knows when its host was replaced.
    static unsigned Generation();
};

// A build without a host app: there is no activity to reach.
class NoHostBridge : public HostBridge {
public:
    bool Open(std::string& error) override;
    void vistar3DSendMessage(const std::string& word) override;
};

// The desktop player's host: each word as one line on standard output. `onBack` runs after
// "BACK_VISTAR" has gone out (the player closes its window there).
class DesktopHostBridge : public HostBridge {
public:
    explicit DesktopHostBridge(std::function<void()> onBack = {}) : _onBack(std::move(onBack)) {}
    void vistar3DSendMessage(const std::string& word) override;

private:
    std::function<void()> _onBack;
};

// Keeps every word, in order, for tests.
class RecordingHostBridge : public HostBridge {
public:
    std::vector<std::string> words;
    void vistar3DSendMessage(const std::string& word) override { words.push_back(word); }
};
