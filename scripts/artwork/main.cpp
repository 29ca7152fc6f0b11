// Draws all of Tweelo's artwork into a folder; scripts/make-artwork.sh turns the PPM files
// into JPEGs and puts everything in place.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace art;

namespace {

struct Card {
    Fruit fruit;
    const char* name; // shown to the player
    const char* file;
};

const Card kCards[] = {
    {Fruit::Appel, "Appel", "appel.jpg"},       {Fruit::Peer, "Peer", "peer.jpg"},
    {Fruit::Banaan, "Banaan", "banaan.bmp"},    {Fruit::Kers, "Kers", "kers.ico"},
    {Fruit::Druiven, "Druiven", "druiven.jpg"}, {Fruit::Aardbei, "Aardbei", "aardbei.jpg"},
};

// The card list, row by row: no pair starts out side by side. The lemon's two faces are the
// metafiles that scripts/make-fixtures-metafile.py draws, one in each format.
const char* const kCardList[12][2] = {
    {"Appel", "appel.jpg"},   {"Peer", "peer.jpg"},       {"Banaan", "banaan.bmp"},
    {"Kers", "kers.ico"},     {"Citroen", "citroen.wmf"}, {"Aardbei", "aardbei.jpg"},
    {"Kers", "kers.ico"},     {"Appel", "appel.jpg"},     {"Aardbei", "aardbei.jpg"},
    {"Banaan", "banaan.bmp"}, {"Citroen", "citroen.emf"}, {"Peer", "peer.jpg"},
};

// Writes the card pictures, the card back and the list. A failure does not stop the rest: &= on
// bool still runs each write and remembers that one went wrong.
bool writeDeck(const QString& dir) {
    bool ok = true;
    for (const Card& card : kCards) {
        const QString file = dir + QStringLiteral("/plaatjes/") + QString::fromLatin1(card.file);
        if (file.endsWith(QLatin1String(".bmp")))
            ok &= writeBmp24(file, cardFace(card.fruit, false));
        else if (file.endsWith(QLatin1String(".ico")))
            ok &= writeIco32(file, {cardFace(card.fruit, true)});
        else
            ok &= writePpm(file.chopped(4) + QStringLiteral(".ppm"), cardFace(card.fruit, false));
    }
    ok &= writePpm(dir + QStringLiteral("/plaatjes/achterkant.ppm"), cardBack());

    QByteArray list;
    // Two lines per card, the name and then the picture's path relative to the deck folder, so
    // twelve cards give 24 lines.
    for (const auto& [name, picture] : kCardList)
        list += QByteArray(name) + '\n' + "plaatjes/" + picture + '\n';
    QFile file(dir + QStringLiteral("/plaatjes.txt"));
    // Opening a file does not create folders. This one exists because writing the pictures into
    // its plaatjes subfolder created it, so the list must come after them.
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        ok = false;
    }
    return ok;
}

} // namespace

// Returns 0 when all files were written, 1 when at least one failed and 2 for a wrong call.
int main(int argc, char* argv[]) {
    // Must happen before the QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display needed
    QGuiApplication app(argc, argv);
    // Checked after the application exists, because Qt removes the options it recognises from argc
    // and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    bool ok = writePpm(out + QStringLiteral("/resources/achtergrond.ppm"), background());

    std::vector<QImage> window, decoration;
    // Each size is kept for the two multi-size .ico files below, and the window icon is also saved
    // as a separate PNG. Size 48, for example, goes into hicolor/48x48/apps.
    for (int size : kIconSizes) {
        window.push_back(windowIcon(size));
        decoration.push_back(decorationIcon(size));
        ok &= writePng(QStringLiteral("%1/resources/hicolor/%2x%2/apps/nl.tweelo.Tweelo.png")
                           .arg(out)
                           .arg(size),
                       window.back());
    }
    ok &= writeIco32(out + QStringLiteral("/resources/venster.ico"), window);
    ok &= writeIco32(out + QStringLiteral("/resources/versiering.ico"), decoration);

    std::vector<QRgb> palette;
    std::vector<bool> mask;
    // Fills palette and mask, so it has to run before writeIco4 uses them.
    const QImage program = programIcon(palette, mask);
    ok &= writeIco4(out + QStringLiteral("/resources/tweelo.ico"), program, palette, mask);

    ok &= writeDeck(out + QStringLiteral("/decks/fruit"));
    return ok ? 0 : 1;
}
