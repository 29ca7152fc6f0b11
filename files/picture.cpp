#include "picture.h"

#include "base/exception.h"
#include "pictures/bitmap.h"
#include "pictures/icon.h"
#include "pictures/metafile/metafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifdef Q_OS_WIN
#include <direct.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct FileFormat {
    QByteArray extension;
    QString description;
    TGraphicClass graphicClass;
};

std::vector<FileFormat>& FormatTable() {
    static std::vector<FileFormat> table = {
        {"bmp", QStringLiteral("Bitmaps"), &CreateGraphic<TBitmap>},
        {"ico", QStringLiteral("Icons"), &CreateGraphic<TIcon>},
        {"emf", QStringLiteral("Enhanced Metafiles"), &CreateGraphic<TMetafile>},
        {"wmf", QStringLiteral("Metafiles"), &CreateGraphic<TMetafile>},
    };
    return table;
}

QByteArray AsciiLower(QByteArray text) {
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

} // namespace

// What a TLoadBudget has seen: each file read while it lives, and the picture its bytes made.
struct LoadScope {
    struct HeldFile {
        QByteArray bytes;
        TGraphicClass graphicClass;
        std::unique_ptr<TGraphic> loaded; // a copy: it shares what the picture holds
    };

    // A file that failed while it was read, known by what stat says of it.
    struct FailedFile {
        qint64 device;
        qint64 inode;
        qint64 size;
        qint64 modified;
        int error; // 0: out of memory
    };

    qint64 budget;
    qint64 held = 0;
    std::vector<HeldFile> files;
    LoadScope* outer;
    std::vector<FailedFile> failed;

    // Bytes held already that a file of `size` bytes may equal.
    const QByteArray* SameSize(qint64 size) const {
        for (const HeldFile& file : files)
            if (file.bytes.size() == size)
                return &file.bytes;
        return nullptr;
    }
    // Bytes held already, `size` long, that begin with the first `matched` bytes of `known`
    // followed by the `got` bytes of `more`.
    const QByteArray* SameStart(qint64 size, const QByteArray& known, qsizetype matched,
                                const char* more, qsizetype got) const {
        for (const HeldFile& file : files) {
            const char* bytes = file.bytes.constData();
            if (file.bytes.size() == size && matched + got <= size &&
                std::memcmp(bytes, known.constData(), static_cast<size_t>(matched)) == 0 &&
                std::memcmp(bytes + matched, more, static_cast<size_t>(got)) == 0)
                return &file.bytes;
        }
        return nullptr;
    }
    const HeldFile* Find(const QByteArray& bytes, TGraphicClass graphicClass = nullptr) const {
        for (const HeldFile& file : files)
            if (file.bytes.size() == bytes.size() &&
                (!graphicClass || file.graphicClass == graphicClass) &&
                (file.bytes.constData() == bytes.constData() || file.bytes == bytes))
                return &file;
        return nullptr;
    }
    // Before `size` new bytes are held: beyond the budget is out of memory, as the program
    // would be long before the machine is.
    void Afford(qint64 size) const {
        if (size > Left())
            throw std::bad_alloc();
    }
    qint64 Left() const { return budget - held; }
    // Held bytes never shrink, so a file that failed fails again the same way: a deck of
    // twelve cards on one endless file is read once, not twelve times.
    const FailedFile* FailedBefore(const FailedFile& file) const {
        for (const FailedFile& f : failed)
            if (f.device == file.device && f.inode == file.inode && f.size == file.size &&
                f.modified == file.modified)
                return &f;
        return nullptr;
    }
    void Remember(const QByteArray& bytes, TGraphicClass graphicClass,
                  std::unique_ptr<TGraphic> loaded) {
        if (const HeldFile* same = Find(bytes)) {
            files.push_back({same->bytes, graphicClass, std::move(loaded)});
        } else {
            held += bytes.size();
            files.push_back({bytes, graphicClass, std::move(loaded)});
        }
    }
};

struct BaseFolder {
    QByteArray path;
    int fd;
    int error;
    BaseFolder* outer;
};

