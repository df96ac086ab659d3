// libFuzzer entry: any byte string as the .ru registry's WHOIS answer. The
// reader must give a domain in lower case without line breaks, and dates
// that are valid or absent, never half-read.

#include "fuzzscratch.h"
#include "registrydata.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using FuzzScratch::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As the WHOIS client hands an answer over: Latin-1, cut at the first NUL.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const RegistryData::Registration r = RegistryData::fromRegistryWhois(QString::fromLatin1(bytes));
    check(r.domain == r.domain.toLower());
    check(!r.domain.contains(QLatin1Char('\n')));
    check(!r.paidTill.isValid() || r.paidTill.timeSpec() == Qt::UTC);
    check(r.freeDate.isNull() || r.freeDate.isValid());
    return 0;
}
