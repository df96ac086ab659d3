// orvena-latency-run: the latency benchmark. Every lab server moves to its
// shadow address (shadowaddress.h) and the delaying proxy (delayproxy.py)
// takes its well-known address, holding each direction back by a one-way
// delay. For each delay and domain it runs real diagnoses (the worker, as the
// window starts it) and prints, from the proxy's log of every exchange: the
// time to verdict, the DNS, WHOIS, HTTP and HTTPS exchanges, the longest
// chain of exchanges that ran one after another, and the ratio of the time
// to the critical path that it computes from the lab's zones (see
// CriticalPath). It lists every exchange of the last run with the check it
// serves (from the phase of the run it began in), prints that run's report,
// and times the same checks done by hand (dig +trace, whois, curl). The TLS
// sites are behind the proxy too, their root trusted in the lab's private
// store: run it under lab-run --trust.
//
//   orvena-latency-run [--delays 0,15,30] [--runs N] [--verbose] [DOMAIN...]
//
// Only inside the lab (tests/lab/lab-run --trust); scripts/bench-latency.sh runs it.

#include "trustanchor.h"
#include "dns.h"
#include "delaydriver.h"
#include "labguard.h"
#include "labworld.h"
#include "nginxlab.h"
#include "shadowaddress.h"
#include "tester.h"
#include "tlslab.h"
#include "whoisresponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// A run at 30 ms takes a few seconds; this only stops a hung one.
constexpr int runTimeoutMs = 60000;
// How long to wait after a run for the proxy to log connections closed.
constexpr int closeWaitMs = 7000;
// The proxy and the servers start within a second; this is the give-up point.
constexpr int startTimeoutMs = 5000;

QTextStream out(stdout);

void say(const QString &text)
{
    QTextStream(stderr) << "orvena-latency-run: " << text << Qt::endl;
}

QString typeName(int type)
{
    static const QMap<int, QString> names = {
        {1, QStringLiteral("A")},     {2, QStringLiteral("NS")},   {5, QStringLiteral("CNAME")},
        {6, QStringLiteral("SOA")},   {12, QStringLiteral("PTR")}, {15, QStringLiteral("MX")},
        {16, QStringLiteral("TXT")},  {28, QStringLiteral("AAAA")}, {43, QStringLiteral("DS")},
        {48, QStringLiteral("DNSKEY")}, {257, QStringLiteral("CAA")},
    };
    return names.value(type, QStringLiteral("TYPE%1").arg(type));
}

QString serverName(const QString &address)
{
    static const QMap<QString, QString> names = {
        {QStringLiteral("127.0.1.1"), QStringLiteral("a.root")},  {QStringLiteral("127.0.1.2"), QStringLiteral("b.root")},
        {QStringLiteral("127.0.2.1"), QStringLiteral("tld")},     {QStringLiteral("127.0.10.1"), QStringLiteral("ns1")},
        {QStringLiteral("127.0.10.2"), QStringLiteral("ns2")},    {QStringLiteral("127.0.20.1"), QStringLiteral("foreign")},
        {QStringLiteral("127.0.53.1"), QStringLiteral("ISP")},    {QStringLiteral("127.0.43.1"), QStringLiteral("whois")},
        {QStringLiteral("127.0.11.1"), QStringLiteral("nsa")},    {QStringLiteral("127.0.11.2"), QStringLiteral("nsb")},
        {QStringLiteral("127.0.11.3"), QStringLiteral("nsc")},
    };
    return names.value(address, address);
}

// ---- the lab's topology: the critical path ----

// One record line of dig's output.
struct Rr
{
    QString owner;
    QString type;
    QString data;
};

// The records of one reply, asked without recursion at a server's shadow.
QList<Rr> ask(const QString &server, const QString &name, const QString &type, QString section)
{
    QProcess dig;
    dig.start(QStringLiteral("dig"), {QStringLiteral("+norecurse"), QStringLiteral("+noall"), QStringLiteral("+") + section,
                                      QStringLiteral("@") + shadowAddress(server), name, type});
    dig.waitForFinished(startTimeoutMs);
    QList<Rr> records;
    for (const QString &line : QString::fromLatin1(dig.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() >= 5 && !line.startsWith(QLatin1Char(';')))
            records.append({f.at(0).toLower(), f.at(3), f.mid(4).join(QLatin1Char(' ')).toLower()});
    }
    return records;
}

