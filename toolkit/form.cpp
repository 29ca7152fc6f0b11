#include "form.h"

#include "application.h"
#include "picture.h"

#include "pictures/icon.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

TForm::TForm(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

void TForm::SetIconResource(const QString& resourcePath) {
    m_iconResource = resourcePath;
    Guarded([&] {
        TPicture picture;
        picture.LoadFromResource(resourcePath);
        // Our own icon reader, so that no image plugin has to be loaded for it.
        if (const auto* icon = dynamic_cast<const TIcon*>(picture.Graphic())) {
            QIcon windowIcon;
            for (const QImage& image : icon->Images())
                windowIcon.addPixmap(QPixmap::fromImage(image));
            setWindowIcon(windowIcon);
        }
    });
}

void TForm::FixClientSize(QSize size) {
    m_clientSize = size;
    resize(size);
    // A maximum size would also forbid maximizing, so only the minimum is set; a normal-state
    // size other than the designed one is undone in resizeEvent.
    setMinimumSize(size);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && windowState() == Qt::WindowNoState &&
        m_clientSize.isValid())
        resize(m_clientSize);
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_clientSize.isValid() && windowState() == Qt::WindowNoState && size() != m_clientSize) {
        QTimer::singleShot(0, this, [this] {
            if (windowState() == Qt::WindowNoState)
                resize(m_clientSize);
        });
    }
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The first control in the tab order takes the focus when the window first shows.
        focusNextChild();
    }
}
