#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

// What the toolkit asks of the window system beyond what Qt offers on every platform. Where
// the window system has no such request (or no window manager runs), each does what it can
// with Qt alone.

// The frame the window manager put around a top-level window; none before it is framed.
QMargins FrameMargins(const QWidget* window);

// Sets the caption exactly, an empty one too: Qt would show the program's file name instead.
void SetWindowTitleExactly(QWidget* window, const QString& title);

// Asks the window manager for a thin border that cannot be dragged to another size, while
// the window can still be minimized and maximized. A window manager that offers maximize
// only together with resizing gets resizing back; the window then undoes every resize.
void AskForFixedBorder(QWidget* window);

// Asks for a box's border: a caption with a close button, no resizing, minimizing or
// maximizing.
void AskForBoxBorder(QWidget* window);

// Puts the window back at this size with its client area's top-left at `clientTopLeft`, in
// one request to the window manager, so that nothing of the frame is counted twice.
void RestoreGeometry(QWidget* window, QPoint clientTopLeft, QSize size);
