#ifndef REGISTRATION_H
#define REGISTRATION_H

#include "localresolution.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The domain's registration: asked at its registry (the .ru/.рф/.su
// registry's WHOIS, RDAP for the others), judged here from the dates alone.
namespace Registration {

// A registration that ends this soon is worth a warning.
constexpr int warningDays = 30;

// The top-level domains whose registry answers on its own WHOIS server.
bool usesRegistryWhois(const QString &tld);
// That server (whois.tcinet.ru).
QString registryWhoisServer();

// The RDAP bootstrap file's URL: the build's (-DRDAP_BOOTSTRAP_URL), or the
// one a test sets; empty: RDAP is not asked.
QString bootstrapUrl();
void setBootstrapUrl(const QString &url);

// The log lines and the finding for a delegated domain whose registration
// is paid until paidTill (UTC), free again on freeDate (invalid when
// unknown), at now: "+ Domain %1 is registered until %2", or "-
// Registration of %1 ends on %2" with domain-expiring (30 days or less) or
// domain-expired (past it). Log dates ISO 8601 UTC, row dates DD.MM.YYYY
// in local time.
LocalResolution::Verdict judge(const QString &domain, const QDateTime &paidTill, const QDate &freeDate,
                               const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace Registration

#endif
