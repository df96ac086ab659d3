#ifndef CHAINFETCH_H
#define CHAINFETCH_H

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "chain.h"
#include "dnsquestion.h"
#include "stoptoken.h"

class Dns;
class DnsBatchCache;
class DnsResponse;
struct DnsDelegation;

// What a validation from the root asks, and of whom: the cuts between the
// root and a zone (found from the walk's referral into the zone), the DS
// and DNSKEY questions of each, with DO set, and the zone's own questions.
// The questions are asked by the caller (side by side or in turn); input()
// then hands their replies to Chain::validate.
class ExchangeRecorder;

namespace ChainFetch {

// One question with DO set, asked at its addresses in turn.
struct Question
{
    DnsQuestion question;
    QStringList addresses;
    std::shared_ptr<const DnsResponse> reply;
};

// A zone between the root and the zone's parent that is a zone of its own,
// with its servers and its parent's.
struct CutServers
{
    QString zone;
    QStringList servers;
    QStringList parentServers;
};

struct Plan
{
    // False when the parent's own delegation is unknown: nothing to follow.
    bool ok = false;
    QString zone;  // "" for the root
    QVector<CutServers> cuts;
    // The root's DNSKEY, each cut's DS and DNSKEY, the zone's DS and DNSKEY
    // (none of those two for the root), then the zone's own questions.
    QVector<Question> questions;
    int zoneAt = 0;      // the zone's DS question
    int ownAt = 0;       // the first of the zone's own questions
};

DnsQuestion withDo(const QString &name, quint32 type);

// Every address of a referral's servers, in order, once each.
QStringList addressesOf(const DnsDelegation &delegation);

// The plan for the zone a walk's referral (delegation) leads into, asking
// the zone's own questions at zoneServers. A null delegation plans the root
// zone alone. dns walks to the cuts between the top-level zone and the parent;
// with a batch, each of those is walked once for every domain under it.
Plan plan(const DnsDelegation &delegation, Dns &dns, const QStringList &zoneServers,
          const QVector<DnsQuestion> &zoneQuestions, const StopToken &stop, DnsBatchCache *batch = nullptr);

// The questions of a plan above its zone (the root's DNSKEY, each cut's DS
// and DNSKEY): the same for every zone under those cuts.
bool aboveZone(const Plan &plan, int question);
// What names a question of the chain and where it goes, for DnsBatchCache::chainReply.
QString batchKey(const Question &q);

// Asks one question at its addresses (at most a few), recursion off, quietly;
// a server's failure (SERVFAIL, REFUSED) is no answer.
void ask(Question &q, const StopToken &stop, const std::shared_ptr<ExchangeRecorder> &recorder = nullptr);

// The validation's input once the plan's questions are answered: its own
// questions' replies first among the zone replies, then extra ones.
Chain::Input input(const Plan &plan, const QStringList &anchor, qint64 now,
                   const QVector<std::shared_ptr<const DnsResponse>> &extraReplies = {});

} // namespace ChainFetch

#endif
