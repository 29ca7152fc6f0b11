#pragma once

// JPEG files made in memory with libjpeg, for tests and benchmarks that need pictures of a
// size or kind that no file in the tree has.

#include <QByteArray>

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

// A `width` x `height` JPEG of quality 85 with libjpeg's default 4:2:0 colour (or greyscale
// for one component), baseline or progressive, written row by row: `fill` writes row `y`'s
// samples, `components` a pixel. With `restartRows`, a restart marker follows every that many
// rows of blocks.
inline QByteArray WriteJpeg(int width, int height, int components, bool progressive,
                            const std::function<void(int y, JSAMPLE* row)>& fill,
                            int restartRows = 0) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * static_cast<size_t>(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(static_cast<int>(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// `jpeg` with an Exif block in front of its other segments, as cameras write it: `orientation`
// 6 is "turn a quarter clockwise to view".
inline QByteArray WithExifOrientation(QByteArray jpeg, char orientation) {
    // APP1 "Exif", a big-endian TIFF header, one entry: Orientation (0x0112).
    QByteArray exif("\xFF\xE1\x00\x22"
                    "Exif\0\0"
                    "MM\x00\x2A\x00\x00\x00\x08"
                    "\x00\x01"
                    "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00"
                    "\x00\x00\x00\x00",
                    36);
    exif[29] = orientation;
    return jpeg.insert(2, exif);
}

// `jpeg` damaged halfway: a restart marker (0xFF 0xD3) out of turn in its scan data, which the
// decoder gets past with a warning and grey or smeared rows.
inline QByteArray WithStrayRestartMarker(QByteArray jpeg) {
    jpeg[jpeg.size() / 2] = char(0xff);
    jpeg[jpeg.size() / 2 + 1] = char(0xd3);
    return jpeg;
}
