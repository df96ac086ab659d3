// libFuzzer entry: any byte string as the hosts file. Every mapping found
// names one of the names asked for, from an address-like first field, on a
// line of the file.

#include "hostsfile.h"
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
    const QString path = FuzzScratch::fileWith("hosts", bytes);
    if (path.isEmpty())
        return 0;

    const QStringList names{QStringLiteral("example.test"), QStringLiteral("www.example.test."), QStringLiteral("a"),
                            QStringLiteral("localhost")};
    bool readable = false;
    const QList<HostsFile::Entry> found = HostsFile::find(path, names, &readable);
    check(readable);
    const int lines = int(bytes.count('\n')) + 1;
    int lastLine = 0;
    for (const HostsFile::Entry &entry : found) {
        check(!entry.address.isEmpty() && !entry.name.isEmpty());
        check(entry.line >= 1 && entry.line <= lines && entry.line >= lastLine);
        lastLine = entry.line;
        QString name = entry.name.toLower();
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        check(name == QLatin1String("example.test") || name == QLatin1String("www.example.test")
              || name == QLatin1String("a") || name == QLatin1String("localhost"));
        check(!entry.address.contains(QLatin1Char('#')) && !entry.name.contains(QLatin1Char('#')));
    }
    return 0;
}
