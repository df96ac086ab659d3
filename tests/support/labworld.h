#ifndef LABWORLD_H
#define LABWORLD_H

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;
class QUdpSocket;

// The lab's DNS world for one test: NSD as the root, top-level, hosting and
// foreign name servers, Unbound as the customer's ISP resolver, all on
// loopback addresses, all run as the invoking user from a temporary folder.
// The zones come from tests/lab/dns/<group>/<zone>.zone; each server serves
// every zone file of its group's folder. Only for use inside the lab.
class LabWorld
{
public:
    // A folder of zone files; each name server serves one group.
    enum class Group { Root, Tld, Hosting, Foreign, PairA, PairB };
    // One server process.
    enum class Server {
        Root, Tld, Ns1, Ns2, Foreign, Isp, NsA, NsB, Validator,
        // Name servers as resolvers meet them (each beside nsa in its zone's
        // NS set): in front of nsa, one that clears AA, one that drops EDNS
        // queries, one that refuses TCP (tests/lab/dnsfault.py); an Unbound
        // named as a zone's server (recursion-lame); nsa's zones on an IPv6
        // address only (a unique-local one on the lab's loopback).
        NoAa, NoEdns, NoTcp, Recursive, Ns6
    };

    LabWorld();
    ~LabWorld();
    LabWorld(const LabWorld &) = delete;
    LabWorld &operator=(const LabWorld &) = delete;

    // Before start(): every server listens on the shadow of its address
    // (shadowaddress.h), for a delaying proxy on the address itself; the
    // ISP resolver then also sends its own queries from its shadow, so they
    // can be told from the program's.
    void setShadowed(bool on) { shadowed = on; }
    // The address a server process really listens on for one of addresses().
    QString listenAddress(const QString &address) const;

    // Copies the zones, starts every server and waits until each answers a
    // real query; false (see errorText()) if one does not.
    bool start();
    // Stops every server and reaps it; the destructor does the same.
    void stop();
    QString errorText() const { return lastError; }

    // The current text of a zone ("." is the root, "test", "good.test", ...).
    QString zoneText(const QString &zone) const;
    // Rewrites a zone that exists and restarts the servers that serve it; the
    // ISP resolver keeps what it has cached.
    bool setZone(const QString &zone, const QString &text);
    // Adds a zone to a group and restarts that group's servers.
    bool addZone(Group group, const QString &zone, const QString &text);
    // Adds many zones (zone -> text) to a group with one restart of its
    // servers (the batch benchmark's thousand); not for signed parents.
    bool addZones(Group group, const QMap<QString, QString> &zones);

    // Stops or starts one server (a name server that is down).
    void stopServer(Server server);
    bool startServer(Server server);

    // What a name server (not a resolver) has answered since it started, as
    // NSD counts it ("num.queries", "num.type.DNSKEY", "num.tcp", ...);
    // empty when it cannot be read.
    QMap<QString, qint64> queryCounts(Server server);

    // Addresses of the lab's root servers, for Dns::setRootServers().
    static QStringList rootServers();
    // Address of the ISP resolver, the one that the lab's resolv.conf names.
    static QString ispResolver();
    // A validating resolver beside it (Unbound with the lab's trust anchor):
    // what visitors whose provider checks DNSSEC get.
    static QString validatingResolver();
    // The start of every lab Unbound's configuration (the ISP's, the
    // validating one, the data centre's and the public ones): a "server:"
    // clause listening on address, port 53, with its files in folder, the
    // lab's roots as its hints (written to folder/root.hints) and what a lab
    // on 127.x under test. needs. False when the hints cannot be written.
    static bool unboundServerClause(const QString &address, const QString &folder, QString *clause);
    // The DS of the lab root's key ("tag algorithm type hex"), for
    // TrustAnchor::setRootDs(): the root, ru. and test. are signed at every
    // start with fixed keys (tests/lab/dns/keys/), so that the lab build can
    // have its anchor compiled in as the production build has the root's.
    static QString rootTrustAnchor();
    // nsc.orvena.ru: a name server that never answers (a socket that never reads).
    static QString silentNameServer();
    // Addresses a server listens on.
    static QStringList addresses(Server server);
    // The zone folders kept in the repository.
    static QString sourceZoneDirectory();
    // Where this run keeps its configuration, zone copies and logs.
    QString workDirectory() const;
    // The daemon's log file of a server (for a failing test's message).
    QString logFile(Server server) const;
    // The DS record (ldns-key2ds, SHA-256) of a zone signed at start, as the
    // parent holds it; empty for any other zone.
    QString signedZoneDs(const QString &zone) const;

private:
    struct Instance;

    bool launchInstance(Instance &instance);
    bool waitUntilAnswering(Instance &instance);
    bool startInstance(Instance &instance);
    void stopInstance(Instance &instance);
    bool writeConfig(const Instance &instance);
    bool restartGroup(Group group);
    QString groupDirectory(Group group) const;
    QString zoneFile(Group group, const QString &zone) const;
    Instance *instance(Server server);
    // Signs each zone of the "signed" folder with a new key (ldns-keygen,
    // ldns-signzone) for both pair servers and puts its DS in the parent;
    // the zone's "; lab-sign:" line says how (algorithm, dates, damage).
    bool signZones();
    // Signs the root and the top-level zones with the lab's fixed keys, each
    // TLD's DS put in the root first.
    bool signParents();
    // Signs a zone of the root or TLD group from its unsigned text.
    bool signParent(Group group, const QString &zone);

    std::unique_ptr<QTemporaryDir> work;
    std::vector<std::unique_ptr<Instance>> instances;
    QString lastError;
    bool shadowed = false;
    QHash<QString, QString> dsOfSigned;
    // The root's and the TLDs' zones as written, before signing: what
    // zoneText() gives and setZone() replaces (then signed again).
    QHash<QString, QString> unsignedParents;
    QDateTime parentsSignedFrom;  // the inception of their signatures
    std::unique_ptr<QUdpSocket> silentNs;
};

#endif
