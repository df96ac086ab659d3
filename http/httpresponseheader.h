#ifndef HTTPRESPONSEHEADER_H
#define HTTPRESPONSEHEADER_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The status line and header fields of one HTTP response; the body is not
// part of it. A default-constructed header stands for "no response": it is
// invalid and its status code is 0.
class HttpResponseHeader
{
public:
    HttpResponseHeader() = default;
    HttpResponseHeader(int statusCode, const QString &reasonPhrase,
                       const QList<QPair<QByteArray, QByteArray>> &fields);

    // True once a status line has been received.
    bool isValid() const { return statusCode_ > 0; }
    // The status code, or 0 when there was no response.
    int statusCode() const { return statusCode_; }
    QString reasonPhrase() const { return reasonPhrase_; }
    // The field's value read as Latin-1, or an empty string when it is
    // absent; names compare case-insensitively (RFC 9110 section 5.1).
    QString value(const QString &name) const;
    bool hasKey(const QString &name) const;
    // Every field as it came, name and value, in order.
    const QList<QPair<QByteArray, QByteArray>> &fields() const { return fields_; }

private:
    int statusCode_ = 0;
    QString reasonPhrase_;
    QList<QPair<QByteArray, QByteArray>> fields_;
};

#endif
