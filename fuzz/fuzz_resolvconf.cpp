// libFuzzer entry: any byte string as /etc/resolv.conf. The reader gives the
// first usable IPv4 name server, a strict dotted quad, or nothing.

#include "dns.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QString scratchPath()
{
    static const QString path = QDir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                    .filePath(QStringLiteral("orvena-fuzz-resolv-%1").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    const QString server = Dns::systemDnsServerFrom(scratchPath());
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