namespace {

LoadScope* CurrentScope = nullptr;
BaseFolder* CurrentBase = nullptr;

bool IsRelative(const QByteArray& path) {
#ifdef Q_OS_WIN
    return !(path.startsWith('/') || path.startsWith('\\') || (path.size() >= 2 && path[1] == ':'));
#else
    return !path.startsWith('/');
#endif
}

#ifndef Q_OS_WIN
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

// Reads an open file of `size` bytes as ReadWholeFile describes. `read` fills a buffer as the
// system's read does, but returns the error number negated.
template <typename Read>
int ReadOpenFile(Read&& read, qint64 size, QByteArray& contents, LoadScope* scope) {
    // What the contents may grow to: a file that claims less than it holds grows them past its
    // size, and doubling them would ask far more than the budget allows.
    const qint64 limit = scope ? std::min(MaxPictureFileSize, scope->Left()) : MaxPictureFileSize;
    const QByteArray* same = scope ? scope->SameSize(size) : nullptr;
    qsizetype matched = 0; // while `same`: how much of it the file has equalled
    if (scope && !same)
        scope->Afford(size);
    contents.clear();
    if (!same)
        contents.reserve(static_cast<qsizetype>(size));
    char buffer[65536];
    for (;;) {
        const qint64 got = read(buffer, qint64(sizeof buffer));
        if (got < 0)
            return int(-got);
        if (got == 0)
            break;
        if (matched + contents.size() + got > MaxPictureFileSize)
            return EFBIG; // it grew while we read it
        if (same) {
            if (matched + got <= same->size() &&
                std::memcmp(same->constData() + matched, buffer, static_cast<size_t>(got)) == 0) {
                matched += got;
                continue;
            }
            // Another file of the same size may be the one it equals.
            if (const QByteArray* other = scope->SameStart(size, *same, matched, buffer, got)) {
                same = other;
                matched += got;
                continue;
            }
            scope->Afford(std::max(size, qint64(matched + got)));
            contents.reserve(static_cast<qsizetype>(std::max(size, qint64(matched + got))));
            contents.append(same->constData(), matched);
            same = nullptr;
            matched = 0;
        }
        const qint64 total = qint64(contents.size()) + got;
        if (scope)
            scope->Afford(total);
        if (total > contents.capacity())
            contents.reserve(static_cast<qsizetype>(
                std::min(std::max(total, 2 * qint64(contents.capacity())), limit)));
        contents.append(buffer, got);
    }
    if (same) {
        if (matched == same->size())
            contents = *same;
        else {
            scope->Afford(matched); // it ended early: the part it equalled is its own
            contents = same->left(matched);
        }
    }
    return 0;
}

// Reads a whole file; returns 0 or the system's error number. Inside a load budget, a file that
// equals bytes held already is compared as it is read and then shares them, so twelve cards on
// one large file never hold a second copy even for a moment; new bytes are paid for as they
// arrive, whatever size the file claims: /proc/self/pagemap says 0 and never ends.
int ReadWholeFile(const QByteArray& path, QByteArray& contents, LoadScope* scope) {
    if (path.contains('\0'))
        return ENOENT; // a file system name never holds a NUL byte
#ifdef Q_OS_WIN
    QFile file(QString::fromLocal8Bit(PathFromBaseFolder(path)));
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::OpenError ? ENOENT : EACCES;
    if (file.size() > MaxPictureFileSize)
        return EFBIG;
    return ReadOpenFile(
        [&](char* into, qint64 most) {
            const qint64 got = file.read(into, most);
            return got < 0 ? -qint64(EIO) : got;
        },
        file.size(), contents, scope);
#else
    // Not blocking: a pipe with no writer would otherwise hold the game at its start.
    const FileDescriptor file{OpenFromBaseFolder(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return errno;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return ENODEV; // a device or pipe never ends: no picture comes from it
    if (info.st_size > MaxPictureFileSize)
        return EFBIG;
    const LoadScope::FailedFile identity{
        qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, 0};
    if (const LoadScope::FailedFile* failed = scope ? scope->FailedBefore(identity) : nullptr) {
        if (!failed->error)
            throw std::bad_alloc();
        return failed->error;
    }
    const auto fail = [&](int error) {
        if (scope)
            scope->failed.push_back(
                {identity.device, identity.inode, identity.size, identity.modified, error});
        return error;
    };
    try {
        const auto read = [&](char* into, qint64 most) {
            for (;;) {
                const ssize_t got = ::read(file.fd, into, static_cast<size_t>(most));
                if (got >= 0 || errno != EINTR)
                    return got < 0 ? -qint64(errno) : qint64(got);
            }
        };
        const int error = ReadOpenFile(read, info.st_size, contents, scope);
        return error == EFBIG ? fail(error) : error;
    } catch (const std::bad_alloc&) {
        fail(0);
        throw;
    }
#endif
}

} // namespace

int ReadPictureFile(const QByteArray& path, QByteArray& contents) {
    return ReadWholeFile(path, contents, nullptr);
}

namespace {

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
        if (StartsCharacter(text, headEnd) && seen++ == Kept)
            break;
    }
    qsizetype tailStart = text.size();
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
        if (format.extension == key) {
            format = {key, description, graphicClass};
            return;
        }
    }
    table.push_back({key, description, graphicClass});
}

