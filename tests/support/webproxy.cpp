#include "webproxy.h"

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

WebProxy::~WebProxy() { stop(); }

bool WebProxy::start(const QString &logFile)
{
    stop();
    lastError.clear();
    log = logFile;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The proxy must not outlive a test that crashes.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process.start(QStringLiteral("python3"),
                  {QStringLiteral(ORVENA_LAB_DIR "/proxy/webproxy.py"), QStringLiteral("--address"), address(),
                   QStringLiteral("--port"), QString::number(port), QStringLiteral("--log"), log,
                   QStringLiteral("--map"), QStringLiteral("refused.test=127.0.80.1"),
                   QStringLiteral("--map"), QStringLiteral("www.refused.test=127.0.80.1"),
                   QStringLiteral("--deny"), QStringLiteral("good.test")});
    QDeadlineTimer deadline(readyTimeoutMs);
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            lastError = QStringLiteral("the web proxy on %1:%2 is not ready").arg(address()).arg(port);
            stop();
            return false;
        }
        process.waitForReadyRead(int(deadline.remainingTime()));
        out += process.readAllStandardOutput();
    }
    return true;
}

void WebProxy::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QStringList WebProxy::requests() const
{
    QFile file(log);
    if (log.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
