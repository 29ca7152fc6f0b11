/*
 * Fills exceptions with their text and codes, and decodes raw bytes for such text.
 */
#include "exception.h"

#include <QStringDecoder>

// m_message is declared before m_utf8, so it is already filled here; the parameter has been moved
// from.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

EJPEG::EJPEG(int code) : Exception(QStringLiteral("JPEG error #%1").arg(code)), m_code(code) {}

EInOutError::EInOutError(int errorCode, QString message)
    : Exception(std::move(message)), m_errorCode(errorCode) {}

QString TextFromBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One malformed or cut-off sequence sends the whole text, valid UTF-8 included, through the
    // table below.
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 but for 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    text.clear();
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, 0x85 would be negative and miss the table; unsigned, it picks
        // high[5].
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}
