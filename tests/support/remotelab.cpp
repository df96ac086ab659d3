#include "remotelab.h"

#include "labworld.h"
#include "scripteddnsserver.h"
#include "tlslab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int readyTimeoutMs = 10000;
constexpr int stopTimeoutMs = 3000;

const QString front = QStringLiteral("127.0.75.1");
const QStringList instances = {QStringLiteral("127.0.75.11"), QStringLiteral("127.0.75.12")};
const QString dataCentre = QStringLiteral("127.0.54.1");
const QString publicA = QStringLiteral("127.0.55.1");
const QString noEdns = QStringLiteral("127.0.55.3");
// How long the resolver without EDNS waits for the one it passes questions to.
constexpr int relayWaitMs = 2000;
// The check service's own addresses toward the sites that tell it apart
// (remote.conf.in): the data centre's resolver gives these.
const QStringList serviceSources = {QStringLiteral("127.0.86.2"), QStringLiteral("127.0.86.4")};

bool addLoopbackAddress(const QString &address)
{
    return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("replace"),
                                                    address + QStringLiteral("/32"), QStringLiteral("dev"),
                                                    QStringLiteral("lo")})
           == 0;
}

// True once a query for localhost (which Unbound answers itself) gets a reply.
bool resolverAnswers(const QString &address, const QDeadlineTimer &deadline)
{
    QUdpSocket socket;
    socket.connectToHost(QHostAddress(address), 53);
    if (!socket.waitForConnected(500))
        return false;
    while (!deadline.hasExpired()) {
        QByteArray query(12, '\0');
        qToBigEndian<quint16>(quint16(QRandomGenerator::global()->bounded(1, 65536)), query.data());
        qToBigEndian<quint16>(0x0100, query.data() + 2);   // RD
        qToBigEndian<quint16>(1, query.data() + 4);
        query += QByteArray("\x09localhost\x00\x00\x01\x00\x01", 15);
        socket.write(query);
        if (socket.waitForReadyRead(200) && socket.bytesAvailable() > 0)
            return true;
    }
    return false;
}

// A resolver (or the firewall before it) that drops what carries an OPT
// record (RFC 6891 6.1.1: in the additional section, ARCOUNT at offset 10)
// and passes every plain question on to Lab A, as it was asked.
QList<QByteArray> relayPlain(const QByteArray &query)
{
    if (query.size() < 12 || qFromBigEndian<quint16>(query.constData() + 10) != 0)
        return {};
    QUdpSocket socket;
    socket.connectToHost(QHostAddress(publicA), 53);
    if (!socket.waitForConnected(relayWaitMs) || socket.write(query) != query.size()
        || !socket.waitForReadyRead(relayWaitMs))
        return {};
    return {socket.readAll()};
}

bool accepts(const QString &address, quint16 port, const QDeadlineTimer &deadline)
{
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(address), port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

struct RemoteLab::Daemon
{
    QString name;
    QProcess process;
};

RemoteLab::RemoteLab(const TlsLab &tls) : tls(tls) {}

RemoteLab::~RemoteLab()
{
    stop();
}

QString RemoteLab::serviceUrl() { return QStringLiteral("https://check.orvena.test/v1/check"); }
QString RemoteLab::publicResolvers() { return QStringLiteral("Lab A=127.0.55.1;Lab B=127.0.55.2"); }
QString RemoteLab::dataCentreResolver() { return dataCentre; }
QString RemoteLab::noEdnsResolver() { return noEdns; }

bool RemoteLab::launch(Daemon &daemon, const QString &program, const QStringList &arguments)
{
    daemon.process.setProcessChannelMode(QProcess::MergedChannels);
    daemon.process.setStandardOutputFile(dir.filePath(daemon.name + QStringLiteral(".log")));
    // A daemon must not outlive a test that dies.
    daemon.process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.process.start(program, arguments);
    if (!daemon.process.waitForStarted(readyTimeoutMs)) {
        lastError = QStringLiteral("%1 did not start: %2").arg(daemon.name, daemon.process.errorString());
        return false;
    }
    return true;
}

bool RemoteLab::startUnbound(const QString &name, const QString &address, const QString &extra)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    QString clause;
    QFile config(folder + QStringLiteral("/unbound.conf"));
    if (!LabWorld::unboundServerClause(address, folder, &clause) || !config.open(QIODevice::WriteOnly)) {
        lastError = QStringLiteral("cannot write the configuration of ") + name;
        return false;
    }
    config.write((clause + QStringLiteral("  module-config: \"iterator\"\n") + extra
                  + QStringLiteral("remote-control:\n  control-enable: no\n"))
                     .toUtf8());
    config.close();
    auto daemon = std::make_unique<Daemon>();
    daemon->name = name;
    if (!launch(*daemon, QStringLiteral("unbound"),
                {QStringLiteral("-d"), QStringLiteral("-p"), QStringLiteral("-c"), config.fileName()}))
        return false;
    daemons.push_back(std::move(daemon));
    if (!resolverAnswers(address, QDeadlineTimer(readyTimeoutMs))) {
        lastError = QStringLiteral("%1 on %2 does not answer").arg(name, address);
        return false;
    }
    return true;
}

