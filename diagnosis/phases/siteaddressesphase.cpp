#include "phases.h"

#include "addressprobe.h"
#include "advice.h"
#include "dnscodes.h"
#include "dnsresponse.h"
#include "httpsfindings.h"
#include "ipv6connectivity.h"
#include "records.h"
#include "siteaddresses.h"
#include "tlscheck.h"

#include <QUrl>

#include <algorithm>

namespace {

// Probes asked side by side, at most this many at once (each address is
// asked twice: port 80 and port 443).
constexpr int maxProbesAtOnce = 8;

QStringList addressesOf(const DnsResponse *response, quint32 type)
{
    QStringList list;
    if (!response)
        return list;
    for (const DnsRecord *record : response->answers) {
        if (record->type != type)
            continue;
        if (const auto *a = dynamic_cast<const record::A *>(record))
            list << a->address;
        else if (const auto *aaaa = dynamic_cast<const record::AAAA *>(record))
            list << aaaa->address;
    }
    return list;
}

bool isIpv6(const QString &address)
{
    return QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
}

// What one https probe showed, for its log line: empty when the certificate
// is valid and an answer came.
QString failureOf(const TlsCheckResult &result)
{
    if (result.certificateValid() && result.header.isValid())
        return QString();
    const QStringList problems = TlsReport::logLines(result);
    if (!result.certificateValid() && !problems.isEmpty()) {
        const QString &line = problems.first();
        return line.startsWith(QLatin1String("- ")) ? line.mid(2) : line;
    }
    return result.errorText.isEmpty() ? QStringLiteral("no answer") : result.errorText;
}

} // namespace

// The site at each of its addresses, asked by name: every A and AAAA
// address of the authoritative view and the ISP's old ones, over plain http
// and over https (the certificate judged at each), so that a visitor sent to
// any of them is accounted for.
PhaseOutput siteAddressesPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    const QStringList current =
        addressesOf(in.recursiveA.get(), DnsCode::typeA) + addressesOf(in.recursiveAaaa.get(), DnsCode::typeAaaa);
    const QStringList atIsp = addressesOf(in.providerA.get(), DnsCode::typeA);
    QStringList asked;
    bool ipv6 = false;
    bool ipv6Known = false;
    for (const QString &address : SiteAddresses::toAsk(current, atIsp)) {
        if (isIpv6(address)) {
            // One look for the run: a route to one site's address is a route to all.
            if (!ipv6Known) {
                ipv6 = Ipv6Connectivity::reaches(address);
                ipv6Known = true;
            }
            if (!ipv6) {
                out.log(SiteAddresses::ipv6NotCheckedLine(address));
                continue;
            }
        }
        asked << address;
    }
    if (asked.isEmpty())
        return out;

    // Every address at once (at most maxProbesAtOnce), port 80 of each, then
    // port 443 of each, logged in that order. A site of one address has its
    // https looked at by the web check already (the same address), so only
    // a site of several is asked at each over https.
    const int count = int(asked.size());
    const int secureCount = count > 1 ? count : 0;
    QVector<AddressProbe::Result> got(count);
    QVector<TlsCheckResult> secure(count);
    QList<SiteAddresses::Probe> probes;
    QList<SiteAddresses::SecureProbe> secureProbes;
    QUrl front;
    front.setScheme(QStringLiteral("https"));
    front.setHost(in.zone);
    front.setPath(QStringLiteral("/"));
    const bool done = runInOrder(
        out, clients, count + secureCount, maxProbesAtOnce,
        [&](int i, PhaseOutput &own, RunClients &ownClients) {
            const QHostAddress address(asked.at(i % count));
            if (i < count) {
                own.step(QStringLiteral("step-site-address"), {asked.at(i)});
                AddressProbe probe;
                probe.setStopToken(ownClients.stop());
                probe.setRecorder(ownClients.shared().recorder);
                got[i] = probe.get(address, in.zone);
            } else {
                TlsCheck tls;
                tls.setStopToken(ownClients.stop());
                tls.setRecorder(ownClients.shared().recorder);
                secure[i - count] = tls.check(front, address);
            }
        },
        [&](int i) {
            if (i < count) {
                probes << SiteAddresses::Probe{asked.at(i), got.at(i).answered, got.at(i).statusCode, got.at(i).errorText};
                out.log(SiteAddresses::logLine(probes.last()));
                return;
            }
            const TlsCheckResult &r = secure.at(i - count);
            if (r.interrupted)
                return;
            out.log(SiteAddresses::secureLogLine(asked.at(i - count), r.header.statusCode(),
                                                 TlsReport::logDate(r.expiry), failureOf(r)));
            // Judged: a certificate came, or the handshake itself failed.
            const bool judged = !r.chain.isEmpty() || r.encrypted || r.has(TlsProblem::Kind::HandshakeFailed);
            SiteAddresses::SecureProbe p{asked.at(i - count), judged, {}};
            for (const Finding &f : HttpsFindings::step(r))
                p.problems << f.code;
            p.problems.sort();
            secureProbes << p;
        });
    if (!done || stop.stopRequested())
        return out;
    for (const LocalResolution::Note &note : SiteAddresses::judge(current, atIsp, probes))
        out.add(note.code, note.facts, note.args);

    // A certificate problem at some addresses only: each names its address.
    if (!SiteAddresses::addressesDisagree(secureProbes))
        return out;
    for (int i = 0; i < count; ++i) {
        TlsCheckResult labelled = secure.at(i);
        labelled.host = Advice::text(QStringLiteral("tls-host-at-address"), {secure.at(i).host, asked.at(i)});
        for (Finding f : HttpsFindings::step(labelled)) {
            f.facts.insert(QStringLiteral("host"), secure.at(i).host);
            f.facts.insert(QStringLiteral("address"), asked.at(i));
            out.add(f);
        }
    }
    return out;
}
