#include "whoisresponder.h"

#include <QDeadlineTimer>
#include <QFile>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// Python starts in well under a second; more means something is wrong.
constexpr int readyTimeoutMs = 5000;
}

WhoisResponder::~WhoisResponder() { stop(); }

QString WhoisResponder::scriptPath()
{
    return QStringLiteral(ORVENA_LAB_DIR "/whois/whoisresponder.py");
}

QString WhoisResponder::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Normal: return QStringLiteral("normal");
    case Mode::Hang: return QStringLiteral("hang");
    case Mode::Refuse: return QStringLiteral("refuse");
    case Mode::Stall: return QStringLiteral("stall");
    case Mode::Close: return QStringLiteral("close");
    case Mode::Nul: return QStringLiteral("nul");
    case Mode::High: return QStringLiteral("high");
    case Mode::Slow: return QStringLiteral("slow");
    case Mode::NulBeforeNetname: return QStringLiteral("nulnet");
    case Mode::Denied: return QStringLiteral("denied");
    case Mode::Registry: return QStringLiteral("registry");
    }
    return {};
}

void WhoisResponder::addRange(const QString &cidr, const QString &netname)
{
    extraArguments << QStringLiteral("--range") << cidr + QLatin1Char('=') + netname;
}

bool WhoisResponder::start(Mode mode, const QString &address, quint16 port)
{
    stop();
    lastError.clear();
    QStringList arguments{scriptPath(), QStringLiteral("--mode"), modeName(mode),
                          QStringLiteral("--address"), address,
                          QStringLiteral("--port"), QString::number(port)};
    if (!logFile.isEmpty())
        arguments << QStringLiteral("--log") << logFile;
    arguments << extraArguments;

    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The responder must not outlive a test that crashes (it would hold the
    // test's output open and keep its address bound).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process.start(QStringLiteral("python3"), arguments);
    if (!process.waitForStarted(readyTimeoutMs)) {
        lastError = QStringLiteral("python3 did not start: ") + process.errorString();
        return false;
    }
    // The script prints "ready" once it is bound (and listening, where the
    // mode listens).
    QDeadlineTimer deadline(readyTimeoutMs);
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (deadline.hasExpired() || process.state() != QProcess::Running) {
            lastError = QStringLiteral("WHOIS responder on %1:%2 not ready (exit code %3)")
                            .arg(address).arg(port).arg(process.exitCode());
            stop();
            return false;
        }
        process.waitForReadyRead(int(deadline.remainingTime()));
        out += process.readAllStandardOutput();
    }
    return true;
}

void WhoisResponder::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QStringList WhoisResponder::loggedQueries() const
{
    QFile file(logFile);
    if (logFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
