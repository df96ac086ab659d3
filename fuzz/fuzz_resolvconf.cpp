// libFuzzer entry: any byte string as /etc/resolv.conf. The reader gives the
// first usable IPv4 name server, a strict dotted quad, or nothing.

#include "dns.h"
#include "fuzzscratch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using FuzzScratch::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = FuzzScratch::fileWith("resolv", bytes);
    if (path.isEmpty())
        return 0;

    const QString server = Dns::systemDnsServerFrom(path);
    if (server.isEmpty())
        return 0;
    const QStringList parts = server.split(QLatin1Char('.'));
    check(parts.size() == 4);
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        check(ok && value >= 0 && value <= 255 && part.size() <= 3);
    }
    check(bytes.contains("nameserver"));
    return 0;
}
