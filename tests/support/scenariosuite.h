#ifndef SCENARIOSUITE_H
#define SCENARIOSUITE_H

#include "labscenarios.h"

#include <QString>

#include <memory>

class RemoteLab;
class ScenarioLab;

// What the worker's and the window's scenario suites share around the lab's
// cases: the lab started as the diagnosis needs it, the view from outside
// beside it, and the lab's facts the case table's texts name.
namespace ScenarioSuite {

// Starts lab (with the ISP's stale copies in place), points the walk at the
// lab's roots and trust anchor, then starts the view from outside (the check
// service of checkdProgram, the public resolvers), which must come after the
// stale copies: the public resolvers have seen none of them. False with
// *error when something did not start.
bool start(ScenarioLab &lab, std::unique_ptr<RemoteLab> &remote, const QString &checkdProgram, QString *error);

// Qt's words for a failed handshake with host, as a check from a worker
// thread (as the diagnosis makes it) gets them.
QString handshakeError(const QString &host);

// The lab's facts the table's texts need: the certificates and the signed
// zones' keys made at its start, Qt's words for a failed handshake.
LabScenarios::LabFacts labFacts(ScenarioLab &lab);

} // namespace ScenarioSuite

// The check service and the public resolvers for one test, as a lab build
// would have them compiled in; none again afterwards.
class RemoteSettings
{
public:
    RemoteSettings(bool service, const QString &resolvers);
    ~RemoteSettings();
    RemoteSettings(const RemoteSettings &) = delete;
    RemoteSettings &operator=(const RemoteSettings &) = delete;
};

#endif
