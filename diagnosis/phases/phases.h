#ifndef PHASES_H
#define PHASES_H

#include "phaseoutput.h"
#include "runclients.h"
#include "runfacts.h"

#include <memory>

class SharedReply;
class StopToken;

// The phases of a run, each a function of the facts it reads (its row in
// the run's table says which), each in its own file. None keeps state.

// NS records in two views: is the domain delegated, does its zone answer,
// does the ISP hand out the same NS records?
PhaseOutput delegationPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// Every name server of the zone, each address, asked directly.
PhaseOutput nameServersPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// DNSSEC validated from the root, as validating resolvers do: a part of the
// name-server check (its row's title names DNSSEC), run beside it, its
// events into out (the clients' lines already go there).
// zoneDs, when given, brings the parent's reply to the zone's DS question
// (asked with DO by the name-server check), which is then not asked again.
void dnssecCheck(const RunFacts &in, RunClients &clients, const StopToken &stop, PhaseOutput &out,
                 const std::shared_ptr<SharedReply> &zoneDs = nullptr);
// The name servers in the hosting network.
PhaseOutput nameServerHostingPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// A records in two views.
PhaseOutput addressViewsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// AAAA records in two views, beside A.
PhaseOutput aaaaViewsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The computer's own answer: its resolver and hosts file.
PhaseOutput localResolutionPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// A/CNAME counts and the addresses' network.
PhaseOutput addressRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The AAAA addresses' network.
PhaseOutput aaaaRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The site's answer over HTTP and HTTPS.
PhaseOutput webPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The site at every address.
PhaseOutput siteAddressesPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The zone at the public resolvers, asked directly.
PhaseOutput publicResolversPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The site from the hosting's data centre, beside this computer's view.
PhaseOutput remoteCheckPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The other of the domain and www.domain: its records in both views.
PhaseOutput otherNameRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// What the phase above asks, with its lines (the run's facts need none of
// its answers: the web phase asks it beside its pages).
struct OtherNameRecords
{
    QList<RunEvent> events;
    bool answered = false;  // the A walk answered: the name is judged
    QStringList has;        // its A and AAAA addresses and CNAME targets
};
OtherNameRecords askOtherNameRecords(PhaseOutput &out, const RunFacts &in, RunClients &clients,
                                     const StopToken &stop);
// The two above side by side, as one row of the run.
PhaseOutput otherNamePhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The CAA records against the hosting's certificate authority.
PhaseOutput caaPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// When the domain's registration ends.
PhaseOutput registrationPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);
// The two above side by side, as one row of the run.
PhaseOutput domainRecordsPhase(const RunFacts &in, RunClients &clients, const StopToken &stop);

#endif