bool RemoteLab::startCheckd(const QString &address)
{
    const QString name = QStringLiteral("checkd-") + address;
    const QString path = dir.filePath(name + QStringLiteral(".conf"));
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly)) {
        lastError = QStringLiteral("cannot write ") + path;
        return false;
    }
    // The lab's web ranges are let through; the limit per client is high,
    // since every check of the lab comes from 127.0.0.1 (tst_checkd keeps
    // the real one).
    config.write(QStringLiteral("[checkd]\n"
                                "listen = %1\n"
                                "port = 8091\n"
                                "resolver = %2\n"
                                "trusted_proxies = 127.0.0.1/32\n"
                                "allow_ranges = 127.0.80.0/20\n"
                                "management_ranges = 127.0.95.0/24\n"
                                "max_checks = 32\n"
                                "checks_per_minute = 1000\n")
                     .arg(address, dataCentre)
                     .toUtf8());
    config.close();
    auto daemon = std::make_unique<Daemon>();
    daemon->name = name;
    if (!launch(*daemon, checkd, {QStringLiteral("--config"), path}))
        return false;
    daemons.push_back(std::move(daemon));
    if (!accepts(address, 8091, QDeadlineTimer(readyTimeoutMs))) {
        lastError = QStringLiteral("orvena-checkd on %1 does not accept connections").arg(address);
        return false;
    }
    return true;
}

bool RemoteLab::startNginx()
{
    QFile in(QStringLiteral(ORVENA_LAB_DIR "/nginx/remote.conf.in"));
    if (!in.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("cannot read ") + in.fileName();
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("@DIR@"), dir.path()).replace(QStringLiteral("@CERTS@"), tls.certificateDirectory());
    QDir().mkpath(dir.filePath(QStringLiteral("blocked")));
    QFile page(dir.filePath(QStringLiteral("blocked/index.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write("blocked.test\n") < 0) {
        lastError = QStringLiteral("cannot write ") + page.fileName();
        return false;
    }
    page.close();
    QFile out(dir.filePath(QStringLiteral("nginx.conf")));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
        lastError = QStringLiteral("cannot write ") + out.fileName();
        return false;
    }
    out.close();
    auto daemon = std::make_unique<Daemon>();
    daemon->name = QStringLiteral("nginx");
    if (!launch(*daemon, QStringLiteral("nginx"),
                {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), out.fileName(), QStringLiteral("-e"),
                 dir.filePath(QStringLiteral("error.log"))}))
        return false;
    daemons.push_back(std::move(daemon));
    const QDeadlineTimer deadline(readyTimeoutMs);
    const struct { const char *address; quint16 port; } served[] = {
        {"127.0.75.1", 443}, {"127.0.86.1", 80}, {"127.0.86.3", 80}, {"127.0.86.5", 80}, {"127.0.86.6", 443}, {"127.0.86.7", 443},
    };
    for (const auto &s : served) {
        if (!accepts(QLatin1String(s.address), s.port, deadline)) {
            QFile log(dir.filePath(QStringLiteral("error.log")));
            log.open(QIODevice::ReadOnly);
            lastError = QStringLiteral("nginx does not answer on %1: %2").arg(QLatin1String(s.address),
                                                                               QString::fromLocal8Bit(log.readAll()));
            return false;
        }
    }
    return true;
}

bool RemoteLab::start()
{
    lastError.clear();
    if (!dir.isValid()) {
        lastError = QStringLiteral("no temporary folder");
        return false;
    }
    if (checkd.isEmpty()) {
        lastError = QStringLiteral("no orvena-checkd given (setCheckdProgram)");
        return false;
    }
    for (const QString &address : serviceSources) {
        if (!addLoopbackAddress(address)) {
            lastError = QStringLiteral("cannot add %1 to the loopback interface").arg(address);
            return false;
        }
    }
    // The data centre's resolver gives the service the sites' second
    // addresses; everything else it resolves from the lab's roots.
    const QString dataCentreExtra = QStringLiteral("  local-zone: \"blocked.test.\" transparent\n"
                                                   "  local-data: \"blocked.test. 3600 IN A 127.0.86.2\"\n"
                                                   "  local-zone: \"redirected.test.\" transparent\n"
                                                   "  local-data: \"redirected.test. 3600 IN A 127.0.86.4\"\n");
    if (!startUnbound(QStringLiteral("datacentre"), dataCentre, dataCentreExtra)
        || !startUnbound(QStringLiteral("public-a"), QStringLiteral("127.0.55.1"), QString())
        || !startUnbound(QStringLiteral("public-b"), QStringLiteral("127.0.55.2"), QString()))
        return false;
    withoutEdns = std::make_unique<ScriptedDnsServer>(noEdns, relayPlain);
    if (!withoutEdns->start()) {
        lastError = QStringLiteral("the resolver without EDNS: ") + withoutEdns->errorText();
        return false;
    }
    for (const QString &address : instances) {
        if (!startCheckd(address))
            return false;
    }
    return startNginx();
}

void RemoteLab::stopService()
{
    for (auto &daemon : daemons) {
        if (daemon->name.startsWith(QLatin1String("checkd-")) && daemon->process.state() != QProcess::NotRunning) {
            daemon->process.terminate();
            daemon->process.waitForFinished(stopTimeoutMs);
        }
    }
}

void RemoteLab::stop()
{
    withoutEdns.reset();
    for (auto it = daemons.rbegin(); it != daemons.rend(); ++it) {
        QProcess &process = (*it)->process;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        if (!process.waitForFinished(stopTimeoutMs)) {
            process.kill();
            process.waitForFinished(stopTimeoutMs);
        }
    }
    daemons.clear();
}

QStringList RemoteLab::serviceLog() const
{
    QStringList lines;
    for (const QString &address : instances) {
        QFile log(dir.filePath(QStringLiteral("checkd-%1.log").arg(address)));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (line.startsWith(QLatin1String("client=")))
                    lines << line;
            }
        }
    }
    return lines;
}
