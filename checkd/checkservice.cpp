#include "checkservice.h"

#include "sitecheck.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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

CheckService::Response CheckService::handle(const Request &request)
{
    QElapsedTimer clock;
    clock.start();
    Response response;
    const RequestReading::Reading reading = RequestReading::read(request, config.trustedProxies);
    const QString &client = reading.client;
    auto refuse = [&](int status, const QString &why, const QString &domain) {
        response.status = status;
        response.json = errorJson(why);
        response.logLine = QStringLiteral("client=%1 domain=%2 result=%3 (%4) duration=%5ms")
                               .arg(client, domain).arg(status).arg(why).arg(clock.elapsed());
        return response;
    };
    if (reading.refused())
        return refuse(reading.status, reading.why, reading.logDomain);
    const QString &domain = reading.domain;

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
