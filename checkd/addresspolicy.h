#ifndef ADDRESSPOLICY_H
#define ADDRESSPOLICY_H

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Which addresses the check service may connect to: public unicast ones
// only, so that nobody can make it reach the hosting's own network, its
// loopback or anyone's private range on their behalf (an open proxy).
// Every address is judged as the socket will see it: an IPv4-mapped IPv6
// address is judged as the IPv4 address it carries.
class AddressPolicy
{
public:
    using Range = QPair<QHostAddress, int>;

    // The hosting's management ranges: refused whatever else says.
    void setDenied(const QList<Range> &ranges) { denied = ranges; }
    // Ranges let through although special (the lab's 127.x sites); never
    // above a denied range.
    void setAllowed(const QList<Range> &ranges) { allowed = ranges; }

    // Why address may not be connected to ("loopback", "private",
    // "management", ...); empty when it may.
    QString refusal(const QHostAddress &address) const;

    // The address a URL host stands for when it is one: dotted quads in
    // every spelling inet_aton(3) takes (decimal "2130706433", octal
    // "0177.0.0.1", hex "0x7f.1", fewer parts "127.1"), bracketed or bare
    // IPv6. Nothing for a host name.
    static std::optional<QHostAddress> literal(const QString &host);

    // True when address is in one of ranges, as given (not as connected).
    static bool inAny(const QHostAddress &address, const QList<Range> &ranges);

    // "a.b.c.d/n" or "x::/n" texts, as the configuration lists them;
    // *bad names the first that does not parse.
    static QList<Range> parseRanges(const QStringList &texts, QString *bad = nullptr);

private:
    QList<Range> denied;
    QList<Range> allowed;
};

#endif
