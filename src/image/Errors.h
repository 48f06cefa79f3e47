// Exceptions raised by the image layer. Each carries the message a user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace calyxa {

// Base of every failure the image layer reports by exception.
class EIEError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened: "Cannot open file "<path>". <system reason>".
class EFOpenError : public EIEError {
public:
    using EIEError::EIEError;
};

// A file could not be created: "Cannot create file "<path>". <system reason>".
class EFCreateError : public EIEError {
public:
    using EIEError::EIEError;
};

// A read or write did not transfer every byte it had to.
class EStreamError : public EIEError {
public:
    using EIEError::EIEError;
};

// libjpeg refused to encode an image, or an image the encoder cannot take (an empty one).
class EJPEGError : public EIEError {
public:
    using EIEError::EIEError;
};

// An image operation was handed buffers it does not work on (a pixel format it does not take).
class EImageFormatError : public EIEError {
public:
    using EIEError::EIEError;
};

// An allocation the image layer refuses or cannot make.
class EOutOfMemory : public EIEError {
public:
    EOutOfMemory() : EIEError("Out of memory") { }
};

} // namespace calyxa
