#pragma once

#include <QWidget>

#include <memory>

class TPicture;

// A picture control: draws its own copy of the picture it was last given, unscaled at its
// top-left and clipped to the control, over whatever lies beneath. Emits Click for a left
// press and release over the control; a double click's second press is no click.
class TImage : public QWidget {
    Q_OBJECT
    // A picture that the form description puts in the control: a Qt resource path.
    Q_PROPERTY(QString picture READ PictureResource WRITE SetPictureResource)
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // The control's own picture; never null.
    TPicture* Picture() const { return m_picture.get(); }
    // Gives the control a copy of `picture` (null or empty: show nothing) and marks it for
    // repainting; nothing is drawn now.
    void SetPicture(const TPicture* picture);

    QString PictureResource() const { return m_resource; }
    void SetPictureResource(const QString& resourcePath);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TPicture> m_picture;
    QString m_resource;
    bool m_pressed = false;
};
