// orvena-bench-run: the timing benchmark of one healthy diagnosis in the lab.
// It starts the lab's DNS world, the WHOIS responder (logging each
// connection) and nginx itself, so that the servers count what a run costs:
// DNS datagrams on loopback (a packet socket inside the lab's network namespace),
// WHOIS connections (the responder's log) and HTTP requests (nginx's access
// log). Then it does the same checks by hand with dig +trace, whois and curl
// and prints both side by side.
//
//   orvena-bench-run [--runs N] [--verbose] [DOMAIN]
//
// Only inside the lab (tests/lab/lab-run); scripts/bench-lab.sh runs it.

#include "trustanchor.h"
#include "dns.h"
#include "labguard.h"
#include "labworld.h"
#include "nginxlab.h"
#include "tester.h"
#include "tlslab.h"
#include "whoisresponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A healthy run takes well under a second here; this only stops a hung one.
constexpr int runTimeoutMs = 60000;

QTextStream out(stdout);

void say(const QString &text)
{
    QTextStream(stderr) << "orvena-bench-run: " << text << Qt::endl;
}

// What the lab's servers saw during one measured stretch.
struct Cost
{
    qint64 ms = 0;
    int dnsQueries = 0;     // datagrams to port 53
    int dnsReplies = 0;     // datagrams from port 53
    QMap<QString, int> queriesByServer;
    int whoisConnections = 0;
    int httpRequests = 0;
    bool ok = false;
};

QString serverName(const QString &address)
{
    static const QMap<QString, QString> names = {
        {QStringLiteral("127.0.1.1"), QStringLiteral("a.root")},    {QStringLiteral("127.0.1.2"), QStringLiteral("b.root")},
        {QStringLiteral("127.0.2.1"), QStringLiteral("tld")},       {QStringLiteral("127.0.10.1"), QStringLiteral("ns1")},
        {QStringLiteral("127.0.10.2"), QStringLiteral("ns2")},      {QStringLiteral("127.0.20.1"), QStringLiteral("foreign")},
        {QStringLiteral("127.0.53.1"), QStringLiteral("ISP")},
    };
    return names.value(address, address);
}

// Counts the UDP datagrams of port 53 on the lab's loopback, as a packet
// capture would: a packet socket on lo inside the lab's network namespace
// (where the lab's root holds CAP_NET_RAW), read in a thread of its own.
class Capture
{
public:
    ~Capture() { stop(); }