// Names the lab's hosts file gives an address: looked up without a query.
QMap<QString, QString> hostsFile()
{
    QMap<QString, QString> names;
    QFile file(QStringLiteral("/etc/hosts"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            for (int i = 1; i < f.size() && !f.at(0).startsWith(QLatin1Char('#')); ++i)
                names.insert(f.at(i).toLower() + QLatin1Char('.'), f.at(0));
        }
    }
    return names;
}

// A name's IPv4 address, walked from the lab's root at the servers' shadows
// (glue, or the address of a glueless server found the same way); empty
// when there is none.
QString addressOf(const QString &name, int depth = 0)
{
    QString server = LabWorld::rootServers().value(0);
    for (int step = 0; step < 10 && depth < 4 && !server.isEmpty(); ++step) {
        for (const Rr &a : ask(server, name, QStringLiteral("A"), QStringLiteral("answer"))) {
            if (a.type == QLatin1String("A"))
                return a.data;
        }
        const QList<Rr> authority = ask(server, name, QStringLiteral("A"), QStringLiteral("authority"));
        const QList<Rr> additional = ask(server, name, QStringLiteral("A"), QStringLiteral("additional"));
        QString next;
        for (const Rr &ns : authority) {
            if (ns.type != QLatin1String("NS") || !next.isEmpty())
                continue;
            for (const Rr &glue : additional) {
                if (glue.owner == ns.data && glue.type == QLatin1String("A"))
                    next = glue.data;
            }
            if (next.isEmpty() && ns.data != name + QLatin1Char('.') && ns.data != name)
                next = addressOf(ns.data, depth + 1);
        }
        server = next;
    }
    return QString();
}

// The critical path of one diagnosis, in round trips (one round trip = two
// one-way delays), computed by walking the lab's zones. Each check is a
// sequence of dependent round trips; checks that need nothing of each other
// run beside each other, so the critical path is the longest sequence:
// - the NS walk, W: one round trip per server asked from the root down to
//   the first authoritative answer; a referral without glue costs nothing
//   more when the name server's name is in the hosts file, else one round
//   trip (its address at the ISP resolver, whose cache is warm);
// - the provider's views (NS, A and AAAA at the ISP) and the customer's own
//   resolution (the OS lookup, A and AAAA at once): one round trip each from
//   the start, beside the walk;
// - each name server: its address (free from the glue or the hosts file,
//   else one round trip at the ISP, the OS lookup), then beside each other
//   its WHOIS query (two: TCP handshake, then query and answer) and the
//   per-server checks (SOA, NS and DNSKEY: one round trip at each address);
// - the DS at the parent: one round trip at the server that gave the
//   referral, once its address was known; the glue check (the A of each name
//   server inside the zone at an authoritative server): W + 1;
// - the A and AAAA records at the server the walk found (W + 1; the walk
//   need not start again at the root), then beside each other for each
//   site address: its WHOIS query (two), the page over HTTP (two: handshake,
//   then GET and 200; one where nothing listens: SYN, then the reset), the
//   HTTPS check (three: TCP handshake, the TLS 1.3 handshake the lab's
//   nginx and Qt agree on, then GET and 200; one where nothing listens) and
//   the per-address probe (two, or one, as the page). An AAAA address of the
//   lab (2001:db8::/32, no route) fails at once and costs its WHOIS only.
// Redirects are not followed here: each further hop would add its own.
struct CriticalPath
{
    int roundTrips = 0;
    QString how;   // the longest sequence, for the report
};

