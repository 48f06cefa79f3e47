#include "ImageShowing.h"

#include "Errors.h"
#include "TDecodedImage.h"
#include "TImageIO.h"
#include "TImageView.h"
#include "TReadFacts.h"

#include <QFile>

#include <exception>

namespace calyxa {

namespace {

// The system's words at the end of "Cannot open file "<path>". <reason>".
std::string SystemReasonOf(const std::string& message)
{
    const size_t at = message.rfind("\". ");
    return at == std::string::npos ? std::string() : message.substr(at + 3);
}

// A read that gave no whole picture: the view empty with the reason, and the outcome that says it.
TShowOutcome FailedOutcome(TImageView& view, const std::filesystem::path& file, TReadStatus status, bool aborting,
                           bool raised, const TReadFacts& facts)
{
    TShowOutcome out;
    out.Raised = raised;
    if (status == TReadStatus::Done) // a failure the status does not name is damaged data
        status = aborting ? TReadStatus::Corrupt : TReadStatus::NotAnImage;
    const std::string words = ReadStatusMessage(status, facts);
    out.Message = "\"" + file.native() + "\": " + words;
    view.ShowNotice(QFile::decodeName(QByteArray::fromStdString(file.filename().native())) + QStringLiteral("\n\n")
                    + QString::fromStdString(words));
    return out;
}

} // namespace

TShowOutcome ShowFileInView(TImageView& view, const std::filesystem::path& file)
{
    TImageIO& io = view.IO();
    TShowOutcome out;
    std::string systemReason;
    try {
        view.ShowFile(file); // the file's first frame, in the window the user chose
    } catch (const EFOpenError& e) {
        out.Raised = true;
        systemReason = SystemReasonOf(e.what());
    } catch (const std::exception&) {
        out.Raised = true; // the status tells which (TooLarge for memory, Corrupt for the rest)
    }
    const TIEBitmap* bmp = io.IEBitmap();
    out.Shown = !out.Raised && !io.Aborting && io.Status == TReadStatus::Done && bmp && !bmp->IsEmpty();
    if (out.Shown)
        return out;

    TReadFacts facts = io.ReadFacts(file);
    if (facts.SystemReason.empty())
        facts.SystemReason = systemReason;
    return FailedOutcome(view, file, io.Status, io.Aborting, out.Raised, facts);
}

std::optional<TShowOutcome> ShowDecodedInView(TImageView& view, const TDecodedImage& image)
{
    if (!view.ShowDecoded(image))
        return std::nullopt;
    if (image.Good())
        return TShowOutcome{true, false, {}};
    return FailedOutcome(view, image.Key.File, image.Status, image.Aborting, image.Raised, image.Facts);
}

} // namespace calyxa
