#include "remoteview.h"

#include "advice.h"
#include "safetext.h"

#include <QJsonArray>
#include <QSet>

namespace RemoteView {

namespace {

Page pageOf(const QJsonObject &json)
{
    Page page;
    page.status = json.value(QStringLiteral("status")).toInt();
    page.finalUrl = json.value(QStringLiteral("finalUrl")).toString();
    page.error = json.value(QStringLiteral("error")).toString();
    const QJsonObject certificate = json.value(QStringLiteral("certificate")).toObject();
    page.sha256 = certificate.value(QStringLiteral("sha256")).toString().toLower();
    page.issuer = certificate.value(QStringLiteral("issuer")).toString();
    return page;
}

QString failureText(const Page &page)
{
    // A row is Russian: the backend's error text goes to the facts and the log.
    if (page.status > 0)
        return Advice::text(QStringLiteral("remote-local-status"), {QString::number(page.status)});
    return Advice::text(QStringLiteral("remote-local-no-answer"));
}

QString pageText(const QString &scheme, const Page &page)
{
    if (page.status > 0)
        return QStringLiteral("%1 %2").arg(scheme).arg(page.status);
    return QStringLiteral("%1 %2").arg(scheme, page.error.isEmpty() ? QStringLiteral("no answer") : page.error);
}

} // namespace

Service Service::fromJson(const QJsonObject &json)
{
    Service service;
    if (!json.value(QStringLiteral("client")).isString() || !json.value(QStringLiteral("addresses")).isArray()) {
        service.error = QStringLiteral("not an answer of the check service");
        return service;
    }
    service.answered = true;
    service.raw = json;
    service.client = json.value(QStringLiteral("client")).toString();
    for (const QJsonValue &value : json.value(QStringLiteral("addresses")).toArray()) {
        const QJsonObject a = value.toObject();
        Address address;
        address.host = a.value(QStringLiteral("host")).toString();
        address.address = a.value(QStringLiteral("address")).toString();
        address.refused = a.value(QStringLiteral("refused")).toString();
        address.http = pageOf(a.value(QStringLiteral("http")).toObject());
        address.https = pageOf(a.value(QStringLiteral("https")).toObject());
        service.addresses << address;
    }
    return service;
}

QList<Address> addressesOf(const Service &service, const QString &host)
{
    QList<Address> own;
    for (const Address &a : service.addresses) {
        if (a.host.compare(host, Qt::CaseInsensitive) == 0)
            own << a;
    }
    return own.isEmpty() ? service.addresses : own;
}

QString serviceDomain(const QString &host)
{
    static const QLatin1String www("www.");
    const QString rest = host.mid(www.size());
    if (host.startsWith(www, Qt::CaseInsensitive) && rest.contains(QLatin1Char('.')))
        return rest;
    return host;
}

QString summary(const QList<Address> &addresses)
{
    QStringList parts;
    for (const Address &a : addresses) {
        if (!a.refused.isEmpty())
            parts << QStringLiteral("%1 not checked (%2)").arg(a.address, a.refused);
        else
            parts << QStringLiteral("%1 %2, %3").arg(a.address, pageText(QStringLiteral("http"), a.http),
                                                   pageText(QStringLiteral("https"), a.https));
    }
    if (parts.isEmpty())
        return QStringLiteral("no address");
    return SafeText::forDisplay(parts.join(QStringLiteral("; ")));
}

Judgement judge(const QString &host, const Page &localHttp, const Page &localHttps, const Service &service)
{
    Judgement j;
    if (!service.answered) {
        j.logLines << QStringLiteral("- The check service did not answer: ") + SafeText::forDisplay(service.error);
        return j;
    }
    const QString client = SafeText::forDisplay(service.client);

    // The service's best: the first address where a chain ended in 2xx.
    const Page *remoteGood = nullptr;
    QSet<QString> remoteFinalUrls;
    QSet<QString> remoteCertificates;
    QSet<QString> remoteIssuers;
    const QList<Address> addresses = addressesOf(service, host);
    for (const Address &a : addresses) {
        if (!remoteGood && a.http.ok())
            remoteGood = &a.http;
        if (!remoteGood && a.https.ok())
            remoteGood = &a.https;
        if (a.http.ok())
            remoteFinalUrls.insert(a.http.finalUrl);
        if (!a.https.sha256.isEmpty()) {
            remoteCertificates.insert(a.https.sha256);
            remoteIssuers.insert(a.https.issuer);
        }
    }

    bool differs = false;
    if (remoteGood && !localHttp.ok() && !localHttps.ok()) {
        differs = true;
        j.notes << LocalResolution::Note{
            QStringLiteral("remote-ok-local-fails"),
            {QString::number(remoteGood->status), failureText(localHttp), client},
            {{QStringLiteral("remoteStatus"), remoteGood->status},
             {QStringLiteral("localStatus"), localHttp.status},
             {QStringLiteral("localError"), localHttp.error},
             {QStringLiteral("client"), service.client}}};
    } else if (localHttp.ok() && !remoteFinalUrls.isEmpty() && !remoteFinalUrls.contains(localHttp.finalUrl)) {
        differs = true;
        QStringList remote(remoteFinalUrls.begin(), remoteFinalUrls.end());
        remote.sort();
        j.notes << LocalResolution::Note{
            QStringLiteral("local-page-differs"),
            {SafeText::forDisplay(localHttp.finalUrl), SafeText::forDisplay(remote.first())},
            {{QStringLiteral("local"), localHttp.finalUrl}, {QStringLiteral("remote"), remote}}};
    }
    // A certificate here that the site shows nowhere, from an authority the
    // site does not use: something on the way made it.
    if (!localHttps.sha256.isEmpty() && !remoteCertificates.isEmpty() && !remoteCertificates.contains(localHttps.sha256)
        && !remoteIssuers.contains(localHttps.issuer)) {
        differs = true;
        j.notes << LocalResolution::Note{QStringLiteral("tls-intercepted"),
                                         {SafeText::forDisplay(localHttps.issuer)},
                                         {{QStringLiteral("issuer"), localHttps.issuer},
                                          {QStringLiteral("local"), localHttps.sha256}}};
    }
    j.logLines << (differs ? QStringLiteral("- The check service sees otherwise: ")
                           : QStringLiteral("+ The check service sees the same: "))
                      + summary(addresses);
    j.notes << LocalResolution::Note{QStringLiteral("client-address"), {client},
                                     {{QStringLiteral("address"), service.client},
                                      {QStringLiteral("remote"), service.raw.toVariantMap()}}};
    return j;
}

} // namespace RemoteView