CriticalPath criticalPath(const QString &domain, const QStringList &listening)
{
    const QMap<QString, QString> hosts = hostsFile();
    const QString name = domain.endsWith(QLatin1Char('.')) ? domain : domain + QLatin1Char('.');
    QString server = LabWorld::rootServers().value(0);
    QStringList steps;
    int walk = 0;
    int parentStep = 0;   // after how many round trips the parent's address is known
    QString parent;
    QList<Rr> nsAnswer, nsAdditional;
    for (int depth = 0; depth < 10; ++depth) {
        const int known = walk;   // round trips until this server's address was known
        ++walk;
        steps << serverName(server);
        nsAnswer = ask(server, name, QStringLiteral("NS"), QStringLiteral("answer"));
        if (!nsAnswer.isEmpty()) {
            nsAdditional = ask(server, name, QStringLiteral("NS"), QStringLiteral("additional"));
            break;
        }
        const QList<Rr> authority = ask(server, name, QStringLiteral("NS"), QStringLiteral("authority"));
        const QList<Rr> additional = ask(server, name, QStringLiteral("NS"), QStringLiteral("additional"));
        QString next;
        for (const Rr &ns : authority) {
            if (ns.type != QLatin1String("NS"))
                continue;
            for (const Rr &glue : additional) {
                if (glue.owner == ns.data && glue.type == QLatin1String("A"))
                    next = glue.data;
            }
            if (next.isEmpty() && hosts.contains(ns.data))
                next = hosts.value(ns.data);
            if (next.isEmpty()) {
                // The round trip counted is the warm resolver's, but the
                // paths are computed before any run has warmed it (and
                // before the proxy it asks through is up): the address is
                // found down the zones here.
                next = addressOf(ns.data);
                if (!next.isEmpty()) {
                    ++walk;
                    steps << QStringLiteral("ISP (address of %1)").arg(ns.data);
                }
            }
            break;
        }
        if (next.isEmpty())
            break;   // no referral: NXDOMAIN, or a lame server
        // The server that refers to the zone's own servers is its parent.
        parent = server;
        parentStep = known;
        server = next;
    }
    CriticalPath best{walk, QStringLiteral("NS walk %1 (%2)").arg(walk).arg(steps.join(QStringLiteral(", ")))};
    auto consider = [&best](int roundTrips, const QString &how) {
        if (roundTrips > best.roundTrips)
            best = {roundTrips, how};
    };
    consider(1, QStringLiteral("provider's views 1"));
    consider(1, QStringLiteral("OS lookup 1"));
    if (nsAnswer.isEmpty())
        return best;
    const QString walkText = best.how;
    if (!parent.isEmpty())
        consider(parentStep + 1, QStringLiteral("DS at %1 %2").arg(serverName(parent)).arg(parentStep + 1));

    for (const Rr &ns : nsAnswer) {
        if (ns.type != QLatin1String("NS"))
            continue;
        bool free = hosts.contains(ns.data);
        for (const Rr &glue : nsAdditional)
            free = free || (glue.owner == ns.data && glue.type == QLatin1String("A"));
        const int lookup = free ? 0 : 1;
        const QString address = QStringLiteral("%1 + address of %2 %3").arg(walkText, ns.data).arg(lookup);
        consider(walk + lookup + 1, address + QStringLiteral(" + SOA, NS, DNSKEY there 1"));
        consider(walk + lookup + 2, address + QStringLiteral(" + its WHOIS 2"));
        if (ns.data.endsWith(QLatin1Char('.') + name))
            consider(walk + 1, QStringLiteral("%1 + glue check of %2 1").arg(walkText, ns.data));
    }
    const QString atServer = QStringLiteral("%1 + A and AAAA at %2 1").arg(walkText, serverName(server));
    for (const QString &type : {QStringLiteral("A"), QStringLiteral("AAAA")}) {
        for (const Rr &record : ask(server, name, type, QStringLiteral("answer"))) {
            if (record.type != type)
                continue;
            consider(walk + 1 + 2, atServer + QStringLiteral(" + WHOIS of %1 2").arg(record.data));
            if (type != QLatin1String("A"))
                continue;   // no route to the lab's IPv6 addresses: nothing sent
            const bool http = listening.contains(record.data + QStringLiteral(":80"));
            const bool https = listening.contains(record.data + QStringLiteral(":443"));
            consider(walk + 1 + (http ? 2 : 1),
                     atServer + (http ? QStringLiteral(" + HTTP 2 (TCP 1, request 1)") : QStringLiteral(" + refused HTTP connection 1")));
            consider(walk + 1 + (https ? 3 : 1),
                     atServer + (https ? QStringLiteral(" + HTTPS 3 (TCP 1, TLS 1, request 1)") : QStringLiteral(" + refused HTTPS connection 1")));
        }
    }
    return best;
}

// ---- the proxy and its log ----

struct Exchange
{
    QString proto;     // "udp" or "tcp"
    QString server;    // the front address
    int port = 0;
    QString client;
    double start = 0;  // seconds since the epoch
    double end = 0;    // 0 when no reply came
    QString name;      // DNS question
    int type = 0;
    QString first;     // TCP: the first line sent
    QString sni;       // TCP that began with a TLS ClientHello: the name asked for
    bool tls = false;
    int rcode = -1;
};

// The delaying proxy, and the exchanges its log holds.
class Proxy : public DelayProxy
{
public:
    using DelayProxy::DelayProxy;

