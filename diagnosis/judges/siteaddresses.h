#ifndef SITEADDRESSES_H
#define SITEADDRESSES_H

#include "localresolution.h"

#include <QList>
#include <QString>
#include <QStringList>

// The site asked at each of its addresses: every A and AAAA address of the
// authoritative view and the ISP's old ones, GET / with the site's name on
// port 80, and the TLS handshake with its name plus GET / on port 443.
// What the answers mean for the customer is decided here, from the answers
// alone; the asking is the phase's.
namespace SiteAddresses {

// One address and what it gave.
struct Probe
{
    QString address;
    bool answered = false;
    int statusCode = 0;
    QString errorText;
};

// The addresses to ask, each once, in order: the authoritative view's, then
// the ISP's that the authoritative view lacks.
QStringList toAsk(const QStringList &recursive, const QStringList &provider);

// The log line of one probe: "Site at %1 answers %2" or "Site at %1: %2".
QString logLine(const Probe &probe);

// The findings: for an old address still at the ISP, how the new one fares
// (info when it answers, error when not); for a site with several
// addresses, an error for each that does not answer (unless the first kind
// has said so already).
QList<LocalResolution::Note> judge(const QStringList &recursive, const QStringList &provider,
                                   const QList<Probe> &probes);

// One address's answer over https: whether a certificate was judged there
// and the codes of the problems found with it (sorted; none when valid).
struct SecureProbe
{
    QString address;
    bool judged = false;
    QStringList problems;
};

// The https log line of one address: "HTTPS site at %1 answers %2
// (certificate valid until %3)", or "HTTPS site at %1: %2".
QString secureLogLine(const QString &address, int status, const QString &validUntil, const QString &failure);

// True when the site has more than one address judged over https and they
// do not all give the same verdict: then each address's certificate
// problems are its own rows, naming the address.
bool addressesDisagree(const QList<SecureProbe> &probes);

// The log line for an IPv6 address this computer cannot reach.
QString ipv6NotCheckedLine(const QString &address);

} // namespace SiteAddresses

#endif
