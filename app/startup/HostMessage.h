#pragma once
// One message from the host app, read but not yet applied: {"ID": kind, "Data": {...}}.
//
//   1001 {"token": text}          the login token
//   1002 {"bgm": boolean}         the music switch
//   1003 {"sound": boolean}       the click-sound switch
//   1004 {"EarthRotate": boolean} the globe's self-spin
//   1007 (Data not read)          back to the resting globe
//   anything else                 ignored
//
// "ID" is a number or a text holding a decimal 32-bit integer. A boolean is a JSON boolean or
// a text that reads "true" or "false" in any case. Reading is all-or-nothing, so that a bad
// message changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HostMessage {
    int32_t id = 0;
    std::string token;  // 1001
    bool flag = false;  // 1002, 1003, 1004
};

// Longer texts are refused unread: the host's messages are a few hundred bytes at most.
constexpr size_t kHostMessageMaxBytes = 64 * 1024;

// The message, or nothing with `error` saying why.
std::optional<HostMessage> ReadHostMessage(std::string_view text, std::string& error);

// The text as a log line may show it: the value after every "token" key is masked, also in
// a text that is not JSON, so that no form of the login token reaches the log.
std::string HostMessageForLog(std::string_view text);
