#include "ImageShowing.h"

#include "Errors.h"
#include "TImageIO.h"
#include "TImageView.h"
#include "TReadStatus.h"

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

    TReadStatus status = io.Status;
    if (status == TReadStatus::Done) // a failure the status does not name is damaged data
        status = io.Aborting ? TReadStatus::Corrupt : TReadStatus::NotAnImage;
    TReadFacts facts = io.ReadFacts(file);
    if (facts.SystemReason.empty())
        facts.SystemReason = systemReason;
    const std::string words = ReadStatusMessage(status, facts);
    out.Message = "\"" + file.native() + "\": " + words;
    view.ShowNotice(QFile::decodeName(QByteArray::fromStdString(file.filename().native())) + QStringLiteral("\n\n") +
                    QString::fromStdString(words));
    return out;
}

} // namespace calyxa
