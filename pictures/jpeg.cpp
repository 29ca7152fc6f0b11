#include "jpeg.h"

#include "errors.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

TJPEGPixelFormat JPEGDefaultPixelFormat = TJPEGPixelFormat::Bits24;

namespace {

// A palette of at most 236 entries leaves the system's 20 reserved colours free on an 8-bit
// display; greyscale pictures use it on every display.
constexpr int PaletteColours = 236;
// Progressive files can ask for thousands of scans, each a pass over the whole picture, even
// when the file holds no data for them: bound the scans, and the scans times the pixels, so that
// a picture of the largest size still fails within a second. 32 scans of the largest picture
// leave room for every usual progression (about ten scans).
constexpr int MaxScans = 1000;
constexpr qint64 MaxScanPixels = 32 * MaxPicturePixels;
// What the decoder may take for pictures it buffers whole: the coefficients of a progressive
// picture (two bytes a sample: about 170 million pixels of 4:2:0 colour, 85 million of 4:4:4,
// 256 million of grey), and the colours of a picture reduced to a palette in two passes
// (three bytes a pixel). A single-scan picture needs only a few rows of any size. Beyond it the
// decoder fails with its number for a missing backing store.
constexpr long MaxDecoderMemory = 512L * 1024 * 1024;
// Extra pixels decoded beyond what can be seen, so that upsampling and block smoothing at the
// edge of the decoded part give the same pixels as a full decode.
constexpr int CropMargin = 32;

// QImage::Format_RGB32 as bytes in memory, its padding byte 0xff as Qt wants it.
#ifdef JCS_ALPHA_EXTENSIONS
constexpr bool HaveRgb32ColorSpace = true;
constexpr J_COLOR_SPACE Rgb32ColorSpace =
    Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
#else
constexpr bool HaveRgb32ColorSpace = false;
constexpr J_COLOR_SPACE Rgb32ColorSpace = JCS_RGB;
#endif

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int damage = 0; // warnings that data is missing or corrupt
};

// Running out of memory is no fault of the file: the player is told so, not a decoder's number.
[[noreturn]] void ThrowDecoderError(int code) {
    if (code == JERR_OUT_OF_MEMORY)
        throw std::bad_alloc();
    throw EJPEG(code);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// The library goes on past missing or corrupt data with what it has; the game shows that, and
// only the deck tools ask whether it happened. Other warnings leave the picture whole.
void Silent(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        ++reinterpret_cast<ErrorManager*>(cinfo->err)->damage;
        break;
    default:
        break;
    }
}
void SilentOutput(j_common_ptr) {}

void LimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const qint64 pixels = std::max<qint64>(1, qint64(d->image_width) * d->image_height);
    // The first scan is every single-scan picture's only one, of any size.
    if (d->input_scan_number > MaxScans ||
        (d->input_scan_number > 1 && d->input_scan_number > MaxScanPixels / pixels))
        ERREXIT(cinfo, JERR_NOTIMPL);
}

// Owns one decompressor; libjpeg reports errors by longjmp, so everything that may fail runs
// inside Run(), which turns that into a plain error code for C++ to throw.
class Decompressor {
public:
    explicit Decompressor(const QByteArray& data) : m_data(data) {
        cinfo.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = ErrorExit;
        m_errors.pub.emit_message = Silent;
        m_errors.pub.output_message = SilentOutput;
        m_progress.progress_monitor = LimitScans;
    }
    ~Decompressor() {
        if (m_created)
            jpeg_destroy_decompress(&cinfo);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Runs `step` with the decompressor created and its source set; returns the library's
    // message code on failure, 0 on success.
    template <typename Step> int Run(Step&& step) {
        if (setjmp(m_errors.jump))
            return m_errors.pub.msg_code;
        if (!m_created) {
            jpeg_create_decompress(&cinfo);
            m_created = true;
            cinfo.mem->max_memory_to_use = MaxDecoderMemory;
            cinfo.progress = &m_progress;
            jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(m_data.constData()),
                         static_cast<unsigned long>(m_data.size()));
        }
        step();
        return 0;
    }

    int Damage() const { return m_errors.damage; }

    jpeg_decompress_struct cinfo{};

private:
    const QByteArray& m_data;
    ErrorManager m_errors{};
    jpeg_progress_mgr m_progress{};
    bool m_created = false;
};

