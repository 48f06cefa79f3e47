// A scratch folder tree for the scan tests, removed when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace calyxa::test {

class ScanTree {
public:
    ScanTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "calyxa-scan-XXXXXX").native();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        fRoot = pattern;
    }
    ScanTree(const ScanTree&) = delete;
    ScanTree& operator=(const ScanTree&) = delete;
    ~ScanTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }

    const std::filesystem::path& Root() const { return fRoot; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return fRoot / rel; }

    // Writes a file of exactly these bytes, making its folders.
    std::filesystem::path Write(const std::filesystem::path& rel, std::string_view bytes) const
    {
        const std::filesystem::path p = fRoot / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A file with the marker at offset 128 (a 128-byte preamble, "DICM", then `tail` zero bytes).
    std::filesystem::path Dicom(const std::filesystem::path& rel, size_t tail = 64) const
    {
        return Write(rel, std::string(128, '\0') + "DICM" + std::string(tail, '\0'));
    }
    // A file of `size` bytes without any marker.
    std::filesystem::path Other(const std::filesystem::path& rel, size_t size = 300) const
    {
        return Write(rel, std::string(size, 'x'));
    }
    std::filesystem::path Folder(const std::filesystem::path& rel) const
    {
        std::filesystem::create_directories(fRoot / rel);
        return fRoot / rel;
    }

private:
    std::filesystem::path fRoot;
};

} // namespace calyxa::test
