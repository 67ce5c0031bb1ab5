#pragma once
// SHA-256 over bytes, as lower-case hex. Bundles are checked and named by it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const uint8_t> bytes);
    void Update(std::string_view text);
    // Ends the digest; the object must not be updated afterwards.
    std::string FinishHex();

    static std::string Hex(std::span<const uint8_t> bytes);
    static std::string Hex(std::string_view text);
    // Empty when the file cannot be read.
    static std::string HexOfFile(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
