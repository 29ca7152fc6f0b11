/*
 * Supplies benchmarks with their input: source files, generated JPEGs, a reference decode and a
 * scratch deck. Generated pictures are cached per size and mode, and a numbered copy gives one of
 * them new bytes without encoding again. The deck copy changes the working directory of the whole
 * process, so relative paths resolve inside it until it is destroyed.
 */
#include "support.h"

#include "tests/support/jpeg_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

QString SourcePath(const QString& relative) {
    return QStringLiteral(TWEELO_SOURCE_DIR "/") + relative;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

namespace {

// Photo-like: a disc on a wavy ground, with grain.
QByteArray CompressJpeg(int width, int height, bool progressive) {
    // The seed restarts for each picture and then runs on from row to row, so the grain is
    // repeatable.
    std::uint32_t noise = 12345;
    const double cx = width * 0.4, cy = height * 0.55, radius = std::min(width, height) * 0.35;
    return WriteJpeg(width, height, 3, progressive, [&](int y, JSAMPLE* row) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top byte modulo 25 gives 0 to 24, so grain lies between -12 and 12.
            const int grain = static_cast<int>((noise >> 24) % 25) - 12;
            const double d = std::hypot(x - cx, y - cy) / radius;
            const bool inside = d < 1.0;
            const double wave = std::sin(x * 0.013 + y * 0.007) * 40;
            auto clamp = [](double v) { return static_cast<JSAMPLE>(std::clamp(v, 0.0, 255.0)); };
            JSAMPLE* p = &row[static_cast<size_t>(x) * 3];
            p[0] = clamp((inside ? 200 - 60 * d : 90 + wave) + grain);
            p[1] = clamp((inside ? 60 + 30 * d : 140 + wave * 0.5) + grain);
            p[2] = clamp((inside ? 40.0 : 180 - 0.02 * y) + grain);
        }
    });
}

} // namespace

const QByteArray& MadeJpeg(int width, int height, bool progressive) {
    static std::map<std::tuple<int, int, bool>, QByteArray> made;
    // A new key starts as an empty array, which triggers the encoding below. Map nodes don't move,
    // so references returned earlier survive later insertions.
    auto& bytes = made[{width, height, progressive}];
    if (bytes.isEmpty())
        bytes = CompressJpeg(width, height, progressive);
    return bytes;
}

QByteArray NumberedCopy(const QByteArray& jpeg, qint64 number) {
    const QByteArray text = QByteArray::number(number);
    // A JPEG segment length counts its own two bytes but not the marker: number 123 gives 5,
    // stored high byte first as 00 05.
    const qsizetype length = text.size() + 2;
    QByteArray comment("\xff\xfe", 2);
    comment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff));
    return jpeg.left(2) + comment + text + jpeg.mid(2);
}

QImage PlainLibjpegDecode(const QByteArray& data) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header sets the defaults, so these choices must come after it and before
    // decompression starts.
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    // RGB32 pixels are native-endian 32-bit words, so blue comes first in memory on little-endian
    // machines.
    cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&cinfo);
    QImage image(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
        // This call advances output_scanline, which ends the loop.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

TDeckCopy::TDeckCopy() : m_home(QDir::currentPath()) {
    const QString source = SourcePath(QStringLiteral("decks/fruit"));
    QDir target(m_dir.path());
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString relative = QDir(source).relativeFilePath(from);
        // QFile::copy creates no folders, so the subfolder must exist first.
        target.mkpath(QFileInfo(relative).path());
        QFile::copy(from, target.filePath(relative));
    }
    QDir::setCurrent(m_dir.path());
}

TDeckCopy::~TDeckCopy() {
    // Leaves the folder before m_dir's destructor, which runs after this body, removes it.
    QDir::setCurrent(m_home);
}
