#include "siteaddresses.h"

namespace {

QStringList unique(const QStringList &list)
{
    QStringList out;
    for (const QString &item : list) {
        if (!out.contains(item))
            out << item;
    }
    return out;
}

const SiteAddresses::Probe *probeOf(const QList<SiteAddresses::Probe> &probes, const QString &address)
{
    for (const SiteAddresses::Probe &p : probes) {
        if (p.address == address)
            return &p;
    }
    return nullptr;
}

} // namespace

namespace SiteAddresses {

QStringList toAsk(const QStringList &recursive, const QStringList &provider)
{
    QStringList list = unique(recursive);
    for (const QString &address : unique(provider)) {
        if (!list.contains(address))
            list << address;
    }
    return list;
}

QString logLine(const Probe &probe)
{
    if (probe.answered)
        return QStringLiteral("Site at %1 answers %2").arg(probe.address).arg(probe.statusCode);
    return QStringLiteral("Site at %1: %2").arg(probe.address, probe.errorText);
}

QList<LocalResolution::Note> judge(const QStringList &recursive, const QStringList &provider,
                                   const QList<Probe> &probes)
{
    QList<LocalResolution::Note> notes;
    const QStringList current = unique(recursive);
    QStringList old;
    for (const QString &address : unique(provider)) {
        if (!current.contains(address))
            old << address;
    }

    QStringList told;  // new addresses whose failure is reported already
    if (!old.isEmpty()) {
        const QString oldText = old.join(QLatin1String(", "));
        for (const QString &address : current) {
            const Probe *p = probeOf(probes, address);
            if (!p)
                continue;
            QVariantMap facts{{QStringLiteral("address"), address}, {QStringLiteral("ispAddresses"), old}};
            if (p->answered) {
                facts.insert(QStringLiteral("status"), p->statusCode);
                notes << LocalResolution::Note{QStringLiteral("site-new-address-answers"),
                                               {address, QString::number(p->statusCode), oldText}, facts};
            } else {
                facts.insert(QStringLiteral("error"), p->errorText);
                notes << LocalResolution::Note{QStringLiteral("site-new-address-fails"),
                                               {address, p->errorText, oldText}, facts};
                told << address;
            }
        }
    }

    if (current.size() > 1) {
        for (const QString &address : current) {
            const Probe *p = probeOf(probes, address);
            if (!p || p->answered || told.contains(address))
                continue;
            notes << LocalResolution::Note{QStringLiteral("site-address-fails"), {address},
                                           {{QStringLiteral("address"), address},
                                            {QStringLiteral("error"), p->errorText}}};
        }
    }
    return notes;
}

QString secureLogLine(const QString &address, int status, const QString &validUntil, const QString &failure)
{
    if (failure.isEmpty())
        return QStringLiteral("HTTPS site at %1 answers %2 (certificate valid until %3)").arg(address).arg(status).arg(validUntil);
    return QStringLiteral("HTTPS site at %1: %2").arg(address, failure);
}

bool addressesDisagree(const QList<SecureProbe> &probes)
{
    const SecureProbe *first = nullptr;
    for (const SecureProbe &p : probes) {
        if (!p.judged)
            continue;
        if (!first)
            first = &p;
        else if (p.problems != first->problems)
            return true;
    }
    return false;
}

QString ipv6NotCheckedLine(const QString &address)
{
    return QStringLiteral("- %1 not checked over IPv6: this computer has no IPv6 connectivity").arg(address);
}

} // namespace SiteAddresses