void UnregisterGraphicClass(TGraphicClass graphicClass) {
    auto& table = FormatTable();
    std::erase_if(table, [&](const FileFormat& f) { return f.graphicClass == graphicClass; });
}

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
        if (c == '\\' || c == ':')
            break;
    }
    return {};
}

QByteArray AbsoluteFilePath(const QByteArray& path) {
    QByteArray full;
    if (path.startsWith('/')) {
        full = path;
    } else if (CurrentBase) {
        full = CurrentBase->path + '/' + path;
    } else {
#ifdef Q_OS_WIN
        full = QFile::encodeName(QDir::currentPath()) + '/' + path;
#else
        std::vector<char> cwd(4096);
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
    if (result.isEmpty() || full.endsWith('/'))
        result += '/';
    return result;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QByteArray& path) {
    const TGraphicClass graphicClass = GraphicClassOf(path);
    std::unique_ptr<TGraphic> graphic = graphicClass();
    LoadScope* scope = CurrentScope;
    QByteArray contents;
    if (const int error = ReadWholeFile(path, contents, scope))
        throw EInOutError(error, QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(ShortPlaceholder(TextFromBytes(AbsoluteFilePath(path))),
                                          SystemErrorText(error)));
    if (scope) {
        // The same bytes read as the same kind make the same picture: a copy of it shares
        // what the first one holds.
        if (const LoadScope::HeldFile* same = scope->Find(contents, graphicClass)) {
            m_graphic = same->loaded->Clone();
            return;
        }
        if (const LoadScope::HeldFile* same = scope->Find(contents))
            contents = same->bytes;
        else
            scope->Afford(contents.size());
    }
    graphic->LoadFromBytes(contents);
    if (scope)
        scope->Remember(contents, graphicClass, graphic->Clone());
    m_graphic = std::move(graphic);
}

TLoadBudget::TLoadBudget(qint64 bytes) : m_scope(new LoadScope{bytes, 0, {}, CurrentScope, {}}) {
    CurrentScope = m_scope;
}

TLoadBudget::~TLoadBudget() {
    CurrentScope = m_scope->outer;
    delete m_scope;
}

qint64 TLoadBudget::Held() const {
    return m_scope->held;
}

TBaseFolder::TBaseFolder(const QString& folder) : m_folder(new BaseFolder{{}, -1, 0, CurrentBase}) {
#ifdef Q_OS_WIN
    const QFileInfo info(folder);
    if (info.isDir())
        m_folder->path = QFile::encodeName(info.canonicalFilePath());
    else
        m_folder->error = ENOENT;
#else
    const QByteArray name = QFile::encodeName(folder);
#ifdef O_PATH
    // Searching a folder needs no right to list it, just as for changing into it.
    constexpr int Flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    m_folder->fd = name.contains('\0') ? -1 : ::open(name.constData(), Flags);
    if (m_folder->fd < 0) {
        m_folder->error = name.contains('\0') ? ENOENT : errno;
    } else if (::faccessat(AT_FDCWD, name.constData(), X_OK, AT_EACCESS) != 0) {
        m_folder->error = errno; // the game could not change into it either
    } else if (char* real = ::realpath(name.constData(), nullptr)) {
        m_folder->path = real;
        std::free(real);
    } else {
        m_folder->error = errno;
    }
#endif
    CurrentBase = m_folder;
}

TBaseFolder::~TBaseFolder() {
    CurrentBase = m_folder->outer;
#ifndef Q_OS_WIN
    if (m_folder->fd >= 0)
        ::close(m_folder->fd);
#endif
    delete m_folder;
}

int TBaseFolder::Error() const {
    return m_folder->error;
}

QByteArray TBaseFolder::Path() const {
    return m_folder->path;
}

#ifdef Q_OS_WIN
QByteArray PathFromBaseFolder(const QByteArray& path) {
    if (CurrentBase && IsRelative(path))
        return CurrentBase->path + '/' + path;
    return path;
}
#else
int OpenFromBaseFolder(const QByteArray& path, int flags) {
    if (CurrentBase && IsRelative(path)) {
        if (CurrentBase->fd < 0) {
            errno = CurrentBase->error ? CurrentBase->error : EBADF;
            return -1;
        }
        return ::openat(CurrentBase->fd, path.constData(), flags);
    }
    return ::open(path.constData(), flags);
}
#endif

void TPicture::LoadFromResource(const QString& resourcePath) {
    const TGraphicClass graphicClass = GraphicClassOf(resourcePath.toUtf8());
    QByteArray contents;
    // A resource stored uncompressed is read where it lies in the program, without a copy.
    const QResource resource(resourcePath);
    if (resource.isValid() && resource.data() &&
        resource.compressionAlgorithm() == QResource::NoCompression) {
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
    m_graphic = source && source->m_graphic ? source->m_graphic->Clone() : nullptr;
}
