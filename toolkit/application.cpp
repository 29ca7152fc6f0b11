#include "application.h"

#include "dialogs.h"
#include "form.h"

#include "base/exception.h"
#include "base/qt_arguments.h"

#include <QFileInfo>
#include <QProxyStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#if TWEELO_HAVE_XCB
#include <xcb/xcb.h>

#include <memory>
#endif

TApplication* Application = nullptr;

#if TWEELO_HAVE_XCB
namespace {

struct TDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Open until the program ends: a server whose last client leaves resets, and Qt, connecting
// just then, would find no display.
std::unique_ptr<xcb_connection_t, TDisconnect> DisplayProbe;

} // namespace
#endif

void PreferX11() {
    // A Wayland compositor places every window itself; through XWayland the window opens at
    // its own place and a box in the middle of the screen, as on any X desktop.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
#if TWEELO_HAVE_XCB
    // A display left over from a session that has ended must not keep the program from Wayland.
    DisplayProbe.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(DisplayProbe.get()) == 0)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        DisplayProbe.reset();
#endif
}

QString ApplicationTitleFromFileName(const QString& fileName) {
    QString title = QFileInfo(fileName).fileName();
    const qsizetype dot = title.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        title.truncate(dot);
    return title.left(1) + title.mid(1).toLower();
}

namespace {

// Boxes show their one button as plain text, as the game's boxes always looked, on every
// platform style.
class TStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void HandleException(std::exception_ptr error) {
    if (error)
        ShowErrorBox(ErrorBoxText(MessageOf(error)));
}

void HandleExceptionLater(std::exception_ptr error) {
    QTimer::singleShot(0, qApp, [error] { HandleException(error); });
}

namespace {

struct THeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

QtMessageHandler PreviousHandler = nullptr;
std::vector<THeldMessage> HeldMessages;
QString ProgramTitle;

// The one line that stands for Qt's account; the variables as the environment has them.
QString NoDisplayText(const QString& title, const char* display, const char* platform) {
    QString where = display && *display
                        ? QStringLiteral("DISPLAY=\"%1\"").arg(QString::fromLocal8Bit(display))
                        : QStringLiteral("DISPLAY is niet gezet");
    if (platform && *platform)
        where += QStringLiteral(", QT_QPA_PLATFORM=\"%1\"").arg(QString::fromLocal8Bit(platform));
    return QStringLiteral("%1 kan geen venster openen: er is geen beeldscherm bereikbaar (%2).")
        .arg(title, where);
}

} // namespace

TStartMessages::TStartMessages(const char* programFile) {
    ProgramTitle = ApplicationTitleFromFileName(QString::fromLocal8Bit(programFile));
    HeldMessages.clear();
    PreviousHandler = qInstallMessageHandler(&TStartMessages::Hold);
}

void TStartMessages::Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Nothing has been made that needs taking down, and exit() would run the destructors of
        // a Qt that is half started.
        const QByteArray line =
            NoDisplayText(ProgramTitle, std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM"))
                .toLocal8Bit() +
            '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    HeldMessages.push_back({type, context.file ? context.file : "", context.line,
                            context.function ? context.function : "",
                            context.category ? context.category : "", text});
}

void TStartMessages::Release() {
    qInstallMessageHandler(PreviousHandler);
    for (const THeldMessage& m : std::exchange(HeldMessages, {})) {
        const QMessageLogger logger(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        const QByteArray text = m.text.toLocal8Bit();
        switch (m.type) {
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtCriticalMsg:
            logger.critical("%s", text.constData());
            break;
        default:
            logger.warning("%s", text.constData());
            break;
        }
    }
}

TApplication::TApplication(int& argc, char** argv)
    : TStartMessages(argc > 0 ? argv[0] : ""),
      QApplication(ProgramNameOnly(argc, argv), ProgramNameOnlyArgv()) {
    Release();
    Application = this;
    m_title = ApplicationTitleFromFileName(applicationFilePath());
    setApplicationName(m_title);
    setStyle(new TStyle); // the application takes ownership
    // Only the main window's closing ends the program, not the last box that closes.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    DestroyForms();
    Application = nullptr;
}

void TApplication::DestroyForms() {
    qDeleteAll(m_forms);
    m_forms.clear();
    m_mainForm = nullptr;
}

void TApplication::Adopt(TForm* form) {
    m_forms.append(form);
    form->ReadForm();
    Guarded([form] { form->DoCreate(); });
    if (!m_mainForm)
        m_mainForm = form;
}

void TApplication::Run() {
    if (m_mainForm)
        m_mainForm->show();
    exec();
}

void TApplication::Terminate() {
    quit();
}

void TKeyRepeats::Note(const QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const auto* release = static_cast<const QKeyEvent*>(event);
        m_releasedKey = release->key();
        m_releasedAt = release->timestamp();
    }
}

bool TKeyRepeats::IsRepeat(const QKeyEvent* press) const {
    return press->isAutoRepeat() || (press->timestamp() != 0 && press->key() == m_releasedKey &&
                                     press->timestamp() == m_releasedAt);
}

bool IsKeyRepeat(const QKeyEvent* press) {
    return Application ? Application->IsKeyRepeat(press) : press->isAutoRepeat();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    m_keys.Note(event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}
