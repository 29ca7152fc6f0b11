#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

// Where the sources are: the sample deck and the window's background come from there.
QString SourcePath(const QString& relative);
QByteArray ReadBytes(const QString& path);

// A JPEG made in memory: a photo-like picture (smooth shapes with grain, so that the entropy
// decoder has as much to do as with a real photograph), quality 85, 4:2:0. Made once per size.
const QByteArray& MadeJpeg(int width, int height, bool progressive = false);

// The same picture as other bytes: a numbered comment right after the start marker, which the
// decoder skips. A new file, as far as anything that compares bytes can tell.
QByteArray NumberedCopy(const QByteArray& jpeg, qint64 number);

// The plain libjpeg loop with the settings the game decodes with (float IDCT, fancy
// upsampling, block smoothing, 32-bit RGB out), straight into the rows of an RGB32 image.
QImage PlainLibjpegDecode(const QByteArray& data);

// A copy of the sample deck in a temporary folder that is the working directory while this
// lives, as the game expects to be started in its deck.
class TDeckCopy {
public:
    TDeckCopy();
    ~TDeckCopy();
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_home;
};
