#ifndef DNSRUNCACHE_H
#define DNSRUNCACHE_H

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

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
    };
    // Delegation points by lower-case zone, and name server addresses by
    // lower-case host name.
    struct Walks
    {
        QHash<QString, DelegationPoint> zones;
        QHash<QString, QStringList> addresses;
    };

    // What the walks so far learned.
    Walks walks() const;
    // Adds what one walk learned; a later walk's view of a zone replaces an
    // earlier one (it may hold addresses looked up since), except that a
    // server's addresses, once looked up, stay: walks of a run overlap, and
    // one that started from an older view must not undo another's lookup.
    void learn(const Walks &learned);

    // The host name of a server address: true with *name set when known.
    // When another thread is looking the same address up, waits for it (at
    // most waitMs, ending early when the calling thread is asked to stop;
    // the address then stands as the name); when nobody is, returns false and the caller looks the
    // address up and must call setServerName() (with the address itself
    // when there is no answer).
    bool claimServerName(const QString &address, QString *name, int waitMs);
    void setServerName(const QString &address, const QString &name);
    // The lookup was stopped before an answer: the next caller looks it up.
    void dropServerName(const QString &address);

    // A host name's IPv4 addresses as the run looked them up (its A record,
    // walked from the deepest delegation known), with the lines that lookup
    // logged, so that whoever asks next can log them where they belong.
    struct HostLookup
    {
        bool answered = false;   // a reply came (NOERROR or not)
        QStringList addresses;
        QStringList lines;
    };
    // Each host name is looked up once per run, as claimServerName() does
    // for server names: true with *found set when known; when another thread
    // is looking the name up, waits for it (at most waitMs, ending early when
    // the calling thread is asked to stop); false: the caller looks it up and
    // then calls setHostLookup(), or dropHostLookup() when it was stopped
    // first (the next caller then looks the name up itself).
    bool claimHostLookup(const QString &name, HostLookup *found, int waitMs);
    void setHostLookup(const QString &name, const HostLookup &lookup);
    void dropHostLookup(const QString &name);

private:
    mutable QMutex mutex;
    QWaitCondition nameKnown;
    Walks learned;
    QHash<QString, QString> serverNames;
    QSet<QString> lookingUp;
    QWaitCondition hostKnown;
    QHash<QString, HostLookup> hosts;   // by lower-case name
    QSet<QString> hostsLookingUp;
};

#endif
