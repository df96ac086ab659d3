// orvena-batch-bench: the batch benchmark. A list of lab domains (by default
// 1000 zones: site001..site100 under each of the ten zones bench01.test to
// bench10.test, their sites spread over three of the hosting's ranges) is checked by
// orvena-check in the latency lab (every server behind the delaying proxy,
// 30 ms one-way by default): once as one batch (--from, --ndjson, --jobs),
// and once one domain per process, as many processes at once as the
// batch's jobs. For each it prints, from the proxy's log of every exchange,
// the program's DNS queries (per domain), WHOIS queries (and the ranges they
// asked about), HTTP connections, the wall time and the domains per second,
// and whether each domain's findings agree between the two.
//
//   orvena-batch-bench [--domains N] [--zones N] [--delay MS] [--jobs N] [--rate N]... [--keep DIR]
//
// Each --rate adds one batch run with that rate (default: one run at the
// program's default). Only inside the lab (tests/lab/lab-run --trust);
// scripts/bench-batch.sh builds and runs it.

#include "delaydriver.h"
#include "labguard.h"
#include "labworld.h"
#include "nginxlab.h"
#include "shadowaddress.h"
#include "tlslab.h"
#include "whoisresponder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// A lone run at 30 ms takes a few seconds; a batch of a thousand minutes.
constexpr int loneTimeoutMs = 120000;
constexpr int batchTimeoutMs = 3600 * 1000;
// How long the proxy may take to log the last connections closed.
constexpr int settleMs = 3000;

// One site address in each of three hosting ranges (tests/lab/README.md):
// good.test's, secure.test's (TLS) and moved.test's new one.
const QStringList siteAddresses{QStringLiteral("127.0.80.1"), QStringLiteral("127.0.83.1"), QStringLiteral("127.0.84.2")};

QTextStream out(stdout);

void say(const QString &text)
{
    QTextStream(stderr) << "orvena-batch-bench: " << text << Qt::endl;
}

// The parent zones, on the hosting's pair of servers (nsa, nsb.orvena.ru):
// bench01.test and up, each delegating its customers' zones.
QString parentName(int parent)
{
    return QStringLiteral("bench%1.test").arg(parent + 1, 2, 10, QLatin1Char('0'));
}

// The i-th customer's zone: site001.bench01.test, site001.bench02.test, ...
QString siteName(int i, int parents)
{
    return QStringLiteral("site%1.%2").arg(i / parents + 1, 3, 10, QLatin1Char('0')).arg(parentName(i % parents));
}

const QString soa = QStringLiteral("$TTL 3600\n@ IN SOA ns1.orvena.ru. hostmaster.orvena.ru. 2027010301 3600 900 604800 300\n");

QString parentText(int parent, int domains, int parents)
{
    QString text = soa + QStringLiteral("@ IN NS nsa.orvena.ru.\n@ IN NS nsb.orvena.ru.\n");
    for (int i = parent; i < domains; i += parents) {
        const QString label = siteName(i, parents).section(QLatin1Char('.'), 0, 0);
        text += QStringLiteral("%1 IN NS ns1.orvena.ru.\n%1 IN NS ns2.orvena.ru.\n").arg(label);
    }
    return text;
}

// A customer's zone on the hosting's two name servers, its site in one of
// the three ranges.
QString siteText(int i)
{
    const QString address = siteAddresses.at(i % siteAddresses.size());
    return soa + QStringLiteral("@ IN NS ns1.orvena.ru.\n@ IN NS ns2.orvena.ru.\n@ IN A %1\nwww IN A %1\n").arg(address);
}

// The delaying proxy, and what its log says the program sent.
class Proxy : public DelayProxy
{
public:
    using DelayProxy::DelayProxy;

    // What the program sent in [from, to] (seconds since the epoch): the
    // ISP resolver's own queries upstream are left out.
    struct Counts
    {
        int dns = 0;
        int whois = 0;
        int http = 0;
        QStringList whoisRanges;   // the /24 of each WHOIS query's address
    };
    Counts count(double from, double to) const
    {
        Counts c;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return c;
        const QString isp = shadowAddress(LabWorld::ispResolver()) + QLatin1Char(':');
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const double start = o.value(QLatin1String("start")).toDouble();
            if (o.isEmpty() || o.value(QLatin1String("open")).toBool() || start < from || start > to)
                continue;
            if (o.value(QLatin1String("client")).toString().startsWith(isp))
                continue;
            const int port = o.value(QLatin1String("front")).toString().section(QLatin1Char(':'), 1).toInt();
            if (port == 53) {
                ++c.dns;
            } else if (port == 43) {
                ++c.whois;
                const QString address = o.value(QLatin1String("first")).toString().section(QLatin1Char(' '), -1).trimmed();
                c.whoisRanges << address.section(QLatin1Char('.'), 0, 2);
            } else {
                ++c.http;
            }
        }
        return c;
    }

};

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The findings of each domain of --ndjson output, "severity code" sorted, by domain.
QMap<QString, QStringList> findingsOf(const QByteArray &ndjson)
{
    QMap<QString, QStringList> found;
    for (const QByteArray &line : ndjson.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        QStringList codes;
        for (const QJsonValue &f : o.value(QLatin1String("findings")).toArray())
            codes << f.toObject().value(QLatin1String("severity")).toString() + QLatin1Char(' ')
                         + f.toObject().value(QLatin1String("code")).toString();
        codes.sort();
        found.insert(o.value(QLatin1String("domain")).toString(), codes);
    }
    return found;
}

