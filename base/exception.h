#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure that carries the text the player is shown. Nothing in the game catches these:
// the application's error handler shows them and the program carries on.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A file could not be opened or read; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, QString message);
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// The error box's text: a full stop is added when the text ends in a character above it.
QString ErrorBoxText(const QString& message);

// What an error of any kind says, as the error box shows it before ErrorBoxText: running out of
// memory reads "Out of memory".
QString MessageOf(std::exception_ptr error);

// Bytes that came from outside (card names, paths) as text for a message: deck files made on
// Linux are UTF-8, older ones Windows-1252. Each valid UTF-8 sequence is taken as UTF-8, and
// every byte that starts none as Windows-1252.
QString TextFromBytes(const QByteArray& bytes);
