/*
 * Computes SHA-256 through OpenSSL's EVP calls. The constructor starts a context, Update feeds it
 * and FinishHex closes it, while one ok flag carries a failure from any step forward, so an empty
 * result is the only sign of it. The static helpers run that sequence on an object of their own.
 */
#include "engine/assets/Sha256.h"

#include <openssl/evp.h>

#include <fstream>
#include <vector>

namespace engine {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
};

Sha256::Sha256() : _impl(std::make_unique<Impl>()) {
    _impl->ctx = EVP_MD_CTX_new();
    _impl->ok = _impl->ctx && EVP_DigestInit_ex(_impl->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
    if (_impl->ctx) EVP_MD_CTX_free(_impl->ctx);
}

void Sha256::Update(std::span<const uint8_t> bytes) {
    if (_impl->ok && !bytes.empty()) _impl->ok = EVP_DigestUpdate(_impl->ctx, bytes.data(), bytes.size()) == 1;
}

void Sha256::Update(std::string_view text) {
    Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!_impl->ok || EVP_DigestFinal_ex(_impl->ctx, digest, &length) != 1) return {};
    // The context is spent now. Clearing ok turns later Update calls into no-ops and makes a
    // second FinishHex return empty.
    _impl->ok = false;
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x3A gives '3', then 'a'.
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

std::string Sha256::Hex(std::span<const uint8_t> bytes) {
    Sha256 h;
    h.Update(bytes);
    return h.FinishHex();
}

std::string Sha256::Hex(std::string_view text) {
    Sha256 h;
    h.Update(text);
    return h.FinishHex();
}

std::string Sha256::HexOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256 h;
    std::vector<uint8_t> buffer(1 << 16);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
        // A short last read sets the stream's fail bit, yet its bytes still count and must be
        // hashed.
        std::streamsize n = in.gcount();
        if (n > 0) h.Update(std::span<const uint8_t>(buffer.data(), size_t(n)));
    }
    if (in.bad()) return {};
    return h.FinishHex();
}

}  // namespace engine
