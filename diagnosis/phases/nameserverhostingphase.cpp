#include "phases.h"

#include "dnsdelegation.h"
#include "dnsnames.h"
#include "dnsresponse.h"
#include "hostaddresses.h"
#include "hostingmembership.h"
#include "records.h"
#include "serverowners.h"

namespace {

// Name servers checked side by side (one WHOIS connection each), at most
// this many at once.
constexpr int maxChecksAtOnce = 8;

// What one name server came to.
struct Checked
{
    QString address;  // empty: its name does not resolve
    HostingMembership::Result membership = HostingMembership::Result::Unknown;
};

// The server's first address: the one the walk knew for the delegation,
// else its own A record, looked up once per run.
QString addressOf(RunClients &clients, const DnsDelegation *delegation, const QString &host)
{
    if (delegation) {
        for (const DnsDelegation::Server &server : delegation->servers) {
            if (DnsNames::same(server.name, host) && !server.addresses.isEmpty())
                return server.addresses.first();
        }
    }
    const DnsRunCache::HostLookup found = HostAddresses::lookup(clients, host);
    return found.addresses.isEmpty() ? QString() : found.addresses.first();
}

} // namespace

// Do the domain's name servers live in the hosting network?
PhaseOutput nameServerHostingPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    // The servers' addresses come from walks, which this network does not let out.
    if (!in.resolverOnly.isEmpty()) {
        out.log(QStringLiteral("- Name server addresses not checked: the root servers do not answer from this network"));
        return out;
    }
    const RunClients::Recording recording(clients, out);
    bool foreignFound = false;
    auto foreignServer = [&](const QString &host, const QString &address) {
        QVariantMap facts{{QStringLiteral("server"), host}};
        if (!address.isEmpty())
            facts.insert(QStringLiteral("address"), address);
        out.add(QStringLiteral("ns-foreign"), facts, {host});
        foreignFound = true;
    };

    QStringList hosts;
    for (const DnsRecord *answer : in.recursiveNs->answers) {
        if (const auto *ns = dynamic_cast<const record::NS *>(answer))
            hosts << ns->nsdname;  // only NS records name a server
    }
    QVector<Checked> checked(hosts.size());
    auto check = [&](int i, PhaseOutput &own, RunClients &ownClients) {
        own.step(QStringLiteral("step-ns-address"), {hosts.at(i)});
        checked[i].address = addressOf(ownClients, in.nsDelegation.get(), hosts.at(i));
        if (!checked[i].address.isEmpty() && !ownClients.stopped())
            checked[i].membership = HostingMembership::check(own, ownClients, checked[i].address);
    };
    auto report = [&](int i) {
        const QString &host = hosts.at(i);
        const QString &address = checked.at(i).address;
        if (address.isEmpty()) {
            // A name that does not resolve says nothing about whose server
            // it is (a typo, a deleted host): that, not another hosting, is
            // what the customer must mend.
            out.log(QStringLiteral("- %1 NS server name does not resolve to an IP address").arg(host));
            out.add(QStringLiteral("ns-unresolvable"), {{QStringLiteral("server"), host}}, {host});
            return;
        }
        switch (checked.at(i).membership) {
        case HostingMembership::Result::Member:
            out.log(QStringLiteral("+ %1(%2) NS server IP belongs to Orvena").arg(host, address));
            break;
        case HostingMembership::Result::Foreign:
            out.log(QStringLiteral("- %1(%2) NS server IP does not belong to Orvena").arg(host, address));
            foreignServer(host, address);
            break;
        case HostingMembership::Result::Unknown:
            out.log(QStringLiteral("- WHOIS check of %1 failed, membership unknown").arg(address));
            out.add(QStringLiteral("whois-failed"),
                        {{QStringLiteral("server"), host}, {QStringLiteral("address"), address}}, {address});
            break;
        }
    };
    if (!runInOrder(out, clients, int(hosts.size()), maxChecksAtOnce, check, report))
        return out;
    auto owners = std::make_shared<QMap<QString, bool>>();
    for (int i = 0; i < hosts.size(); ++i) {
        const HostingMembership::Result membership = checked.at(i).membership;
        if (!checked.at(i).address.isEmpty() && membership != HostingMembership::Result::Unknown)
            owners->insert(ServerOwners::key(hosts.at(i)), membership == HostingMembership::Result::Member);
    }
    out.facts.nsOwners = owners;
    if (foreignFound)
        out.add(QStringLiteral("ns-elsewhere"));
    return out;
}
