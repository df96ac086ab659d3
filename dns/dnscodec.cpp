#include "dns.h"
#include "dnsreader.h"
#include "dnsresponse.h"

// Placeholder until the codec lands.
void Dns::buildQuery(QByteArray &out, DnsQuestion, bool) { out.clear(); }
DnsResponse *Dns::parseResponse(const QByteArray &) { return nullptr; }
DnsResponse *Dns::decodeDatagram(const QByteArray &, QString *) { return nullptr; }
DnsHeader Dns::readHeader(DnsReader &) { return {}; }
DnsQuestion Dns::readQuestion(DnsReader &) { return {}; }
DnsRecord *Dns::readRecord(DnsReader &) { return nullptr; }
DnsRecord *Dns::readRecordData(DnsReader &, const DnsRecord &, quint16) { return nullptr; }
QString Dns::readName(DnsReader &) { return {}; }
QString Dns::readNameAt(DnsReader &, int) { return {}; }