QImage IndexedImage(int width, int height, const jpeg_decompress_struct& cinfo) {
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    QList<QRgb> table;
    table.reserve(cinfo.actual_number_of_colors);
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
        if (cinfo.out_color_components == 1) {
            const int g = cinfo.colormap[0][i];
            table.append(qRgb(g, g, g));
        } else {
            table.append(qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]));
        }
    }
    image.setColorTable(table);
    return image;
}

// Adobe writes CMYK inverted (0 is full ink), as nearly every CMYK JPEG in the wild is.
void CmykRowToRgb(const JSAMPLE* cmyk, QRgb* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Rows handed over at a time when a picture is drawn as it decodes: DrawUnscaled's own band.
constexpr int StraightBandRows = 16;
// From this size on, a picture without copies is drawn straight from the decoder at its first
// drawing (a window's background is over 300 000 pixels, a card 11 025); below it, decoding
// twice costs more than the memory written before the first frame.
constexpr qint64 StraightDrawPixels = 256 * 1024;

// How decoded pixels are held: a palette for greyscale and for an 8-bit screen, colour in the
// 32-bit layout that Qt copies to the screen as it is, so that no repaint converts it (the
// background is repainted under every cell and by every deal). Without the library's extended
// colour spaces, three bytes a pixel.
QImage::Format DecodedFormat(bool grey, bool cmyk, TJPEGPixelFormat pixelFormat) {
    if (grey || pixelFormat == TJPEGPixelFormat::Bits8)
        return QImage::Format_Indexed8;
    return cmyk || HaveRgb32ColorSpace ? QImage::Format_RGB32 : QImage::Format_RGB888;
}

// One decode of a file, phase by phase: into an image of the whole part within the limit, or,
// with `rows`, into a band that is handed over each time it is full and then filled again. Every
// failure hands over what was decoded and throws.
class Decoding {
public:
    Decoding(const QByteArray& data, QImage* partial, const TJPEGRows* rows)
        : m_d(data), m_partial(partial), m_rows(rows) {}

    // Whether the decoder went on past missing or corrupt data: the whole file after Run().
    bool Damaged() const { return m_d.Damage() > 0; }

    QImage Run(const TJPEGDecodeOptions& options) {
        ReadHeader(options.pixelFormat);
        Check(m_d.Run([&] { jpeg_start_decompress(&m_d.cinfo); }));
        const int width = LimitOutput(options.limit);
        MakeImage(width);
        DecodeRows(width);
        HandOver();
        ReadRest();
        return m_rows ? QImage() : m_image;
    }

private:
    [[noreturn]] void Fail(int code) {
        HandOver();
        if (m_partial)
            *m_partial = m_rowsDone >= m_image.height() ? m_image
                         : m_rowsDone > 0 ? m_image.copy(0, 0, m_image.width(), m_rowsDone)
                                          : QImage();
        ThrowDecoderError(code);
    }
    void Check(int code) {
        if (code)
            Fail(code);
    }

    void HandOver() {
        if (!m_rows || m_rowsDone == m_bandTop)
            return;
        QImage band(m_image.constBits(), m_image.width(), m_rowsDone - m_bandTop,
                    m_image.bytesPerLine(), m_image.format());
        if (m_image.format() == QImage::Format_Indexed8)
            band.setColorTable(m_image.colorTable());
        (*m_rows)(band, m_bandTop);
        m_bandTop = m_rowsDone;
    }

    void ReadHeader(TJPEGPixelFormat pixelFormat) {
        jpeg_decompress_struct& cinfo = m_d.cinfo;
        Check(m_d.Run([&] { jpeg_read_header(&cinfo, TRUE); }));
        // The program has always been built with a decoder that has no arithmetic decoding.
        if (cinfo.arith_code)
            Fail(JERR_ARITH_NOTIMPL);

        cinfo.dct_method = JDCT_FLOAT;
        cinfo.do_fancy_upsampling = TRUE;
        cinfo.do_block_smoothing = TRUE;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 1;
        const bool grey = cinfo.num_components == 1;
        m_cmyk = cinfo.num_components == 4;
        m_quantize = grey || pixelFormat == TJPEGPixelFormat::Bits8;
        m_format = DecodedFormat(grey, m_cmyk, pixelFormat);
        const bool rgb32 = !m_cmyk && m_format == QImage::Format_RGB32;
        if (grey) {
            cinfo.out_color_space = JCS_GRAYSCALE;
        } else if (m_cmyk) {
            cinfo.out_color_space = JCS_CMYK;
        } else {
            cinfo.out_color_space = rgb32 ? Rgb32ColorSpace : JCS_RGB;
        }
        if (m_quantize) {
            if (m_cmyk)
                cinfo.out_color_space = JCS_RGB; // the library converts only YCCK, so quantize RGB
            cinfo.quantize_colors = TRUE;
            cinfo.desired_number_of_colors = PaletteColours;
            cinfo.dither_mode = JDITHER_FS;
            // Greyscale is reduced in one pass whatever this says; saying so lets the rows below
            // the visible part be skipped.
            cinfo.two_pass_quantize = grey ? FALSE : TRUE;
        }
    }

    // Sets the rows to decode and returns the width of the image.
    int LimitOutput(QSize limit) {
        // Error diffusion runs in both directions along a row, so a palette picture is cut only
        // at the bottom; a colour picture also on the right.
        const int fullWidth = static_cast<int>(m_d.cinfo.output_width);
        m_rowsWanted = static_cast<int>(m_d.cinfo.output_height);
        if (limit.isEmpty())
            return fullWidth;
        m_rowsWanted = std::min(m_rowsWanted, limit.height());
        const int wantedWidth = limit.width() + CropMargin;
        if (!m_quantize && wantedWidth < fullWidth) {
            JDIMENSION xoffset = 0;
            JDIMENSION cropWidth = static_cast<JDIMENSION>(wantedWidth);
            Check(m_d.Run([&] { jpeg_crop_scanline(&m_d.cinfo, &xoffset, &cropWidth); }));
        }
        return std::min(fullWidth, limit.width());
    }

    void MakeImage(int width) {
        m_imageRows = m_rows ? std::min(m_rowsWanted, StraightBandRows) : m_rowsWanted;
        if (m_quantize) {
            m_image = IndexedImage(width, m_imageRows, m_d.cinfo);
        } else {
            m_image = QImage(width, m_imageRows, m_format);
        }
        if (m_image.isNull() && width > 0 && m_imageRows > 0)
            throw std::bad_alloc();
    }

    void DecodeRows(int width) {
        const int scanWidth = static_cast<int>(m_d.cinfo.output_width);
        const int bytesPerSample = m_d.cinfo.output_components;
        // Rows that fit the picture's own go there directly, without a copy.
        const bool direct = !m_cmyk && scanWidth == width;
        std::vector<JSAMPLE> row(direct ? 0 : static_cast<size_t>(scanWidth) * bytesPerSample);
        const bool adobeInverted = m_d.cinfo.saw_Adobe_marker;
        while (m_rowsDone < m_rowsWanted) {
            if (m_rowsDone - m_bandTop == m_imageRows)
                HandOver();
            uchar* target = m_image.scanLine(m_rowsDone - m_bandTop);
            JSAMPROW into[1] = {direct ? target : row.data()};
            Check(m_d.Run([&] { jpeg_read_scanlines(&m_d.cinfo, into, 1); }));
            if (m_cmyk && !m_quantize) {
                CmykRowToRgb(row.data(), reinterpret_cast<QRgb*>(target), width, adobeInverted);
            } else if (!direct) {
                std::memcpy(target, row.data(), static_cast<size_t>(width) * bytesPerSample);
            }
            ++m_rowsDone;
        }
    }

    // The rest of the file is read as a full decode reads it, so that it fails as a full
    // decode does, but its rows are skipped: for a single-scan picture the library then only
    // decodes their coefficients (a progressive one it read whole at the start). The last row
    // is read, since skipping to the end would leave the rest of the file unread. Colour
    // reduced in two passes cannot be skipped; it was read whole at the start.
    void ReadRest() {
        jpeg_decompress_struct& cinfo = m_d.cinfo;
        std::vector<JSAMPLE> scratch;
        Check(m_d.Run([&] {
            JDIMENSION rest = cinfo.output_height - cinfo.output_scanline;
            if (rest > 1 && !(cinfo.quantize_colors && cinfo.two_pass_quantize)) {
                jpeg_skip_scanlines(&cinfo, rest - 1);
                rest = cinfo.output_height - cinfo.output_scanline;
            }
            if (rest > 0)
                scratch.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
            JSAMPROW into[1] = {scratch.data()};
            while (cinfo.output_scanline < cinfo.output_height)
                jpeg_read_scanlines(&cinfo, into, 1);
            jpeg_finish_decompress(&cinfo);
        }));
    }

    Decompressor m_d;
    QImage* m_partial;
    const TJPEGRows* m_rows;
    QImage m_image;
    bool m_cmyk = false;
    bool m_quantize = false;
    QImage::Format m_format = QImage::Format_Invalid;
    int m_rowsWanted = 0;
    int m_imageRows = 0; // rows of m_image: all that are wanted, or a band
    int m_rowsDone = 0;
    int m_bandTop = 0; // the picture's row in the image's first row
};

} // namespace

