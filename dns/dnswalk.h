#ifndef DNSWALK_H
#define DNSWALK_H

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "dnsdelegation.h"
#include "dnsexchange.h"
#include "dnsquestion.h"
#include "dnsruncache.h"

class DnsResponse;
class DnsServerNames;
class QUdpSocket;

// One recursive resolution from the root servers down the referrals, with
// recursion off below the root, so that no cache stands between the caller
// and the zone. The state is explicit (after tdns's resolveAt() and
// Unbound's delegpt): the zone trusted now with its name servers and their
// addresses, and one budget of exchanges and time for the whole walk.
//
// It takes what resolvers take: a non-AA answer from a server that does not
// recurse, a recursion-lame server's answer asked with RD (only when no
// server of the zone answers as its own), an empty reply (only when no
// other server gives better), a reply without EDNS from a server that does
// not speak it. Each such server is noted (Outcome::notes, and the run
// cache) for the checks that report servers.
class DnsWalk
{
public:
    // A walk that needs more exchanges than this is going round in circles
    // or being led there; a healthy one needs under ten.
    static constexpr int maxExchanges = 60;

    // Where the walk's exchanges are recorded (the report bundle).
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { exchange.setRecorder(std::move(to)); }
    // The longest a caller waits for one walk, whatever the servers do.
    static constexpr int maxWalkMs = 20000;
    // A silent server costs this much while others of the same step remain...
    static constexpr int retryWaitMs = 2000;
    // ...and the last one the full wait of a direct exchange.
    static constexpr int lastWaitMs = 5000;
    // CNAME links followed across zones (Unbound stops at 8 too).
    static constexpr int maxCnameLinks = 8;
    // Nested walks for the address of a name server without glue.
    static constexpr int maxGluelessDepth = 3;
    // A server that was silent to EDNS, asked again without it at the end:
    // one that only drops EDNS answers a plain query at once.
    static constexpr int noEdnsWaitMs = 2000;

    // One exchange of a walk, in the order asked: the server (its name, or
    // its address when it has none), the question, and how it went.
    struct Hop
    {
        QString address;
        QString name;
        QString question;
        quint32 type = 0;
        DnsExchange::Failure failure = DnsExchange::Failure::None;
        quint16 rcode = 0;  // of a reply (failure None)
    };

    struct Outcome
    {
        std::unique_ptr<DnsResponse> response;  // null: no answer
        bool delegated = false;                 // a referral named the domain, or it answered
        // The referral into the zone whose server gave the response; null
        // when none was followed (the response came from the root's servers).
        DnsDelegation delegation;
        // How the response was had: from a server of the zone that answered
        // without AA; from a recursion-lame server asked again with RD.
        bool nonAuthoritative = false;
        bool fromRecursion = false;
        // What this walk noticed about the servers it asked, in order.
        QVector<DnsRunCache::ServerNote> notes;
        // The walk asked the root servers and none of them replied: this
        // network lets no question out to them (its resolver may still answer).
        bool rootsSilent = false;
        // Every server asked, in order (the DNS records dialog shows it).
        QVector<Hop> path;
    };

    // With a run cache the walk starts at the deepest delegation an
    // earlier walk of the run met above the name (for DS, above its zone's
    // own delegation), knows the name server addresses looked up before,
    // and adds what it learns; without one it starts at the root. A stop of
    // the token ends the walk without an answer.
    DnsWalk(QUdpSocket *socket, DnsServerNames &names, DnsExchange::LogSink log, DnsRunCache *runCache = nullptr,
            const StopToken &stop = StopToken());

    Outcome run(const DnsQuestion &question, const QStringList &rootServers);

