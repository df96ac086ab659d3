#ifndef WEBCHAIN_H
#define WEBCHAIN_H

#include "finding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class PhaseOutput;
class RunClients;
class StopToken;
struct RunFacts;

// The site's front page as a browser gets it: GET http://<site>/, every
// redirect a browser follows, each https step checked as a browser checks
// it, and after a plain-http 200 one look at https://<site>/. Its log lines,
// steps and findings go to out. Bounded as a whole (the chain's own limit)
// and ended by stop.
namespace WebChain {

struct Options
{
    // The name the rows should mention (the run's other name); empty for
    // the run's own, whose rows read as they always have.
    QString name;
    // Facts every finding of the chain carries besides its own.
    QVariantMap tag;
    // No row when the first request finds no such name: the name's own
    // records check says so.
    bool quietWhenNameMissing = false;
    // A redirect to this host ends the chain: the run's own chain checks it.
    QString handOverTo;
    // When set, the findings go here instead of out (the caller decides).
    QList<Finding> *held = nullptr;
};

void follow(PhaseOutput &out, RunClients &clients, const StopToken &stop, const QString &site,
            const Options &options = {});

// The run's other name (in.domain's www or apex beside in.zone) the same
// way: its lines and steps go to out, and its findings are returned for
// the caller to keep those the run's own name does not share. Nothing when
// there is no other name.
QList<Finding> followOtherName(PhaseOutput &out, RunClients &clients, const StopToken &stop, const RunFacts &in);

} // namespace WebChain

#endif
