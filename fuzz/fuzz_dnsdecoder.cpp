// libFuzzer entry: any byte string as a received datagram. The decoder must
// give a whole response or nothing plus a one-line reason, and every text
// form of what it gives must be computable.

#include "dns.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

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
        (void)response->answerKeys();
        (void)response->answerText();
    }
    delete response;
    delete Dns::parseResponse(datagram);
    return 0;
}
