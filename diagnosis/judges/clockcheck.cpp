#include "clockcheck.h"

#include <QLocale>

namespace ClockCheck {

bool offset(const QString &dateHeader, const QDateTime &now, qint64 *seconds)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT": English names whatever the locale.
    QDateTime server = QLocale::c().toDateTime(dateHeader.simplified(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!server.isValid())
        return false;
    server.setTimeSpec(Qt::UTC);
    *seconds = server.secsTo(now);
    return true;
}

} // namespace ClockCheck
