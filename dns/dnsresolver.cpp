#include "dns.h"
#include "dnsresponse.h"

#include <QUdpSocket>

// Placeholder until the resolver lands.
Dns::Dns(QObject *parent)
    : QObject(parent), socket(new QUdpSocket(this))
{
}

Dns::~Dns() = default;

void Dns::setServer(const QString &s) { server = s; }
DnsResponse *Dns::resolve(DnsQuestion, bool) { return nullptr; }
QStringList Dns::rootServers() { return {}; }
void Dns::setRootServers(const QStringList &) {}
DnsResponse *Dns::readyRead() { return nullptr; }
QString Dns::nextServerAddress(const DnsResponse *) { return {}; }
