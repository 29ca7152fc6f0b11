// Decoding as the game draws: the background and a face beside the plain libjpeg loop on the
// same bytes, and how the cost of showing a face grows with the size of its picture.
#include "support.h"

#include "pictures/jpeg.h"

#include <QPainter>

#include <cstdint>

#include <benchmark/benchmark.h>

namespace {

const QByteArray& Background() {
    static const QByteArray bytes =
        ReadBytes(SourcePath(QStringLiteral("resources/achtergrond.jpg")));
    return bytes;
}

const QByteArray& Face() {
    static const QByteArray bytes =
        ReadBytes(SourcePath(QStringLiteral("decks/fruit/plaatjes/appel.jpg")));
    return bytes;
}

TJPEGDecodeOptions Options(QSize limit) {
    TJPEGDecodeOptions options;
    options.pixelFormat = TJPEGPixelFormat::Bits24;
    options.limit = limit;
    return options;
}

// What TJPEGImage::Draw asks for: no more than the control shows.
void DecodeTweelo(benchmark::State& state, const QByteArray& bytes, QSize shown) {
    const TJPEGDecodeOptions options = Options(shown);
    for (auto _ : state) {
        QImage image = DecodeJPEG(bytes, options);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void DecodePlain(benchmark::State& state, const QByteArray& bytes) {
    // The comparison holds only when both loops make the same pixels.
    if (PlainLibjpegDecode(bytes) != DecodeJPEG(bytes, Options(QSize()))) {
        state.SkipWithError("the plain loop's pixels differ from the game's");
        return;
    }
    for (auto _ : state) {
        QImage image = PlainLibjpegDecode(bytes);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The first drawing of a copy of a picture, as a control does it. A picture never drawn before
// (shared 0) decodes; another copy of one already drawn (shared 1) takes the pixels that drawing
// decoded. Each new picture gets bytes of its own (NumberedCopy).
void DrawDecode(benchmark::State& state, const QByteArray& bytes, QSize shown) {
    const bool shared = state.range(0) != 0;
    TJPEGImage loaded;
    loaded.LoadFromBytes(bytes);
    QImage canvas(shown, QImage::Format_RGB32);
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!shared) {
            state.PauseTiming();
            loaded.LoadFromBytes(NumberedCopy(bytes, ++n));
            state.ResumeTiming();
        }
        std::unique_ptr<TGraphic> copy = loaded.Clone();
        QPainter painter(&canvas);
        painter.setClipRect(canvas.rect());
        copy->Draw(painter, QPoint(0, 0), shown);
    }
}

// Growth: one face of width × height drawn in a 105 × 105 cell. Before: the whole picture is
// decoded (no limit); after: only what the cell shows.
void FaceOfSize(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const bool limited = state.range(2) != 0;
    const bool progressive = state.range(3) != 0;
    const QByteArray& bytes = MadeJpeg(width, height, progressive);
    const TJPEGDecodeOptions options = Options(limited ? QSize(105, 105) : QSize());
    for (auto _ : state) {
        QImage image = DecodeJPEG(bytes, options);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["file_KiB"] = bytes.size() / 1024.0;
}

// Loading a face reads its header only, whatever the picture's size.
void HeaderOfSize(benchmark::State& state) {
    const QByteArray& bytes = MadeJpeg(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)), state.range(2) != 0);
    for (auto _ : state) {
        TJPEGImage picture;
        picture.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(picture.Width());
    }
    state.counters["file_KiB"] = bytes.size() / 1024.0;
}

const std::vector<std::pair<int, int>> FaceSizes = {
    {105, 105}, {1000, 1000}, {3000, 3000}, {6000, 4000}, {12000, 9000}};

} // namespace

void RegisterJpegBenchmarks() {
    const QSize background(717, 446), cell(105, 105);
    benchmark::RegisterBenchmark("background/decode/tweelo", [=](benchmark::State& s) {
        DecodeTweelo(s, Background(), background);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("background/decode/libjpeg", [](benchmark::State& s) {
        DecodePlain(s, Background());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        "background/first_draw",
        [=](benchmark::State& s) { DrawDecode(s, Background(), background); })
        ->ArgName("shared")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("face/decode/tweelo", [=](benchmark::State& s) {
        DecodeTweelo(s, Face(), cell);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("face/decode/libjpeg", [](benchmark::State& s) {
        DecodePlain(s, Face());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("face/first_draw",
                                 [=](benchmark::State& s) { DrawDecode(s, Face(), cell); })
        ->ArgName("shared")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);

    auto* growth = benchmark::RegisterBenchmark("growth/face_decode", FaceOfSize);
    growth->ArgNames({"w", "h", "limit", "progressive"})->Unit(benchmark::kMillisecond);
    for (const auto& [w, h] : FaceSizes)
        for (int limited : {0, 1})
            growth->Args({w, h, limited, 0});
    // Progressive files put every coefficient in the first scans: libjpeg reads the whole
    // file before the first row, so the limit saves the pixel work only.
    for (int limited : {0, 1})
        growth->Args({6000, 4000, limited, 1});

    auto* header = benchmark::RegisterBenchmark("growth/header_parse", HeaderOfSize);
    header->ArgNames({"w", "h", "progressive"})->Unit(benchmark::kMicrosecond);
    for (const auto& [w, h] : FaceSizes)
        header->Args({w, h, 0});
    header->Args({6000, 4000, 1});
}
