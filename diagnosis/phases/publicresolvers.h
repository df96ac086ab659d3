#ifndef PUBLICRESOLVERS_H
#define PUBLICRESOLVERS_H

#include "stoptoken.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Public resolvers (Google, Cloudflare, Яндекс, ...) asked directly, beside
// the ISP's: do they already have the new record, are they reachable from
// this network at all, and is the ISP's the only one that is down. Asked
// as a validating stub asks (recursion desired, EDNS(0) with DO, RFC 3225),
// so that a validating resolver validates and says so; one that does not
// take EDNS (FORMERR, NOTIMP, BADVERS, or silence, RFC 6891 7) is asked
// once more without it.
namespace PublicResolvers {

// A public resolver answers within milliseconds; one that a network
// blocks never does, and a log line is not worth more than this.
constexpr int waitMs = 3000;
// The plain question after a silence to EDNS: a resolver that only drops
// EDNS answers a plain question at once (DnsWalk waits as long).
constexpr int noEdnsWaitMs = 2000;

struct Resolver
{
    QString name;
    QString address;
};

// The build's list (PUBLIC_RESOLVERS) unless a test set another.
QList<Resolver> list();
void setList(const QList<Resolver> &resolvers);
// "Name=address;..." as the build setting spells it; an entry without a
// name is named by its address.
QList<Resolver> parse(const QString &setting);
// "Google (8.8.8.8)".
QString describe(const Resolver &resolver);

struct Answer
{
    Resolver resolver;
    bool answered = false;    // any reply (NOERROR, NXDOMAIN, SERVFAIL, ...)
    int rcode = 0;
    // The answer's records as DnsResponse::answerKeys(), their signatures
    // aside (the DO bit brings them; the walk's view has none to compare).
    QSet<QString> keys;
    QStringList values;       // their values, for the log
    bool withoutEdns = false; // answered only the question without EDNS
};

// Asks every resolver of the list the question at once; in the list's order.
QList<Answer> ask(const QString &name, quint16 type, const StopToken &stop);

// The names ("Google, Cloudflare") of the resolvers that answered with
// exactly these records, when every one that answered did; empty otherwise.
QString agreeing(const QList<Answer> &answers, const QSet<QString> &authoritative);

} // namespace PublicResolvers

#endif
