// libFuzzer entry: any byte string as an RDAP answer, read both as the
// bootstrap file and as a domain object. The servers found must be http(s)
// URLs that end in "/", the expiration a valid UTC date or none.

#include "fuzzscratch.h"
#include "registrydata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using FuzzScratch::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &tld : {QStringLiteral("test"), QStringLiteral("com"), QString()}) {
        for (const QString &url : RegistryData::rdapServers(bytes, tld)) {
            check(url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                  || url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive));
            check(url.endsWith(QLatin1Char('/')));
        }
    }
    const RegistryData::Registration r = RegistryData::fromRdap(bytes);
    check(r.domain == r.domain.toLower());
    check(!r.paidTill.isValid() || r.paidTill.timeSpec() == Qt::UTC);
    return 0;
}
