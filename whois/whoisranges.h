#ifndef WHOISRANGES_H
#define WHOISRANGES_H

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "rpsl.h"

class StopToken;

// The WHOIS answers of one batch kept by the range they name: an answer
// whose inetnum: (inet6num:) object covers an address answers for it as
// well, so that a batch asks once per range of the hosting, not once per
// site. Only usable answers (Whois::isUsableAnswer) are kept; a failed one
// is asked again. While an address is being asked of a server, a query for
// a neighbour (the same /24, or /48 for IPv6: the smallest ranges
// registries assign) waits for that answer first, which most likely covers
// it too. Safe to use from several threads at once.
class WhoisRanges
{
public:
    // What claim() found: a kept answer that covers the address, or the
    // right (and duty) to ask, ended by done().
    struct Claim
    {
        std::optional<QString> answer;
        bool asking = false;
    };

    // Longest wait for a neighbour's answer: a connection and an answer
    // (Whois's own bounds) and then some.
    static constexpr int neighbourWaitMs = 12000;

    // The kept answer of server for address, else (after waiting out any
    // neighbour's query, at most until deadline or the stop) the caller's
    // turn to ask.
    Claim claim(const QString &server, const QHostAddress &address, const QDeadlineTimer &deadline,
                const StopToken &stop);
    // Ends a claim that asked: keeps answer when it is usable and wakes the
    // neighbours.
    void done(const QString &server, const QHostAddress &address, const QString &answer);

    // Answers kept so far.
    int answerCount() const;

private:
    struct Kept
    {
        QString server;
        QString answer;
        QList<Rpsl::Object> objects;
    };
    struct Asking
    {
        QString server;
        QHostAddress address;
    };
    std::optional<QString> covering(const QString &server, const QHostAddress &address) const;
    bool neighbourAsked(const QString &server, const QHostAddress &address) const;

    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<Kept> kept;
    QList<Asking> asking;
};

#endif
