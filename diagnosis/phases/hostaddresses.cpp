#include "hostaddresses.h"

#include "dns.h"
#include "dnscodes.h"
#include "dnsresponse.h"
#include "records.h"
#include "runclients.h"

namespace HostAddresses {

namespace {

// The walk itself, with a client of its own whose lines it keeps; nothing
// when it was stopped before an answer.
std::optional<DnsRunCache::HostLookup> walk(RunClients &clients, const QString &name)
{
    DnsRunCache::HostLookup found;
    Dns dns;
    if (clients.shared().cache)
        dns.setRunCache(clients.shared().cache);
    dns.setStopToken(clients.stop());
    QObject::connect(&dns, &Dns::log, [&found](const QString &line) { found.lines << line; });
    const DnsWalk::Outcome outcome = dns.walk(DnsQuestion{name, DnsCode::typeA, DnsCode::classIn});
    if (clients.stopped())
        return std::nullopt;
    const DnsResponse *reply = outcome.response.get();
    found.answered = bool(reply);
    if (!reply || reply->rcode != DnsCode::rcodeNoError)
        return found;
    for (const DnsRecord *record : reply->answers) {
        if (record->type != DnsCode::typeA)
            continue;
        const QString address = static_cast<const record::A *>(record)->address;
        if (!found.addresses.contains(address))
            found.addresses << address;
    }
    if (!found.addresses.isEmpty())
        return found;
    // The name exists without an IPv4 address: its IPv6 ones (a name with
    // both costs no walk more than before).
    const DnsWalk::Outcome v6 = dns.walk(DnsQuestion{name, DnsCode::typeAaaa, DnsCode::classIn});
    if (clients.stopped())
        return std::nullopt;
    if (!v6.response || v6.response->rcode != DnsCode::rcodeNoError)
        return found;
    for (const DnsRecord *record : v6.response->answers) {
        if (record->type != DnsCode::typeAaaa)
            continue;
        const QString address = static_cast<const record::AAAA *>(record)->address;
        if (!found.addresses.contains(address))
            found.addresses << address;
    }
    return found;
}

} // namespace

DnsRunCache::HostLookup lookup(RunClients &clients, const QString &name)
{
    if (!clients.shared().cache)
        return walk(clients, name).value_or(DnsRunCache::HostLookup());
    return clients.shared().cache->hostLookup(
        name, [&] { return walk(clients, name); }, waitMs, clients.stop());
}

} // namespace HostAddresses