    // The exchanges that began in [from, to] (seconds since the epoch), once
    // every connection opened then has been logged closed (or closeWaitMs).
    QList<Exchange> exchanges(double from, double to) const
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QList<Exchange> found;
            int open = 0;
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    const QJsonObject o = QJsonDocument::fromJson(line).object();
                    const double start = o.value(QLatin1String("start")).toDouble();
                    if (o.isEmpty() || start < from || start > to)
                        continue;
                    if (o.value(QLatin1String("open")).toBool()) {
                        ++open;
                        continue;
                    }
                    Exchange e;
                    e.proto = o.value(QLatin1String("proto")).toString();
                    const QString front = o.value(QLatin1String("front")).toString();
                    e.server = front.section(QLatin1Char(':'), 0, 0);
                    e.port = front.section(QLatin1Char(':'), 1).toInt();
                    e.client = o.value(QLatin1String("client")).toString();
                    e.start = start;
                    // The end of the answer, where a connection stays open longer.
                    e.end = o.value(QLatin1String("last")).toDouble(o.value(QLatin1String("end")).toDouble());
                    if (e.end == 0)
                        e.end = o.value(QLatin1String("end")).toDouble();
                    const QJsonValue first = o.value(QLatin1String("first"));
                    if (first.isObject()) {
                        e.name = first.toObject().value(QLatin1String("name")).toString();
                        e.type = first.toObject().value(QLatin1String("type")).toInt();
                    } else {
                        e.first = first.toString();
                    }
                    e.tls = o.contains(QLatin1String("sni"));
                    e.sni = o.value(QLatin1String("sni")).toString();
                    e.rcode = o.value(QLatin1String("rcode")).toInt(-1);
                    if (e.proto == QLatin1String("tcp"))
                        --open;
                    found.append(e);
                }
            }
            if (open <= 0 || clock.elapsed() > closeWaitMs) {
                std::sort(found.begin(), found.end(), [](const Exchange &a, const Exchange &b) { return a.start < b.start; });
                return found;
            }
            QThread::msleep(50);
        }
    }

};

// ---- one measured run ----

struct Cost
{
    qint64 ms = 0;
    int dns = 0;
    int whois = 0;
    int http = 0;
    int https = 0;
    int chain = 0;          // longest chain of exchanges one after another
    int ispUpstream = 0;    // the ISP resolver's own queries (not the program's)
    QList<Exchange> own;    // the program's exchanges, in order of start
    QString report;         // the run's report as the window shows it
    QList<QPair<double, QString>> phases;   // when each phase of the run began
    bool ok = false;
};

bool isIspUpstream(const Exchange &e)
{
    return e.client.startsWith(shadowAddress(LabWorld::ispResolver()) + QLatin1Char(':'));
}

// The most exchanges that ran one after another: intervals picked by
// earliest end, each starting after the one before ended.
int longestChain(QList<Exchange> list)
{
    std::sort(list.begin(), list.end(), [](const Exchange &a, const Exchange &b) { return a.end < b.end; });
    int chain = 0;
    double last = 0;
    for (const Exchange &e : list) {
        if (e.end == 0 || e.start < last)
            continue;
        ++chain;
        last = e.end;
    }
    return chain;
}

Cost costOf(const QList<Exchange> &all)
{
    Cost cost;
    QList<Exchange> own;
    for (const Exchange &e : all) {
        if (isIspUpstream(e)) {
            ++cost.ispUpstream;
            continue;
        }
        own.append(e);
        if (e.port == 53) {
            ++cost.dns;
        } else if (e.port == 43) {
            ++cost.whois;
        } else if (e.port == 443) {
            ++cost.https;
        } else if (e.port == 80) {
            ++cost.http;
        }
    }
    cost.chain = longestChain(own);
    cost.own = own;
    return cost;
}

// The verdict and one line per row of the report (severity, code, advice),
// to compare with a run of the normal lab.
QString reportOf(const DiagnosisResult &result)
{
    QStringList lines{result.error.isEmpty() ? result.verdict : QStringLiteral("error: ") + result.error};
    for (const Finding &f : result.findings)
        lines << QStringLiteral("%1 %2: %3").arg(Finding::severityName(f.severity), f.code, f.advice);
    return lines.join(QLatin1Char('\n'));
}

// Seconds since the epoch, to the microsecond: the proxy's clock (time.time()),
// fine enough to tell which phase an exchange began in.
double now()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

