/*
 * Turns a picture's path into a graphic: the extension selects a factory in one program-wide
 * format table, the bytes are read from disk or from the Qt resources, and the graphic the factory
 * makes decodes them. The table starts with the built-in formats and can be changed while the
 * program runs, so a format must be registered before a picture with its extension is loaded.
 * Loading reports failure by throwing, and the picture takes the new graphic only once decoding
 * has succeeded. The path helpers serve both the lookup and the error texts.
 */
#include "picture.h"

#include "pictures/bitmap.h"
#include "pictures/exception.h"
#include "pictures/icon.h"
#include "pictures/metafile.h"

#include <QDir>
#include <QFile>
#include <QResource>

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <direct.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One row of the table. The extension is kept in lower case and without its dot, because lookups
// compare it byte for byte.
struct FileFormat {
    QByteArray extension;
    QString description;
    TGraphicClass graphicClass;
};

std::vector<FileFormat>& FormatTable() {
    // Built on the first call, so a format can be registered at start-up without depending on the
    // order in which source files are initialized.
    static std::vector<FileFormat> table = {
        {"bmp", QStringLiteral("Bitmaps"), &CreateGraphic<TBitmap>},
        {"ico", QStringLiteral("Icons"), &CreateGraphic<TIcon>},
        {"emf", QStringLiteral("Enhanced Metafiles"), &CreateGraphic<TMetafile>},
        {"wmf", QStringLiteral("Metafiles"), &CreateGraphic<TMetafile>},
    };
    return table;
}

QByteArray AsciiLower(QByteArray text) {
    // Changes only the bytes A to Z, whatever the locale; the bytes of a multi-byte character pass
    // through untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The system's text for an error number, without the trailing spaces, line breaks and full
// stops that would stand before the message's own ending.
QString SystemErrorText(int error) {
    QByteArray text = std::strerror(error);
    while (!text.isEmpty() &&
           (text.endsWith(' ') || text.endsWith('\n') || text.endsWith('\r') || text.endsWith('.')))
        text.chop(1);
    return QString::fromLocal8Bit(text);
}

// Far beyond any card face; a larger file is read no further.
constexpr qint64 MaxPictureFileSize = 256LL * 1024 * 1024;

// Reads a whole file; returns 0 or the system's error number.
int ReadWholeFile(const QByteArray& path, QByteArray& contents) {
    // The open call below stops at the first NUL, so without this test a longer name would open
    // the file named by its beginning.
    if (path.contains('\0'))
        return ENOENT; // a file system name never holds a NUL byte
#ifdef Q_OS_WIN
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::OpenError ? ENOENT : EACCES;
    contents = file.readAll();
    return 0;
#else
    // Not blocking: a pipe with no writer would otherwise hold the game at its start.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    // Asks about the open descriptor, not the path, so the file that is checked is the one that is
    // read.
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = ENODEV; // a device or pipe never ends: no picture comes from it
    else if (info.st_size > MaxPictureFileSize)
        error = EFBIG;
    if (error) {
        ::close(fd);
        // On an error the caller must not use `contents`: here it is as it was passed in, and
        // after a failed read it may hold the first part of the file.
        return error;
    }
    contents.clear();
    contents.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the call before any byte arrived; the read is simply repeated.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so the buffer never holds more than the limit even if the size
        // given by fstat is out of date.
        if (contents.size() + got > MaxPictureFileSize) {
            error = EFBIG; // it grew while we read it
            break;
        }
        contents.append(buffer, got);
    }
    ::close(fd);
    return error;
#endif
}

} // namespace

namespace {

// Throws instead of returning null, so callers may call the result at once. "Card.BMP" is looked
// up as "bmp", while the message for an unknown extension keeps the spelling of the path.
TGraphicClass GraphicClassOf(const QByteArray& path) {
    const QByteArray extension = PictureFileExtension(path);
    const TGraphicClass graphicClass = FindGraphicClass(AsciiLower(extension));
    if (!graphicClass)
        throw Exception(QStringLiteral("Unknown picture file extension (.%1)")
                            .arg(ShortPlaceholder(TextFromBytes(extension))));
    return graphicClass;
}

// The second half of a surrogate pair is no character of its own.
bool StartsCharacter(const QString& text, qsizetype i) {
    return !(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate());
}

} // namespace

