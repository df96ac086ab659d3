#include "phases.h"

#include "dns.h"
#include "dnscodes.h"
#include "dnsdelegation.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "namepaths.h"
#include "records.h"
#include "views.h"

#include <memory>

namespace {

// The addresses and aliases an answer gives for a name: A, AAAA, CNAME.
QStringList held(const DnsResponse *response)
{
    QStringList list;
    if (!response)
        return list;
    for (const DnsRecord *record : response->answers) {
        if (const auto *a = dynamic_cast<const record::A *>(record))
            list << a->address;
        else if (const auto *aaaa = dynamic_cast<const record::AAAA *>(record))
            list << aaaa->address;
        else if (const auto *cname = dynamic_cast<const record::CNAME *>(record))
            list << QStringLiteral("CNAME ") + cname->cname;
    }
    return list;
}

} // namespace

// The other name's records walked and at the ISP, the lines in out.
OtherNameRecords askOtherNameRecords(PhaseOutput &out, const RunFacts &in, RunClients &clients,
                                     const StopToken &stop)
{
    OtherNameRecords records;
    const QString apex = in.nsDelegation ? in.nsDelegation->zone : in.zone;
    const QString other = NamePaths::otherName(in.domain, in.zone, apex);
    if (other.isEmpty())
        return records;
    out.step(QStringLiteral("step-other-name"), {other});

    // Both ISP views and the AAAA walk go out beside the A walk.
    Views::ProviderAhead ispA(clients, other, DnsCode::typeA);
    Views::ProviderAhead ispAaaa(clients, other, DnsCode::typeAaaa);
    std::shared_ptr<DnsResponse> walkedAaaa;
    Aside aaaaWalk(clients.shared(), stop, [&walkedAaaa, other](PhaseOutput &, RunClients &own) {
        walkedAaaa = std::move(own.dns.walk(DnsQuestion{other, DnsCode::typeAaaa, DnsCode::classIn}).response);
    });
    const std::unique_ptr<DnsResponse> walkedA =
        std::move(clients.dns.walk(DnsQuestion{other, DnsCode::typeA, DnsCode::classIn}).response);
    if (!aaaaWalk.takeInto(out) || stop.stopRequested())
        return records;
    if (!walkedA) {
        out.log(QStringLiteral("- no answer to the A lookup of %1, the name is not checked").arg(other));
        return records;
    }
    out.log(QStringLiteral("Recursive A lookup result for %1:\n").arg(other) + walkedA->answerText());
    if (walkedAaaa && !walkedAaaa->answers.isEmpty())
        out.log(QStringLiteral("Recursive AAAA lookup result for %1:\n").arg(other) + walkedAaaa->answerText());

    // The ISP's copies, for the log: a stale one is the run's own views' to judge.
    bool noServer = false;
    const std::shared_ptr<const DnsResponse> providerA = ispA.take(out, clients, other, &noServer);
    const std::shared_ptr<const DnsResponse> providerAaaa = ispAaaa.take(out, clients, other, &noServer);
    if (stop.stopRequested())
        return records;
    if (providerA) {
        const bool same = providerA->answerKeys() == walkedA->answerKeys()
                          && (!providerAaaa || !walkedAaaa || providerAaaa->answerKeys() == walkedAaaa->answerKeys());
        out.log(same ? QStringLiteral("+ ISP DNS gives the same records for %1").arg(other)
                     : QStringLiteral("- ISP DNS gives other records for %1:\n").arg(other)
                           + providerA->answerText());
    }

    records.answered = true;
    records.has = held(walkedA.get()) + held(walkedAaaa.get());
    records.has.removeDuplicates();
    return records;
}

// The run's other name (www.<domain> beside the domain, or the domain beside
// www): its A, AAAA and CNAME records walked from the roots and at the ISP.
// A site that one of the two names does not reach is a warning that names
// the missing one.
PhaseOutput otherNameRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    OtherNameRecords records;
    if (in.otherNameRecords) {
        records = *in.otherNameRecords;
        out.append(records.events);
    } else {
        records = askOtherNameRecords(out, in, clients, stop);
    }
    if (!records.answered || stop.stopRequested())
        return out;
    const QString apex = in.nsDelegation ? in.nsDelegation->zone : in.zone;
    const QString other = NamePaths::otherName(in.domain, in.zone, apex);
    const QStringList &otherHas = records.has;
    // The run's own name's A records, as its views found them (this row
    // shows after the web phase, which needs them: they are known by now).
    const QStringList ownHas = held(in.recursiveA.get());
    if (otherHas.isEmpty())
        out.log(QStringLiteral("- %1 is not in DNS").arg(other));
    else
        out.log(QStringLiteral("+ %1 is in DNS: %2").arg(other, otherHas.join(QStringLiteral(", "))));

    // Which of the two names a visitor types leads nowhere while the other works.
    QString missing;
    if (otherHas.isEmpty() && !ownHas.isEmpty())
        missing = other;
    else if (!otherHas.isEmpty() && ownHas.isEmpty())
        missing = in.zone;
    const QString code = NamePaths::missingCode(missing, apex);
    if (!code.isEmpty()) {
        out.add(code,
                {{QStringLiteral("name"), missing}, {QStringLiteral("domain"), apex},
                 {NamePaths::otherNameFact(), other}},
                {apex});
    }
    return out;
}