Cost diagnose(const Proxy &proxy, const QString &domain, bool verbose)
{
    Tester tester;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&tester, &Tester::log, &loop, [verbose](const QString &line) {
        if (verbose)
            out << "  | " << line << Qt::endl;
    });
    QObject::connect(&tester, &Tester::error, &loop, [&](const QString &err) {
        if (verbose)
            out << "  error: " << err << Qt::endl;
        ok = true;   // a verdict too: the run ends with its message
        loop.quit();
    });
    QObject::connect(&tester, &Tester::finished, &loop, [&](const QString &, bool) {
        ok = true;
        loop.quit();
    });
    // Stamped in the worker's thread as each phase begins (read after wait()).
    QList<QPair<double, QString>> phases;
    QObject::connect(&tester, &Tester::step, &tester, [&phases](const QString &phase, PhaseState state, const QString &text) {
        if (state == PhaseState::Running && text.isEmpty())
            phases.append({now(), phase});
    }, Qt::DirectConnection);
    QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);
    const double from = now();
    QElapsedTimer clock;
    clock.start();
    tester.domain = domain;
    tester.start();
    loop.exec();
    const qint64 ms = clock.elapsed();
    tester.wait();
    Cost cost = costOf(proxy.exchanges(from - 0.001, now()));
    cost.ms = ms;
    cost.ok = ok;
    cost.report = reportOf(tester.lastResult());
    cost.phases = phases;
    return cost;
}

QString runProgram(const QString &program, const QStringList &args, bool verbose, bool *ok)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(runTimeoutMs) || p.exitCode() != 0)
        *ok = false;
    const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (verbose) {
        out << "  $ " << program << ' ' << args.join(QLatin1Char(' ')) << Qt::endl;
        for (const QString &l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << "  | " << l << Qt::endl;
    }
    return text;
}

// The same checks as a support engineer types them, one after another (as
// scripts/bench-lab.sh does them).
Cost byHand(const Proxy &proxy, const QString &domain, bool verbose)
{
    const QString root = QStringLiteral("@") + LabWorld::rootServers().value(0);
    const QString isp = QStringLiteral("@") + LabWorld::ispResolver();
    const double from = now();
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    runProgram(QStringLiteral("dig"), {QStringLiteral("+trace"), root, domain, QStringLiteral("NS")}, verbose, &ok);
    runProgram(QStringLiteral("dig"), {isp, domain, QStringLiteral("NS")}, verbose, &ok);
    const QStringList nameServers = runProgram(QStringLiteral("dig"), {QStringLiteral("+short"), isp, domain, QStringLiteral("NS")}, verbose, &ok)
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList addresses;
    for (const QString &ns : nameServers)
        addresses += runProgram(QStringLiteral("dig"), {QStringLiteral("+short"), isp, ns, QStringLiteral("A")}, verbose, &ok).trimmed();
    runProgram(QStringLiteral("dig"), {QStringLiteral("+trace"), root, domain, QStringLiteral("A")}, verbose, &ok);
    addresses += runProgram(QStringLiteral("dig"), {QStringLiteral("+short"), isp, domain, QStringLiteral("A")}, verbose, &ok).trimmed();
    for (const QString &address : addresses) {
        if (!address.isEmpty())
            runProgram(QStringLiteral("whois"), {QStringLiteral("-h"), QStringLiteral("whois.ripe.net"), address}, verbose, &ok);
    }
    bool fetched = true;
    for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        runProgram(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                            scheme + domain + QStringLiteral("/")}, verbose, &fetched);
    }
    const qint64 ms = clock.elapsed();
    Cost cost = costOf(proxy.exchanges(from - 0.001, now()));
    cost.ms = ms;
    cost.ok = ok;
    return cost;
}

// ---- the query list ----

// The phase of the run that was going when an exchange began (phases: the
// worker's (start time, id) in order); empty for the checks by hand.
QString phaseAt(const QList<QPair<double, QString>> &phases, double start)
{
    QString found;
    for (const auto &p : phases) {
        if (p.first > start)
            break;
        found = p.second;
    }
    return found;
}

// An A or AAAA query at the ISP sent beside its twin (the other type, same
// name, same client socket, within a few milliseconds): the C library's
// getaddrinfo(), the OS lookup. The program's own queries go one by one.
bool isOsLookup(const Exchange &e, const QList<Exchange> &all)
{
    if (e.server != LabWorld::ispResolver() || (e.type != 1 && e.type != 28))
        return false;
    for (const Exchange &o : all) {
        if (&o != &e && o.server == e.server && o.client == e.client && o.type == (e.type == 1 ? 28 : 1)
            && o.name.compare(e.name, Qt::CaseInsensitive) == 0 && std::abs(o.start - e.start) < 0.005)
            return true;
    }
    return false;
}

