#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

// What the toolkit asks of the window system beyond what Qt offers on every platform. Where
// the window system has no such request (or no window manager runs), each does what it can
// with Qt alone.

// The frame the window manager put around a top-level window; none before it is framed.
QMargins FrameMargins(const QWidget* window);

// Sets the caption exactly, an empty one too: Qt would show the program's file name instead.
void SetWindowTitleExactly(QWidget* window, const QString& title);

// Asks the window manager, before the window first shows, for a thin border that cannot be
// dragged to `clientSize` or any other size, while the window can still be minimized and
// maximized. Window managers differ in which hints they read for that: see the function.
// Whatever a window manager still allows, the window undoes (RestoreSize).
void AskForFixedBorder(QWidget* window, QSize clientSize);

// Puts the window's outer top-left corner at `topLeft` in the screen's own pixels, at any
// density, moved up and left just as far as needed to keep the whole window in the screen's
// work area. Before the window first shows; the frame is counted once it is known.
void PlaceOuterTopLeft(QWidget* window, QPoint topLeft);

// Where a box is centred on `screen`, in Qt's pixels: the screen's geometry, or where the X
// server has more heads (Xinerama) than Qt has screens, the head that holds `point` (the
// nearest one to it, the first head without a point). Qt reads no Xinerama heads where RandR
// answers, and RandR may know a single screen over all of them.
QRect HeadGeometry(const QScreen* screen, std::optional<QPoint> point);

// Whether the window manager holds the window maximized or full screen. Its word comes before
// Qt's: the new size arrives before the new state.
bool IsMaximizedByWindowManager(const QWidget* window);
// Whether the window has about the width or the height of its screen's work area, as when it
// is being maximized and the window manager has not yet said so.
bool NearlyFillsWorkArea(const QWidget* window);

// A frame in the screen's own pixels, as WatchFrame gives it, in Qt's pixels at `ratio`.
QMargins UnscaledFrame(QMargins native, qreal ratio);

// Calls `framed` with the frame, in the screen's own pixels, each time the window manager sets
// or changes the frame around the window (never where there is no window manager).
void WatchFrame(QWidget* window, std::function<void(QMargins frame)> framed);

// Asks for a box's border: a caption with a close button, no resizing, minimizing or
// maximizing.
void AskForBoxBorder(QWidget* window);

// The frame the window manager will put around the window once it shows, as it says when asked
// (_NET_REQUEST_FRAME_EXTENTS); `guess` where it does not say so in a moment. None without a
// window manager. Events are handled meanwhile.
QMargins FrameBeforeShowing(QWidget* window, QMargins guess);

// Calls `done` each time the window manager lets go of the keyboard while the window has the
// focus: at the end of a resize or move by the keyboard, during which it takes no requests.
void WatchKeyboardGrabEnd(QWidget* window, std::function<void()> done);

// While `box` shows, the keys go to it whenever the window manager gives them to another of the
// program's windows. KWin gives them to the window behind a box when that is clicked (the
// second click of a double click whose first opened the box), and Qt, which counts the box
// active all the same, would drop them there.
void KeepFocusInBox(QWidget* box);

// Puts the window back at this size: a resize only, with the gravity the window declares, so
// that the window manager keeps its place and has no other place to restore to later.
void RestoreSize(QWidget* window, QSize size);
