#include "scriptpeer.h"

#include <QDeadlineTimer>
#include <QFile>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace ScriptPeer {

bool start(QProcess &process, const QStringList &arguments, const QString &what, QString *error)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A peer must not outlive a test that crashes (it would hold the test's
    // output open and keep its address bound).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process.start(QStringLiteral("python3"), arguments);
    if (!process.waitForStarted(readyTimeoutMs)) {
        *error = QStringLiteral("python3 did not start for %1: %2").arg(what, process.errorString());
        return false;
    }
    // The script prints "ready" once it is bound (and listening, where it listens).
    QDeadlineTimer deadline(readyTimeoutMs);
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (deadline.hasExpired() || process.state() != QProcess::Running) {
            *error = QStringLiteral("%1 not ready (exit code %2)").arg(what).arg(process.exitCode());
            stop(process);
            return false;
        }
        process.waitForReadyRead(int(deadline.remainingTime()));
        out += process.readAllStandardOutput();
    }
    return true;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ScriptPeer