// The check a DNS query serves, from the phase it ran in and its question
// and server (the phases run one after another; see diagnosis/tester.cpp).
QString dnsCheck(const Exchange &e, const QString &phase, const QString &zone, bool osLookup)
{
    const QString name = e.name.toLower();
    const QString type = typeName(e.type);
    const bool atIsp = e.server == LabWorld::ispResolver();
    const bool atParent = LabWorld::rootServers().contains(e.server) || LabWorld::addresses(LabWorld::Server::Tld).contains(e.server);
    const bool ofZone = name == zone;
    const bool address = e.type == 1 || e.type == 28;
    if (e.type == 12)
        return QStringLiteral("reverse lookup (a log line)");
    // The proxy reads no question out of a TCP stream: the run's only DNS
    // over TCP in a healthy check is the SOA at every name server address.
    if (e.proto == QLatin1String("tcp") && e.name.isEmpty())
        return QStringLiteral("over TCP (the SOA at every name server address)");
    if (atIsp && address && osLookup)
        return ofZone ? QStringLiteral("customer's own resolution (OS lookup)")
                      : QStringLiteral("name server's address (OS lookup)");
    if (atIsp && ofZone)
        return QStringLiteral("provider's view (%1)").arg(type);
    // The other name a visitor types (www beside the domain), asked by the
    // web check beside its pages.
    if (address && name == QStringLiteral("www.") + zone)
        return QStringLiteral("the other name's %1 (%2)").arg(type, atIsp ? QStringLiteral("ISP") : QStringLiteral("walk"));
    if (ofZone && e.type == 257)
        return QStringLiteral("CAA (the domain's records)");
    if (atIsp && address)
        return QStringLiteral("name server's address (ISP)");
    if (!ofZone && address) {
        // Inside the zone and at one of its servers, after the walk: the glue check.
        if (phase == QLatin1String("name-servers") && !atParent && name.endsWith(QLatin1Char('.') + zone))
            return QStringLiteral("glue check (%1 at an authoritative server)").arg(type);
        return QStringLiteral("name server's address (walk)");
    }
    if (ofZone && e.type == 43)
        return QStringLiteral("DS at the parent");
    if (phase == QLatin1String("name-servers") && ofZone && !atParent)
        return QStringLiteral("%1 at every name server address").arg(type);
    if (ofZone && e.type == 2)
        return QStringLiteral("NS walk");
    if (ofZone && address)
        return QStringLiteral("%1 at the server the walk found").arg(type);
    return QStringLiteral("%1 of %2%3").arg(type, name, phase.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(phase));
}

// The check a WHOIS, HTTP or HTTPS exchange serves.
QString tcpCheck(const Exchange &e, const QString &phase)
{
    if (e.port == 43) {
        if (phase == QLatin1String("ns-hosting"))
            return QStringLiteral("WHOIS of a name server's address \"%1\"").arg(e.first);
        if (phase == QLatin1String("address-records") || phase == QLatin1String("aaaa-records"))
            return QStringLiteral("WHOIS of the site's address \"%1\"").arg(e.first);
        return QStringLiteral("WHOIS query \"%1\"").arg(e.first);
    }
    if (e.tls) {
        return (phase == QLatin1String("web") ? QStringLiteral("HTTPS check, TLS for \"%1\"") : QStringLiteral("HTTPS, TLS for \"%1\""))
            .arg(e.sni);
    }
    if (phase == QLatin1String("web"))
        return QStringLiteral("the page over HTTP \"%1\"").arg(e.first);
    if (phase == QLatin1String("site-addresses"))
        return QStringLiteral("per-address probe \"%1\"").arg(e.first);
    return QStringLiteral("HTTP \"%1\"").arg(e.first);
}

