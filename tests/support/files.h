#pragma once

// Reading the tests' files: those under tests/data (TWEELO_TEST_DATA, which each test program
// defines) and those a test has written.

#include <QByteArray>
#include <QFile>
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

// A file below tests/data, which must be there.
inline QByteArray Fixture(const char* relative) {
    QFile file(DataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test file " << relative;
    return file.readAll();
}

} // namespace test_files
