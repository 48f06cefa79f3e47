// The name of the saved JPEG file: the source's extension replaced, folders dropped.
#include "TJPEGFileName.h"

#include <gtest/gtest.h>

#include <string>

using calyxa::TJPEGFileName;

TEST(TJPEGFileName, ReplacesTheExtensionFromTheLastDot)
{
    struct Case {
        const char* source;
        const char* name;
    };
    const Case cases[] = {
        {"/data/study/scan.dcm", "scan.jpg"},
        {"scan.dcm", "scan.jpg"},
        {"/data/IM0001", "IM0001.jpg"},                 // no dot: appended
        {"/data/1.2.840.10008.5", "1.2.840.10008.jpg"}, // numbers and dots: only the last part goes
        {"/data/a.b.DCM", "a.b.jpg"},
        {"/data/scan.", "scan.jpg"}, // a bare trailing dot is an empty extension
        {"/data/scan.jpg", "scan.jpg"},
        {"/data/.dcm", ".dcm.jpg"}, // hidden file: the leading dot is no extension
        {"/data/.scan.dcm", ".scan.jpg"},
        {"/data/..dcm", "..jpg"},
        {"/data.d/IM1", "IM1.jpg"},                   // a dot in a folder name is not the file's
        {"/data/sp ace \xE9.dcm", "sp ace \xE9.jpg"}, // bytes as they are (not UTF-8 here)
        {"/data/", ""},                               // no file name
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(TJPEGFileName::For(c.source).native(), std::string(c.name));
    }
}