// Which check each exchange of the program serves, and what is wrong with a
// query: REPEAT (the same question at the same server again: a check that
// asks every name server asks each once and is no repeat), RESTART AT ROOT
// (a walk that starts again at a root server) and REVERSE (a PTR lookup).
QStringList queryLines(const QString &domain, const QList<Exchange> &queries, const QList<QPair<double, QString>> &phases,
                       double t0)
{
    const QString zone = (domain.endsWith(QLatin1Char('.')) ? domain : domain + QLatin1Char('.')).toLower();
    const QStringList roots = LabWorld::rootServers();
    QSet<QString> seen;
    bool rootAsked = false;
    QStringList lines;
    for (const Exchange &e : queries) {
        const QString phase = phaseAt(phases, e.start);
        const QString times = QStringLiteral("  %1 ms %2 ms  ")
                                  .arg(qRound((e.start - t0) * 1000), 5)
                                  .arg(e.end > 0 ? QString::number(qRound((e.end - e.start) * 1000)) : QStringLiteral("-"), 4);
        if (e.port != 53) {
            lines << times + QStringLiteral("%1 %2")
                                 .arg(e.port == 43 ? QStringLiteral("whois") : QStringLiteral("%1:%2").arg(e.server).arg(e.port), -7)
                                 .arg(tcpCheck(e, phase));
            continue;
        }
        const QString name = e.name.toLower();
        const QString type = typeName(e.type);
        QStringList flags;
        if (e.type == 12)
            flags << QStringLiteral("REVERSE");
        const bool atRoot = roots.contains(e.server);
        if (atRoot && rootAsked)
            flags << QStringLiteral("RESTART AT ROOT");
        rootAsked = rootAsked || atRoot;
        const QString key = e.server + QLatin1Char(' ') + name + QLatin1Char(' ') + type;
        if (seen.contains(key))
            flags << QStringLiteral("REPEAT");
        seen.insert(key);
        lines << times + QStringLiteral("%1 %2 %3  %4%5")
                             .arg(serverName(e.server), -7)
                             .arg(name, -26)
                             .arg(type, -6)
                             .arg(dnsCheck(e, phase, zone, isOsLookup(e, queries)), -42)
                             .arg(flags.isEmpty() ? QString() : QStringLiteral(" ") + flags.join(QStringLiteral(", ")));
    }
    return lines;
}

struct Summary
{
    int repeats = 0;
    int restarts = 0;
    int reverse = 0;
};

