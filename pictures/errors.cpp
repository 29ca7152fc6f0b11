/*
 * Forms the JPEG error's text from its code, keeping both.
 */
#include "errors.h"

EJPEG::EJPEG(int code) : Exception(QStringLiteral("JPEG error #%1").arg(code)), m_code(code) {}
