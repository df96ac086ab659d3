#include "dns.h"
#include "dnsresponse.h"

#include "buildconfig.h"

#include <QUdpSocket>

namespace {

QStringList &rootTable()
{
    // Compiled in: the resolver never reads its root hints at run time.
    static QStringList table =
        QString::fromLatin1(ORVENA_ROOT_SERVERS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return table;
}

} // namespace

Dns::Dns(QObject *parent)
    : QObject(parent), socket(new QUdpSocket(this))
{
}

Dns::~Dns() = default;

void Dns::setServer(const QString &s) { server = s; }

DnsResponse *Dns::resolve(DnsQuestion question, bool recursionDesired)
{
    return recursive ? resolveRecursive(question) : resolveDirect(question, recursionDesired);
}

QStringList Dns::rootServers() { return rootTable(); }

void Dns::setRootServers(const QStringList &servers) { rootTable() = servers; }
