// libFuzzer entry: any byte string as a request to the check service. The
// first byte picks the peer and whether the server cut the body; then come
// the method, the path and X-Forwarded-For, one a line; the rest is the
// body. A check may start only for a POST to the served path whose body is
// {"domain": <a domain name>}, the name as the diagnosis reads it; the
// client is the peer or an address a proxy named that is not a proxy; the
// log's domain field is one visible word.

#include "domaininput.h"
#include "fuzzscratch.h"
#include "requestreading.h"
#include "safetext.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

using FuzzScratch::check;

namespace {

const QList<AddressPolicy::Range> &trustedProxies()
{
    static const QList<AddressPolicy::Range> ranges{
        {QHostAddress(QStringLiteral("127.0.0.0")), 8},
        {QHostAddress(QStringLiteral("fd00::")), 8},
    };
    return ranges;
}

bool trusted(const QHostAddress &address)
{
    return AddressPolicy::inAny(address, trustedProxies());
}

QByteArray takeLine(QByteArray &rest)
{
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    return line;
}

void checkLogWord(const QString &word)
{
    check(!word.isEmpty());
    check(SafeText::forDisplay(word) == word);
    for (QChar c : word)
        check(!c.isSpace());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QHostAddress peers[] = {
        QHostAddress(QStringLiteral("203.0.113.7")), QHostAddress(QStringLiteral("127.0.0.1")),
        QHostAddress(QStringLiteral("2001:db8::7")), QHostAddress(QStringLiteral("fd00::1")),
    };
    ServiceRequest request;
    request.peer = peers[data[0] & 3];
    request.bodyTooLarge = (data[0] & 4) != 0;
    QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // As the HTTP server hands them over: the method in Latin-1, the path in
    // UTF-8, the header in Latin-1.
    request.method = QString::fromLatin1(takeLine(rest));
    request.path = QString::fromUtf8(takeLine(rest));
    request.forwardedFor = QString::fromLatin1(takeLine(rest));
    request.body = rest;

    const RequestReading::Reading reading = RequestReading::read(request, trustedProxies());

    const QHostAddress client(reading.client);
    check(!client.isNull());
    check(reading.client == request.peer.toString() || !trusted(client));
    if (!trusted(request.peer))
        check(reading.client == request.peer.toString());
    checkLogWord(reading.logDomain);

    if (reading.refused()) {
        check(reading.status == 400 && !reading.why.isEmpty() && reading.domain.isEmpty());
        return 0;
    }
    check(reading.why.isEmpty());
    check(request.method == QLatin1String("POST") && request.path == QLatin1String(RequestReading::servedPath));
    check(!request.bodyTooLarge && request.body.size() <= RequestReading::maxBodyBytes);
    const QJsonObject object = QJsonDocument::fromJson(request.body).object();
    check(object.size() == 1 && object.value(QStringLiteral("domain")).isString());
    const DomainInput input = DomainInput::parse(object.value(QStringLiteral("domain")).toString());
    check(input.isValid() && input.host == reading.domain && reading.logDomain == reading.domain);
    // The name checked reads back as itself.
    check(DomainInput::parse(reading.domain).host == reading.domain);
    return 0;
}