// Keeps long names readable in messages. Up to 260 characters pass unchanged; of 300, the first
// 120 and the last 120 remain, with "[300 characters]" between them. Surrogate pairs count as one
// and are never split.
QString ShortPlaceholder(const QString& text) {
    constexpr qsizetype Whole = 260;
    constexpr qsizetype Kept = 120;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        characters += StartsCharacter(text, i) ? 1 : 0;
    if (characters <= Whole)
        return text;
    qsizetype headEnd = 0;
    for (qsizetype seen = 0; headEnd < text.size(); ++headEnd) {
        // Stops at the start of character 121, not at the end of the 120th's first half, so a
        // closing surrogate pair stays whole.
        if (StartsCharacter(text, headEnd) && seen++ == Kept)
            break;
    }
    qsizetype tailStart = text.size();
    // Cannot run past the front: more than 260 characters are known to be there and only 120 are
    // taken.
    for (qsizetype seen = 0; seen < Kept;) {
        --tailStart;
        seen += StartsCharacter(text, tailStart) ? 1 : 0;
    }
    return text.left(headEnd) + QStringLiteral("\u2026[%1 characters]\u2026").arg(characters) +
           text.mid(tailStart);
}

void RegisterFileFormat(const QByteArray& extension, const QString& description,
                        TGraphicClass graphicClass) {
    auto& table = FormatTable();
    const QByteArray key = AsciiLower(extension);
    for (auto& format : table) {
        // An extension already known has its row replaced, so it stays unique in the table; the
        // earlier format is not remembered.
        if (format.extension == key) {
            format = {key, description, graphicClass};
            return;
        }
    }
    table.push_back({key, description, graphicClass});
}

void UnregisterGraphicClass(TGraphicClass graphicClass) {
    auto& table = FormatTable();
    // Removes all rows that share the factory: for the metafile factory, both "emf" and "wmf" go.
    std::erase_if(table, [&](const FileFormat& f) { return f.graphicClass == graphicClass; });
}

// Expects the extension in lower case already; returns null when it is unknown.
TGraphicClass FindGraphicClass(const QByteArray& extension) {
    for (const auto& format : FormatTable())
        if (format.extension == extension)
            return format.graphicClass;
    return nullptr;
}

QByteArray PictureFileExtension(const QByteArray& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const char c = path[i];
        if (c == '.')
            return path.mid(i + 1);
        // A dot before a backslash or colon belongs to a folder or drive, not to the file name:
        // "a.b\c" has no extension.
        if (c == '\\' || c == ':')
            break;
    }
    return {};
}

QByteArray AbsoluteFilePath(const QByteArray& path) {
    QByteArray full;
    if (path.startsWith('/')) {
        full = path;
    } else {
#ifdef Q_OS_WIN
        full = QFile::encodeName(QDir::currentPath()) + '/' + path;
#else
        std::vector<char> cwd(4096);
        // ERANGE means that the buffer was too small for the current directory, so it is doubled
        // and the call repeated.
        while (!::getcwd(cwd.data(), cwd.size()) && errno == ERANGE)
            cwd.resize(cwd.size() * 2);
        full = QByteArray(cwd.data()) + '/' + path;
#endif
    }
    // Fold "." and ".." and doubled slashes by the text alone.
    QList<QByteArray> parts;
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // At the root there is nothing left to remove, so "/../a" becomes "/a".
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QByteArray result;
    for (const QByteArray& part : parts)
        result += '/' + part;
    // The root has no parts and still needs its slash; a trailing slash in the input is kept, so
    // "/a/./b/" gives "/a/b/".
    if (result.isEmpty() || full.endsWith('/'))
        result += '/';
    return result;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QByteArray& path) {
    // The extension is settled first, so an unknown one throws before the disk is touched.
    std::unique_ptr<TGraphic> graphic = GraphicClassOf(path)();
    QByteArray contents;
    if (const int error = ReadWholeFile(path, contents))
        throw EInOutError(error, QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(ShortPlaceholder(TextFromBytes(AbsoluteFilePath(path))),
                                          SystemErrorText(error)));
    graphic->LoadFromBytes(contents);
    // Reached only if nothing above threw; until then the previous graphic stays in place.
    m_graphic = std::move(graphic);
}

void TPicture::LoadFromResource(const QString& resourcePath) {
    const TGraphicClass graphicClass = GraphicClassOf(resourcePath.toUtf8());
    QByteArray contents;
    // A resource stored uncompressed is read where it lies in the program, without a copy.
    const QResource resource(resourcePath);
    if (resource.isValid() && resource.data() &&
        resource.compressionAlgorithm() == QResource::NoCompression) {
        // This array only points at the resource's bytes, which must stay registered while it is
        // in use.
        contents = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                           static_cast<qsizetype>(resource.size()));
    } else {
        QFile file(resourcePath);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(ENOENT, QStringLiteral("Cannot open file \"%1\". %2")
                                          .arg(resourcePath, SystemErrorText(ENOENT)));
        contents = file.readAll();
    }
    std::unique_ptr<TGraphic> graphic = graphicClass();
    graphic->LoadFromBytes(contents);
    m_graphic = std::move(graphic);
}

void TPicture::Assign(const TPicture* source) {
    // The clone is made before the old graphic is released, so assigning a picture to itself
    // works. A null or empty source empties this one.
    m_graphic = source && source->m_graphic ? source->m_graphic->Clone() : nullptr;
}
