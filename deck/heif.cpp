#include "heif.h"

#include "base/exception.h"
#include "pictures/byte_reader.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <memory>

#include <libheif/heif.h>

namespace {

// Beyond any phone's photo, panoramas included; a card needs only a few hundred pixels of it.
// The limit is checked against the size the file states, before anything is decoded.
constexpr qint64 MaxBeeldpunten = 100'000'000;

bool IsHevcMerk(QByteArrayView merk) {
    static constexpr std::array<const char*, 6> HevcMerken = {"heic", "heix", "heim",
                                                              "heis", "hevc", "hevx"};
    for (const char* hevc : HevcMerken)
        if (merk == QByteArrayView(hevc, 4))
            return true;
    return false;
}

QString Reden(const heif_error& fout) {
    switch (fout.code) {
    case heif_error_Invalid_input:
        return QStringLiteral("de HEIF-foto is beschadigd of onvolledig");
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return QStringLiteral("deze soort HEIF-foto wordt niet ondersteund");
    case heif_error_Memory_allocation_error:
        return QStringLiteral("er is niet genoeg geheugen voor de HEIF-foto");
    case heif_error_Decoder_plugin_error:
        return QStringLiteral("de beelden in de HEIF-foto zijn niet te decoderen");
    default:
        return QStringLiteral("de HEIF-foto is niet te lezen");
    }
}

void Controleer(const heif_error& fout) {
    if (fout.code != heif_error_Ok)
        throw Exception(Reden(fout));
}

// libheif counts its users: its decoders are registered while one is reading.
struct TLibheif {
    TLibheif() { heif_init(nullptr); }
    ~TLibheif() { heif_deinit(); }
    TLibheif(const TLibheif&) = delete;
    TLibheif& operator=(const TLibheif&) = delete;
};

} // namespace

bool IsHeif(const QByteArray& bytes) {
    // size, "ftyp", main brand, minor version (a number, not a brand), compatible brands
    constexpr qint64 Kop = 16;
    TByteReader lezer(bytes);
    if (!lezer.Has(0, Kop) || lezer.Bytes(4, 4) != "ftyp")
        return false;
    const qint64 lengte = std::min<qint64>(lezer.U32BigEndian(0), lezer.Size());
    const QByteArrayView hoofdmerk = lezer.Bytes(8, 4);
    if (IsHevcMerk(hoofdmerk) || hoofdmerk == "mif1" || hoofdmerk == "msf1")
        return true;
    for (qint64 plek = Kop; plek + 4 <= lengte; plek += 4)
        if (IsHevcMerk(lezer.Bytes(plek, 4)))
            return true;
    return false;
}

QImage LeesHeif(const QByteArray& bytes) {
    const TLibheif libheif;
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                              heif_context_free);
    if (!context)
        throw Exception(Reden({heif_error_Memory_allocation_error, {}, ""}));
    Controleer(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                          size_t(bytes.size()), nullptr));
    heif_image_handle* primair = nullptr;
    Controleer(heif_context_get_primary_image_handle(context.get(), &primair));
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        primair, heif_image_handle_release);

    // The size as it stands, after its turns.
    const qint64 breedte = heif_image_handle_get_width(handle.get());
    const qint64 hoogte = heif_image_handle_get_height(handle.get());
    if (breedte < 1 || hoogte < 1)
        throw Exception(Reden({heif_error_Invalid_input, {}, ""}));
    if (breedte * hoogte > MaxBeeldpunten)
        throw Exception(QStringLiteral("de HEIF-foto is te groot (%1 × %2 beeldpunten)")
                            .arg(breedte)
                            .arg(hoogte));

    const bool alfa = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> opties(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!opties)
        throw Exception(Reden({heif_error_Memory_allocation_error, {}, ""}));
    // libheif turns, mirrors and crops by the file's own boxes. An Exif orientation beside them
    // is left alone, as HEIF wants: phones write both, and both applied would turn twice.
    opties->ignore_transformations = 0;
    // Newer phones store 10 bits per channel; libheif 1.15 gives 8 for interleaved RGB anyway.
    opties->convert_hdr_to_8bit = 1;
    heif_image* gedecodeerd = nullptr;
    Controleer(heif_decode_image(handle.get(), &gedecodeerd, heif_colorspace_RGB,
                                 alfa ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 opties.get()));
    std::unique_ptr<heif_image, decltype(&heif_image_release)> beeld(gedecodeerd,
                                                                     heif_image_release);
    int regel = 0;
    uchar* pixels = heif_image_get_plane(beeld.get(), heif_channel_interleaved, &regel);
    const int w = heif_image_get_width(beeld.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(beeld.get(), heif_channel_interleaved);
    if (!pixels || w != breedte || h != hoogte ||
        heif_image_get_bits_per_pixel_range(beeld.get(), heif_channel_interleaved) != 8)
        throw Exception(Reden({heif_error_Decoder_plugin_error, {}, ""}));
    // The pixels stay where libheif put them: a whole photo is large. The image frees them.
    QImage resultaat(
        pixels, w, h, regel, alfa ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void* info) { heif_image_release(static_cast<heif_image*>(info)); }, beeld.get());
    if (resultaat.isNull())
        throw Exception(Reden({heif_error_Memory_allocation_error, {}, ""}));
    beeld.release();
    return resultaat;
}

QStringList FotoPatronen() {
    QStringList patronen;
    QList<QByteArray> formaten = QImageReader::supportedImageFormats();
    formaten << "heic"
             << "heif";
    for (const QByteArray& formaat : formaten) {
        const QString patroon = QStringLiteral("*.") + QString::fromLatin1(formaat).toLower();
        for (const QString& vorm : {patroon, patroon.toUpper()})
            if (!patronen.contains(vorm))
                patronen.append(vorm);
    }
    return patronen;
}