struct Row
{
    QString what;
    double seconds = 0;
    Proxy::Counts counts;
    QMap<QString, QStringList> findings;
    int failedProcesses = 0;
};

Row runBatch(const Proxy &proxy, const QString &program, const QString &list, int jobs, int rate, int domains)
{
    Row row;
    row.what = QStringLiteral("one batch, --jobs %1, --rate %2").arg(jobs).arg(rate);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--from"), list, QStringLiteral("--ndjson"), QStringLiteral("-q"),
                     QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--rate"), QString::number(rate)};
    const double from = now();
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    QByteArray ndjson;
    while (!process.waitForFinished(1000)) {
        ndjson += process.readAllStandardOutput();
        if (clock.elapsed() > batchTimeoutMs) {
            process.kill();
            break;
        }
    }
    ndjson += process.readAllStandardOutput();
    row.seconds = double(clock.elapsed()) / 1000.0;
    QThread::msleep(settleMs);
    row.counts = proxy.count(from, now());
    row.findings = findingsOf(ndjson);
    row.failedProcesses = process.exitStatus() == QProcess::NormalExit && process.exitCode() < 64 ? 0 : 1;
    if (row.findings.size() != domains)
        say(QStringLiteral("the batch gave %1 of %2 domains").arg(row.findings.size()).arg(domains));
    return row;
}

