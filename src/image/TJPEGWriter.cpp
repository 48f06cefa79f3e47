#include "TJPEGWriter.h"

#include "Errors.h"
#include "TJPEGErrorManager.h"
#include "TFileStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace calyxa {

namespace {

// Collects the compressed bytes in a vector that grows as libjpeg fills it.
struct DestinationManager {
    jpeg_destination_mgr pub; // first member: libjpeg sees a jpeg_destination_mgr*
    std::vector<uint8_t>* out;
    std::exception_ptr error; // a failed allocation, raised again after libjpeg is done
};

struct Encoder {
    jpeg_compress_struct cinfo;
    TJPEGErrorManager err;
    DestinationManager dest;
};

// The next part of the vector, grown to hold at least `more` further bytes. On a failed
// allocation the error is kept and libjpeg is stopped through error_exit.
void GrowOutput(j_compress_ptr cinfo, size_t used, size_t more)
{
    auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    try {
        dest->out->resize(used + more);
    } catch (...) {
        dest->error = std::current_exception();
    }
    if (dest->error) {
        // Outside the handler: the jump must not leave a catch block.
        cinfo->err->msg_code = 0;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
}

void InitDestination(j_compress_ptr cinfo)
{
    // About a tenth of the raw image is a typical size at the default quality.
    const size_t guess = static_cast<size_t>(cinfo->image_width) * cinfo->image_height * 3 / 10;
    GrowOutput(cinfo, 0, std::clamp<size_t>(guess, 4096, size_t(16) << 20));
}

// The whole buffer is full (libjpeg ignores free_in_buffer here): double it.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    const size_t used = dest->out->size();
    GrowOutput(cinfo, used, std::max<size_t>(used, 4096));
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

// Everything between setjmp and the calls that may jump back holds only trivially destructible
// objects. bitmap is a non-empty ie24RGB image.
bool EncodeImage(Encoder& e, const TIEBitmap& bitmap, const TJPEGWriteSettings& s)
{
    j_compress_ptr cinfo = &e.cinfo;
    if (setjmp(e.err.jump))
        return false;

    jpeg_create_compress(cinfo);
    cinfo->dest = &e.dest.pub;
    cinfo->image_width = static_cast<JDIMENSION>(bitmap.Width());
    cinfo->image_height = static_cast<JDIMENSION>(bitmap.Height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);

    switch (s.ColorSpace) {
    case TJPEGWriteColorSpace::Grayscale: jpeg_set_colorspace(cinfo, JCS_GRAYSCALE); break;
    case TJPEGWriteColorSpace::RGB: jpeg_set_colorspace(cinfo, JCS_RGB); break;
    case TJPEGWriteColorSpace::YCbCr: jpeg_set_colorspace(cinfo, JCS_YCbCr); break;
    }
    jpeg_set_quality(cinfo, std::clamp(s.Quality, 1, 100), TRUE);
    if (s.ColorSpace == TJPEGWriteColorSpace::YCbCr) {
        // Out-of-range factors are refused by libjpeg itself when compression starts.
        cinfo->comp_info[0].h_samp_factor = s.LumaSamplingH;
        cinfo->comp_info[0].v_samp_factor = s.LumaSamplingV;
        for (int c = 1; c < 3; ++c) {
            cinfo->comp_info[c].h_samp_factor = 1;
            cinfo->comp_info[c].v_samp_factor = 1;
        }
    }
    cinfo->dct_method = TJPEGErrorManager::DctMethod(s.DCTMethod);
    cinfo->optimize_coding = s.OptimizeHuffman ? TRUE : FALSE;
    cinfo->smoothing_factor = std::clamp(s.Smoothing, 0, 100);
    if (s.Progressive)
        jpeg_simple_progression(cinfo);
    cinfo->density_unit = static_cast<UINT8>(std::clamp(s.DensityUnit, 0, 2));
    cinfo->X_density = static_cast<UINT16>(std::clamp(s.DensityX, 1, 65535));
    cinfo->Y_density = static_cast<UINT16>(std::clamp(s.DensityY, 1, 65535));

    jpeg_start_compress(cinfo, TRUE);
    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    const int height = bitmap.Height();
    while (cinfo->next_scanline < cinfo->image_height) {
        const int first = static_cast<int>(cinfo->next_scanline);
        const int n = std::min(kRowsAtOnce, height - first);
        // libjpeg only reads the rows; its interface is not const-qualified.
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(bitmap.Scanline(first + i));
        jpeg_write_scanlines(cinfo, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Frees libjpeg's state on every way out (jpeg_destroy accepts a zeroed record).
struct EncoderGuard {
    Encoder& e;
    ~EncoderGuard() { jpeg_destroy_compress(&e.cinfo); }
};

std::string CreateMessage(const std::filesystem::path& fileName, int err)
{
    return "Cannot create file \"" + TFileStream::ExpandedName(fileName) + "\". " + std::strerror(err);
}

// A name for the temporary file beside the target, unique within the process and most likely
// across processes; the exclusive create catches the rest.
std::filesystem::path TemporaryName(const std::filesystem::path& fileName, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter.fetch_add(1, std::memory_order_relaxed);
    // Keep the name well within the file system's limit of 255 bytes.
    const std::string base = fileName.filename().string().substr(0, 100);
    const std::string name = "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + "-"
        + std::to_string(attempt) + ".tmp";
    return fileName.parent_path() / name;
}

} // namespace

std::vector<uint8_t> TJPEGWriter::Encode(const TIEBitmap& bitmap) const
{
    if (bitmap.IsEmpty() || bitmap.PixelFormat() == TIEPixelFormat::ienull)
        throw EJPEGError("Cannot write an empty image as JPEG");

    const TIEBitmap* source = &bitmap;
    TIEBitmap converted;
    if (bitmap.PixelFormat() != TIEPixelFormat::ie24RGB) {
        converted.Assign(bitmap);
        converted.RemoveAlphaChannel();
        converted.SetPixelFormat(TIEPixelFormat::ie24RGB);
        source = &converted;
    }

    std::vector<uint8_t> out;
    auto e = std::make_unique<Encoder>();
    *e = Encoder{};
    e->cinfo.err = e->err.Install();
    e->dest.out = &out;
    e->dest.pub.init_destination = InitDestination;
    e->dest.pub.empty_output_buffer = EmptyOutputBuffer;
    e->dest.pub.term_destination = TermDestination;

    bool ok;
    {
        EncoderGuard guard{*e};
        ok = EncodeImage(*e, *source, fSettings);
    }
    if (e->dest.error)
        std::rethrow_exception(e->dest.error);
    if (!ok)
        throw EJPEGError(std::string("Cannot write the image as JPEG. ") + e->err.message);
    return out;
}

void TJPEGWriter::Write(const TIEBitmap& bitmap, TStream& stream) const
{
    const std::vector<uint8_t> bytes = Encode(bitmap);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TJPEGWriter::WriteFile(const TIEBitmap& bitmap, const std::filesystem::path& fileName) const
{
    const std::vector<uint8_t> bytes = Encode(bitmap);

    std::filesystem::path temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temp = TemporaryName(fileName, attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int openError = errno;
        if (fd < 0 && (openError != EEXIST || attempt >= 100))
            throw EFCreateError(CreateMessage(fileName, openError));
    }

    int err = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        throw EFCreateError(CreateMessage(fileName, err));
    }
}

} // namespace calyxa
