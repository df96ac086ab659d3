#include "whoisranges.h"

#include "stoptoken.h"
#include "whois.h"

#include <chrono>

namespace {

// The smallest ranges registries assign (RIPE: /24 for IPv4, /48 for IPv6
// end sites): two addresses this close most likely share one object.
constexpr int neighbourPrefixV4 = 24;
constexpr int neighbourPrefixV6 = 48;

} // namespace

std::optional<QString> WhoisRanges::covering(const QString &server, const QHostAddress &address) const
{
    for (const Kept &entry : kept) {
        if (entry.server == server && Rpsl::coveringRange(entry.objects, address))
            return entry.answer;
    }
    return std::nullopt;
}

bool WhoisRanges::neighbourAsked(const QString &server, const QHostAddress &address) const
{
    const int prefix = address.protocol() == QAbstractSocket::IPv6Protocol ? neighbourPrefixV6 : neighbourPrefixV4;
    for (const Asking &other : asking) {
        if (other.server == server && other.address.protocol() == address.protocol()
            && other.address.isInSubnet(address, prefix))
            return true;
    }
    return false;
}

WhoisRanges::Claim WhoisRanges::claim(const QString &server, const QHostAddress &address,
                                      const QDeadlineTimer &deadline, const StopToken &stop)
{
    const StopToken::Callback wake = stop.wakeOnStop(mutex, changed);
    std::unique_lock lock(mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline.remainingTime());
    for (;;) {
        if (std::optional<QString> answer = covering(server, address))
            return Claim{answer, false};
        // Stopped or waited long enough: ask, as a lone run would.
        if (!neighbourAsked(server, address) || stop.stopRequested()
            || std::chrono::steady_clock::now() >= until) {
            asking.append(Asking{server, address});
            return Claim{std::nullopt, true};
        }
        changed.wait_until(lock, until);
    }
}

void WhoisRanges::done(const QString &server, const QHostAddress &address, const QString &answer)
{
    {
        std::lock_guard lock(mutex);
        for (qsizetype i = 0; i < asking.size(); ++i) {
            if (asking.at(i).server == server && asking.at(i).address == address) {
                asking.removeAt(i);
                break;
            }
        }
        if (Whois::isUsableAnswer(answer)) {
            const QList<Rpsl::Object> objects = Rpsl::parse(answer);
            // Kept only when it names a range at all that covers the
            // address asked (a usable answer always does).
            if (Rpsl::coveringRange(objects, address))
                kept.append(Kept{server, answer, objects});
        }
    }
    changed.notify_all();
}

int WhoisRanges::answerCount() const
{
    std::lock_guard lock(mutex);
    return int(kept.size());
}
