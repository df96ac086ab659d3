#ifndef SCENARIOLAB_H
#define SCENARIOLAB_H

#include "labworld.h"
#include "nginxlab.h"
#include "scriptedhttpserver.h"
#include "tlslab.h"
#include "webproxy.h"
#include "whoisresponder.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Everything a whole diagnosis meets in the lab: the DNS world (NSD and
// Unbound), the WHOIS responder, nginx and the two scripted web servers,
// the .ru registry's WHOIS, the TLS sites (TlsLab: its certificate
// authority trusted in the lab's private trust store, so run under
// `lab-run --trust`), the scripted TLS peer that never answers (slowtls.test
// and https-silent.test, 127.0.83.200 port 443), the scripted server whose
// redirects each take 14 s (slow-chain.test), and the web proxy a computer
// may name (WebProxy).
// Start it from the test's main thread, inside the lab.
class ScenarioLab
{
public:
    ScenarioLab();
    ~ScenarioLab();

    // Starts every peer and waits until each answers; false with errorText().
    bool start(WhoisResponder::Mode whoisMode = WhoisResponder::Mode::Normal);
    void stop();
    QString errorText() const { return lastError; }

    // Lets the ISP resolver cache stale-ns.test's NS set, stale-a.test's A
    // record and the absence of late.test, then changes the zones behind its
    // back: stale-ns.test loses ns2, stale-a.test moves to 127.0.80.18 and
    // late.test is registered at the hosting servers.
    bool prepareStaleViews();

    // The same for the domains of the checks only the customer's computer
    // can make (prepareStaleViews() ends with it): moved.test (A TTL 3900)
    // moves to 127.0.84.2, moved-dead.test to 127.0.84.4 where nothing
    // listens, added-a.test gets its first A record (127.0.84.5) after the
    // ISP cached its absence, stale-aaaa.test's AAAA moves to 2001:db8:80::13.
    bool prepareLocalViews();
    // When the ISP resolver was first asked for name's records of type ("A",
    // "NS", ...) by a preparation (just before the question went out), in
    // UTC; invalid if never. The ISP's copy counts down from there.
    QDateTime cachedAt(const QString &name, const QString &type) const;

    // Restarts the WHOIS responder in another mode. Its query lines are
    // logged (whoisResponder().loggedQueries()) from then on.
    bool restartWhois(WhoisResponder::Mode mode);

    // Binds a resolv.conf with this text over /etc/resolv.conf (inside the
    // lab's mount namespace only); restoreResolvConf() takes it away again.
    bool replaceResolvConf(const QString &text);
    bool restoreResolvConf();

    LabWorld &world() { return dns; }
    NginxLab &web() { return nginx; }
    TlsLab &tls() { return tlsSites; }
    ScriptedHttpServer &silentTlsPeer() { return *silentTls; }
    WhoisResponder &whoisResponder() { return *whois; }
    WebProxy &webProxy() { return proxy; }

    // The .ru registry's WHOIS (whois.tcinet.ru, WhoisResponder::registryAddress).
    WhoisResponder &registryWhois() { return *registry; }

    // The lab's RDAP bootstrap file for .test (served by the TLS sites'
    // nginx at rdap.lab): what a diagnosis in the lab is given.
    static QString rdapBootstrapUrl() { return QStringLiteral("https://rdap.lab/dns.json"); }

private:
    // dig at the ISP resolver, waiting at most seconds for each of tries.
    bool askIsp(const QString &name, const QString &type, int seconds = 3, int tries = 1);

    LabWorld dns;
    NginxLab nginx;
    std::unique_ptr<WhoisResponder> whois;
    std::unique_ptr<WhoisResponder> registry;
    std::unique_ptr<ScriptedHttpServer> noLocation;
    std::unique_ptr<ScriptedHttpServer> silent;
    std::unique_ptr<ScriptedHttpServer> slowChain;
    TlsLab tlsSites;
    std::unique_ptr<ScriptedHttpServer> silentTls;
    WebProxy proxy;
    QString lastError;
    QMap<QString, QDateTime> askedAt;   // "name type" -> first asked
    QTemporaryDir scratch;
    bool resolvReplaced = false;
};

#endif
