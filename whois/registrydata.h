#ifndef REGISTRYDATA_H
#define REGISTRYDATA_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// When a domain's registration ends, as its registry says: the answer of
// the .ru/.рф/.su registry's WHOIS (lines such as "paid-till:
// 2027-03-05T21:00:00Z" and "free-date: 2027-04-06"), and RDAP's JSON
// (RFC 9083: the "expiration" event of a domain object; RFC 9224: the
// bootstrap file that names each top-level domain's RDAP servers). Readers
// of outside data: anything may come, nothing is trusted.
namespace RegistryData {

struct Registration
{
    QString domain;        // as the answer names it, lower case; may be empty
    QDateTime paidTill;    // UTC; invalid when the answer gives none
    QDate freeDate;        // invalid when the answer gives none
};

// The registry WHOIS answer's dates. An answer without a paid-till line
// (no such domain, a refusal, a cut answer) gives an invalid paidTill.
Registration fromRegistryWhois(const QString &answer);

// The registry's RDAP servers for a top-level domain (ASCII, no dot), from
// the bootstrap file: https URLs first, each ending in "/"; none when the
// file is not the bootstrap's JSON or lists none for it.
QStringList rdapServers(const QByteArray &bootstrapJson, const QString &tld);

// The expiration event of an RDAP domain object; invalid without one.
Registration fromRdap(const QByteArray &domainJson);

} // namespace RegistryData

#endif
