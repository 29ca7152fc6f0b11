#include "form.h"

#include "application.h"
#include "files/picture.h"
#include "windowsystem.h"

#include "pictures/icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <memory>

TForm::TForm(QWidget* parent) : QWidget(parent) {
    m_keepSize.setSingleShot(true);
    connect(&m_keepSize, &QTimer::timeout, this, [this] { KeepClientSize(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

namespace {

// Hands the window system each image of the window icon when it asks, decoded from the icon's
// bytes (in the program's resources) only then: the window keeps no decoded copy of pictures
// that live in its title bar and task switcher.
class TIconEngine : public QIconEngine {
public:
    explicit TIconEngine(std::shared_ptr<const TIcon> icon) : m_icon(std::move(icon)) {}

    QIconEngine* clone() const override { return new TIconEngine(m_icon); }
    QString key() const override { return QStringLiteral("TIcon"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return m_icon->Sizes(); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int index = Nearest(size);
        if (index < 0)
            return {};
        const QSize own = m_icon->Sizes().at(index);
        return own.width() <= size.width() && own.height() <= size.height()
                   ? own
                   : own.scaled(size, Qt::KeepAspectRatio);
    }

    // As Qt's own icons do: the smallest image at least as large as asked for, else the
    // largest, made smaller when it does not fit.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int index = Nearest(size);
        if (index < 0 || size.isEmpty())
            return {};
        // Qt asks from inside its own calls (showing the window): no exception may leave.
        QImage image;
        try {
            image = m_icon->Image(index);
        } catch (...) {
            HandleExceptionLater(std::current_exception());
            return {};
        }
        if (image.isNull())
            return {};
        if (image.width() > size.width() || image.height() > size.height())
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap shown = pixmap(rect.size(), mode, state);
        painter->drawPixmap(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown.size(), rect), shown);
    }

private:
    int Nearest(const QSize& size) const {
        const QList<QSize> sizes = m_icon->Sizes();
        int best = -1;
        for (int i = 0; i < sizes.size(); ++i) {
            const QSize s = sizes[i];
            const bool fits = s.width() >= size.width() && s.height() >= size.height();
            if (best < 0) {
                best = i;
                continue;
            }
            const QSize b = sizes[best];
            const bool bestFits = b.width() >= size.width() && b.height() >= size.height();
            const qint64 area = qint64(s.width()) * s.height();
            const qint64 bestArea = qint64(b.width()) * b.height();
            if (fits != bestFits ? fits : (fits ? area < bestArea : area > bestArea))
                best = i;
        }
        return best;
    }

    std::shared_ptr<const TIcon> m_icon;
};

} // namespace

void TForm::SetIconResource(const QString& resourcePath) {
    m_iconResource = resourcePath;
    Guarded([&] {
        TPicture picture;
        picture.LoadFromResource(resourcePath);
        // Our own icon reader, so that no image plugin has to be loaded for it.
        if (const auto* icon = dynamic_cast<const TIcon*>(picture.Graphic())) {
            m_icon = QIcon(new TIconEngine(std::make_shared<const TIcon>(*icon)));
            if (m_paintedOnce)
                setWindowIcon(m_icon);
        }
    });
}

void TForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_paintedOnce) {
        m_paintedOnce = true;
        if (!m_icon.isNull())
            QTimer::singleShot(AfterFrameMilliseconds, this, [this] { setWindowIcon(m_icon); });
    }
}

void TForm::FixClientSize(QSize size) {
    m_clientSize = size;
    resize(size);
    // A maximum size would also forbid maximizing: the minimum is set, the border is asked
    // for without resizing, and any other size in the normal state is undone.
    setMinimumSize(size);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::SetOuterTopLeft(QPoint topLeft) {
    m_outerTopLeft = topLeft;
    m_placed = true;
    move(topLeft);
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_clientSize.isValid() && windowState() == Qt::WindowNoState && size() != m_clientSize) {
        m_maximizeWaits = 0;
        KeepClientSizeAfresh();
    }
}

void TForm::KeepClientSizeAfresh() {
    m_sizeTries = 0;
    m_keepSize.start(0);
}

void TForm::KeepClientSize() {
    // Qt learns of a maximize after the new size: the window manager is asked itself.
    if (windowState() != Qt::WindowNoState || size() == m_clientSize ||
        IsMaximizedByWindowManager(this))
        return;
    // openbox says it maximized a moment after giving the new size, and a size put back in
    // between unmaximizes the window where it stands: a size like a maximize waits for its
    // word a little, and is put back only when that does not come.
    constexpr int MaximizeWaits = 2;
    if (!NearlyFillsWorkArea(this) || ++m_maximizeWaits > MaximizeWaits)
        RestoreSize(this, m_clientSize);
    // While a window manager resizes by the keyboard it takes no requests, and it need not
    // give the focus back when it ends: asked again, often for a few seconds, then now and
    // then for a minute (a busy machine, a player who holds the resize).
    constexpr int QuickTries = 20;
    constexpr int SlowTries = 55;
    if (++m_sizeTries < QuickTries + SlowTries)
        m_keepSize.start(m_sizeTries < QuickTries ? 250 : 1000);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_clientSize.isValid()) {
            AskForFixedBorder(this, m_clientSize);
            // A resize by the keyboard takes no request until it ends, which may be long after
            // the tries made while it lasted: they start again from there.
            WatchKeyboardGrabEnd(this, [this] { KeepClientSizeAfresh(); });
        }
        if (m_placed)
            PlaceOuterTopLeft(this, m_outerTopLeft);
        // The window is disabled only while a box is open: it keeps its look meanwhile, as
        // the desktop's own disabled windows do.
        QPalette look = palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            look.setBrush(QPalette::Disabled, r, look.brush(QPalette::Active, r));
        }
        setPalette(look);
        // The first control in the tab order takes the focus when the window first shows.
        focusNextChild();
    }
}
