// What the JPEG reader and writer share of libjpeg: an error manager whose error_exit jumps back
// to the caller's setjmp instead of ending the process, and the mapping of our DCT methods.
#pragma once

#include "TJPEGDCTMethod.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace calyxa {

// error_exit keeps libjpeg's message and jumps to `jump`. Only libjpeg's own frames and the
// callbacks of the codec lie between the two, and none of them may hold an object with a
// destructor at that point. Warnings and trace messages are dropped.
struct TJPEGErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    // Sets up pub with the jumping error_exit and returns it, for cinfo.err.
    jpeg_error_mgr* Install();

    static J_DCT_METHOD DctMethod(TJPEGDCTMethod method);
};

} // namespace calyxa
