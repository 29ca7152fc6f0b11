#include "image.h"

#include "application.h"
#include "files/picture.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent), m_picture(std::make_unique<TPicture>()) {
    setFocusPolicy(Qt::NoFocus);
}

TImage::~TImage() = default;

void TImage::SetPicture(const TPicture* picture) {
    m_picture->Assign(picture);
    update();
}

void TImage::SetPictureResource(const QString& resourcePath) {
    m_resource = resourcePath;
    Guarded([&] { m_picture->LoadFromResource(resourcePath); });
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    TGraphic* graphic = m_picture->Graphic();
    if (!graphic)
        return;
    QPainter painter(this);
    // Only what is exposed: pictures that cannot be drawn directly are converted no further.
    painter.setClipRect(event->rect() & rect());
    try {
        graphic->Draw(painter, QPoint(0, 0), size());
    } catch (...) {
        HandleExceptionLater(std::current_exception());
    }
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        Guarded([this] { emit Click(); });
}

void TImage::mouseDoubleClickEvent(QMouseEvent*) {
    // Qt delivers the second press of a double click as a press too; it is no click.
    m_pressed = false;
}
