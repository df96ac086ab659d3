#include "scenariosuite.h"

#include "dns.h"
#include "labworld.h"
#include "publicresolvers.h"
#include "remotecheck.h"
#include "remotelab.h"
#include "scenariolab.h"
#include "tlscheck.h"
#include "tlslab.h"
#include "trustanchor.h"

#include <QRegularExpression>
#include <QThread>
#include <QUrl>

bool ScenarioSuite::start(ScenarioLab &lab, std::unique_ptr<RemoteLab> &remote, const QString &checkdProgram,
                          QString *error)
{
    if (!lab.start() || !lab.prepareStaleViews()) {
        *error = lab.errorText();
        return false;
    }
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
    remote = std::make_unique<RemoteLab>(lab.tls());
    remote->setCheckdProgram(checkdProgram);
    if (!remote->start()) {
        *error = remote->errorText();
        return false;
    }
    return true;
}

QString ScenarioSuite::handshakeError(const QString &host)
{
    TlsCheckResult result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = TlsCheck().check(host); }));
    thread->start();
    thread->wait();
    return result.problems.isEmpty() ? QString() : result.problems.first().detail;
}

LabScenarios::LabFacts ScenarioSuite::labFacts(ScenarioLab &lab)
{
    TlsLab &tls = lab.tls();
    LabScenarios::LabFacts facts;
    facts.certificateExpiry = [&tls](const QString &host) { return tls.leafCertificate(host).expiryDate(); };
    facts.certificateStart = [&tls](const QString &host) { return tls.leafCertificate(host).effectiveDate(); };
    facts.handshakeError = handshakeError;
    facts.dsKeyTag = [&lab](const QString &zone) {
        return lab.world().signedZoneDs(zone).split(QRegularExpression(QStringLiteral("\\s+"))).value(4);
    };
    return facts;
}

RemoteSettings::RemoteSettings(bool service, const QString &resolvers)
{
    RemoteCheck::setServiceUrl(service ? QUrl(RemoteLab::serviceUrl()) : QUrl());
    PublicResolvers::setList(PublicResolvers::parse(resolvers));
}

RemoteSettings::~RemoteSettings()
{
    RemoteCheck::setServiceUrl(QUrl());
    PublicResolvers::setList({});
}
