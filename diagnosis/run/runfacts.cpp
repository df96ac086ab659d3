#include "runfacts.h"

#include "dnsdelegation.h"
#include "dnsresponse.h"
#include "phaseoutput.h"

namespace {

// One row a fact: its flag and where it lives. take() and held() read this
// table, so a new fact is one field above and one row here.
template <typename T>
struct FactField
{
    Fact fact;
    T RunFacts::*field;
};

const FactField<QString> textFacts[] = {
    {Fact::Zone, &RunFacts::zone},
    {Fact::FatalMessage, &RunFacts::fatalMessage},
    {Fact::ResolverOnly, &RunFacts::resolverOnly},
};
const FactField<std::shared_ptr<const DnsResponse>> responseFacts[] = {
    {Fact::RecursiveNs, &RunFacts::recursiveNs},     {Fact::ProviderNs, &RunFacts::providerNs},
    {Fact::RecursiveA, &RunFacts::recursiveA},       {Fact::ProviderA, &RunFacts::providerA},
    {Fact::RecursiveAaaa, &RunFacts::recursiveAaaa}, {Fact::ProviderAaaa, &RunFacts::providerAaaa},
};
const FactField<std::shared_ptr<const DnsDelegation>> delegationFacts[] = {
    {Fact::NsDelegation, &RunFacts::nsDelegation},
};
const FactField<std::shared_ptr<const QList<RunEvent>>> eventFacts[] = {
    {Fact::OtherNamePage, &RunFacts::otherNamePage},
};
const FactField<std::shared_ptr<const QMap<QString, bool>>> ownerFacts[] = {
    {Fact::NsOwners, &RunFacts::nsOwners},
};
const FactField<std::shared_ptr<const OtherNameRecords>> otherRecordFacts[] = {
    {Fact::OtherNameRecords, &RunFacts::otherNameRecords},
};
const FactField<std::shared_ptr<const ProviderAsked>> askedFacts[] = {
    {Fact::ProviderAskedA, &RunFacts::providerAskedA},
    {Fact::ProviderAskedAaaa, &RunFacts::providerAskedAaaa},
};

bool holds(const QString &value) { return !value.isEmpty(); }
template <typename T>
bool holds(const std::shared_ptr<T> &value) { return bool(value); }

template <typename T, size_t N>
void takeRows(RunFacts &into, const RunFacts &from, Facts which, const FactField<T> (&rows)[N])
{
    for (const FactField<T> &row : rows) {
        if (which.testFlag(row.fact) && holds(from.*row.field))
            into.*row.field = from.*row.field;
    }
}

template <typename T, size_t N>
void heldRows(Facts &held, const RunFacts &facts, const FactField<T> (&rows)[N])
{
    for (const FactField<T> &row : rows) {
        if (holds(facts.*row.field))
            held |= row.fact;
    }
}

} // namespace

void RunFacts::take(const RunFacts &from, Facts which)
{
    takeRows(*this, from, which, textFacts);
    takeRows(*this, from, which, responseFacts);
    takeRows(*this, from, which, delegationFacts);
    takeRows(*this, from, which, eventFacts);
    takeRows(*this, from, which, ownerFacts);
    takeRows(*this, from, which, askedFacts);
    takeRows(*this, from, which, otherRecordFacts);
}

Facts RunFacts::held() const
{
    Facts facts;
    heldRows(facts, *this, textFacts);
    heldRows(facts, *this, responseFacts);
    heldRows(facts, *this, delegationFacts);
    heldRows(facts, *this, eventFacts);
    heldRows(facts, *this, ownerFacts);
    heldRows(facts, *this, askedFacts);
    heldRows(facts, *this, otherRecordFacts);
    return facts;
}
