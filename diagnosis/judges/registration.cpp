#include "registration.h"

#include "advice.h"
#include "buildconfig.h"
#include "httpsfindings.h"
#include "labguard.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex urlMutex;
QString &configuredUrl()
{
    // As for the check service: inside the lab, a normal build's program
    // (a test) asks the production bootstrap only when told to.
#ifdef ORVENA_LAB_BUILD
    static QString url = QString::fromLatin1(ORVENA_RDAP_BOOTSTRAP_URL);
#else
    static QString url = LabGuard::insideLab() ? QString() : QString::fromLatin1(ORVENA_RDAP_BOOTSTRAP_URL);
#endif
    return url;
}

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

} // namespace

namespace Registration {

bool usesRegistryWhois(const QString &tld)
{
    const QString t = tld.toLower();
    return t == QLatin1String("ru") || t == QLatin1String("xn--p1ai") || t == QLatin1String("su");
}

QString registryWhoisServer()
{
    return QStringLiteral("whois.tcinet.ru");
}

QString bootstrapUrl()
{
    QMutexLocker lock(&urlMutex);
    return configuredUrl();
}

void setBootstrapUrl(const QString &url)
{
    QMutexLocker lock(&urlMutex);
    configuredUrl() = url;
}

LocalResolution::Verdict judge(const QString &domain, const QDateTime &paidTill, const QDate &freeDate,
                               const QDateTime &now)
{
    LocalResolution::Verdict verdict;
    if (!paidTill.isValid())
        return verdict;
    const qint64 left = now.secsTo(paidTill);
    if (left > qint64(warningDays) * 86400) {
        verdict.logLines << QStringLiteral("+ Domain %1 is registered until %2").arg(domain, isoDate(paidTill));
        return verdict;
    }
    verdict.logLines << QStringLiteral("- Registration of %1 ends on %2").arg(domain, isoDate(paidTill));
    QVariantMap facts{{QStringLiteral("domain"), domain}, {QStringLiteral("paidTill"), isoDate(paidTill)}};
    if (freeDate.isValid())
        facts.insert(QStringLiteral("freeDate"), freeDate.toString(Qt::ISODate));
    if (left > 0) {
        const int days = HttpsFindings::daysLeft(paidTill, now);
        facts.insert(QStringLiteral("daysLeft"), days);
        verdict.notes << LocalResolution::Note{QStringLiteral("domain-expiring"),
                                               {domain, HttpsFindings::rowDate(paidTill), QString::number(days)},
                                               facts};
    } else {
        const QString free = freeDate.isValid() ? freeDate.toString(QStringLiteral("dd.MM.yyyy"))
                                                : Advice::text(QStringLiteral("domain-free-soon"));
        verdict.notes << LocalResolution::Note{QStringLiteral("domain-expired"),
                                               {domain, HttpsFindings::rowDate(paidTill), free}, facts};
    }
    return verdict;
}

} // namespace Registration
