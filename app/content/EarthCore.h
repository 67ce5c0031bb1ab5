#pragma once
// Holder of the login token. The host bridge stores it (message 1001) and replaces it on every
// later one; nothing clears it. The content client reads it each time it builds an authorised
// request, and while it is empty those requests are not sent.
#include <optional>
#include <string>

// The token as the host gave it. Whatever value it takes is also the log's secret, so that a
// service echoing it back (escaped or encoded) never puts it into a log line; the value it
// replaces stops being one.
class LoginToken {
public:
    LoginToken& operator=(std::string value);
    LoginToken& operator=(std::nullopt_t);
    void reset();

    bool has_value() const { return _value.has_value(); }
    explicit operator bool() const { return _value.has_value(); }
    const std::string& operator*() const { return *_value; }
    const std::string* operator->() const { return &*_value; }

private:
    std::optional<std::string> _value;
};

class EarthCore {
public:
    static LoginToken token;
};
