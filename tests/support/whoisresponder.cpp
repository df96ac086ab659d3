#include "whoisresponder.h"

#include "scriptpeer.h"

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

    return ScriptPeer::start(process, arguments,
                             QStringLiteral("WHOIS responder on %1:%2").arg(address).arg(port), &lastError);
}

void WhoisResponder::stop()
{
    ScriptPeer::stop(process);
}

QStringList WhoisResponder::loggedQueries() const
{
    return ScriptPeer::logLines(logFile);
}
