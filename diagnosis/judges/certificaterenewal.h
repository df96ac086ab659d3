#ifndef CERTIFICATERENEWAL_H
#define CERTIFICATERENEWAL_H

#include <QDateTime>

// Certificates of the hosting's free authority are renewed automatically
// once a third of their lifetime is left (a 90-day certificate at 30 days),
// as ACME clients do by default. One still older than that has missed its
// renewal: the automation is broken, long before the expiry warning.
namespace CertificateRenewal {

// The part of a certificate's lifetime left at which renewal is due.
constexpr int renewalShareDenominator = 3;
// Under this many days the expiry warning (tls-expiring) speaks instead.
constexpr int expiryWarningDays = 14;

// True when the certificate valid from effective to expiry has less than a
// third of its lifetime left at now, and more than expiryWarningDays.
bool overdue(const QDateTime &effective, const QDateTime &expiry, const QDateTime &now);

} // namespace CertificateRenewal

#endif
