#ifndef VIEWS_H
#define VIEWS_H

#include "phaseoutput.h"

#include <QString>
#include <QVariantList>
#include <QStringList>

#include <functional>

#include <memory>

class Aside;
class DnsResponse;
class RunClients;
class StopToken;
struct RunFacts;

// What the ISP's resolver answered to one question asked ahead, with the
// lines and messages of asking it (Views::ProviderAhead::keep()).
struct ProviderAsked
{
    QString zone;
    quint16 type = 0;
    std::shared_ptr<const DnsResponse> response;
    bool noServer = false;
    QList<RunEvent> events;
};

// The two views of one record type of the run's zone: walked from the root
// servers, and as the ISP's resolver (the machine's configured server)
// gives it; and the one comparison of them that the NS, A and AAAA checks
// share.
namespace Views {

// The walk's view.
std::unique_ptr<DnsResponse> walked(PhaseOutput &out, RunClients &clients, const QString &zone, quint16 type);

// The ISP's view; when the computer names no DNS server, logs so, sets
// *noServer and returns null without asking anyone.
std::unique_ptr<DnsResponse> provider(PhaseOutput &out, RunClients &clients, const QString &zone, quint16 type,
                                      bool *noServer);

// The ISP's view asked beside the walk: the question goes out when this is
// made, and take() gives what provider() would give at that point, its
// lines appended there. Made with what an earlier phase asked and kept
// (keep()) for the same zone and type, it asks nothing and take() gives that.
class ProviderAhead
{
public:
    ProviderAhead(RunClients &clients, const QString &zone, quint16 type,
                  std::shared_ptr<const ProviderAsked> earlier = nullptr);
    ~ProviderAhead();
    // Asks anew when the walk has moved the check to another zone since.
    std::shared_ptr<const DnsResponse> take(PhaseOutput &out, RunClients &clients, const QString &zone, bool *noServer);
    // The answer with its lines, for a later phase's ProviderAhead; null
    // when the check has moved to another zone.
    std::shared_ptr<const ProviderAsked> keep(RunClients &clients, const QString &zone);

private:
    struct State;
    std::shared_ptr<State> state;
    std::unique_ptr<Aside> aside;
};

// How one record type's comparison is worded.
struct Wording
{
    QString typeName;    // "NS", "A", "AAAA"
    QString agreeLine;   // logged when the views agree
    QString differLine;  // logged when the ISP holds another copy
    QString staleCode;   // the finding of a stale copy
    // When set and the copy is stale: the names of the public resolvers
    // that already give the walk's records (empty: none, or not all do);
    // the stale finding then says so.
    std::function<QString(const DnsResponse &walked)> freshElsewhere;
};

// The log line of a view not compared: the root servers do not answer, so
// the ISP's copy is all there is ("NS", "A", "AAAA").
QString notCompared(const QString &typeName);

// Whether the ISP's resolver let a question of this run go unanswered (it
// is then not asked again in the run).
bool providerSilent(const RunClients &clients);
// Asks the public resolvers for zone's records of type and gives the names
// of those that already agree with walked, as Wording::freshElsewhere.
QString publicAgreeing(const QString &zone, quint16 type, const DnsResponse &walked, const StopToken &stop);

// Compares the views: logs the outcome and, when the ISP holds an old
// copy, adds the stale finding with how long the copy lives. True when
// they agree.
bool compareViews(PhaseOutput &out, const DnsResponse &walked, const DnsResponse &provider, const Wording &wording);

// The answer's records for a finding's facts, as plain values: each a map
// of name, type (mnemonic) and value (TTL left out: it counts down), sorted
// and without repeats.
QVariantList keys(const DnsResponse &response);

} // namespace Views

#endif
