// Icon, bitmap and PPM files written byte by byte, so their exact layout (DIB entries,
// depth, row order) is ours and not whatever an image library prefers.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace art {
namespace {

void put8(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
}
void put16(QByteArray& b, int v) {
    put8(b, v);
    put8(b, v >> 8);
}
// Low half first, and put16 writes its low byte first, so numbers are little-endian: 2835, or
// 0x0B13, becomes 13 0B 00 00.
void put32(QByteArray& b, quint32 v) {
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// Creates the parent folders, then writes the whole file. A short write counts as a failure, is
// reported on stderr and returns false.
bool save(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int rowBytes(int width, int bitsPerPixel) {
    // Rounds a row up to a multiple of four bytes, as DIB rows require. A row of 105 pixels at 24
    // bits holds 315 bytes and becomes 316.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Appends the 40-byte header. Icon callers pass twice the picture's height as h, because the
// colour rows and the mask rows are counted together.
void putInfoHeader(QByteArray& b, int w, int h, int bpp, quint32 imageSize, int coloursUsed) {
    put32(b, 40);
    put32(b, quint32(w));
    put32(b, quint32(h));
    put16(b, 1);
    put16(b, bpp);
    put32(b, 0); // BI_RGB
    put32(b, imageSize);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, quint32(coloursUsed));
    put32(b, 0);
}

// The AND mask: 1 bit per pixel, bottom-up, rows padded to 32 bits; 1 = transparent.
QByteArray andMask(int w, int h, const std::function<bool(int, int)>& transparent) {
    QByteArray mask;
    const int stride = rowBytes(w, 1);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        // The leftmost pixel is the highest bit. Pixel 10 lands in byte 1 with 0x80 >> 2, which is
        // 0x20.
        for (int x = 0; x < w; ++x)
            if (transparent(x, y))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        mask.append(row);
    }
    return mask;
}

// Joins finished DIBs into one icon file. dibs and sizes must run in parallel, with entry i of
// both describing the same image.
QByteArray iconFile(const std::vector<QByteArray>& dibs, const std::vector<QSize>& sizes, int bpp,
                    int colourCount) {
    QByteArray b;
    put16(b, 0);
    put16(b, 1); // icon
    put16(b, int(dibs.size()));
    // The picture data starts after the 6-byte header and one 16-byte entry per image, so at 38
    // with two images. Each entry then moves the offset on by its own DIB's size.
    quint32 offset = 6 + 16 * quint32(dibs.size());
    for (size_t i = 0; i < dibs.size(); ++i) {
        // The field is a single byte, and 0 stands for 256.
        put8(b, sizes[i].width() >= 256 ? 0 : sizes[i].width());
        put8(b, sizes[i].height() >= 256 ? 0 : sizes[i].height());
        put8(b, colourCount);
        put8(b, 0);
        put16(b, 1);
        put16(b, bpp);
        put32(b, quint32(dibs[i].size()));
        put32(b, offset);
        offset += quint32(dibs[i].size());
    }
    // Same order as the entries above, or the offsets would point at the wrong image.
    for (const QByteArray& dib : dibs)
        b.append(dib);
    return b;
}

} // namespace

bool writeIco32(const QString& path, const std::vector<QImage>& images) {
    std::vector<QByteArray> dibs;
    std::vector<QSize> sizes;
    for (const QImage& source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        // The mask repeats the alpha channel as on or off, for readers that ignore alpha.
        const QByteArray mask =
            andMask(w, h, [&](int x, int y) { return qAlpha(img.pixel(x, y)) < 128; });
        QByteArray dib;
        // For a 32-pixel image the size is 4096 bytes of colour plus 128 of mask. Rows of
        // four-byte pixels need no padding.
        putInfoHeader(dib, w, 2 * h, 32, quint32(w * h * 4 + mask.size()), 0);
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = img.pixel(x, y); // straight alpha, as icons want
                put8(dib, qBlue(c));
                put8(dib, qGreen(c));
                put8(dib, qRed(c));
                put8(dib, qAlpha(c));
            }
        }
        dib.append(mask);
        dibs.push_back(dib);
        sizes.push_back(img.size());
    }
    return save(path, iconFile(dibs, sizes, 32, 0));
}

// indices must be an indexed image, and mask must hold width times height flags, row by row from
// the top, as programIcon fills it.
bool writeIco4(const QString& path, const QImage& indices, const std::vector<QRgb>& palette,
               const std::vector<bool>& mask) {
    if (palette.size() != 16) {
        std::fprintf(stderr, "a 4-bit icon needs 16 palette entries\n");
        return false;
    }
    const int w = indices.width(), h = indices.height();
    const int stride = rowBytes(w, 4);
    const QByteArray andBits = andMask(w, h, [&](int x, int y) { return mask[y * w + x]; });
    QByteArray dib;
    putInfoHeader(dib, w, 2 * h, 4, quint32(stride * h + andBits.size()), 16);
    // Palette entries are stored as blue, green, red and a zero byte.
    for (QRgb c : palette) {
        put8(dib, qBlue(c));
        put8(dib, qGreen(c));
        put8(dib, qRed(c));
        put8(dib, 0);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const int index = indices.pixelIndex(x, y) & 0x0F;
            // Two pixels share a byte, the left one in the high half: indices 5 and 2 give 0x52.
            row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
        }
        dib.append(row);
    }
    dib.append(andBits);
    return save(path, iconFile({dib}, {QSize(w, h)}, 4, 16));
}

bool writeBmp24(const QString& path, const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const int stride = rowBytes(w, 24);
    const quint32 imageSize = quint32(stride * h);
    QByteArray b;
    b.append("BM");
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header; the
    // total size includes both.
    put32(b, 14 + 40 + imageSize);
    put32(b, 0);
    put32(b, 14 + 40);
    putInfoHeader(b, w, h, 24, imageSize, 0); // positive height: bottom-up rows
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            row[3 * x] = char(qBlue(c));
            row[3 * x + 1] = char(qGreen(c));
            row[3 * x + 2] = char(qRed(c));
        }
        b.append(row);
    }
    return save(path, b);
}

// Unlike the BMP, a PPM runs from the top row down, in red, green, blue order and without row
// padding.
bool writePpm(const QString& path, const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    QByteArray b = QStringLiteral("P6\n%1 %2\n255\n").arg(img.width()).arg(img.height()).toLatin1();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            put8(b, qRed(c));
            put8(b, qGreen(c));
            put8(b, qBlue(c));
        }
    }
    return save(path, b);
}

bool writePng(const QString& path, const QImage& image) {
    // QImage::save does not create folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace art
