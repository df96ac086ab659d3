#include "publicresolvers.h"

#include "buildconfig.h"
#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "labguard.h"

#include <QHostAddress>
#include <QMutex>
#include <QUdpSocket>

#include <future>
#include <vector>

namespace PublicResolvers {

namespace {

#ifdef ORVENA_LAB_BUILD
constexpr bool labBuild = true;
#else
constexpr bool labBuild = false;
#endif

QMutex &listMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<Resolver> &listSetting()
{
    // Inside the lab the production resolvers are unreachable by design:
    // a program of a normal build run there (a test) asks none unless told.
    static QList<Resolver> resolvers =
        LabGuard::insideLab() && !labBuild ? QList<Resolver>() : parse(QString::fromUtf8(ORVENA_PUBLIC_RESOLVERS));
    return resolvers;
}

// RFC 4034 3: the signatures DO brings along.
constexpr quint16 typeRrsig = 46;

// RFC 6891 7: what a server that does not take the OPT record answers
// (a resolver behind a firewall that drops it answers nothing).
bool refusesEdns(const DnsExchange::Result &result)
{
    if (!result.reply)
        return result.failure == DnsExchange::Failure::DataTimeout;
    const quint16 rcode = result.reply->rcode;
    return rcode == DnsCode::rcodeFormatError || rcode == DnsCode::rcodeNotImplemented
           || rcode == DnsCode::rcodeBadVersion;
}

Answer askOne(const Resolver &resolver, const QString &name, quint16 type, const StopToken &stop)
{
    Answer answer;
    answer.resolver = resolver;
    QUdpSocket socket;
    DnsExchange exchange(&socket, nullptr, stop);
    DnsQuestion question{name, type, DnsCode::classIn};
    question.dnssecOk = true;
    DnsExchange::Result result = exchange.run(resolver.address, question, true, waitMs);
    if (refusesEdns(result) && !stop.stopRequested()) {
        DnsExchange::Options plain;
        plain.edns = false;
        question.dnssecOk = false;
        DnsExchange::Result again = exchange.run(resolver.address, question, true, noEdnsWaitMs, plain);
        if (again.reply) {
            result = std::move(again);
            answer.withoutEdns = true;
        }
    }
    if (!result.reply)
        return answer;
    answer.answered = true;
    answer.rcode = result.reply->rcode;
    for (const DnsRecord *record : std::as_const(result.reply->answers)) {
        if (record->type == typeRrsig)
            continue;
        answer.keys.insert(QStringLiteral("ANSWER: ") + record->identityKey());
        if (record->type == type)
            answer.values << record->valueText();
    }
    answer.values.sort();
    return answer;
}

} // namespace

QList<Resolver> list()
{
    QMutexLocker lock(&listMutex());
    return listSetting();
}

void setList(const QList<Resolver> &resolvers)
{
    QMutexLocker lock(&listMutex());
    listSetting() = resolvers;
}

QList<Resolver> parse(const QString &setting)
{
    QList<Resolver> resolvers;
    for (const QString &entry : setting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = int(entry.indexOf(QLatin1Char('=')));
        Resolver resolver;
        resolver.address = entry.mid(equals + 1).trimmed();
        resolver.name = equals > 0 ? entry.left(equals).trimmed() : resolver.address;
        if (!QHostAddress(resolver.address).isNull())
            resolvers << resolver;
    }
    return resolvers;
}

QString describe(const Resolver &resolver)
{
    if (resolver.name == resolver.address)
        return resolver.address;
    return QStringLiteral("%1 (%2)").arg(resolver.name, resolver.address);
}

QList<Answer> ask(const QString &name, quint16 type, const StopToken &stop)
{
    std::vector<std::future<Answer>> asked;
    for (const Resolver &resolver : list())
        asked.push_back(std::async(std::launch::async, askOne, resolver, name, type, stop));
    QList<Answer> answers;
    for (auto &f : asked)
        answers << f.get();
    return answers;
}

QString agreeing(const QList<Answer> &answers, const QSet<QString> &authoritative)
{
    QStringList names;
    for (const Answer &answer : answers) {
        if (!answer.answered)
            continue;
        if (answer.rcode != DnsCode::rcodeNoError || answer.keys != authoritative)
            return QString();
        names << answer.resolver.name;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace PublicResolvers
