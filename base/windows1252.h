#pragma once

// Windows-1252, the 8-bit text of metafiles (and of the messages' file names): Latin-1 but for
// 0x80 to 0x9F. The five bytes that the code page leaves out (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same number, as Windows itself converts them.

#include <QByteArrayView>
#include <QChar>
#include <QString>

QChar FromWindows1252(unsigned char byte);
QString DecodeWindows1252(QByteArrayView bytes);
