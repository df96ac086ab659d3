#ifndef RUNFACTS_H
#define RUNFACTS_H

#include <QFlags>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

struct DnsDelegation;
class DnsResponse;
struct RunEvent;
struct ProviderAsked;
struct OtherNameRecords;

// The facts one phase of a run hands to later ones. Each is written by one
// phase (its row in the phase table says so) and read by the phases whose
// rows name it; a phase starts once every fact it reads is written.
enum class Fact : unsigned {
    Zone = 1u << 0,
    RecursiveNs = 1u << 1,
    ProviderNs = 1u << 2,
    RecursiveA = 1u << 3,
    ProviderA = 1u << 4,
    RecursiveAaaa = 1u << 5,
    ProviderAaaa = 1u << 6,
    NsDelegation = 1u << 7,
    FatalMessage = 1u << 8,
    ResolverOnly = 1u << 9,
    OtherNamePage = 1u << 10,
    NsOwners = 1u << 11,
    ProviderAskedA = 1u << 12,
    ProviderAskedAaaa = 1u << 13,
    OtherNameRecords = 1u << 14,
};
Q_DECLARE_FLAGS(Facts, Fact)
Q_DECLARE_OPERATORS_FOR_FLAGS(Facts)

struct RunFacts
{
    // The domain as handed to the run (ASCII form); never changes.
    QString domain;

    // The name the checks ask about: the domain until the delegation phase
    // settles on the zone that holds it.
    QString zone;

    // The authoritative and the ISP's answers; shared read-only, so that
    // phases running at once can each hold them.
    std::shared_ptr<const DnsResponse> recursiveNs;
    std::shared_ptr<const DnsResponse> providerNs;
    std::shared_ptr<const DnsResponse> recursiveA;
    std::shared_ptr<const DnsResponse> providerA;
    // The same for AAAA; null when that lookup got no answer.
    std::shared_ptr<const DnsResponse> recursiveAaaa;
    std::shared_ptr<const DnsResponse> providerAaaa;
    // The referral into the zone that the NS walk followed; null when the
    // root's servers answered or no walk ran.
    std::shared_ptr<const DnsDelegation> nsDelegation;

    // The message of an early end that leaves no diagnosis (not delegated,
    // a zone without an answer); empty otherwise.
    QString fatalMessage;

    // The ISP's resolver (its address) when the root servers do not answer
    // from this network and it does: the run asks it (with RD) instead of
    // walking, and the checks of the zone's own servers are not made.
    // Empty otherwise.
    QString resolverOnly;
    // The other name's page (www beside the domain, or the domain beside
    // www) over http and https, checked beside the run's own page: its log
    // lines, steps and the findings it alone meets, in order, for the phase
    // that shows that name. Null when there is no other name.
    std::shared_ptr<const QList<RunEvent>> otherNamePage;
    // The other name's A, AAAA and CNAME records, asked beside the run's
    // own page with their lines, for the phase that shows that name; null
    // when not asked so.
    std::shared_ptr<const OtherNameRecords> otherNameRecords;
    // Whose each name server is, as the hosting check found it: host name
    // (lower case) -> true for the hosting's, false for a foreign one; a
    // server of unknown owner is not listed. Read when the run words its
    // findings (ServerOwners); null when the check did not run.
    std::shared_ptr<const QMap<QString, bool>> nsOwners;
    // The ISP's answers to the A and AAAA questions, asked beside the NS
    // walk for the zone it settled on (Views::ProviderAhead), for the views
    // that compare them; null when not asked so (the ISP did not answer
    // the NS question, or the zone moved).
    std::shared_ptr<const ProviderAsked> providerAskedA;
    std::shared_ptr<const ProviderAsked> providerAskedAaaa;

    // The facts of `which` that `from` holds (a fact left empty is not
    // written: it keeps the value it had).
    void take(const RunFacts &from, Facts which);
    // The facts this holds (the domain aside).
    Facts held() const;
};

#endif
