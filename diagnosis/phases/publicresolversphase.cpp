#include "phases.h"

#include "dnscodes.h"
#include "dnsresponse.h"
#include "publicresolvers.h"
#include "safetext.h"

#include <future>

namespace {

// RFC 1035 4.1.1: the server could not answer (a validator's refusal).
constexpr int rcodeServFail = 2;

QString answerText(const QString &type, const PublicResolvers::Answer &answer)
{
    if (answer.rcode != DnsCode::rcodeNoError)
        return QStringLiteral("%1 %2").arg(type, QLatin1String(DnsCode::rcodeName(quint16(answer.rcode))));
    if (answer.values.isEmpty())
        return type + QStringLiteral(" none");
    return QStringLiteral("%1 %2").arg(type, answer.values.join(QStringLiteral(", ")));
}

} // namespace

// The zone's NS, A and AAAA at each public resolver, asked directly: what
// visitors who use them get, whether this network lets such questions out,
// and which resolver turns the zone away.
PhaseOutput publicResolversPhase(const RunFacts &in, RunClients &, const StopToken &stop)
{
    PhaseOutput out;
    const QList<PublicResolvers::Resolver> resolvers = PublicResolvers::list();
    if (resolvers.isEmpty())
        return out;
    out.step(QStringLiteral("step-public-resolvers"));
    const char *typeNames[] = {"NS", "A", "AAAA"};
    const quint16 types[] = {DnsCode::typeNs, DnsCode::typeA, DnsCode::typeAaaa};
    std::future<QList<PublicResolvers::Answer>> asked[3];
    for (int t = 0; t < 3; ++t)
        asked[t] = std::async(std::launch::async, PublicResolvers::ask, in.zone, types[t], stop);
    QList<PublicResolvers::Answer> answers[3];
    for (int t = 0; t < 3; ++t)
        answers[t] = asked[t].get();
    if (stop.stopRequested())
        return out;

    bool anyAnswered = false;
    for (int r = 0; r < resolvers.size(); ++r) {
        QStringList parts;
        bool answered = false;
        bool servfail = false;
        bool withoutEdns = false;
        for (int t = 0; t < 3; ++t) {
            const PublicResolvers::Answer &answer = answers[t].at(r);
            if (!answer.answered)
                continue;
            answered = true;
            withoutEdns = withoutEdns || answer.withoutEdns;
            servfail = servfail || answer.rcode == rcodeServFail;
            parts << answerText(QLatin1String(typeNames[t]), answer);
        }
        anyAnswered = anyAnswered || answered;
        out.log(QStringLiteral("Public resolver %1 (%2): %3")
                    .arg(resolvers.at(r).name, resolvers.at(r).address,
                         answered ? SafeText::forDisplay(parts.join(QStringLiteral("; "))) : QStringLiteral("no answer")));
        // Its answers stand; the log says how they were had.
        if (withoutEdns)
            out.log(QStringLiteral("- Public resolver %1 (%2) does not take EDNS; asked again without it")
                        .arg(resolvers.at(r).name, resolvers.at(r).address));
        // The zone's own servers answer; a validating resolver that turns
        // it away has found its signatures wrong.
        if (servfail && in.recursiveNs && !in.recursiveNs->answers.isEmpty())
            out.log(QStringLiteral("- Public resolver %1 refuses %2 (SERVFAIL): DNSSEC validation fails there")
                        .arg(resolvers.at(r).name, in.zone));
    }
    // The ISP's resolver answers and no public one does: the network keeps
    // DNS in, which is its owner's choice and no fault of the site.
    if (!anyAnswered && in.providerNs) {
        out.add(QStringLiteral("public-dns-blocked"),
                {{QStringLiteral("resolvers"), [&] {
                      QStringList list;
                      for (const PublicResolvers::Resolver &r : resolvers)
                          list << r.address;
                      return list;
                  }()}},
                {PublicResolvers::describe(resolvers.first())});
    }
    return out;
}
