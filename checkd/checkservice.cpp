#include "checkservice.h"

#include "domaininput.h"
#include "safetext.h"
#include "sitecheck.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool inAny(const QHostAddress &address, const QList<AddressPolicy::Range> &ranges)
{
    for (const AddressPolicy::Range &range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

QByteArray errorJson(const QString &why)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact);
}

// The log's word on a check: each address's http and https status (or why
// none came), without anything the site sent.
QString summary(const QJsonObject &check, const QString &domain)
{
    QStringList parts;
    for (const QJsonValue &value : check.value(QStringLiteral("addresses")).toArray()) {
        const QJsonObject a = value.toObject();
        // The domain's own addresses: www's are in the answer only.
        if (a.value(QStringLiteral("host")).toString() != domain)
            continue;
        QString part = a.value(QStringLiteral("address")).toString();
        if (a.contains(QStringLiteral("refused"))) {
            part += QStringLiteral(" refused");
        } else {
            for (const char *scheme : {"http", "https"}) {
                const int status = a.value(QLatin1String(scheme)).toObject().value(QStringLiteral("status")).toInt();
                part += QStringLiteral(" %1=%2").arg(QLatin1String(scheme)).arg(status);
            }
        }
        parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("no address") : parts.join(QStringLiteral(", "));
}

} // namespace

CheckService::CheckService(const CheckdConfig &config)
    : config(config), admission(config.maxChecks, config.checksPerMinute)
{
    policy.setDenied(config.deniedRanges);
    policy.setAllowed(config.allowedRanges);
}

QString CheckService::clientOf(const QHostAddress &peer, const QString &forwardedFor) const
{
    if (!inAny(peer, config.trustedProxies) || forwardedFor.isEmpty())
        return peer.toString();
    // Each proxy appends the address it got the request from: the first
    // from the right that is not one of ours is the client. A forged entry
    // further left changes nothing.
    const QStringList hops = forwardedFor.split(QLatin1Char(','));
    for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
        const QHostAddress hop(it->trimmed());
        if (hop.isNull())
            return peer.toString();
        if (!inAny(hop, config.trustedProxies))
            return hop.toString();
    }
    return peer.toString();
}

CheckService::Response CheckService::handle(const Request &request)
{
    QElapsedTimer clock;
    clock.start();
    Response response;
    const QString client = clientOf(request.peer, request.forwardedFor);
    auto refuse = [&](int status, const QString &why, const QString &domain = QStringLiteral("-")) {
        response.status = status;
        response.json = errorJson(why);
        response.logLine = QStringLiteral("client=%1 domain=%2 result=%3 (%4) duration=%5ms")
                               .arg(client, domain).arg(status).arg(why).arg(clock.elapsed());
        return response;
    };

    if (request.path != QLatin1String(path))
        return refuse(400, QStringLiteral("unknown path"));
    if (request.method != QLatin1String("POST"))
        return refuse(400, QStringLiteral("only POST is served"));
    if (request.bodyTooLarge || request.body.size() > maxBodyBytes)
        return refuse(400, QStringLiteral("body larger than %1 bytes").arg(maxBodyBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(400, QStringLiteral("the body is not a JSON object"));
    const QJsonObject object = document.object();
    if (object.size() != 1 || !object.value(QStringLiteral("domain")).isString())
        return refuse(400, QStringLiteral("the body must hold \"domain\" alone, a string"));
    const QString typed = object.value(QStringLiteral("domain")).toString();
    const DomainInput input = DomainInput::parse(typed);
    // The name itself, not a URL around it: what is checked is exactly what
    // was asked for.
    static const QRegularExpression urlParts(QStringLiteral("[:/?#@\\[\\]\\s]"));
    if (!input.isValid() || typed.contains(urlParts))
        return refuse(400, QStringLiteral("not a domain name"), SafeText::forDisplay(DomainInput::shown(typed)));
    const QString domain = input.host;

    switch (admission.admit(client)) {
    case Admission::Verdict::TooManyFromClient:
        return refuse(429, QStringLiteral("more than %1 checks a minute").arg(config.checksPerMinute), domain);
    case Admission::Verdict::Busy:
        return refuse(503, QStringLiteral("%1 checks under way").arg(config.maxChecks), domain);
    case Admission::Verdict::Admitted:
        break;
    }
    const AdmissionSlot slot(admission);

    QJsonObject answer{{QStringLiteral("client"), client},
                       {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("domain"), domain}};
    const QJsonObject check = SiteCheck(config.resolver, policy).run(domain, StopToken());
    for (auto it = check.begin(); it != check.end(); ++it)
        answer.insert(it.key(), it.value());
    answer[QStringLiteral("durationMs")] = double(clock.elapsed());
    response.json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    response.logLine = QStringLiteral("client=%1 domain=%2 result=%3 duration=%4ms")
                           .arg(client, domain, summary(check, domain)).arg(clock.elapsed());
    return response;
}
