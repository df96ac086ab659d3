#include "delaydriver.h"

#include "labworld.h"
#include "scriptpeer.h"
#include "shadowaddress.h"
#include "whoisresponder.h"

#include <QFile>
#include <QRegularExpression>

bool DelayProxy::start(int delayMs, const QStringList &web)
{
    QStringList args{QStringLiteral(ORVENA_LAB_DIR "/delayproxy.py"), QStringLiteral("--log"), log,
                     QStringLiteral("--delay-ms"), QString::number(delayMs)};
    for (LabWorld::Server s : {LabWorld::Server::Root, LabWorld::Server::Tld, LabWorld::Server::Ns1,
                               LabWorld::Server::Ns2, LabWorld::Server::Foreign, LabWorld::Server::Isp,
                               LabWorld::Server::NsA, LabWorld::Server::NsB}) {
        for (const QString &address : LabWorld::addresses(s)) {
            const QString pair = QStringLiteral("%1:53=%2:53").arg(address, shadowAddress(address));
            args << QStringLiteral("--udp") << pair << QStringLiteral("--tcp") << pair;
        }
    }
    const QString whois = QLatin1String(WhoisResponder::ripeAddress);
    args << QStringLiteral("--tcp") << QStringLiteral("%1:43=%2:43").arg(whois, shadowAddress(whois));
    for (const QString &front : web)
        args << QStringLiteral("--tcp") << QStringLiteral("%1=%2").arg(front, shadowAddress(front));
    QString error;
    if (ScriptPeer::start(process, args, QStringLiteral("the delaying proxy"), &error))
        return true;
    qWarning("%s", qPrintable(error));
    return false;
}

void DelayProxy::stop()
{
    ScriptPeer::stop(process);
}

QStringList DelayProxy::webAddresses()
{
    QStringList found;
    for (const char *config : {ORVENA_LAB_DIR "/nginx/nginx.conf.in", ORVENA_LAB_DIR "/nginx/tls.conf.in"}) {
        QFile file(QString::fromLatin1(config));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Each address and port once: the proxy binds each (8080 and the
        // like stay unproxied).
        const QRegularExpression listen(QStringLiteral("listen (127\\.0\\.[0-9.]+:(80|443))[ ;]"));
        auto it = listen.globalMatch(QString::fromLatin1(file.readAll()));
        while (it.hasNext())
            found << it.next().captured(1);
    }
    found.removeDuplicates();
    return found;
}
