/*
 * Hands out a text file, or bytes in memory, one line at a time. Open or OpenInhoud sets the
 * source and resets the position; LeesRegel then builds a line from single bytes that VolgendeByte
 * takes from a buffer, refilled from the file when it runs out. System error numbers become
 * EInOutError with a text from InOutFoutTekst.
 */
#include "tekstbestand.h"

#include "base/exception.h"
#include "files/picture.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
// Lets the calls below use one spelling on both platforms.
#define read _read
#define close _close
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr char CtrlZ = 26;
constexpr qsizetype BufferGrootte = 64 * 1024;
} // namespace

QString InOutFoutTekst(int fout) {
    switch (fout) {
    case ENOENT:
        return QStringLiteral("File not found");
    case ENOTDIR:
    case ENAMETOOLONG:
        return QStringLiteral("Invalid filename");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    case EACCES:
    case EPERM:
    case EISDIR:
        return QStringLiteral("File access denied");
    case ENODEV:
        return QStringLiteral("File is a device");
    case EFBIG:
        return QStringLiteral("File too large");
    default:
        return QStringLiteral("I/O error %1").arg(fout);
    }
}

TTekstBestand::~TTekstBestand() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void TTekstBestand::Open(const QByteArray& naam) {
    int fd = -1;
    if (naam.contains('\0')) {
        // The system call would stop at the zero byte and open a file with a shorter name, so such
        // a name counts as not found.
        errno = ENOENT;
    } else {
#ifdef Q_OS_WIN
        fd = ::_open(PathFromBaseFolder(naam).constData(), _O_RDONLY | _O_BINARY);
#else
        // Not blocking: a pipe with no writer reads as an empty list instead of hanging.
        fd = OpenFromBaseFolder(naam, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
    }
    // errno is taken at once, before another call can change it.
    int fout = fd < 0 ? errno : 0;
#ifndef Q_OS_WIN
    // /dev/zero and its kind would be read for ever. A pipe is no device: it reads what its
    // writer has written and then ends.
    struct stat info {};
    if (!fout && ::fstat(fd, &info) == 0 &&
        (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode))) {
        ::close(fd);
        fout = ENODEV;
    }
#endif
    if (fout)
        throw EInOutError(fout, InOutFoutTekst(fout));
    // The members change only once the file is accepted; an Open that throws leaves the earlier
    // state as it was.
    m_fd = fd;
    m_buffer.clear();
    m_positie = 0;
    m_gelezen = 0;
    m_einde = false;
}

void TTekstBestand::OpenInhoud(const QByteArray& inhoud) {
    m_buffer = inhoud;
    m_positie = 0;
    m_gelezen = 0;
    m_einde = true; // nothing to read after the buffer
}

// Returns 0 to 255, or -1 at the end. Without an open file the end comes as soon as the buffer is
// used up.
int TTekstBestand::VolgendeByte() {
    if (m_positie >= m_buffer.size()) {
        if (m_einde || m_fd < 0)
            return -1;
        m_buffer.resize(BufferGrootte);
        qsizetype gelezen;
        // A signal can interrupt a read before any byte arrives; that is no error, and the read is
        // repeated.
        do {
            gelezen = ::read(m_fd, m_buffer.data(), static_cast<unsigned>(BufferGrootte));
        } while (gelezen < 0 && errno == EINTR);
        if (gelezen < 0 && errno == EAGAIN)
            gelezen = 0; // a pipe that has nothing: its end
        if (gelezen < 0) {
            const int fout = errno;
            // The buffer was enlarged for the read and holds no file data now. Left at that size,
            // it would be handed out as text by the next call.
            m_buffer.clear();
            m_positie = 0;
            throw EInOutError(fout, InOutFoutTekst(fout));
        }
        m_buffer.resize(gelezen);
        m_positie = 0;
        if (gelezen == 0) {
            // The end is remembered, so a pipe that gets more data later is not asked again.
            m_einde = true;
            return -1;
        }
    }
    // Counts all bytes handed out, including those LeesRegel drops, so one endless line meets the
    // limit too: 1048576 bytes pass and the next one throws.
    if (++m_gelezen > MaxGelezen)
        throw EInOutError(EFBIG, InOutFoutTekst(EFBIG));
    // Through unsigned char, so that byte 0xFF becomes 255 and is not mistaken for the end, -1.
    return static_cast<unsigned char>(m_buffer[m_positie++]);
}

// An empty line and the end of the file both give an empty result, so the caller must know how
// many lines to ask for. A last line without LF is still returned.
QByteArray TTekstBestand::LeesRegel() {
    QByteArray regel;
    bool overslaan = false;
    for (;;) {
        const int b = VolgendeByte();
        // Tested before the skipping, so that LF still ends a line cut by Ctrl-Z: "a", Ctrl-Z,
        // "b", LF, "c" gives "a" and then "c".
        if (b < 0 || b == '\n')
            break;
        if (overslaan || b == '\r')
            continue;
        if (b == CtrlZ) {
            overslaan = true;
            continue;
        }
        regel.append(static_cast<char>(b));
    }
    return regel;
}
