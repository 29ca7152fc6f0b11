#pragma once

// Reading the tests' files: those under tests/data (TWEELO_TEST_DATA, which each test program
// defines) and those a test has written; and writing them. A QTest program may include this too
// and use what does not report through GoogleTest (all but Write and Fixture).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace test_files {

// `relative` below tests/data, such as "jpeg/progressive.jpg".
inline QString DataPath(const char* relative) {
    return QStringLiteral(TWEELO_TEST_DATA "/") + QLatin1String(relative);
}

// A whole file; empty when it cannot be read, which the test's own checks then catch.
inline QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a whole file, making its folder first; what went wrong, or nothing. Free of GoogleTest,
// for QTest programs: QCOMPARE(WriteError(path, bytes), QString()).
inline QString WriteError(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("cannot make the folder of ") + path;
    QFile file(path);
    const bool whole =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!whole || file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    return {};
}

// The same as a test's failure: a test that went on after a short write would look at another
// file than the one it meant.
inline bool Write(const QString& path, const QByteArray& bytes) {
    const QString error = WriteError(path, bytes);
    if (!error.isEmpty())
        ADD_FAILURE() << error.toStdString();
    return error.isEmpty();
}

// A file below tests/data, which must be there.
inline QByteArray Fixture(const char* relative) {
    QFile file(DataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test file " << relative;
    return file.readAll();
}

} // namespace test_files
