#include "dialogs.h"

#include "application.h"
#include "form.h"
#include "windowsystem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

TBoxHandler& MessageHandler() {
    static TBoxHandler handler;
    return handler;
}

TBoxHandler& ErrorHandler() {
    static TBoxHandler handler;
    return handler;
}

QString Title() {
    return Application ? Application->Title() : QCoreApplication::applicationName();
}

QString ExpandTabs(const QString& line) {
    constexpr int TabSize = 8;
    QString expanded;
    expanded.reserve(line.size());
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            expanded += QString(TabSize - expanded.size() % TabSize, QLatin1Char(' '));
        else
            expanded += c;
    }
    return expanded;
}

// The longest start of `word` (at least one character) that fits in `width`.
qsizetype FittingPrefix(QStringView word, const QFontMetrics& metrics, int width) {
    // No line holds more characters than pixels: that bounds every measurement.
    qsizetype low = 1;
    qsizetype high = std::min<qsizetype>(word.size(), std::max(width, 1));
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(word.left(middle).toString()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // Never between the two halves of a surrogate pair.
    if (low < word.size() && low > 1 && word[low - 1].isHighSurrogate())
        --low;
    return low;
}

// One paragraph in lines no wider than `width`: broken at spaces where it can be, and
// inside a word only where the word alone is wider than a line.
void WrapParagraph(const QString& paragraph, const QFontMetrics& metrics, int width,
                   QStringList& lines) {
    QString line;
    bool started = false;
    for (const QString& token : paragraph.split(QLatin1Char(' '))) {
        const QString candidate = started ? line + QLatin1Char(' ') + token : token;
        if (!started || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
            started = true;
        } else {
            lines.append(line);
            line = token;
        }
        while (metrics.horizontalAdvance(line) > width) {
            const qsizetype cut = FittingPrefix(line, metrics, width);
            lines.append(line.left(cut));
            line.remove(0, cut);
        }
    }
    lines.append(line);
}

} // namespace

QStringList WrapText(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        WrapParagraph(ExpandTabs(paragraph), metrics, width, lines);
    return lines;
}

