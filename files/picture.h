#pragma once

#include "pictures/graphic.h"

#include <QByteArray>
#include <QString>

#include <memory>

using TGraphicClass = std::unique_ptr<TGraphic> (*)();

template <typename T> std::unique_ptr<TGraphic> CreateGraphic() {
    return std::make_unique<T>();
}

// The picture format table: which kind of picture a file extension (lower case, no full stop)
// stands for. Bitmaps, icons and metafiles are in it from the start; the JPEG entries are
// added at start-up and removed at shutdown.
void RegisterFileFormat(const QByteArray& extension, const QString& description,
                        TGraphicClass graphicClass);
void UnregisterGraphicClass(TGraphicClass graphicClass);
TGraphicClass FindGraphicClass(const QByteArray& extension);

// The extension by which a path's kind of picture is chosen: what follows the last full stop,
// unless a backslash or colon follows it. Forward slashes do not end the search.
QByteArray PictureFileExtension(const QByteArray& path);

// The full path the file system makes of `path` against the working directory (or the base
// folder while one lives), made without looking at the disk (symbolic links stay as they are).
QByteArray AbsoluteFilePath(const QByteArray& path);

// While one lives, the pictures and card lists of relative paths are opened from `folder` as if
// it were the working directory, and their messages name it so; the working directory itself
// stays as it is. The deck tools check a folder this way: a program that changes its working
// directory into a player's deck leaves its core file there when it crashes.
struct BaseFolder;

class TBaseFolder {
public:
    explicit TBaseFolder(const QString& folder);
    ~TBaseFolder();
    TBaseFolder(const TBaseFolder&) = delete;
    TBaseFolder& operator=(const TBaseFolder&) = delete;
    // 0, or the system's error number when the folder cannot be opened or entered (as the game
    // enters its working directory); relative paths then open nothing.
    int Error() const;
    // The folder as the working directory would name it: absolute, its links resolved.
    QByteArray Path() const;

private:
    BaseFolder* m_folder;
};

#ifdef Q_OS_WIN
// `path` as the file system must be given it: joined to the base folder while one lives.
QByteArray PathFromBaseFolder(const QByteArray& path);
#else
// ::open for reading, relative to the base folder while one lives. -1 with errno on failure.
int OpenFromBaseFolder(const QByteArray& path, int flags);
#endif

// A path or extension as an error text holds it. A card list may name one of any length, and a
// box lays out all of its text before it shows: a megabyte took seconds and made a box taller
// than the screen. Up to 260 characters (the longest path Windows ever opened) it is whole;
// longer, its first and last 120 characters stay, with an ellipsis and its length between.
QString ShortPlaceholder(const QString& text);

// Far beyond any card face or photo; a larger file is read no further.
inline constexpr qint64 MaxPictureFileSize = 256LL * 1024 * 1024;

// Reads a whole picture file, outside any load budget: 0, or the system's error number, with
// EISDIR for a folder, ENODEV for a pipe or device (it may never end, so it is not waited for)
// and EFBIG beyond MaxPictureFileSize.
int ReadPictureFile(const QByteArray& path, QByteArray& contents);

struct LoadScope;

// While one lives, the pictures loaded from files ask at most `bytes` of the machine between
// them; a load beyond that fails with std::bad_alloc, which the player sees as "Out of memory.".
// A file whose bytes equal those of one loaded before in that time is held once and counts once:
// it still opens and reads for itself, and its picture is an own copy of the earlier one's.
class TLoadBudget {
public:
    explicit TLoadBudget(qint64 bytes);
    ~TLoadBudget();
    TLoadBudget(const TLoadBudget&) = delete;
    TLoadBudget& operator=(const TLoadBudget&) = delete;
    // The bytes that count against the budget so far.
    qint64 Held() const;

private:
    LoadScope* m_scope;
};

// A picture of any kind in the table. Empty until loaded or assigned.
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Loads from a path given as the file system's bytes. On failure the picture keeps what it
    // held and the error passes on.
    void LoadFromFile(const QByteArray& path);
    // Loads from a Qt resource (the form's own pictures), the kind again by extension.
    void LoadFromResource(const QString& resourcePath);
    // Makes this picture hold its own copy of `source`'s picture; empty when `source` is null.
    void Assign(const TPicture* source);

    TGraphic* Graphic() const { return m_graphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { m_graphic = std::move(graphic); }
    bool Empty() const { return !m_graphic; }
    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }

private:
    std::unique_ptr<TGraphic> m_graphic;
};
