#ifndef CLOCKCHECK_H
#define CLOCKCHECK_H

#include <QDateTime>
#include <QString>

// This computer's clock against a web server's: a clock far off breaks
// certificate dates (HTTPS) and signature dates (DNSSEC) alike.
namespace ClockCheck {

// An hour either way: a time zone set wrong, or a clock that stopped.
constexpr qint64 toleranceSeconds = 3600;

// This computer's clock (now) minus the time a Date header names, in
// seconds (positive: this clock is ahead); false for a header that is not
// an IMF-fixdate, as every current server writes it (RFC 9110 5.6.7).
bool offset(const QString &dateHeader, const QDateTime &now, qint64 *seconds);

} // namespace ClockCheck

#endif
