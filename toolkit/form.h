#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>

// A top-level window built from a form description. TApplication::CreateForm reads the form
// (ReadForm), then runs its creation handler (DoCreate).
class TForm : public QWidget {
    Q_OBJECT
    // The window icon, as the form description names it: an icon in the Qt resources. The
    // window system gets it a moment after the window's first frame (AfterFrameMilliseconds):
    // it does not show in that frame, and handing over its eight images would delay it.
    Q_PROPERTY(QString icon READ IconResource WRITE SetIconResource)
public:
    explicit TForm(QWidget* parent = nullptr);

    QString IconResource() const { return m_iconResource; }
    void SetIconResource(const QString& resourcePath);

protected:
    // Builds the controls from the form description.
    virtual void ReadForm() = 0;
    // The creation event, run once after all controls exist.
    virtual void DoCreate() {}

    // Keeps the designed client size: the border cannot be dragged, but the window can still
    // be maximized and restored.
    void FixClientSize(QSize size);
    // Opens the window with its outer top-left corner here, in the screen's own pixels at any
    // density (as far as the screen's work area allows: see PlaceOuterTopLeft).
    void SetOuterTopLeft(QPoint topLeft);

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Undoes any size but the designed one in the normal state.
    void KeepClientSize();
    // The same from the first of its tries on; one chain of tries runs at a time.
    void KeepClientSizeAfresh();

    friend class TApplication;
    QString m_iconResource;
    QIcon m_icon;
    QSize m_clientSize;
    QPoint m_outerTopLeft;
    bool m_placed = false;
    bool m_shownOnce = false;
    bool m_paintedOnce = false;
    QTimer m_keepSize;
    int m_sizeTries = 0;     // requests for the designed size since the last other size
    int m_maximizeWaits = 0; // tries that waited for a maximize to be said
};
