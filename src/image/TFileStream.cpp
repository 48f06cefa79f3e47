/*
 * Reads and writes a file through a descriptor that the object owns from construction to
 * destruction. The stream position lives in fPos alone: Seek only changes that number, and Read
 * and Write pass it to pread and pwrite, then advance it by the bytes really moved.
 */
#include "TFileStream.h"

#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace calyxa {

std::string TFileStream::ExpandedName(const std::filesystem::path& path)
{
    // With the error code, a failure to find the current folder does not throw, and the path is
    // used as given. Normalising works on the text only: /a/b/../c becomes /a/c without following
    // links.
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return (ec ? path : abs).lexically_normal().string();
}

TFileStream::TFileStream(const std::filesystem::path& path, TMode mode) : fPath(path)
{
    if (mode == TMode::fmOpenRead)
        fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    else
        fFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fFd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        const std::string msg = std::string(mode == TMode::fmOpenRead ? "Cannot open file \"" : "Cannot create file \"")
            + ExpandedName(path) + "\". " + std::strerror(err);
        if (mode == TMode::fmOpenRead)
            throw EFOpenError(msg);
        throw EFCreateError(msg);
    }
    if (mode == TMode::fmOpenRead) {
        // A folder opens on this platform but cannot be read: refuse it like any unreadable file.
        struct stat st { };
        if (::fstat(fFd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fFd);
            // The destructor does not run when a constructor throws, so the descriptor has to be
            // closed here.
            fFd = -1;
            throw EFOpenError("Cannot open file \"" + ExpandedName(path) + "\". " + std::strerror(EISDIR));
        }
    }
}

TFileStream::~TFileStream()
{
    if (fFd >= 0)
        ::close(fFd);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || fPos < 0)
        return 0;
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // One call may move fewer bytes than asked, so the loop goes on until count is reached, the
    // file ends or an error occurs. An error after some bytes shows only as a short result.
    while (done < count) {
        const ssize_t n = ::pread(fFd, out + done, static_cast<size_t>(count - done), fPos + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    fPos += done;
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || fPos < 0)
        return 0;
    int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pwrite(fFd, in + done, static_cast<size_t>(count - done), fPos + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    fPos += done;
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // The result is not checked against the file's bounds. At a negative position Read and Write
    // return 0.
    switch (origin) {
    case TSeekOrigin::soBeginning: fPos = offset; break;
    case TSeekOrigin::soCurrent: fPos += offset; break;
    case TSeekOrigin::soEnd: fPos = Size() + offset; break;
    }
    return fPos;
}

int64_t TFileStream::Size()
{
    struct stat st { };
    if (::fstat(fFd, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

} // namespace calyxa
