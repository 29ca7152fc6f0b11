#pragma once

// Little-endian numbers from bytes that came from a file, every read checked. A read past the
// end gives 0 and marks the reader failed, so that a whole structure can be read first and
// tested once: offsets and lengths are 64-bit and compared without overflow. Every reader of
// a file's structures (metafile records, bitmap, icon and DIB headers) reads through it.

#include <QByteArrayView>

#include <cstring>

class TByteReader {
public:
    TByteReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    qint64 Size() const { return m_bytes.size(); }
    bool Has(qint64 at, qint64 length) const {
        return at >= 0 && length >= 0 && at <= Size() && length <= Size() - at;
    }
    bool Need(qint64 at, qint64 length) {
        if (!Has(at, length))
            m_ok = false;
        return m_ok;
    }

    quint8 U8(qint64 at) { return Need(at, 1) ? Byte(at) : 0; }
    quint16 U16(qint64 at) {
        return Need(at, 2) ? static_cast<quint16>(Byte(at) | Byte(at + 1) << 8) : 0;
    }
    qint16 I16(qint64 at) { return static_cast<qint16>(U16(at)); }
    quint32 U32(qint64 at) {
        if (!Need(at, 4))
            return 0;
        return static_cast<quint32>(Byte(at)) | static_cast<quint32>(Byte(at + 1)) << 8 |
               static_cast<quint32>(Byte(at + 2)) << 16 | static_cast<quint32>(Byte(at + 3)) << 24;
    }
    qint32 I32(qint64 at) { return static_cast<qint32>(U32(at)); }
    quint32 U32BigEndian(qint64 at) { // PNG's and HEIF's order
        if (!Need(at, 4))
            return 0;
        return static_cast<quint32>(Byte(at)) << 24 | static_cast<quint32>(Byte(at + 1)) << 16 |
               static_cast<quint32>(Byte(at + 2)) << 8 | static_cast<quint32>(Byte(at + 3));
    }
    float F32(qint64 at) {
        const quint32 bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QByteArrayView Bytes(qint64 at, qint64 length) {
        return Need(at, length) ? m_bytes.sliced(at, length) : QByteArrayView();
    }
    QByteArrayView From(qint64 at) { return Need(at, 0) ? m_bytes.sliced(at) : QByteArrayView(); }

private:
    quint8 Byte(qint64 at) const { return static_cast<quint8>(m_bytes[at]); }

    QByteArrayView m_bytes;
    bool m_ok = true;
};
