#include "localresolution.h"

#include "hostsfile.h"

namespace LocalResolution {

Verdict judge(const QString &domain, const QList<QHostAddress> &osAddresses,
              const QList<QHostAddress> &dnsAddresses, bool ipv6Known, const QString &hostsPath)
{
    Verdict verdict;
    QList<QHostAddress> unexplained;
    for (const QHostAddress &address : osAddresses) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol && !ipv6Known)
            continue;
        bool inDns = false;
        for (const QHostAddress &known : dnsAddresses)
            inDns = inDns || address.isEqual(known, QHostAddress::ConvertV4MappedToIPv4);
        if (!inDns && !unexplained.contains(address))
            unexplained << address;
    }
    if (unexplained.isEmpty())
        return verdict;

    const QString www = QStringLiteral("www.") + domain;
    const QList<HostsFile::Entry> entries = HostsFile::find(hostsPath, {domain, www});
    if (!entries.isEmpty()) {
        // Every mapping goes to the log; the report names each line once,
        // by the domain itself where that line names it, and the address
        // the system gave where the line holds one of them.
        QList<int> reported;
        for (const HostsFile::Entry &entry : entries)
            verdict.logLines << QStringLiteral("- hosts file %1 maps %2 to %3").arg(hostsPath, entry.name, entry.address);
        for (const HostsFile::Entry &entry : entries) {
            if (reported.contains(entry.line))
                continue;
            const HostsFile::Entry *best = &entry;
            for (const HostsFile::Entry &other : entries) {
                if (other.line == entry.line && other.name.compare(domain, Qt::CaseInsensitive) == 0)
                    best = &other;
            }
            reported << entry.line;
            verdict.notes << Note{QStringLiteral("hosts-file-entry"),
                                  {hostsPath, best->name, best->address},
                                  {{QStringLiteral("hostsFile"), hostsPath},
                                   {QStringLiteral("name"), best->name},
                                   {QStringLiteral("address"), best->address},
                                   {QStringLiteral("line"), best->line}}};
        }
        return verdict;
    }

    for (const QHostAddress &address : unexplained) {
        verdict.logLines << QStringLiteral("- This computer resolves %1 to %2, which DNS does not give")
                                .arg(domain, address.toString());
        verdict.notes << Note{QStringLiteral("address-unexplained"),
                              {domain, address.toString()},
                              {{QStringLiteral("name"), domain}, {QStringLiteral("address"), address.toString()}}};
    }
    return verdict;
}

} // namespace LocalResolution
