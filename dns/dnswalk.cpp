// The recursive walk: from the root servers down the referrals, with
// recursion switched off, so that no cache stands between us and the zone.

#include "dns.h"
#include "dnscodes.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "records.h"

#include <QHostAddress>
#include <QHostInfo>

#include <memory>

namespace {

// A walk that needs more steps than this is going round in circles.
constexpr int maxIterations = 100;

// How the walk treats one reply, decided before it acts (after Unbound's
// iterator: classify, then act).
enum class Kind { ErrorCode, NameError, Answer, NoAuthority, Referral };

Kind classify(const DnsResponse &reply)
{
    if (reply.rcode == DnsCode::rcodeNameError)
        return Kind::NameError;
    if (reply.rcode != DnsCode::rcodeNoError)
        return Kind::ErrorCode;
    if (!reply.answers.isEmpty())
        return Kind::Answer;
    if (reply.authority.isEmpty())
        return Kind::NoAuthority;
    return Kind::Referral;  // NS records, an SOA, or both
}

const DnsRecord *firstOfType(const QVector<DnsRecord *> &records, quint32 type)
{
    for (const DnsRecord *record : records) {
        if (record->type == type)
            return record;
    }
    return nullptr;
}

// A referral from the parent names the domain itself as the owner of its NS
// records; the comparison is exact, as the question was sent.
bool namesTheDomain(const DnsResponse &reply)
{
    if (reply.questions.isEmpty())
        return false;
    for (const DnsRecord *record : reply.authority) {
        if (record->type == DnsCode::typeNs && record->name == reply.questions.first()->name)
            return true;
    }
    return false;
}

// What a delegated domain's server that answers with an error code gives the
// caller: no answers and the walk's question, so that the diagnosis can say
// that the zone gives no answer although the domain is delegated.
DnsResponse *lameAnswer(const DnsResponse &reply, const DnsQuestion &question)
{
    auto *response = new DnsResponse;
    response->questions.append(new DnsQuestion(question));
    response->serverAddress = reply.serverAddress;
    response->serverName = reply.serverName;
    response->id = reply.id;
    response->rcode = reply.rcode;
    return response;
}

} // namespace

DnsResponse *Dns::resolveRecursive(DnsQuestion question)
{
    delegated = false;
    // The child makes the exchanges; its lines are ours, its user messages
    // are dropped (the caller reports a failed walk itself).
    Dns child;
    connect(&child, &Dns::log, this, &Dns::log);
    child.keepErrorReplies = true;

    // Root phase: the first root with a referral sends us on.
    QString next;
    for (const QString &root : rootServers()) {
        child.setServer(root);
        std::unique_ptr<DnsResponse> reply(child.resolve(question, true));
        if (!reply)
            return nullptr;
        const Kind kind = classify(*reply);
        if (kind == Kind::ErrorCode)
            return nullptr;
        if (kind == Kind::NameError)
            return reply.release();
        if (!reply->authority.isEmpty()) {
            next = nextServerAddress(reply.get());
            break;
        }
    }
    if (next.isEmpty())
        return nullptr;

    // Iterative phase.
    child.setServer(next);
    std::unique_ptr<DnsResponse> reply;
    bool adjusted = false;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        adjusted = false;
        reply.reset(child.resolve(question, false));
        if (!reply)
            return nullptr;
        switch (classify(*reply)) {
        case Kind::ErrorCode:
            // Lame once a referral has named the domain; a plain failure before.
            return delegated ? lameAnswer(*reply, question) : nullptr;
        case Kind::NameError:
            return reply.release();
        case Kind::Answer:
            delegated = true;
            return reply.release();
        case Kind::NoAuthority:
        case Kind::Referral:
            break;
        }
        // The domain's own server has spoken, with or without answers.
        if (delegated)
            return reply.release();
        if (reply->authority.isEmpty())
            continue;
        if (namesTheDomain(*reply))
            delegated = true;
        if (const DnsRecord *soa = firstOfType(reply->authority, DnsCode::typeSoa)) {
            // No data of this type here: ask the zone the name belongs to.
            emit log(question.name + QStringLiteral(" belongs to ") + soa->name
                     + QStringLiteral(", adjusting query"));
            question.name = soa->name;
            adjusted = true;
            continue;
        }
        next = nextServerAddress(reply.get());
        if (next.isEmpty())
            return nullptr;
        child.setServer(next);
    }
    return adjusted ? nullptr : reply.release();
}

QString Dns::nextServerAddress(const DnsResponse *referral)
{
    // Glue first, whatever name it is for.
    if (const DnsRecord *glue = firstOfType(referral->additional, DnsCode::typeA))
        return static_cast<const record::A *>(glue)->address;
    // No glue: the operating system's resolver finds the server's address.
    if (const DnsRecord *ns = firstOfType(referral->authority, DnsCode::typeNs)) {
        const QHostInfo found = QHostInfo::fromName(static_cast<const record::NS *>(ns)->nsdname);
        if (found.addresses().isEmpty())
            return {};
        return found.addresses().first().toString();
    }
    return {};
}