namespace {

// The box: its text, one "OK" button centred below it, the stop icon for errors.
class TBox : public QDialog {
    Q_OBJECT
public:
    TBox(const QString& text, bool error, QRect area) : m_area(area) {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setWindowTitle(Title());
        setModal(true);

        auto* layout = new QGridLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        if (error) {
            auto* icon = new QLabel(this);
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            icon->setPixmap(style()
                                ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                                .pixmap(size, size));
            icon->setAlignment(Qt::AlignTop);
            layout->addWidget(icon, 0, 0);
        }
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("text"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        // No line wider than half the screen. The label lays its lines out with fractional
        // advances and the last glyph's overhang, up to two pixels more than measured here.
        const int width = m_area.width() / 2 - 2;
        label->setText(WrapText(text, label->fontMetrics(), width).join('\n'));
        // A screen reader reads the message as the program made it, not the lines it is
        // shown in.
        label->setAccessibleName(text);
        // The text block in the middle (beside the stop icon in an error box), its lines
        // aligned left, as the native box has it.
        if (error) {
            layout->addWidget(label, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
            layout->setColumnStretch(1, 1);
        } else
            layout->addWidget(label, 0, 0, 1, 2, Qt::AlignHCenter);

        m_ok = new QPushButton(QStringLiteral("OK"), this);
        m_ok->setDefault(true);
        m_ok->installEventFilter(this);
        connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(m_ok, 1, 0, 1, 2, Qt::AlignHCenter);
        // Wide enough for the caption to be read in full beside the title bar's icon and
        // buttons, as the native box sizes itself to its caption.
        const QFontMetrics caption(QApplication::font());
        layout->addItem(new QSpacerItem(caption.horizontalAdvance(Title()) + 8 * caption.height(),
                                        0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                        2, 0, 1, 2);
        m_ok->setFocus();
    }

    // In the middle of the screen (or head), frame included, at a user-specified position as the
    // main window's is: window managers that honour no other keep it there too.
    void Centre(QMargins frame) {
        const QSize outer = size().grownBy(frame);
        const QPoint centre = m_area.center();
        m_placed =
            QPoint(centre.x() - (outer.width() - 1) / 2, centre.y() - (outer.height() - 1) / 2);
        // The client area's own place (static gravity) once the frame is known: window
        // managers read a frame's place in ways of their own.
        setGeometry(QRect(m_placed + QPoint(frame.left(), frame.top()), size()));
    }

    // Should the frame turn out other than the window manager said before the box showed, the
    // box is centred by the real one, unless it was moved meanwhile (by a window manager's
    // placement, or a person), which is left as it is.
    void CentreWhenFramed(QMargins expected) {
        WatchFrame(this, [this, expected](QMargins native) {
            // No frame at all is a window manager's full screen, not the box's own frame: the
            // box comes back from it to its place.
            if (native.isNull())
                return;
            const QMargins frame = UnscaledFrame(native, devicePixelRatioF());
            const QPoint client = m_placed + QPoint(expected.left(), expected.top());
            if (frame != expected && (geometry().topLeft() - client).manhattanLength() <= 1)
                Centre(frame);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_ok &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            if (HandleKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QDialog::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!HandleKey(event))
            QDialog::keyPressEvent(event);
    }

    // Some window managers (openbox, KWin) offer a box minimize and full screen whatever it
    // asks for: a box minimized would leave the program without a window to answer, so it
    // comes straight back, as it was, with the keys (KWin would leave them elsewhere).
    void changeEvent(QEvent* event) override {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange &&
            (windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen | Qt::WindowMaximized)))
            QTimer::singleShot(0, this, [this] {
                setWindowState(Qt::WindowNoState);
                activateWindow();
            });
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

private:
    // Enter, Space and Escape dismiss the box on their press, and only a press that began
    // while the box was open: a key held since before it opened repeats without effect.
    bool HandleKey(QKeyEvent* event) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
            if (event->type() == QEvent::KeyPress && !IsKeyRepeat(event))
                accept();
            return true;
        default:
            return false;
        }
    }

    QRect m_area;
    QPushButton* m_ok = nullptr;
    QPoint m_placed;
};

QAccessibleInterface* BoxAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("TBox") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

// While a box is open every other window of the program is disabled, for every way of input
// (mouse, keys, the accessibility bus); afterwards each gets its keyboard focus back.
class TDisabledWindows {
public:
    explicit TDisabledWindows(const QWidget* box) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == box || !window->isEnabled())
                continue;
            m_windows.append(std::make_pair(QPointer<QWidget>(window),
                                            QPointer<QWidget>(window->focusWidget())));
            window->setEnabled(false);
        }
    }
    ~TDisabledWindows() {
        for (const auto& [window, focus] : m_windows) {
            if (!window)
                continue;
            window->setEnabled(true);
            if (focus)
                focus->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_windows;
};

void ShowBox(const QString& text, bool error) {
    static const bool accessible = (QAccessible::installFactory(BoxAccessibility), true);
    Q_UNUSED(accessible);

    QWidget* active = QApplication::activeWindow();
    QWidget* main = Application ? Application->MainForm() : nullptr;
    QWidget* owner = active ? active : main;
    QScreen* screen = owner && owner->isVisible() ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();

    // On the head that holds the window's middle where the X server has heads Qt does not
    // know; before the main window shows, the head of its designed place.
    const std::optional<QPoint> middle =
        owner ? std::optional(owner->frameGeometry().center()) : std::nullopt;
    // No parent widget: a child box would be disabled with the window it belongs to.
    TBox box(text, error, HeadGeometry(screen, middle));
    box.adjustSize();
    // Centred by its frame from the start: the window manager says what it will be, or else the
    // main window's is the best guess. Placed before the box has a window of its own, so that
    // the place is in its size hints from the start: weston's window manager keeps a place only
    // from there, and drops it when the window is moved before it shows.
    const QMargins guess = owner && owner->isVisible() ? FrameMargins(owner) : QMargins();
    box.Centre(guess);
    box.winId();
    if (owner && owner->windowHandle())
        box.windowHandle()->setTransientParent(owner->windowHandle());
    SetWindowTitleExactly(&box, Title());
    AskForBoxBorder(&box);
    // The title bar shows the program's icon, not the window system's generic one.
    if (main && !main->windowIcon().isNull())
        box.setWindowIcon(main->windowIcon());

    const QPointer<QWidget> previous = active;
    {
        TDisabledWindows disabled(&box);
        const QMargins frame = FrameBeforeShowing(&box, guess);
        if (frame != guess)
            box.Centre(frame);
        box.CentreWhenFramed(frame);
        KeepFocusInBox(&box);
        box.exec();
    }
    // The window that was active is active again, unless the next box opened meanwhile: the
    // window manager would take the focus from that box.
    QTimer::singleShot(0, qApp, [previous] {
        if (previous && !QApplication::activeModalWidget() && !previous->isActiveWindow())
            previous->activateWindow();
    });
}

} // namespace

void ShowMessage(const QString& text) {
    if (MessageHandler()) {
        MessageHandler()(text);
        return;
    }
    ShowBox(text, false);
}

void ShowErrorBox(const QString& text) {
    if (ErrorHandler()) {
        ErrorHandler()(text);
        return;
    }
    ShowBox(text, true);
}

TFreshKeysOnly::TFreshKeysOnly() {
    qApp->installEventFilter(this);
}

TFreshKeysOnly::~TFreshKeysOnly() {
    qApp->removeEventFilter(this);
}

bool TFreshKeysOnly::eventFilter(QObject*, QEvent* event) {
    m_keys.Note(event);
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* press = static_cast<const QKeyEvent*>(event);
    const bool repeat = m_keys.IsRepeat(press);
    if (!repeat)
        m_fresh.insert(press->key());
    return repeat && !m_fresh.contains(press->key());
}

TBoxHandler SetMessageBoxHandler(TBoxHandler handler) {
    return std::exchange(MessageHandler(), std::move(handler));
}

TBoxHandler SetErrorBoxHandler(TBoxHandler handler) {
    return std::exchange(ErrorHandler(), std::move(handler));
}

#include "dialogs.moc"
