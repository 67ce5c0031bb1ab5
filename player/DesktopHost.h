#pragma once
// The desktop player's host channel: messages from a host program as JSON lines, on standard
// input or from a named pipe, each delivered to "CrossPlatform.ReceiveMsg" between frames,
// exactly as the Android host's messages are. The view's words go back as lines on standard
// output (DesktopHostBridge), so the player's log moves to standard error while a host is
// attached.
#include <string>

// Starts the reader thread. `pipePath` empty: standard input, read until it ends. Otherwise
// the named pipe at that path, opened again each time its writer closes it. The thread lives
// as long as the process.
void StartDesktopHostReader(const std::string& pipePath);
