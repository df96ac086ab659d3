#include "registrydata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// A date as registries write it: ISO 8601, with or without the time (a
// date alone is the start of that day, UTC).
QDateTime isoDateTime(const QString &text)
{
    const QString value = text.trimmed();
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(value, Qt::ISODate);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(value.left(10), Qt::ISODate);
        if (day.isValid() && value.size() == 10)
            at = QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    return at.isValid() ? at.toUTC() : QDateTime();
}

} // namespace

namespace RegistryData {

Registration fromRegistryWhois(const QString &answer)
{
    Registration r;
    const QStringList lines = answer.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const int colon = int(line.indexOf(QLatin1Char(':')));
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        // The first of each counts: a second object (a registrar's) does not
        // speak for the domain.
        if (key == QLatin1String("domain") && r.domain.isEmpty())
            r.domain = value.toLower();
        else if (key == QLatin1String("paid-till") && !r.paidTill.isValid())
            r.paidTill = isoDateTime(value);
        else if (key == QLatin1String("free-date") && !r.freeDate.isValid())
            r.freeDate = QDate::fromString(value.left(10), Qt::ISODate);
    }
    return r;
}

QStringList rdapServers(const QByteArray &bootstrapJson, const QString &tld)
{
    QStringList secure;
    QStringList plain;
    const QJsonDocument doc = QJsonDocument::fromJson(bootstrapJson);
    const QJsonArray services = doc.object().value(QStringLiteral("services")).toArray();
    const QString wanted = tld.toLower();
    for (const QJsonValue &service : services) {
        // [[tld, ...], [url, ...]] (RFC 9224 section 4).
        const QJsonArray pair = service.toArray();
        if (pair.size() < 2)
            continue;
        bool listed = false;
        for (const QJsonValue &entry : pair.at(0).toArray())
            listed = listed || entry.toString().toLower() == wanted;
        if (!listed)
            continue;
        for (const QJsonValue &entry : pair.at(1).toArray()) {
            QString url = entry.toString();
            if (url.isEmpty())
                continue;
            if (!url.endsWith(QLatin1Char('/')))
                url += QLatin1Char('/');
            if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                secure << url;
            else if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
                plain << url;
        }
    }
    return secure + plain;
}

Registration fromRdap(const QByteArray &domainJson)
{
    Registration r;
    const QJsonObject object = QJsonDocument::fromJson(domainJson).object();
    r.domain = object.value(QStringLiteral("ldhName")).toString().toLower();
    for (const QJsonValue &event : object.value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = event.toObject();
        if (e.value(QStringLiteral("eventAction")).toString().compare(QLatin1String("expiration"), Qt::CaseInsensitive))
            continue;
        r.paidTill = isoDateTime(e.value(QStringLiteral("eventDate")).toString());
        if (r.paidTill.isValid())
            break;
    }
    return r;
}

} // namespace RegistryData
