/*
 * Connects the window's twelve images and two buttons to the game. ReadForm builds the widgets and
 * hooks up their clicks; FormCreate then hands the images to the game as a grid, loads the deck
 * and deals. From there each image click only passes a fixed row and column to KaartGeklikt, so
 * the handlers and the grid must keep the same layout.
 */
#include "form1.h"

#include "game/spel.h"

TForm1* Form1 = nullptr;

void TForm1::ReadForm() {
    // Must come first: it creates the widgets that the connects below dereference.
    setupUi(this);
    FixClientSize(QSize(717, 446));
    SetOuterTopLeft(QPoint(277, 242));
    connect(Button1, &TButton::Click, this, &TForm1::Button1Click);
    connect(Button2, &TButton::Click, this, &TForm1::Button2Click);
    const std::pair<TImage*, void (TForm1::*)()> cells[] = {
        {Image1, &TForm1::Image1Click},   {Image2, &TForm1::Image2Click},
        {Image3, &TForm1::Image3Click},   {Image4, &TForm1::Image4Click},
        {Image5, &TForm1::Image5Click},   {Image6, &TForm1::Image6Click},
        {Image7, &TForm1::Image7Click},   {Image8, &TForm1::Image8Click},
        {Image9, &TForm1::Image9Click},   {Image10, &TForm1::Image10Click},
        {Image11, &TForm1::Image11Click}, {Image12, &TForm1::Image12Click},
    };
    for (const auto& [cell, handler] : cells)
        connect(cell, &TImage::Click, this, handler);
}

void TForm1::FormCreate(QObject*) {
    // Image n sits at row (n - 1) / 4, column (n - 1) % 4: Image7 gives {1, 2}, as in Image7Click.
    TImage* const cells[Rijen][Kolommen] = {
        {Image1, Image2, Image3, Image4},
        {Image5, Image6, Image7, Image8},
        {Image9, Image10, Image11, Image12},
    };
    for (int i = 0; i < Rijen; ++i)
        for (int j = 0; j < Kolommen; ++j)
            Cellen[i][j] = cells[i][j];
    // The deal puts the card back into the cells, so both Cellen and the deck must be ready before
    // it.
    LeesKaarten();
    NieuwSpel();
}

void TForm1::Button1Click() {
    NieuwSpel();
}
void TForm1::Image1Click() {
    KaartGeklikt({0, 0});
}
void TForm1::Image2Click() {
    KaartGeklikt({0, 1});
}
void TForm1::Image3Click() {
    KaartGeklikt({0, 2});
}
void TForm1::Image4Click() {
    KaartGeklikt({0, 3});
}
void TForm1::Image5Click() {
    KaartGeklikt({1, 0});
}
void TForm1::Image6Click() {
    KaartGeklikt({1, 1});
}
void TForm1::Image7Click() {
    KaartGeklikt({1, 2});
}
void TForm1::Image8Click() {
    KaartGeklikt({1, 3});
}
void TForm1::Image9Click() {
    KaartGeklikt({2, 0});
}
void TForm1::Image10Click() {
    KaartGeklikt({2, 1});
}
void TForm1::Image11Click() {
    KaartGeklikt({2, 2});
}
void TForm1::Image12Click() {
    KaartGeklikt({2, 3});
}
void TForm1::Button2Click() {
    // Frees no game data itself; main does that once Run returns.
    close();
}
