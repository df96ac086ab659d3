#include "tester.h"

#include "whois.h"

#include <QRegularExpression>

namespace {
// The hosting provider's network name as the RIPE database registers it; a
// longer name that begins with it counts too.
const QRegularExpression hostingNetnamePattern(QStringLiteral("netname:\\s+mirvalo-net"),
                                               QRegularExpression::CaseInsensitiveOption);
} // namespace

bool Tester::belongsToHosting(Whois &whois, QString address)
{
    const QString answer = whois.query(address, Whois::ripeWhoisServer());
    return hostingNetnamePattern.match(answer).hasMatch();
}
