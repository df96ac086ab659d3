#include "caapolicy.h"

#include "buildconfig.h"

namespace CaaPolicy {

QStringList searchOrder(const QString &name, const QString &zone)
{
    QStringList order;
    QString at = name.toLower();
    const QString top = zone.toLower();
    // A name outside the zone (no zone known): itself alone.
    const bool inside = at == top || at.endsWith(QLatin1Char('.') + top);
    while (!at.isEmpty()) {
        order << at;
        if (!inside || at == top)
            break;
        at = at.section(QLatin1Char('.'), 1);
    }
    return order;
}

QStringList permittedIssuers(const QList<Property> &properties)
{
    QStringList issuers;
    for (const Property &p : properties) {
        if (p.tag.compare(QLatin1String("issue"), Qt::CaseInsensitive) != 0)
            continue;
        const QString issuer = p.value.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (!issuer.isEmpty() && !issuers.contains(issuer))
            issuers << issuer;
    }
    return issuers;
}

bool blocks(const QList<Property> &properties, const QStringList &hostingCas)
{
    bool hasIssue = false;
    for (const Property &p : properties)
        hasIssue = hasIssue || p.tag.compare(QLatin1String("issue"), Qt::CaseInsensitive) == 0;
    if (!hasIssue)
        return false;
    const QStringList permitted = permittedIssuers(properties);
    for (const QString &ca : hostingCas) {
        if (permitted.contains(ca.trimmed().toLower()))
            return false;
    }
    return true;
}

QStringList hostingAuthorities()
{
    return QString::fromLatin1(ORVENA_HOSTING_CAS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace CaaPolicy
