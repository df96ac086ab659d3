#ifndef LOCALRESOLUTION_H
#define LOCALRESOLUTION_H

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What this computer resolves the domain to, against what DNS says: an
// address that neither DNS view holds comes from the hosts file (a line
// naming the domain or www.domain), or from something that hooks into the
// system resolver (an antivirus, a VPN client, a proxy).
namespace LocalResolution {

// A finding to report: its catalogue code, the advice's arguments in
// order, and its facts.
struct Note
{
    QString code;
    QStringList args;
    QVariantMap facts;
    // A finding the catalogue calls a warning that these facts make an
    // error (the name-server check: no server answers as resolvers ask).
    bool asError = false;
};

struct Verdict
{
    QStringList logLines;
    QList<Note> notes;
};

// domain: the name checked; osAddresses: what the system resolver gave for
// it; dnsAddresses: every A (and, when ipv6Known, AAAA) address of both DNS
// views; hostsPath: the hosts file to read when an address is unexplained.
// The system's IPv6 addresses count only when ipv6Known (both AAAA views
// were read), so a missing view never makes an address look foreign.
Verdict judge(const QString &domain, const QList<QHostAddress> &osAddresses,
              const QList<QHostAddress> &dnsAddresses, bool ipv6Known, const QString &hostsPath);

} // namespace LocalResolution

#endif