    bool start()
    {
        fd = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd < 0) {
            say(QStringLiteral("no packet socket (%1): DNS datagrams are not counted").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        sockaddr_ll bindTo = {};
        bindTo.sll_family = AF_PACKET;
        bindTo.sll_protocol = htons(ETH_P_IP);
        bindTo.sll_ifindex = int(if_nametoindex("lo"));
        // The stop flag is looked at between reads, at least this often.
        timeval tick = {0, 50000};
        if (::bind(fd, reinterpret_cast<sockaddr *>(&bindTo), sizeof bindTo) != 0
            || ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        running = true;
        reader = std::thread([this] { read(); });
        return true;
    }

    // "server: name type" of every query seen, once stopped.
    QStringList questionLines() const { return questions; }

    // Stops the capture and adds what it counted to cost.
    void stopInto(Cost &cost)
    {
        stop();
        cost.dnsQueries += queries;
        cost.dnsReplies += replies;
        for (auto it = byServer.cbegin(); it != byServer.cend(); ++it)
            cost.queriesByServer[it.key()] += it.value();
    }

private:
    void stop()
    {
        if (!running)
            return;
        // Datagrams already sent are in the socket's queue by now; give the
        // reader one tick to drain it.
        QThread::msleep(100);
        running = false;
        reader.join();
        ::close(fd);
        fd = -1;
    }

    void read()
    {
        // An IPv4 header (at most 60 octets), the UDP header, the DNS header
        // and the question name (at most 255 octets) fit.
        unsigned char packet[400];
        while (running) {
            sockaddr_ll from = {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, packet, sizeof packet, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (n < 0)
                continue;
            // Loopback hands every packet to taps twice, going out and coming
            // in; count it once, as libpcap does.
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue;
            const size_t got = std::min(size_t(n), sizeof packet);
            if (got < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP)
                continue;
            const size_t headerLength = size_t(packet[0] & 0x0f) * 4;
            if (headerLength < 20 || got < headerLength + 4)
                continue;
            const quint16 sourcePort = quint16(packet[headerLength] << 8 | packet[headerLength + 1]);
            const quint16 destinationPort = quint16(packet[headerLength + 2] << 8 | packet[headerLength + 3]);
            const QString destination = QStringLiteral("%1.%2.%3.%4").arg(packet[16]).arg(packet[17]).arg(packet[18]).arg(packet[19]);
            if (destinationPort == 53) {
                ++queries;
                ++byServer[destination];
                questions += serverName(destination) + QStringLiteral(": ")
                    + questionText(packet + headerLength + 8, got - headerLength - 8);
            } else if (sourcePort == 53) {
                ++replies;
            }
        }
    }

    // "name type" of the first question of a query, for --verbose.
    static QString questionText(const unsigned char *dns, size_t length)
    {
        QString name;
        size_t at = 12;   // past the DNS header (RFC 1035 4.1.1)
        while (at < length && dns[at] != 0) {
            const size_t label = dns[at];
            // A compressed or truncated name: a query never has one here.
            if (label > 63 || at + 1 + label > length)
                return QStringLiteral("?");
            name += QString::fromLatin1(reinterpret_cast<const char *>(dns + at + 1), int(label)) + QLatin1Char('.');
            at += 1 + label;
        }
        if (at + 3 > length)
            return QStringLiteral("?");
        const int type = dns[at + 1] << 8 | dns[at + 2];
        return QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral(".") : name).arg(type);
    }

    int fd = -1;
    std::atomic<bool> running{false};
    std::thread reader;
    // Written by the reader thread only until stop() has joined it.
    int queries = 0;
    int replies = 0;
    QMap<QString, int> byServer;
    QStringList questions;
};

class Bench
{
public:
    bool start()
    {
        if (!work.isValid())
            return false;
        if (!dns.start()) {
            say(QStringLiteral("DNS world: ") + dns.errorText());
            return false;
        }
        whois.setLogFile(work.filePath(QStringLiteral("whois.log")));
        if (!whois.start()) {
            say(QStringLiteral("WHOIS responder: ") + whois.errorText());
            return false;
        }
        if (!web.start()) {
            say(QStringLiteral("nginx: ") + web.errorLog());
            return false;
        }
        // The look at https that follows a plain-http chain needs the
        // sites' port 443 (and the lab's trust: lab-run --trust).
        if (!tls.start()) {
            say(QStringLiteral("TLS sites: ") + tls.errorText());
            return false;
        }
        Dns::setRootServers(LabWorld::rootServers());
        TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
        return true;
    }

    // One diagnosis with the real worker, as the window starts it.
    Cost diagnose(const QString &domain, bool verbose)
    {
        Cost cost;
        Capture capture;
        const bool captured = capture.start();
        const int whoisBefore = whois.loggedQueries().size();
        const int httpBefore = web.requestCount() + int(tls.accessLog().size());

        Tester tester;
        QEventLoop loop;
        QObject::connect(&tester, &Tester::log, &loop, [verbose](const QString &line) {
            if (verbose)
                out << "  | " << line << Qt::endl;
        });
        QObject::connect(&tester, &Tester::error, &loop, [&](const QString &err) {
            say(QStringLiteral("error: ") + err);
            loop.quit();
        });
        QObject::connect(&tester, &Tester::finished, &loop, [&](const QString &, bool ok) {
            cost.ok = ok;
            loop.quit();
        });
        QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);

        QElapsedTimer clock;
        clock.start();
        tester.domain = domain;
        tester.start();
        loop.exec();
        cost.ms = clock.elapsed();
        tester.wait();

        if (captured) {
            capture.stopInto(cost);
            if (verbose)
                out << "  queries: " << capture.questionLines().join(QStringLiteral("; ")) << Qt::endl;
        }
        cost.whoisConnections = whois.loggedQueries().size() - whoisBefore;
        cost.httpRequests = web.requestCount() + int(tls.accessLog().size()) - httpBefore;
        return cost;
    }

    // The same checks as a support engineer types them: the delegation and
    // the address walked from the root, both asked at the ISP as well, the
    // name servers' addresses, three WHOIS queries and one HTTP request.
    Cost byHand(const QString &domain, bool verbose)
    {
        Cost cost;
        Capture capture;
        const bool captured = capture.start();
        const int whoisBefore = whois.loggedQueries().size();
        const int httpBefore = web.requestCount();
        const QString root = QStringLiteral("@") + LabWorld::rootServers().value(0);
        const QString isp = QStringLiteral("@") + LabWorld::ispResolver();

        QElapsedTimer clock;
        clock.start();
        bool ok = true;
        ok &= run(QStringLiteral("dig"), {QStringLiteral("+trace"), root, domain, QStringLiteral("NS")}, verbose);
        ok &= run(QStringLiteral("dig"), {isp, domain, QStringLiteral("NS")}, verbose);
        QStringList nameServers = run(QStringLiteral("dig"), {QStringLiteral("+short"), isp, domain, QStringLiteral("NS")}, verbose, &ok)
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList addresses;
        for (const QString &ns : nameServers)
            addresses += run(QStringLiteral("dig"), {QStringLiteral("+short"), isp, ns, QStringLiteral("A")}, verbose, &ok).trimmed();
        ok &= run(QStringLiteral("dig"), {QStringLiteral("+trace"), root, domain, QStringLiteral("A")}, verbose);
        addresses += run(QStringLiteral("dig"), {QStringLiteral("+short"), isp, domain, QStringLiteral("A")}, verbose, &ok).trimmed();
        for (const QString &address : addresses)
            ok &= run(QStringLiteral("whois"), {QStringLiteral("-h"), ripeServer(), address}, verbose);
        ok &= run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                          QStringLiteral("-w"), QStringLiteral("%{http_code}\\n"),
                                          QStringLiteral("http://") + domain + QStringLiteral("/")}, verbose);
        cost.ms = clock.elapsed();
        cost.ok = ok;

