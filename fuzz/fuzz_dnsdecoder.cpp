// libFuzzer entry: any byte string as a received datagram. The decoder must
// give a whole response or nothing plus a one-line reason, and every text
// form of what it gives must be computable, as must what the name-server
// checks make of its DS and DNSKEY records (key tags, digests) and of its
// names (labels, keys, comparisons).

#include "dns.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssec.h"
#include "records.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void touch(const QVector<DnsRecord *> &records)
{
    for (const DnsRecord *r : records) {
        if (!r)
            std::abort();
        (void)r->recordLine();
        (void)r->identityKey();
        // A decoded name reads back as the same name.
        if (!DnsNames::same(r->name, DnsNames::key(r->name)))
            std::abort();
    }
}

// Every DS against every DNSKEY of the reply, as the DNSSEC check pairs them.
void matchKeys(const DnsResponse &response)
{
    QVector<const record::DS *> ds;
    QVector<const record::DNSKEY *> keys;
    for (const QVector<DnsRecord *> *section : {&response.answers, &response.authority, &response.additional}) {
        for (const DnsRecord *r : *section) {
            if (r->type == DnsCode::typeDs)
                ds << static_cast<const record::DS *>(r);
            else if (r->type == DnsCode::typeDnskey)
                keys << static_cast<const record::DNSKEY *>(r);
        }
    }
    for (const record::DNSKEY *key : keys) {
        (void)Dnssec::keyTag(*key);
        for (const record::DS *d : ds)
            (void)Dnssec::matches(*d, *key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                        qsizetype(size));
    QString failure;
    DnsResponse *response = Dns::decodeDatagram(datagram, &failure);
    if (!response) {
        // A refused datagram always says why, in one line.
        if (failure.isEmpty() || failure.contains(QLatin1Char('\n')))
            std::abort();
    } else {
        if (!failure.isEmpty())
            std::abort();
        for (const DnsQuestion *q : response->questions) {
            if (!q)
                std::abort();
        }
        touch(response->answers);
        touch(response->authority);
        touch(response->additional);
        matchKeys(*response);
        (void)response->answerKeys();
        (void)response->answerText();
    }
    delete response;
    delete Dns::parseResponse(datagram);
    return 0;
}
