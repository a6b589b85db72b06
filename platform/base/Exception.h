#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

// Base of every failure the platform raises on purpose. Messages are kept as QString,
// since database and file messages carry non-ASCII text.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The text of any failure as a user is shown it: our own classes and other std::exceptions
// carry a message; anything else is reported by a fixed text.
QString ExceptionMessage(const std::exception& e);
