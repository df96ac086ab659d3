#include "hostingmembership.h"

#include "buildconfig.h"
#include "phaseoutput.h"
#include "rpsl.h"
#include "runclients.h"
#include "whois.h"

#include <QHostAddress>
#include <QVariantMap>
#include <QVector>

namespace HostingMembership {

QStringList hostingNetnames()
{
    QStringList names;
    for (const QString &name : QStringLiteral(ORVENA_HOSTING_NETNAMES).split(QLatin1Char(';'))) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

Result judge(const QString &answer, const QString &address)
{
    if (!Whois::isUsableAnswer(answer))
        return Result::Unknown;
    const QList<Rpsl::Object> objects = Rpsl::parse(answer);
    const Rpsl::Object *range = Rpsl::coveringRange(objects, QHostAddress(address));
    if (!range)
        return Result::Foreign;  // usable, but it registers the address to nobody we know
    const QString netname = range->value(QStringLiteral("netname"));
    static const QStringList ours = hostingNetnames();
    return ours.contains(netname, Qt::CaseInsensitive) ? Result::Member : Result::Foreign;
}

Result check(PhaseOutput &out, RunClients &clients, const QString &address)
{
    out.step(QStringLiteral("step-whois"), {address});
    return judge(clients.whois.query(Whois::ripeAddressQuery(address), Whois::ripeWhoisServer()), address);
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
