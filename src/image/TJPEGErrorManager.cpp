/*
 * Turns a libjpeg failure into a longjmp: Install wires both callbacks into pub, and the caller
 * must have run setjmp on jump before libjpeg can fail.
 */
#include "TJPEGErrorManager.h"

namespace calyxa {

namespace {

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TJPEGErrorManager*>(cinfo->err);
    err->message[0] = '\0';
    // Code 0 marks a stop raised by the codec's own callbacks, and the message then stays empty.
    if (cinfo->err->msg_code != 0)
        (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) { }

} // namespace

jpeg_error_mgr* TJPEGErrorManager::Install()
{
    jpeg_std_error(&pub);
    pub.error_exit = ErrorExit;
    pub.output_message = OutputMessage;
    message[0] = '\0';
    return &pub;
}

J_DCT_METHOD TJPEGErrorManager::DctMethod(TJPEGDCTMethod method)
{
    switch (method) {
    case TJPEGDCTMethod::IFast: return JDCT_IFAST;
    case TJPEGDCTMethod::Float: return JDCT_FLOAT;
    case TJPEGDCTMethod::ISlow: break;
    }
    return JDCT_ISLOW;
}

} // namespace calyxa
