#pragma once
// The view's way out to the host application: one text per call, "SUCCESS" or "BACK_VISTAR",
// delivered as the host's "vistar3DSendMessage". The desktop player's host prints the word;
// tests record it. An Android host (JNI) plugs in behind the same interface.
#include <memory>
#include <string>
#include <vector>

class HostBridge {
public:
    virtual ~HostBridge() = default;
    virtual void vistar3DSendMessage(const std::string& word) = 0;

    // The bridge in use; the desktop one until someone installs another.
    static HostBridge& Current();
    // Null restores the desktop bridge.
    static void Install(std::shared_ptr<HostBridge> bridge);
};

// Prints the word to standard output and the log, as the desktop player's stand-in host.
class DesktopHostBridge : public HostBridge {
public:
    void vistar3DSendMessage(const std::string& word) override;
};

// Keeps every word, in order, for tests.
class RecordingHostBridge : public HostBridge {
public:
    std::vector<std::string> words;
    void vistar3DSendMessage(const std::string& word) override { words.push_back(word); }
};
