#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include <exception>

#include <QtGlobal>

#include <string>
#include <vector>

class TForm;

// Holds back what Qt reports while the application object is made. Without a display Qt
// writes several lines and aborts, which may leave a core file in the deck folder; instead the
// player reads one line and the program exits with status 1. Once the application exists the
// held messages go on as Qt would have written them.
class TStartMessages {
public:
    explicit TStartMessages(const char* programFile);
    TStartMessages(const TStartMessages&) = delete;
    TStartMessages& operator=(const TStartMessages&) = delete;
    void Release();

private:
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text);
};

// Tells a key press that repeats a key held down. X sends a held key's repeats as a release and
// a press with one time stamp, which Qt does not always mark as repeats: the last release is
// noted to tell them.
class TKeyRepeats {
public:
    void Note(const QEvent* event);
    bool IsRepeat(const QKeyEvent* press) const;

private:
    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
};

// The application object: derives the title from the program file's name, owns the windows,
// runs the event loop and holds the general error handler that every event is guarded by.
// The start messages come first: they must be held before Qt starts.
class TApplication : private TStartMessages, public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const QString& Title() const { return m_title; }
    TForm* MainForm() const { return m_mainForm; }

    // Makes a window: the object is stored in `reference` before its form description is read
    // and before its creation handler runs; an error from that handler is shown and the window
    // is made all the same. The first window made this way is the main window.
    template <typename T> void CreateForm(T*& reference) {
        T* form = new T();
        reference = form;
        Adopt(form);
    }

    // Shows the main window and dispatches events until the main window is closed.
    void Run();
    // Ends the event loop once the current event is done.
    void Terminate();
    // Destroys the windows, the main window with all its controls.
    void DestroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether a key press repeats a key that is held down.
    bool IsKeyRepeat(const QKeyEvent* press) const { return m_keys.IsRepeat(press); }

private:
    void Adopt(TForm* form);

    QString m_title;
    TForm* m_mainForm = nullptr;
    QList<TForm*> m_forms;
    TKeyRepeats m_keys;
};

extern TApplication* Application;

// Has Qt start on X11 when an X display answers and the user chose no platform in
// QT_QPA_PLATFORM; otherwise Qt chooses, Wayland on a desktop without X. Call it before the
// application object is made.
void PreferX11();

// The title the program takes from its file name: up to the first full stop, the first
// character as it is and the rest in lower case ("KAARTSPEL.EXE" gives "Kaartspel").
QString ApplicationTitleFromFileName(const QString& fileName);

// The general error handler: shows the error in the error box, then returns.
void HandleException(std::exception_ptr error);
// The same, once the current paint is over: a box cannot open in the middle of painting.
void HandleExceptionLater(std::exception_ptr error);

// The same for any key press: false where no application object exists.
bool IsKeyRepeat(const QKeyEvent* press);

// Runs `handler`, handing any error it raises to the general error handler, so that no
// exception ever unwinds through Qt.
template <typename Handler> void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}
