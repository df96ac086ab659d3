#include "hostingmembership.h"

#include "phaseoutput.h"
#include "runclients.h"
#include "whois.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <QVector>

namespace {
// The hosting provider's network name as the RIPE database registers it; a
// longer name that begins with it counts too.
const QRegularExpression hostingNetnamePattern(QStringLiteral("netname:\\s+mirvalo-net"),
                                               QRegularExpression::CaseInsensitiveOption);
} // namespace

namespace HostingMembership {

Result check(PhaseOutput &out, RunClients &clients, const QString &address)
{
    out.step(QStringLiteral("step-whois"), {address});
    const QString answer = clients.whois.query(Whois::ripeAddressQuery(address), Whois::ripeWhoisServer());
    if (!Whois::isUsableAnswer(answer))
        return Result::Unknown;
    return hostingNetnamePattern.match(answer).hasMatch() ? Result::Member : Result::Foreign;
}

bool checkAll(PhaseOutput &out, RunClients &clients, const QStringList &addresses, const Wording &wording)
{
    QVector<Result> results(addresses.size(), Result::Unknown);
    bool foreignFound = false;
    runInOrder(
        out, clients, int(addresses.size()), maxAtOnce,
        [&](int i, PhaseOutput &own, RunClients &ownClients) { results[i] = check(own, ownClients, addresses.at(i)); },
        [&](int i) {
            const QString &address = addresses.at(i);
            const QVariantMap facts{{QStringLiteral("address"), address}};
            switch (results.at(i)) {
            case Result::Member:
                out.log(wording.memberLine.arg(address));
                break;
            case Result::Foreign:
                out.log(wording.foreignLine.arg(address));
                out.add(wording.foreignCode, facts, {address});
                foreignFound = true;
                break;
            case Result::Unknown:
                out.log(QStringLiteral("- WHOIS check of %1 failed, membership unknown").arg(address));
                out.add(QStringLiteral("whois-failed"), facts, {address});
                break;
            }
        });
    return foreignFound;
}

} // namespace HostingMembership
