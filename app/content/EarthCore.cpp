/*
 * Keeps the log's secret in step with the stored token on assignment and on reset.
 */
#include "app/content/EarthCore.h"

#include "engine/core/Log.h"

namespace {
constexpr std::string_view kSecretName = "login token";
}

LoginToken EarthCore::token;

LoginToken& LoginToken::operator=(std::string value) {
    // Registered before the move, which leaves value unspecified.
    engine::Log::SetSecret(kSecretName, value);
    _value = std::move(value);
    return *this;
}

LoginToken& LoginToken::operator=(std::nullopt_t) {
    reset();
    return *this;
}

void LoginToken::reset() {
    engine::Log::SetSecret(kSecretName, {});
    _value.reset();
}
