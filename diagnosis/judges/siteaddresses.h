#ifndef SITEADDRESSES_H
#define SITEADDRESSES_H

#include "localresolution.h"

#include <QList>
#include <QString>
#include <QStringList>

// The site asked at each of its addresses: every A address of the
// authoritative view and the ISP's old ones, GET / with the site's name.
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

} // namespace SiteAddresses

#endif
