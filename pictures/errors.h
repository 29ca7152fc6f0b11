#pragma once

// The errors of the picture readers. Each names its format, which the general errors below the
// readers (base/exception.h) know nothing of.

#include "base/exception.h"

// A picture file that its reader rejects ("Bitmap image is not valid", ...).
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The JPEG library gave up; the number is its message code in the version 62 numbering.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code);
    int Code() const noexcept { return m_code; }

private:
    int m_code;
};
