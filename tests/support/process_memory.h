// This process's memory as the kernel counts it, and whether the address sanitizer runs; free of
// GoogleTest, for QTest programs too.
#pragma once

#include <QByteArray>
#include <QFile>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWEELO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TWEELO_TEST_ASAN 1
#endif

namespace test_memory {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM", "VmSize").
inline qint64 StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace test_memory
