#include "DimseSyntaxes.h"

#include <algorithm>
#include <set>

namespace calyxa::archive {

const std::vector<std::string>& UncompressedSyntaxes()
{
    static const std::vector<std::string> syntaxes = {
        "1.2.840.10008.1.2.1", // Explicit VR Little Endian
        "1.2.840.10008.1.2",   // Implicit VR Little Endian
        "1.2.840.10008.1.2.2", // Explicit VR Big Endian
    };
    return syntaxes;
}

const std::vector<std::string>& CompressedSyntaxes()
{
    static const std::vector<std::string> syntaxes = {
        "1.2.840.10008.1.2.4.70",  // JPEG Lossless, first-order prediction (SV1)
        "1.2.840.10008.1.2.4.90",  // JPEG 2000 lossless
        "1.2.840.10008.1.2.4.91",  // JPEG 2000
        "1.2.840.10008.1.2.4.50",  // JPEG Baseline
        "1.2.840.10008.1.2.4.80",  // JPEG-LS lossless
        "1.2.840.10008.1.2.5",     // RLE Lossless
        "1.2.840.10008.1.2.4.51",  // JPEG Extended (12-bit)
        "1.2.840.10008.1.2.4.57",  // JPEG Lossless (process 14)
        "1.2.840.10008.1.2.4.81",  // JPEG-LS near-lossless
        "1.2.840.10008.1.2.1.99",  // Deflated Explicit VR Little Endian
        "1.2.840.10008.1.2.4.201", // HTJ2K lossless
        "1.2.840.10008.1.2.4.202", // HTJ2K lossless, RPCL
        "1.2.840.10008.1.2.4.203", // HTJ2K
        "1.2.840.10008.1.2.4.110", // JPEG XL lossless
        "1.2.840.10008.1.2.4.111", // JPEG XL JPEG recompression
        "1.2.840.10008.1.2.4.112", // JPEG XL
    };
    return syntaxes;
}

std::vector<std::string> AcceptedSyntaxes()
{
    std::vector<std::string> all = CompressedSyntaxes();
    all.insert(all.end(), UncompressedSyntaxes().begin(), UncompressedSyntaxes().end());
    return all;
}

bool IsAcceptedSyntax(const std::string& uid)
{
    const auto& c = CompressedSyntaxes();
    const auto& u = UncompressedSyntaxes();
    return std::find(c.begin(), c.end(), uid) != c.end() || std::find(u.begin(), u.end(), uid) != u.end();
}

const std::vector<std::string>& CommonStorageClasses()
{
    static const std::vector<std::string> classes = {
        "1.2.840.10008.5.1.4.1.1.2",        // CT Image
        "1.2.840.10008.5.1.4.1.1.4",        // MR Image
        "1.2.840.10008.5.1.4.1.1.1",        // Computed Radiography Image
        "1.2.840.10008.5.1.4.1.1.1.1",      // Digital X-Ray Image, for presentation
        "1.2.840.10008.5.1.4.1.1.1.2",      // Digital Mammography X-Ray Image, for presentation
        "1.2.840.10008.5.1.4.1.1.6.1",      // Ultrasound Image
        "1.2.840.10008.5.1.4.1.1.3.1",      // Ultrasound Multi-frame Image
        "1.2.840.10008.5.1.4.1.1.7",        // Secondary Capture Image
        "1.2.840.10008.5.1.4.1.1.12.1",     // X-Ray Angiographic Image
        "1.2.840.10008.5.1.4.1.1.12.2",     // X-Ray Radiofluoroscopic Image
        "1.2.840.10008.5.1.4.1.1.20",       // Nuclear Medicine Image
        "1.2.840.10008.5.1.4.1.1.128",      // Positron Emission Tomography Image
        "1.2.840.10008.5.1.4.1.1.2.1",      // Enhanced CT Image
        "1.2.840.10008.5.1.4.1.1.4.1",      // Enhanced MR Image
        "1.2.840.10008.5.1.4.1.1.1.1.1",    // Digital X-Ray Image, for processing
        "1.2.840.10008.5.1.4.1.1.1.2.1",    // Digital Mammography X-Ray Image, for processing
        "1.2.840.10008.5.1.4.1.1.13.1.3",   // Breast Tomosynthesis Image
        "1.2.840.10008.5.1.4.1.1.7.2",      // Multi-frame Grayscale Byte Secondary Capture Image
        "1.2.840.10008.5.1.4.1.1.7.3",      // Multi-frame Grayscale Word Secondary Capture Image
        "1.2.840.10008.5.1.4.1.1.7.4",      // Multi-frame True Color Secondary Capture Image
        "1.2.840.10008.5.1.4.1.1.12.1.1",   // Enhanced XA Image
        "1.2.840.10008.5.1.4.1.1.128.1",    // Legacy Converted Enhanced PET Image
        "1.2.840.10008.5.1.4.1.1.130",      // Enhanced PET Image
        "1.2.840.10008.5.1.4.1.1.77.1.4",   // VL Photographic Image
        "1.2.840.10008.5.1.4.1.1.77.1.1",   // VL Endoscopic Image
        "1.2.840.10008.5.1.4.1.1.77.1.5.1", // Ophthalmic Photography 8 Bit Image
        "1.2.840.10008.5.1.4.1.1.481.1",    // RT Image
        "1.2.840.10008.5.1.4.1.1.481.2",    // RT Dose
        "1.2.840.10008.5.1.4.1.1.481.3",    // RT Structure Set
        "1.2.840.10008.5.1.4.1.1.481.5",    // RT Plan
        "1.2.840.10008.5.1.4.1.1.66.4",     // Segmentation
        "1.2.840.10008.5.1.4.1.1.11.1",     // Grayscale Softcopy Presentation State
        "1.2.840.10008.5.1.4.1.1.88.11",    // Basic Text SR
        "1.2.840.10008.5.1.4.1.1.88.22",    // Enhanced SR
        "1.2.840.10008.5.1.4.1.1.88.33",    // Comprehensive SR
        "1.2.840.10008.5.1.4.1.1.88.59",    // Key Object Selection Document
        "1.2.840.10008.5.1.4.1.1.104.1",    // Encapsulated PDF
    };
    return classes;
}

std::vector<TDimseContext> StorageContexts(const std::vector<std::string>& sopClasses, size_t maxContexts)
{
    std::vector<std::string> classes;
    std::set<std::string> seen;
    for (const std::string& c : sopClasses)
        if (!c.empty() && seen.insert(c).second)
            classes.push_back(c);
    std::vector<TDimseContext> contexts;
    for (const std::string& c : classes) {
        if (contexts.size() >= maxContexts)
            return contexts;
        contexts.push_back({c, UncompressedSyntaxes()});
    }
    for (const std::string& syntax : CompressedSyntaxes())
        for (const std::string& c : classes) {
            if (contexts.size() >= maxContexts)
                return contexts;
            contexts.push_back({c, {syntax}});
        }
    return contexts;
}

} // namespace calyxa::archive
