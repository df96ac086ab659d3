#include "namepaths.h"

#include <QStringList>

namespace {

const QString wwwPrefix = QStringLiteral("www.");

} // namespace

namespace NamePaths {

QString otherName(const QString &typed, const QString &zone, const QString &apex)
{
    const QString domain = (apex.isEmpty() ? zone : apex).toLower();
    const QString name = typed.toLower();
    const QString checked = zone.toLower();
    if (domain.isEmpty())
        return QString();
    const QString www = wwwPrefix + domain;
    if (name == domain || name == www)
        return checked == www ? domain : www;
    // A deeper name: that name alone, when the run's phases look elsewhere.
    return name == checked ? QString() : name;
}

QString missingCode(const QString &other, const QString &apex)
{
    const QString name = other.toLower();
    const QString domain = apex.toLower();
    if (domain.isEmpty())
        return QString();
    if (name == wwwPrefix + domain)
        return QStringLiteral("www-missing");
    if (name == domain)
        return QStringLiteral("apex-missing");
    return QString();
}

QList<Finding> notIn(const QList<Finding> &findings, const QStringList &ownCodes)
{
    QList<Finding> kept;
    for (const Finding &f : findings) {
        if (!ownCodes.contains(f.code))
            kept << f;
    }
    return kept;
}

} // namespace NamePaths