Summary summarise(const QStringList &lines)
{
    Summary s;
    for (const QString &l : lines) {
        s.repeats += l.contains(QLatin1String("REPEAT")) ? 1 : 0;
        s.restarts += l.contains(QLatin1String("RESTART AT ROOT")) ? 1 : 0;
        s.reverse += l.contains(QLatin1String("REVERSE")) ? 1 : 0;
    }
    return s;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QList<int> delays{0, 15, 30};
    int runs = 3;
    bool verbose = false;
    QStringList domains;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--runs") && !args.isEmpty()) {
            runs = std::max(1, args.takeFirst().toInt());
        } else if (a == QLatin1String("--delays") && !args.isEmpty()) {
            delays.clear();
            for (const QString &d : args.takeFirst().split(QLatin1Char(','), Qt::SkipEmptyParts))
                delays << std::max(0, d.toInt());
        } else if (a == QLatin1String("--verbose")) {
            verbose = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            say(QStringLiteral("usage: orvena-latency-run [--delays 0,15,30] [--runs N] [--verbose] [DOMAIN...]"));
            return 2;
        } else {
            domains << a;
        }
    }
    if (domains.isEmpty())
        domains = {QStringLiteral("good.test"), QStringLiteral("mixed-ns.test"), QStringLiteral("noweb.test")};
    if (delays.isEmpty())
        delays = {0};
    if (qEnvironmentVariable("ORVENA_LAB") != QLatin1String("1")) {
        say(QStringLiteral("refusing to run outside the isolated lab (tests/lab/lab-run)"));
        return 97;
    }

    QTemporaryDir work;
    LabWorld world;
    world.setShadowed(true);
    WhoisResponder whois;
    NginxLab web;
    web.setShadowed(true);
    TlsLab tls;
    tls.setShadowed(true);
    if (!work.isValid() || !world.start()) {
        say(QStringLiteral("DNS world: ") + world.errorText());
        return 98;
    }
    if (!whois.start(WhoisResponder::Mode::Normal, shadowAddress(QLatin1String(WhoisResponder::ripeAddress)))) {
        say(QStringLiteral("WHOIS responder: ") + whois.errorText());
        return 98;
    }
    if (!web.start()) {
        say(QStringLiteral("nginx: ") + web.errorLog());
        return 98;
    }
    // The https sites, their root trusted in the lab's private store (lab-run --trust).
    if (!tls.start()) {
        say(QStringLiteral("TLS sites: ") + tls.errorText());
        return 98;
    }
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
    const QStringList webFronts = DelayProxy::webAddresses();

    out << "Critical paths from the lab's zones (round trips; one = two one-way delays):" << Qt::endl;
    QMap<QString, CriticalPath> critical;
    for (const QString &domain : domains) {
        critical[domain] = criticalPath(domain, webFronts);
        out << QStringLiteral("  %1 %2: %3").arg(domain, -16).arg(critical[domain].roundTrips).arg(critical[domain].how) << Qt::endl;
    }

    struct Row
    {
        QString what;
        int delay;
        qint64 ms;
        Cost cost;
        int criticalRoundTrips;   // -1: none computed
        Summary summary;
    };
    QList<Row> rows;
    bool allOk = true;
    bool warmed = false;
    for (int delay : delays) {
        Proxy proxy(work.filePath(QStringLiteral("proxy-%1.log").arg(delay)));
        if (!proxy.start(delay, webFronts)) {
            say(QStringLiteral("the delaying proxy did not start"));
            return 98;
        }
        if (!warmed) {
            // The first run of each domain also fills the ISP resolver's
            // cache; it is not measured.
            for (const QString &domain : domains)
                diagnose(proxy, domain, false);
            warmed = true;
        }
        for (const QString &domain : domains) {
            QList<qint64> times;
            Cost last;
            for (int i = 0; i < runs; ++i) {
                last = diagnose(proxy, domain, verbose && i == runs - 1);
                times << last.ms;
                allOk &= last.ok;
            }
            const QStringList lines = queryLines(domain, last.own, last.phases, last.own.isEmpty() ? 0 : last.own.first().start);
            rows.append({domain, delay, median(times), last, critical[domain].roundTrips, summarise(lines)});
            if (delay == delays.last()) {
                out << Qt::endl << QStringLiteral("Exchanges of the last run of %1 at %2 ms one-way (start, duration, server, DNS question and the check it serves):")
                                       .arg(domain).arg(delay) << Qt::endl;
                for (const QString &l : lines)
                    out << l << Qt::endl;
                out << QStringLiteral("  (and %1 queries of the ISP resolver's own, not the program's)").arg(last.ispUpstream) << Qt::endl;
                out << QStringLiteral("Its report (verdict, then each row):") << Qt::endl;
                for (const QString &l : last.report.split(QLatin1Char('\n')))
                    out << QStringLiteral("  ") << l << Qt::endl;
            }
        }
        for (const QString &domain : domains) {
            const Cost hand = byHand(proxy, domain, verbose);
            allOk &= hand.ok;
            const QStringList lines = queryLines(domain, hand.own, hand.phases, hand.own.isEmpty() ? 0 : hand.own.first().start);
            rows.append({QStringLiteral("by hand: ") + domain, delay, hand.ms, hand, critical[domain].roundTrips, summarise(lines)});
        }
        proxy.stop();
    }

    out << Qt::endl
        << QStringLiteral("Time to verdict (median of %1 runs; the counts are of the last run)").arg(runs) << Qt::endl
        << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
               .arg(QStringLiteral("domain"), -24).arg(QStringLiteral("delay"), 6).arg(QStringLiteral("verdict"), 8)
               .arg(QStringLiteral("DNS"), 4).arg(QStringLiteral("WHOIS"), 6).arg(QStringLiteral("HTTP"), 5)
               .arg(QStringLiteral("HTTPS"), 6).arg(QStringLiteral("chain"), 6).arg(QStringLiteral("critical path"), 16)
               .arg(QStringLiteral("ratio  repeats restarts reverse"))
        << Qt::endl;
    for (const Row &r : rows) {
        const qint64 criticalMs = r.criticalRoundTrips < 0 ? 0 : qint64(r.criticalRoundTrips) * 2 * r.delay;
        const QString path = r.criticalRoundTrips < 0 ? QStringLiteral("-")
                                                      : QStringLiteral("%1 RT = %2 ms").arg(r.criticalRoundTrips).arg(criticalMs);
        const QString ratio = criticalMs > 0 ? QString::number(double(r.ms) / double(criticalMs), 'f', 2) : QStringLiteral("-");
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13%14")
                   .arg(r.what, -24).arg(QStringLiteral("%1 ms").arg(r.delay), 6).arg(QStringLiteral("%1 ms").arg(r.ms), 8)
                   .arg(r.cost.dns, 4).arg(r.cost.whois, 6).arg(r.cost.http, 5).arg(r.cost.https, 6).arg(r.cost.chain, 6)
                   .arg(path, 16).arg(ratio, 5)
                   .arg(r.summary.repeats, 8).arg(r.summary.restarts, 8).arg(r.summary.reverse, 7)
                   .arg(r.cost.ok ? QString() : QStringLiteral("  (FAILED)"))
            << Qt::endl;
    }
    return allOk ? 0 : 1;
}
