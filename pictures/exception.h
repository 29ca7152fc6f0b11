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

// A picture file that its reader rejects ("Bitmap image is not valid", ...).
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The JPEG library gave up; the number is its message code in the version 62 numbering.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code);
    int Code() const noexcept { return m_code; }

private:
    int m_code;
};

// A file could not be opened or read; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, QString message);
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// Bytes that came from outside (card names, paths) as text for a message: deck files made on
// Linux are UTF-8, older ones Windows-1252. Each valid UTF-8 sequence is taken as UTF-8, and
// every byte that starts none as Windows-1252.
QString TextFromBytes(const QByteArray& bytes);
