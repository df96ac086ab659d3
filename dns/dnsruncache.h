#ifndef DNSRUNCACHE_H
#define DNSRUNCACHE_H

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "dnsdelegation.h"
#include "stoptoken.h"

class DnsBatchCache;
class QThreadPool;
struct DnsWalkAhead;

// What the DNS clients of one diagnosis run have learned, shared by every
// Dns object of the run (Dns::setRunCache()), so that no check asks what an
// earlier one found out: the delegation points the walks met (a later walk
// starts at the deepest one above its name instead of at the root), the
// addresses of name server host names, and the host names of server
// addresses (one reverse lookup per address per run). It lives as long as
// the run; nothing expires, since a run takes seconds. Safe to use from
// several threads at once.
class DnsRunCache
{
public:
    // A name server of a delegation and its addresses (after Unbound's delegpt).
    struct NameServer
    {
        QString name;
        QStringList addresses;
        bool lookedUp = false;  // addresses known, or looked up already
        QStringList glue;       // what the referral carried for this name
    };
    // A zone with the name servers a referral named for it.
    struct DelegationPoint
    {
        QString zone;
        QVector<NameServer> servers;
        // When the shortest TTL of the referral (NS records, glue) runs
        // out, on DnsBatchCache::nowMs()'s clock; 0: unknown. A run keeps
        // its points to its end regardless; only a batch looks at this.
        qint64 expiresMs = 0;
    };
    // Delegation points by lower-case zone, and name server addresses by
    // lower-case host name.
    struct Walks
    {
        QHash<QString, DelegationPoint> zones;
        QHash<QString, QStringList> addresses;
        // The referral into each zone, where the batch's view (not the
        // run's own) gave that zone: by lower-case zone.
        QHash<QString, DnsDelegation> referrals;
    };

    // What a walk noticed about one server of a zone that real resolvers
    // would hold against it, for the checks that report servers.
    struct ServerNote
    {
        enum class Kind {
            NotAuthoritative,  // answered for the zone without AA (taken)
            RecursionLame,     // RA set, AA clear: a recursive server, not the zone's
            EmptyReply,        // NOERROR with no record in any section
            NoEdns,            // FORMERR, NOTIMP, BADVERS or silence to EDNS; answered without it
            Lame,              // referred sideways, upward or to itself instead of answering
        };
        Kind kind = Kind::Lame;
        QString address;
        QString zone;
        quint16 type = 0;  // the type asked when the server showed it
    };

    // What the walks so far learned, and what the other runs of a batch
    // learned that this run has not (setBatch()).
    Walks walks() const;
    // Adds what one walk learned (and hands it on to the batch); a later walk's view of a zone replaces an
    // earlier one (it may hold addresses looked up since), except that a
    // server's addresses, once looked up, stay: walks of a run overlap, and
    // one that started from an older view must not undo another's lookup.
    void learn(const Walks &learned);

    // A host name's IPv4 addresses as the run looked them up (its A record,
    // walked from the deepest delegation known), with the lines that lookup
    // logged, so that whoever asks next can log them where they belong.
    struct HostLookup
    {
        bool answered = false;   // a reply came (NOERROR or not)
        QStringList addresses;
        QStringList lines;
    };

    // Once per run, whoever asks first: the first asker of a key runs
    // lookup on its own thread; the others wait for its result, at most
    // waitMs and no longer than the stop, and then get what `missing` says.
    // A lookup that returns nothing (it was stopped) is not kept: the next
    // asker looks again.
    QString serverName(const QString &address, const std::function<std::optional<QString>()> &lookup, int waitMs,
                       const StopToken &stop);
    HostLookup hostLookup(const QString &name, const std::function<std::optional<HostLookup>()> &lookup, int waitMs,
                          const StopToken &stop);
    // The host name of a server address when some lookup has found it.
    std::optional<QString> knownServerName(const QString &address) const;

    // Servers that do not speak EDNS (RFC 6891 7), found once per run:
    // every later query to them goes without it.
    void markNoEdns(const QString &address);
    bool noEdns(const QString &address) const;
    // Notes of every walk of the run, each once, in the order noticed.
    void addNotes(const QVector<ServerNote> &notes);
    QVector<ServerNote> notes() const;
    // A DNS server that let a question of this run go unanswered (the
    // ISP's resolver, down): later questions of the run are not put to it,
    // so that one silent server costs one wait, not one per check.
    void markSilent(const QString &server);
    bool isSilent(const QString &server) const;
    // The same for the reverse lookups of log lines: after one went
    // unanswered, every other address stands as its own name at once.
    void markReverseSilent();
    bool reverseSilent() const;

    // The cache of the batch this run belongs to (null: none): the run's
    // walks start from what the batch's other runs learned, and add to it.
    void setBatch(std::shared_ptr<DnsBatchCache> shared) { batch = std::move(shared); }
    DnsBatchCache *batchCache() const { return batch.get(); }
    // Walks started before anyone asked for them (Dns::walk() starts them
    // and takes them), by question: the first walk() of that question takes
    // it, whoever asks later walks as before.
    void putWalkAhead(const QString &question, std::shared_ptr<DnsWalkAhead> ahead);
    std::shared_ptr<DnsWalkAhead> takeWalkAhead(const QString &question);

    // The pool that lookups made ahead of need run on (the run's); null:
    // none are made ahead.
    void setPool(QThreadPool *runPool) { lookupPool = runPool; }
    QThreadPool *pool() const { return lookupPool; }

private:
    template <typename T>
    using Table = QHash<QString, std::shared_future<std::optional<T>>>;
    template <typename T>
    std::optional<T> once(Table<T> &table, const QString &key, const std::function<std::optional<T>()> &lookup,
                          int waitMs, const StopToken &stop);

    mutable std::mutex mutex;
    // Woken whenever a lookup ends, and for a waiter whose stop comes.
    std::condition_variable ended;
    Walks learned;
    QSet<QString> withoutEdns;
    QVector<ServerNote> serverNotes;
    Table<QString> serverNames;   // by address
    Table<HostLookup> hosts;      // by lower-case name
    QThreadPool *lookupPool = nullptr;
    std::shared_ptr<DnsBatchCache> batch;
    QHash<QString, std::shared_ptr<DnsWalkAhead>> walksAhead;
    QStringList silentServers;
    bool reverseUnanswered = false;
};

#endif