Row runOneByOne(const Proxy &proxy, const QString &program, const QStringList &domains, int atOnce)
{
    Row row;
    row.what = QStringLiteral("one domain per process, %1 at once").arg(atOnce);
    const double from = now();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> running;
    qsizetype next = 0;
    QByteArray ndjson;
    while (next < domains.size() || !running.empty()) {
        while (next < domains.size() && int(running.size()) < atOnce) {
            auto process = std::make_unique<QProcess>();
            process->start(program, {QStringLiteral("--ndjson"), QStringLiteral("-q"), domains.at(next++)});
            running.push_back(std::move(process));
        }
        // Reap whatever ended; wait a little on the oldest otherwise.
        running.front()->waitForFinished(20);
        for (auto it = running.begin(); it != running.end();) {
            QProcess &p = **it;
            if (p.state() == QProcess::NotRunning) {
                ndjson += p.readAllStandardOutput();
                if (p.exitStatus() != QProcess::NormalExit || p.exitCode() >= 64)
                    ++row.failedProcesses;
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        if (clock.elapsed() > qint64(domains.size()) * loneTimeoutMs)
            break;
    }
    row.seconds = double(clock.elapsed()) / 1000.0;
    QThread::msleep(settleMs);
    row.counts = proxy.count(from, now());
    row.findings = findingsOf(ndjson);
    return row;
}

} // namespace

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int domainCount = 1000;
    int zones = 10;
    int delay = 30;
    int jobs = 64;
    QList<int> rates;
    QString program = QStringLiteral(ORVENA_CHECK_PROGRAM);
    QString keep;   // a folder for the proxy's log, to look at afterwards
    auto number = [&args](int low) { return std::max(low, args.takeFirst().toInt()); };
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--domains") && !args.isEmpty())
            domainCount = number(1);
        else if (a == QLatin1String("--zones") && !args.isEmpty())
            zones = number(1);
        else if (a == QLatin1String("--delay") && !args.isEmpty())
            delay = number(0);
        else if (a == QLatin1String("--jobs") && !args.isEmpty())
            jobs = number(1);
        else if (a == QLatin1String("--rate") && !args.isEmpty())
            rates << number(1);
        else if (a == QLatin1String("--program") && !args.isEmpty())
            program = args.takeFirst();
        else if (a == QLatin1String("--keep") && !args.isEmpty())
            keep = args.takeFirst();
        else {
            say(QStringLiteral("usage: orvena-batch-bench [--domains N] [--zones N] [--delay MS] [--jobs N] [--rate N]... [--program PATH] [--keep DIR]"));
            return 2;
        }
    }
    if (rates.isEmpty())
        rates << 50;
    if (qEnvironmentVariable("ORVENA_LAB") != QLatin1String("1")) {
        say(QStringLiteral("refusing to run outside the isolated lab (tests/lab/lab-run --trust)"));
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
    // The parents on nsa and nsb (delegated from test.), the customers'
    // zones on ns1 and ns2.
    QMap<QString, QString> parentZones;
    QMap<QString, QString> siteZones;
    QString test = world.zoneText(QStringLiteral("test"));
    for (int parent = 0; parent < zones; ++parent) {
        parentZones.insert(parentName(parent), parentText(parent, domainCount, zones));
        test += QStringLiteral("%1. IN NS nsa.orvena.ru.\n%1. IN NS nsb.orvena.ru.\n").arg(parentName(parent));
    }
    for (int i = 0; i < domainCount; ++i)
        siteZones.insert(siteName(i, zones), siteText(i));
    if (!world.addZones(LabWorld::Group::PairA, parentZones) || !world.addZones(LabWorld::Group::PairB, parentZones)
        || !world.addZones(LabWorld::Group::Hosting, siteZones) || !world.setZone(QStringLiteral("test"), test)) {
        say(QStringLiteral("bench zones: ") + world.errorText());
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
    if (!tls.start()) {
        say(QStringLiteral("TLS sites: ") + tls.errorText());
        return 98;
    }
    Proxy proxy(work.filePath(QStringLiteral("proxy.log")));
    if (!proxy.start(delay, DelayProxy::webAddresses())) {
        say(QStringLiteral("the delaying proxy did not start"));
        return 98;
    }

    QStringList domains;
    for (int i = 0; i < domainCount; ++i)
        domains << siteName(i, zones);
    const QString list = work.filePath(QStringLiteral("domains.txt"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly) || file.write((domains.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
            say(QStringLiteral("cannot write ") + list);
            return 98;
        }
    }

    say(QStringLiteral("%1 domains over %2 zones, %3 ms one-way; warming the ISP resolver's cache").arg(domainCount).arg(zones).arg(delay));
    // Unmeasured: both measured runs then find the ISP resolver's cache warm.
    runBatch(proxy, program, list, jobs, 100000, domainCount);

    QList<Row> rows;
    say(QStringLiteral("one domain per process"));
    rows << runOneByOne(proxy, program, domains, jobs);
    for (int rate : rates) {
        say(QStringLiteral("one batch at --rate %1").arg(rate));
        rows << runBatch(proxy, program, list, jobs, rate, domainCount);
    }

    const Row &lone = rows.first();
    out << QStringLiteral("| run | wall | domains/s | DNS queries | per domain (of one per process) | WHOIS queries (ranges) | HTTP connections | findings as alone |")
        << Qt::endl
        << QStringLiteral("|---|---|---|---|---|---|---|---|") << Qt::endl;
    bool ok = true;
    for (const Row &r : rows) {
        int same = 0;
        for (auto it = r.findings.cbegin(); it != r.findings.cend(); ++it)
            same += lone.findings.value(it.key()) == it.value() ? 1 : 0;
        const QSet<QString> ranges(r.counts.whoisRanges.cbegin(), r.counts.whoisRanges.cend());
        QStringList rangeList(ranges.cbegin(), ranges.cend());
        rangeList.sort();
        out << QStringLiteral("| %1 | %2 s | %3 | %4 | %5 | %6 (%7) | %8 | %9 of %10 |")
                   .arg(r.what)
                   .arg(r.seconds, 0, 'f', 1)
                   .arg(double(domainCount) / r.seconds, 0, 'f', 1)
                   .arg(r.counts.dns)
                   .arg(QStringLiteral("%1 (%2 %)").arg(double(r.counts.dns) / domainCount, 0, 'f', 1)
                            .arg(lone.counts.dns ? 100.0 * r.counts.dns / lone.counts.dns : 0.0, 0, 'f', 0))
                   .arg(r.counts.whois)
                   .arg(rangeList.join(QStringLiteral(", ")))
                   .arg(r.counts.http)
                   .arg(same)
                   .arg(domainCount)
            << Qt::endl;
        ok = ok && r.failedProcesses == 0 && r.findings.size() == domainCount;
    }
    // Where a batch and the lone runs disagree, what each found.
    for (const Row &r : rows.mid(1)) {
        int shown = 0;
        for (auto it = r.findings.cbegin(); it != r.findings.cend() && shown < 10; ++it) {
            if (lone.findings.value(it.key()) == it.value())
                continue;
            ++shown;
            out << QStringLiteral("%1: %2\n  batch: %3\n  alone: %4").arg(r.what, it.key(), it.value().join(QStringLiteral(", ")),
                                                                      lone.findings.value(it.key()).join(QStringLiteral(", ")))
                << Qt::endl;
        }
    }
    if (!keep.isEmpty())
        QFile::copy(work.filePath(QStringLiteral("proxy.log")), keep + QStringLiteral("/proxy.log"));
    return ok ? 0 : 1;
}
