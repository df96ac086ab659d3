#include "webproxy.h"

#include "scriptpeer.h"

WebProxy::~WebProxy() { stop(); }

bool WebProxy::start(const QString &logFile)
{
    stop();
    lastError.clear();
    log = logFile;
    const QStringList arguments{QStringLiteral(ORVENA_LAB_DIR "/proxy/webproxy.py"),
                                QStringLiteral("--address"), address(),
                                QStringLiteral("--port"), QString::number(port),
                                QStringLiteral("--log"), log,
                                QStringLiteral("--map"), QStringLiteral("refused.test=127.0.80.1"),
                                QStringLiteral("--map"), QStringLiteral("www.refused.test=127.0.80.1"),
                                QStringLiteral("--deny"), QStringLiteral("good.test")};
    return ScriptPeer::start(process, arguments, QStringLiteral("the web proxy on %1:%2").arg(address()).arg(port),
                             &lastError);
}

void WebProxy::stop()
{
    ScriptPeer::stop(process);
}

QStringList WebProxy::requests() const
{
    return ScriptPeer::logLines(log);
}
