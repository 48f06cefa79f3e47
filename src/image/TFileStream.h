// A stream over an open file. Paths are kept as the file system's bytes.
#pragma once

#include "TStream.h"

#include <filesystem>
#include <string>

namespace calyxa {

class TFileStream : public TStream {
public:
    enum class TMode { fmOpenRead, fmCreate };

    // Opens the file; raises EFOpenError ("Cannot open file "%s". %s") or, for fmCreate,
    // EFCreateError ("Cannot create file "%s". %s") with the full path and the system's reason.
    TFileStream(const std::filesystem::path& path, TMode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    const std::filesystem::path& FileName() const { return fPath; }

    // The full path as the messages name a file: absolute and normalised.
    static std::string ExpandedName(const std::filesystem::path& path);

private:
    std::filesystem::path fPath;
    int fFd = -1;
    int64_t fPos = 0;
};

} // namespace calyxa
