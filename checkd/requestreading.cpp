#include "requestreading.h"

#include "domaininput.h"
#include "safetext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

// A refused text as the log's domain field: made safe, and one word, so
// that a space in what was sent cannot forge the fields after it
// ("a result=200 duration=1ms").
QString logWord(const QString &typed)
{
    QString word = SafeText::forDisplay(DomainInput::shown(typed));
    word.replace(QLatin1Char(' '), QLatin1String("\\u{0020}"));
    return word.isEmpty() ? QStringLiteral("\"\"") : word;
}

} // namespace

namespace RequestReading {

QString clientOf(const QHostAddress &peer, const QString &forwardedFor,
                 const QList<AddressPolicy::Range> &trustedProxies)
{
    if (!AddressPolicy::inAny(peer, trustedProxies) || forwardedFor.isEmpty())
        return peer.toString();
    // Each proxy appends the address it got the request from: the first
    // from the right that is not one of ours is the client. A forged entry
    // further left changes nothing.
    const QStringList hops = forwardedFor.split(QLatin1Char(','));
    for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
        const QHostAddress hop(it->trimmed());
        if (hop.isNull())
            return peer.toString();
        if (!AddressPolicy::inAny(hop, trustedProxies))
            return hop.toString();
    }
    return peer.toString();
}

Reading read(const ServiceRequest &request, const QList<AddressPolicy::Range> &trustedProxies)
{
    Reading reading;
    reading.client = clientOf(request.peer, request.forwardedFor, trustedProxies);
    auto refuse = [&](const QString &why, const QString &logDomain = QStringLiteral("-")) {
        reading.status = 400;
        reading.why = why;
        reading.logDomain = logDomain;
        return reading;
    };

    if (request.path != QLatin1String(servedPath))
        return refuse(QStringLiteral("unknown path"));
    if (request.method != QLatin1String("POST"))
        return refuse(QStringLiteral("only POST is served"));
    if (request.bodyTooLarge || request.body.size() > maxBodyBytes)
        return refuse(QStringLiteral("body larger than %1 bytes").arg(maxBodyBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("the body is not a JSON object"));
    const QJsonObject object = document.object();
    if (object.size() != 1 || !object.value(QStringLiteral("domain")).isString())
        return refuse(QStringLiteral("the body must hold \"domain\" alone, a string"));
    const QString typed = object.value(QStringLiteral("domain")).toString();
    const DomainInput input = DomainInput::parse(typed);
    // The name itself, not a URL around it: what is checked is exactly what
    // was asked for.
    static const QRegularExpression urlParts(QStringLiteral("[:/?#@\\[\\]\\s]"));
    if (!input.isValid() || typed.contains(urlParts))
        return refuse(QStringLiteral("not a domain name"), logWord(typed));
    reading.domain = input.host;
    reading.logDomain = input.host;
    return reading;
}

} // namespace RequestReading
