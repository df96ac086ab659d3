#ifndef HOSTINGMEMBERSHIP_H
#define HOSTINGMEMBERSHIP_H

#include <QString>
#include <QStringList>

class PhaseOutput;
class RunClients;

// Whether an address lies in the hosting provider's network, as the RIPE
// database registers it.
namespace HostingMembership {

enum class Result {
    Member,    // the answer names the provider's network
    Foreign,   // a usable answer names another network
    Unknown,   // no usable answer (time-out, refusal, empty, cut, "%ERROR")
};

// Asks the RIPE database about address and judges its answer.
Result check(PhaseOutput &out, RunClients &clients, const QString &address);

// What a WHOIS answer (decoded, cut at its first NUL) says of address:
// Unknown unless it is usable (Whois::isUsableAnswer); else Member when the
// netname: of the inetnum:/inet6num: object that covers the address is one
// of hostingNetnames(), compared whole and without regard to letter case,
// and Foreign otherwise. No other attribute (remarks:, descr:, ...) and no
// other object counts.
Result judge(const QString &answer, const QString &address);

// The hosting provider's network names in the RIPE database (build-time
// setting HOSTING_NETNAMES).
QStringList hostingNetnames();

// Site addresses (one record type's) checked side by side, one WHOIS
// connection each and at most maxAtOnce at a time, each logged and
// reported in the addresses' order. The lines take the address as %1.
struct Wording
{
    QString memberLine;
    QString foreignLine;
    QString foreignCode;  // the finding of a foreign address
};
constexpr int maxAtOnce = 8;
// True when some address is foreign. Stops (false, with what was reported
// so far) once the run is asked to stop.
bool checkAll(PhaseOutput &out, RunClients &clients, const QStringList &addresses, const Wording &wording);

} // namespace HostingMembership

#endif
