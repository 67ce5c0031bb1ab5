/*
 * Gives a running test its own directory, named after suite, test and process id. The constructor
 * empties and creates it, and the destructor deletes it with all its contents. Tests join file
 * names onto it and hand the paths to the two free functions, which write and read whole files as
 * raw bytes.
 */
#pragma once
// A fresh folder per test under the build tree, removed afterwards even when a test made
// parts of it read-only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace platform_test {

class TempFolder {
public:
    TempFolder() {
        // Null outside a running test, so build a TempFolder in a test body or fixture, not as a
        // global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            // Parameterised tests have slashes in their names, which would nest folders:
            // "Sizes/Foo.Bar/0" becomes "Sizes_Foo.Bar_0".
            if (c == '/') c = '_';
        }
        _path = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "platform" /
                (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~TempFolder() {
        // The error_code overloads keep this destructor from throwing.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Rights are added before the increment descends into the directory.
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace platform_test
