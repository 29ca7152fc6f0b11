// The game as the player meets it: loading the deck, painting a cell, a click that turns a card
// up through to the cell's repaint, a deal, and the window made and painted once. The window
// is the real one (TForm1) on the offscreen platform, in a copy of the sample deck.
#include "form1.h"
#include "support.h"

#include "files/picture.h"
#include "game/spel.h"
#include "pictures/jpeg.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "toolkit/image.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<TDeckCopy> SharedDeck;
QStringList Errors;

// Errors would otherwise open a box that nobody answers.
void CatchBoxes() {
    SetErrorBoxHandler([](const QString& text) { Errors << text; });
    SetMessageBoxHandler([](const QString&) {});
}

void CloseWindow() {
    if (Application)
        Application->DestroyForms();
    Form1 = nullptr;
    SpelAfsluiten();
    SharedDeck.reset();
}

// The main window on the sample deck, shown and painted; made when first needed.
TForm1* Window() {
    if (!Form1) {
        CatchBoxes();
        SharedDeck = std::make_unique<TDeckCopy>();
        Application->CreateForm(Form1);
        Form1->show();
        QCoreApplication::processEvents();
        Form1->repaint();
    }
    return Form1;
}

bool SkipOnErrors(benchmark::State& state) {
    if (Errors.isEmpty())
        return false;
    state.SkipWithError(Errors.join(QStringLiteral("; ")).toStdString().c_str());
    Errors.clear();
    return true;
}

void Click(QWidget* cell) {
    const QPointF at = QRectF(cell->rect()).center();
    const QPointF global = cell->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(cell, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(cell, &release);
}

// LeesKaarten: the card list, twelve face pictures and the back, from the deck folder.
void DeckLoad(benchmark::State& state) {
    CloseWindow(); // the game's module state is the window's
    CatchBoxes();
    TDeckCopy deck;
    for (auto _ : state) {
        LeesKaarten();
        state.PauseTiming();
        SpelAfsluiten();
        state.ResumeTiming();
    }
    SkipOnErrors(state);
}

// A cell's paint (TImage::paintEvent) onto an RGB32 image: the back already drawn by this cell
// (range 0), or a new copy of it, as a deal gives each cell, whose first paint finds the pixels
// another copy decoded (range 1).
void CellPaint(benchmark::State& state) {
    TForm1* form = Window();
    TImage* cell = form->Image1;
    const bool fresh = state.range(0) != 0;
    QImage canvas(cell->size(), QImage::Format_RGB32);
    cell->render(&canvas);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            cell->SetPicture(Achterkant);
            state.ResumeTiming();
        }
        cell->render(&canvas);
    }
    SkipOnErrors(state);
}

enum Face { JpegFace, BitmapFace, IconFace, Jpeg24MP, Jpeg24MPProgressive };

// A click on a face-down card when no other is up (no box), through the handler and the game
// to the repaint of the cell (the background beneath it included). range(0) is the face;
// range(1) is 1 when the face's picture has never been shown, so that a JPEG is decoded at this
// repaint (each iteration then gets a picture of its own, see NumberedCopy), 0 when a copy of it
// has been shown before and its pixels are shared. The card is turned back down between iterations,
// outside the timing.
void ClickToRepaint(benchmark::State& state) {
    Window();
    const auto face = static_cast<Face>(state.range(0));
    const bool first = state.range(1) != 0;
    const QByteArray name = face == BitmapFace ? "Banaan" : face == IconFace ? "Kers" : "Appel";
    int r = -1, k = -1;
    for (int i = 0; i < Rijen && r < 0; ++i)
        for (int j = 0; j < Kolommen && r < 0; ++j)
            if (Kaarten[i][j].Naam == name)
                r = i, k = j;
    if (r < 0) {
        state.SkipWithError("no such card in the deck");
        return;
    }
    TKaart& card = Kaarten[r][k];
    TImage* cell = Cellen[r][k];
    TPicture* const ownPicture = card.Plaatje;
    QByteArray jpeg;
    if (face == JpegFace)
        jpeg = dynamic_cast<const TJPEGImage&>(*ownPicture->Graphic()).Data();
    else if (face == Jpeg24MP || face == Jpeg24MPProgressive)
        jpeg = MadeJpeg(6000, 4000, face == Jpeg24MPProgressive);
    TPicture picture;
    std::int64_t n = 0;
    auto newFace = [&](bool unique) {
        auto graphic = std::make_unique<TJPEGImage>();
        graphic->LoadFromBytes(unique ? NumberedCopy(jpeg, ++n) : jpeg);
        picture.SetGraphic(std::move(graphic));
        card.Plaatje = &picture;
    };
    if (!jpeg.isEmpty() && (first || face != JpegFace))
        newFace(first);
    auto turnDown = [&] {
        card.Omgedraaid = false;
        EenOpen = false;
        EersteRij = EersteKolom = -1;
        cell->SetPicture(Achterkant);
        cell->repaint();
    };
    turnDown();
    for (auto _ : state) {
        Click(cell);
        cell->repaint();
        state.PauseTiming();
        if (!card.Omgedraaid || !EenOpen) {
            state.SkipWithError("the click did not turn the card");
            break;
        }
        turnDown();
        if (!jpeg.isEmpty() && first)
            newFace(true);
        state.ResumeTiming();
    }
    card.Plaatje = ownPicture;
    turnDown();
    SkipOnErrors(state);
}

// "Deel Opnieuw": NieuwSpel alone (range 0), or with the window's repaint that follows (range
// 1): twelve new copies of the back, drawn with the pixels the copies before them decoded.
void Deal(benchmark::State& state) {
    TForm1* form = Window();
    const bool repaint = state.range(0) != 0;
    for (auto _ : state) {
        NieuwSpel();
        if (repaint)
            form->repaint();
    }
    SkipOnErrors(state);
}

// Start-up without the X server: the window made (form read, deck loaded, dealt), shown and
// painted once, on the offscreen platform. For profiling what our own code adds; after the
// first iteration the pictures' pixels are found decoded.
void WindowCreateAndPaint(benchmark::State& state) {
    CloseWindow();
    CatchBoxes();
    TDeckCopy deck;
    for (auto _ : state) {
        Application->CreateForm(Form1);
        Form1->show();
        Form1->repaint();
        state.PauseTiming();
        Application->DestroyForms();
        Form1 = nullptr;
        SpelAfsluiten();
        state.ResumeTiming();
    }
    SkipOnErrors(state);
}

} // namespace

void RegisterGameBenchmarks() {
    benchmark::RegisterBenchmark("deck/load", DeckLoad)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("cell/paint", CellPaint)
        ->ArgName("fresh")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("click/turn_and_repaint", ClickToRepaint)
        ->ArgNames({"face", "first"})
        ->Args({JpegFace, 1})
        ->Args({JpegFace, 0})
        ->Args({BitmapFace, 1})
        ->Args({IconFace, 1})
        ->Args({Jpeg24MP, 1})
        ->Args({Jpeg24MP, 0})
        ->Args({Jpeg24MPProgressive, 1})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("deal", Deal)
        ->ArgName("repaint")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("window/create_and_paint", WindowCreateAndPaint)
        ->Unit(benchmark::kMicrosecond);
}

void CloseBenchmarkWindow() {
    CloseWindow();
}
