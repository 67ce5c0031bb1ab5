#pragma once
// Holder of the login token. The host bridge stores it (message 1001) and replaces it on every
// later one; nothing clears it. The content client reads it each time it builds an authorised
// request, and while it is empty those requests are not sent.
#include <optional>
#include <string>

class EarthCore {
public:
    static std::optional<std::string> token;
};
