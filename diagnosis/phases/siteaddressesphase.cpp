#include "phases.h"

#include "addressprobe.h"
#include "dnscodes.h"
#include "dnsresponse.h"
#include "records.h"
#include "siteaddresses.h"

namespace {

// Addresses asked side by side, at most this many at once.
constexpr int maxProbesAtOnce = 8;

QStringList aAddresses(const DnsResponse *response)
{
    QStringList list;
    if (!response)
        return list;
    for (const DnsRecord *record : response->answers) {
        const auto *a = dynamic_cast<const record::A *>(record);
        if (record->type == DnsCode::typeA && a)
            list << a->address;
    }
    return list;
}

} // namespace

// The site at each of its addresses, asked by name: every A address of the
// authoritative view, and the ISP's old ones, so that a visitor sent to any
// of them is accounted for.
PhaseOutput siteAddressesPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    const QStringList current = aAddresses(in.recursiveA.get());
    const QStringList atIsp = aAddresses(in.providerA.get());
    const QStringList asked = SiteAddresses::toAsk(current, atIsp);
    if (asked.isEmpty())
        return out;

    // Every address at once (at most maxProbesAtOnce), logged in order.
    QVector<AddressProbe::Result> got(asked.size());
    QList<SiteAddresses::Probe> probes;
    const bool done = runInOrder(
        out, clients, int(asked.size()), maxProbesAtOnce,
        [&](int i, PhaseOutput &own, RunClients &ownClients) {
            own.step(QStringLiteral("step-site-address"), {asked.at(i)});
            AddressProbe probe;
            probe.setStopToken(ownClients.stop());
            probe.setRecorder(ownClients.shared().recorder);
            got[i] = probe.get(QHostAddress(asked.at(i)), in.zone);
        },
        [&](int i) {
            probes << SiteAddresses::Probe{asked.at(i), got.at(i).answered, got.at(i).statusCode, got.at(i).errorText};
            out.log(SiteAddresses::logLine(probes.last()));
        });
    if (!done || stop.stopRequested())
        return out;
    for (const LocalResolution::Note &note : SiteAddresses::judge(current, atIsp, probes))
        out.add(note.code, note.facts, note.args);
    return out;
}