    // Called once, as the walk is about to put its question to the first
    // server of the zone that the question names (the zone's own servers,
    // reached): what else the caller will ask there can go beside it.
    using ZoneReached = std::function<void(const DnsQuestion &question, const QString &zone, const QString &address,
                                           int waitMs)>;
    void setZoneReached(ZoneReached reached) { zoneReached = std::move(reached); }
    // The walk starts at zone with the one server address (as a walk that
    // reached it would ask it) and gives up, without trying the zone's other
    // servers, when that one does not answer as the zone's own: a walk made
    // ahead, that a walk from the run cache replaces when it fails.
    void startAt(const QString &zone, const QString &address, int waitMs)
    {
        aheadZone = zone;
        aheadAddress = address;
        aheadWaitMs = waitMs;
    }

private:
    using NameServer = DnsRunCache::NameServer;
    using DelegationPoint = DnsRunCache::DelegationPoint;
    using Note = DnsRunCache::ServerNote;
    struct Found
    {
        std::unique_ptr<DnsResponse> response;
        QString zone;  // the zone whose server gave it
        QStringList cuts;  // zones below it the reply named (DnsScrubber::cutsBelow)
        bool nonAuthoritative = false;
        bool fromRecursion = false;
    };

    // chainTarget: the question is a CNAME chain's target, whose NS
    // question is answered as asked (a resolver's NODATA), not moved to
    // the zone that holds the name.
    Found iterate(DnsQuestion question, DelegationPoint point, int depth, bool *delegated, bool chainTarget = false);
    // One exchange within the budget; null when it failed (the failure is
    // logged, and given in *failure). With EDNS unless the server is known
    // not to speak it, or edns is false.
    std::unique_ptr<DnsResponse> ask(const QString &address, const DnsQuestion &question, bool rd, int waitMs,
                                     bool edns = true, DnsExchange::Failure *failure = nullptr);
    bool speaksEdns(const QString &address) const;
    void markNoEdns(const QString &address);
    void note(Note::Kind kind, const QString &address, const QString &zone, quint32 type);
    QString nextAddress(DelegationPoint &point, const QSet<QString> &tried, int depth);
    bool othersRemain(const DelegationPoint &point, const QSet<QString> &tried, int depth) const;
    // IPv4 always; IPv6 when this computer has IPv6 connectivity toward it.
    bool reachable(const QString &address) const;
    DelegationPoint pointFrom(const DnsResponse &referral, const QString &zone);
    DelegationPoint closestKnown(const QString &name) const;
    // Where a walk for question starts: the root, or the closest known point.
    DelegationPoint startFor(const DnsQuestion &question) const;
    QStringList lookUpAddresses(const QString &nsName, int depth);
    void fillFromLearned(DelegationPoint &point) const;
    // Follows the answer's CNAME chain into other zones; the spliced answer.
    Found followChain(Found found, const DnsQuestion &question);
    // True once the budget is gone or the walk was told to stop.
    bool spent();

    DnsExchange exchange;
    DnsServerNames &names;
    DnsExchange::LogSink log;
    // While an exchange runs, its lines wait here for the line that names
    // the server (ask()).
    bool holding = false;
    QStringList held;
    DnsRunCache *runCache;

    QString walkName;
    ZoneReached zoneReached;
    QString aheadZone;     // startAt()
    QString aheadAddress;
    int aheadWaitMs = 0;
    QVector<Note> notes;
    QVector<Hop> hops;
    QSet<QString> withoutEdns;  // also without a run cache
    // The root servers of this walk, and whether it asked one and one replied.
    QSet<QString> rootAddresses;
    bool rootAsked = false;
    bool rootReplied = false;
    mutable QHash<QString, bool> reach;  // reachable(), by address
    int exchanges = 0;
    QDeadlineTimer deadline;
    bool stopped = false;
    // Zones whose servers this walk has learned, by DnsNames::key().
    QHash<QString, DelegationPoint> known;
    // Addresses of name server names from accepted glue and lookups.
    QHash<QString, QStringList> learned;
    // The last referral into each zone, by DnsNames::key().
    QHash<QString, DnsDelegation> referrals;
    // The referral into zone, with the addresses learned since.
    DnsDelegation delegationOf(const QString &zone) const;
};

// A walk started ahead of need (DnsWalk::startAt()) on the run's pool, for
// the walk() of the same question that takes it (DnsRunCache).
struct DnsWalkAhead
{
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    DnsWalk::Outcome outcome;
    QStringList lines;  // what it logged, for the walk that takes it
};

#endif