QImage DecodeJPEG(const QByteArray& data, const TJPEGDecodeOptions& options, QImage* partial,
                  bool* damaged) {
    Decoding decoding(data, partial, nullptr);
    QImage image = decoding.Run(options);
    if (damaged)
        *damaged = decoding.Damaged();
    return image;
}

void DecodeJPEGRows(const QByteArray& data, const TJPEGDecodeOptions& options,
                    const TJPEGRows& rows, bool* damaged) {
    Decoding decoding(data, nullptr, &rows);
    decoding.Run(options);
    if (damaged)
        *damaged = decoding.Damaged();
}

bool JPEGDataDamaged(const QByteArray& data) {
    Decompressor d(data);
    jpeg_decompress_struct& cinfo = d.cinfo;
    std::vector<JSAMPLE> row;
    // Every coefficient is read at any scale: an eighth of the pixels is enough to find out.
    const int code = d.Run([&] {
        jpeg_read_header(&cinfo, TRUE);
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_GRAYSCALE)
            cinfo.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&cinfo);
        row.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
        JSAMPROW into[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, into, 1);
        jpeg_finish_decompress(&cinfo);
    });
    if (code)
        ThrowDecoderError(code);
    return d.Damage() > 0;
}

namespace {

// Everything libjpeg may leave by longjmp stays in this function, with nothing in scope that has
// a destructor. Returns libjpeg's error code, or 0.
int Compress(const QImage& rgb, int quality, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = SilentOutput;
    if (setjmp(errors.jump)) {
        const int code = errors.pub.msg_code;
        jpeg_destroy_compress(&cinfo);
        return code ? code : JERR_CANT_SUSPEND;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Optimised Huffman tables are still baseline.
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

} // namespace

QByteArray EncodeJPEG(const QImage& image, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int code = Compress(rgb, quality, &out, &size);
    QByteArray data;
    if (code == 0)
        data = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    if (code != 0)
        ThrowDecoderError(code);
    return data;
}

// What earlier drawings of these bytes decoded, by the options they decoded with. Images are
// only ever added and never changed (each holder keeps a shallow QImage copy); the program
// draws on one thread only, so nothing here is locked.
struct TJPEGImage::TDecodedImages {
    struct Entry {
        TJPEGPixelFormat pixelFormat;
        QSize limit;
        QImage image;
        bool damaged; // a copy that takes the image tells what its decode ran into
    };
    // A picture is drawn at one or two sizes (a cell, the whole of it); a few more device
    // ratios are the most one run sees.
    static constexpr std::size_t MaxEntries = 4;
    std::vector<Entry> entries;

    const Entry* Find(TJPEGPixelFormat pixelFormat, QSize limit) const {
        for (const Entry& entry : entries)
            if (entry.pixelFormat == pixelFormat && entry.limit == limit)
                return &entry;
        return nullptr;
    }
    void Add(TJPEGPixelFormat pixelFormat, QSize limit, const QImage& image, bool damaged) {
        if (entries.size() == MaxEntries)
            entries.erase(entries.begin());
        entries.push_back({pixelFormat, limit, image, damaged});
    }
};

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    auto copy = std::make_unique<TJPEGImage>();
    copy->m_data = m_data;
    copy->m_width = m_width;
    copy->m_height = m_height;
    copy->m_grayscale = m_grayscale;
    copy->m_cmyk = m_cmyk;
    copy->m_progressive = m_progressive;
    copy->m_pixelFormat = m_pixelFormat;
    copy->m_decodes = m_decodes;
    return copy;
}

void TJPEGImage::LoadFromBytes(const QByteArray& data) {
    m_data = data;
    m_width = m_height = 0;
    m_grayscale = m_cmyk = m_progressive = false;
    m_decoded = m_failed = m_kept = m_damaged = false;
    m_image = m_room = QImage();
    m_pixelFormat = JPEGDefaultPixelFormat;
    m_decodes = std::make_shared<TDecodedImages>();
    if (data.isEmpty())
        return; // an empty file is taken as it is; drawing it fails
    Decompressor d(m_data);
    const int code = d.Run([&] { jpeg_read_header(&d.cinfo, TRUE); });
    if (code)
        ThrowDecoderError(code);
    m_width = static_cast<int>(d.cinfo.image_width);
    m_height = static_cast<int>(d.cinfo.image_height);
    m_grayscale = d.cinfo.num_components == 1;
    m_cmyk = d.cinfo.num_components == 4;
    m_progressive = jpeg_has_multiple_scans(&d.cinfo);
}

void TJPEGImage::Draw(QPainter& painter, QPoint at, QSize visible) {
    if (!m_decoded) {
        m_decoded = true; // a failure is shown once; later repaints show what was decoded
        m_options.pixelFormat = m_pixelFormat;
        m_options.limit = DeviceLimit(painter, visible);
        // A limit beyond the picture decodes all of it, as no limit does: one key for both.
        const QSize whole(m_width, m_height);
        m_size = m_options.limit.isEmpty() ? whole : m_options.limit.boundedTo(whole);
        if (!m_decodes)
            m_decodes = std::make_shared<TDecodedImages>();
        if (!m_decodes->Find(m_pixelFormat, m_size)) {
            DrawFirst(painter, at);
            return;
        }
    }
    if (!m_kept) {
        try {
            Keep();
        } catch (...) {
            DrawUnscaled(painter, at, m_image);
            throw;
        }
    }
    DrawUnscaled(painter, at, m_image);
}

// The first drawing of pixels that no copy has decoded yet.
void TJPEGImage::DrawFirst(QPainter& painter, QPoint at) {
    if (DrawsStraight()) {
        m_room = QImage(m_size, DecodedFormat(m_grayscale, m_cmyk, m_pixelFormat));
        if (m_room.isNull()) {
            m_failed = true;
            throw std::bad_alloc();
        }
        try {
            DecodeJPEGRows(
                m_data, m_options,
                [&](const QImage& rows, int top) {
                    DrawUnscaled(painter, at, rows, QPoint(0, top));
                },
                &m_damaged);
        } catch (...) {
            m_failed = true;
            throw;
        }
        KeepAfterFrame();
        return;
    }
    m_kept = true;
    try {
        m_image = DecodeJPEG(m_data, m_options, &m_image, &m_damaged);
    } catch (...) {
        m_failed = true;
        DrawUnscaled(painter, at, m_image);
        throw;
    }
    m_decodes->Add(m_pixelFormat, m_size, m_image, m_damaged);
    DrawUnscaled(painter, at, m_image);
}

bool TJPEGImage::DrawsStraight() const {
    // Copies would each decode for themselves what one kept decode gives them all.
    return m_decodes.use_count() == 1 &&
           qint64(m_size.width()) * m_size.height() >= StraightDrawPixels;
}

// Takes the pixels of a picture drawn straight: from the decode after the frame, or decoded now.
void TJPEGImage::Keep() {
    m_kept = true;
    m_room = QImage();
    if (const TDecodedImages::Entry* earlier = m_decodes->Find(m_pixelFormat, m_size)) {
        m_image = earlier->image;
        m_damaged = earlier->damaged;
        return;
    }
    try {
        m_image = DecodeJPEG(m_data, m_options, &m_image, &m_damaged);
    } catch (...) {
        // The first drawing showed its failure; memory running out since then is news.
        if (!m_failed)
            throw;
        return;
    }
    m_decodes->Add(m_pixelFormat, m_size, m_image, m_damaged);
}

void TJPEGImage::KeepAfterFrame() const {
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(AfterFrameMilliseconds, [decodes = std::weak_ptr<TDecodedImages>(m_decodes),
                                                data = m_data, options = m_options, size = m_size] {
        const std::shared_ptr<TDecodedImages> shared = decodes.lock();
        if (!shared || shared->Find(options.pixelFormat, size))
            return;
        try {
            bool damaged = false;
            QImage image = DecodeJPEG(data, options, nullptr, &damaged);
            shared->Add(options.pixelFormat, size, image, damaged);
        } catch (...) {
            // Nothing leaves a timer: the next drawing decodes again and tells.
        }
    });
}
