#ifndef HTTPSFINDINGS_H
#define HTTPSFINDINGS_H

#include "finding.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct TlsCheckResult;

// What an https request's result means for the customer: one finding per
// certificate or handshake problem (tls-expired, tls-not-yet-valid,
// tls-name-mismatch, tls-untrusted, tls-chain-incomplete, tls-handshake),
// tls-expiring for a valid certificate that ends soon, https-missing when
// nothing listens for https. The facts name the host, the URL and what the
// certificate said (for a leaf sent alone, the issuer's URL it names);
// the advice comes from the catalogue.
namespace HttpsFindings {

// Certificates expiring sooner than this are worth a warning.
constexpr int expiryWarningDays = 14;

// An https step of the redirect chain. A refused connection or another
// network failure gives nothing here: the HTTP check names it by its cause.
QList<Finding> step(const TlsCheckResult &result, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The one https request after a chain that ended in 200 over plain http:
// as step(), plus https-missing for a refused connection.
QList<Finding> followUp(const TlsCheckResult &result, const QDateTime &now = QDateTime::currentDateTimeUtc());

// True when the result holds a certificate or handshake problem: a browser
// stops there, and so does the redirect chain.
bool endsChain(const TlsCheckResult &result);

// Whole days until expiry, rounded down, at least 1.
int daysLeft(const QDateTime &expiry, const QDateTime &now);
// A date as a row shows it: DD.MM.YYYY in the computer's local time.
QString rowDate(const QDateTime &date);

} // namespace HttpsFindings

#endif
