#include "phases.h"
#include "views.h"

#include "advice.h"
#include "dnsresponse.h"
#include "hostsfile.h"
#include "localresolution.h"
#include "oslookup.h"
#include "records.h"

namespace {

void collect(const DnsResponse *response, QList<QHostAddress> &into)
{
    if (!response)
        return;
    for (const DnsRecord *record : response->answers) {
        if (const auto *a = dynamic_cast<const record::A *>(record))
            into << QHostAddress(a->address);
        else if (const auto *aaaa = dynamic_cast<const record::AAAA *>(record))
            into << QHostAddress(aaaa->address);
    }
}

} // namespace

// What this computer itself resolves the domain to, the way its browser
// does, against both DNS views: an address neither gives comes from the
// hosts file, or from something between the browser and DNS.
PhaseOutput localResolutionPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    if (Views::providerSilent(clients)) {
        out.log(QStringLiteral("- This computer's own lookup skipped: its DNS server does not answer"));
        return out;
    }
    out.step(QStringLiteral("step-local"));
    const OsLookup::Result local = OsLookup::addresses(in.zone, stop);
    switch (local.outcome) {
    case OsLookup::Result::Outcome::Interrupted:
        return out;
    case OsLookup::Result::Outcome::TimedOut:
        out.log(QStringLiteral("- This computer's resolver gave no answer for %1 within %2 ms")
                        .arg(in.zone)
                        .arg(OsLookup::timeoutMs));
        return out;
    case OsLookup::Result::Outcome::Done:
        break;
    }

    QList<QHostAddress> known;
    collect(in.recursiveA.get(), known);
    collect(in.providerA.get(), known);
    collect(in.recursiveAaaa.get(), known);
    collect(in.providerAaaa.get(), known);
    const bool ipv6Known = in.recursiveAaaa && in.providerAaaa;

    const LocalResolution::Verdict verdict =
        LocalResolution::judge(in.zone, local.addresses, known, ipv6Known, HostsFile::systemPath());
    for (const QString &line : verdict.logLines)
        out.log(line);
    for (const LocalResolution::Note &note : verdict.notes)
        out.add(note.code, note.facts, note.args);
    return out;
}
