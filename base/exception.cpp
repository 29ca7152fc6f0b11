#include "exception.h"
#include "windows1252.h"

#include <new>

Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

EInOutError::EInOutError(int errorCode, QString message)
    : Exception(std::move(message)), m_errorCode(errorCode) {}

namespace {

// The length of the valid UTF-8 sequence that starts at `p` (at most `n` bytes), 0 when none
// does: no overlong forms, no surrogates, nothing beyond U+10FFFF.
int Utf8Length(const unsigned char* p, qsizetype n, char32_t& c) {
    const auto follows = [&](int i, unsigned char low, unsigned char high) {
        return i < n && p[i] >= low && p[i] <= high;
    };
    const unsigned char b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF && follows(1, 0x80, 0xBF)) {
        c = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b == 0xED ? 0x9F : 0xBF;
        if (!follows(1, low, high) || !follows(2, 0x80, 0xBF))
            return 0;
        c = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        if (!follows(1, low, high) || !follows(2, 0x80, 0xBF) || !follows(3, 0x80, 0xBF))
            return 0;
        c = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// A byte that Windows-1252 leaves out becomes a control character, which a box would not show:
// the replacement character marks it instead.
QChar MessageCharacter(unsigned char b) {
    const QChar c = FromWindows1252(b);
    return c.category() == QChar::Other_Control && b >= 0x80 ? QChar(QChar::ReplacementCharacter)
                                                             : c;
}

} // namespace

QString TextFromBytes(const QByteArray& bytes) {
    // One path may hold both: a UTF-8 folder made on Linux around a file name from an old
    // Windows deck. So each valid UTF-8 sequence is UTF-8, and only a byte that starts none is
    // Windows-1252.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text;
    text.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t c = 0;
        if (const int length = Utf8Length(p + i, n - i, c)) {
            if (QChar::requiresSurrogates(c)) {
                text.append(QChar(QChar::highSurrogate(c)));
                text.append(QChar(QChar::lowSurrogate(c)));
            } else {
                text.append(QChar(static_cast<char16_t>(c)));
            }
            i += length;
        } else {
            text.append(MessageCharacter(p[i]));
            ++i;
        }
    }
    return text;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