        if (captured) {
            capture.stopInto(cost);
            if (verbose)
                out << "  queries: " << capture.questionLines().join(QStringLiteral("; ")) << Qt::endl;
        }
        cost.whoisConnections = whois.loggedQueries().size() - whoisBefore;
        cost.httpRequests = web.requestCount() - httpBefore;
        return cost;
    }

private:
    static QString ripeServer() { return QStringLiteral("whois.ripe.net"); }

    static bool run(const QString &program, const QStringList &args, bool verbose)
    {
        bool ok = true;
        run(program, args, verbose, &ok);
        return ok;
    }

    static QString run(const QString &program, const QStringList &args, bool verbose, bool *ok)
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

    QTemporaryDir work;
    LabWorld dns;
    WhoisResponder whois;
    NginxLab web;
    TlsLab tls;
};

QString breakdown(const Cost &c)
{
    QStringList parts;
    for (auto it = c.queriesByServer.cbegin(); it != c.queriesByServer.cend(); ++it)
        parts += QStringLiteral("%1 %2").arg(serverName(it.key())).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

void printRow(const QString &what, const Cost &c)
{
    out << QStringLiteral("%1 %2 ms  DNS %3 queries + %4 replies  WHOIS %5  HTTP %6  %7")
               .arg(what, -34)
               .arg(c.ms, 6)
               .arg(c.dnsQueries, 3)
               .arg(c.dnsReplies, 3)
               .arg(c.whoisConnections, 2)
               .arg(c.httpRequests, 2)
               .arg(c.ok ? QString() : QStringLiteral("(FAILED)"))
        << Qt::endl;
    out << QStringLiteral("%1   queries by server: %2").arg(QString(), -34).arg(breakdown(c)) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    bool verbose = false;
    QString domain = QStringLiteral("good.test");
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--runs") && !args.isEmpty())
            runs = std::max(1, args.takeFirst().toInt());
        else if (a == QLatin1String("--verbose"))
            verbose = true;
        else
            domain = a;
    }
    if (qEnvironmentVariable("ORVENA_LAB") != QLatin1String("1")) {
        say(QStringLiteral("refusing to run outside the isolated lab (tests/lab/lab-run)"));
        return 97;
    }

    Bench bench;
    if (!bench.start())
        return 98;

    out << "Diagnosis of " << domain << " in the lab (" << runs << " runs after one cold run)" << Qt::endl;
    // The first run also fills the ISP resolver's cache, so its datagrams
    // include Unbound's own walk; the later runs count the program alone.
    const Cost cold = bench.diagnose(domain, verbose);
    printRow(QStringLiteral("program, cold ISP cache"), cold);
    QList<qint64> times;
    Cost warm;
    for (int i = 0; i < runs; ++i) {
        warm = bench.diagnose(domain, false);
        times += warm.ms;
    }
    std::sort(times.begin(), times.end());
    printRow(QStringLiteral("program, warm ISP cache (last run)"), warm);
    QStringList timeTexts;
    for (qint64 t : times)
        timeTexts += QString::number(t);
    out << QStringLiteral("%1   start to verdict, ms, sorted: %2; median %3")
               .arg(QString(), -34).arg(timeTexts.join(QStringLiteral(" "))).arg(times.at(times.size() / 2))
        << Qt::endl;

    const Cost hand = bench.byHand(domain, verbose);
    printRow(QStringLiteral("by hand: dig +trace, whois, curl"), hand);
    return cold.ok && warm.ok && hand.ok ? 0 : 1;
}
