#include "dnsqueryresult.h"

#include "advice.h"
#include "clock.h"
#include "dnscodes.h"
#include "dnssec.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "records.h"
#include "safetext.h"
#include "serialtime.h"
#include "signature.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

// Header flag bits (RFC 1035 4.1.1).
constexpr quint16 flagTruncated = 0x0200;
constexpr quint16 flagRecursionDesired = 0x0100;
constexpr quint16 flagRecursionAvailable = 0x0080;

// A moment as the dialog gives it: DD.MM.YYYY HH:MM, local time.
QString shownDate(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString validityText(const record::RRSIG &sig, qint64 now)
{
    const QString from = shownDate(SerialTime::nearNow(sig.inception, now));
    const QString to = shownDate(SerialTime::nearNow(sig.expiration, now));
    switch (SerialTime::window(sig.inception, sig.expiration, now)) {
    case SerialTime::Window::Expired:
        return Advice::text(QStringLiteral("dialog-rrsig-expired"), {from, to});
    case SerialTime::Window::NotYetValid:
        return Advice::text(QStringLiteral("dialog-rrsig-not-yet-valid"), {from, to});
    case SerialTime::Window::Valid:
        break;
    }
    return Advice::text(QStringLiteral("dialog-rrsig-valid"), {from, to});
}

// DNSKEY flags (RFC 4034 2.1.1): a zone key, and the secure entry point
// that the parent's DS names (a key-signing key, RFC 4033 2).
constexpr quint16 keyFlagZone = 0x0100;
constexpr quint16 keyFlagSep = 0x0001;

// A number with its name, as "ECDSAP256SHA256 (13)"; the number alone without one.
QString numberAndName(quint8 number, const QString &name)
{
    return name.isEmpty() ? QString::number(number) : QStringLiteral("%1 (%2)").arg(name).arg(number);
}

QString algorithmText(quint8 algorithm)
{
    return numberAndName(algorithm, Signature::algorithmName(algorithm));
}

// What a DNSKEY or DS row means, in words; empty for other records.
QString keyNote(const DnsRecord &record)
{
    if (record.type == DnsCode::typeDnskey) {
        const auto &key = static_cast<const record::DNSKEY &>(record);
        const QString tag = QString::number(Dnssec::keyTag(key));
        if (!(key.flags & keyFlagZone))
            return Advice::text(QStringLiteral("dialog-dnskey-other"),
                                {tag, algorithmText(key.algorithm), QString::number(key.flags)});
        return Advice::text((key.flags & keyFlagSep) ? QStringLiteral("dialog-dnskey-ksk") : QStringLiteral("dialog-dnskey-zsk"),
                            {tag, algorithmText(key.algorithm)});
    }
    if (record.type == DnsCode::typeDs) {
        const auto &ds = static_cast<const record::DS &>(record);
        return Advice::text(QStringLiteral("dialog-ds-note"),
                            {QString::number(ds.keyTag), algorithmText(ds.algorithm),
                             numberAndName(ds.digestType, Dnssec::digestName(ds.digestType))});
    }
    return QString();
}

// One row a record, each RRSIG under the first row of the set it covers
// (same owner, the type it covers), or a row of its own when that set is
// not in the section (a question for RRSIG itself).
QList<DnsQueryResult::Row> recordRows(const QVector<DnsRecord *> &records, qint64 now)
{
    QList<DnsQueryResult::Row> rows;
    QList<const DnsRecord *> owners;  // of each row
    for (const DnsRecord *record : records) {
        // The OPT pseudo-record is the reply's EDNS, not data: shown apart.
        if (record->type == DnsCode::typeRrsig || record->type == DnsCode::typeOpt)
            continue;
        rows.append({record->name, record->typeName(), QString::number(record->ttl), record->valueText(), {}, {},
                     keyNote(*record)});
        owners.append(record);
    }
    for (const DnsRecord *record : records) {
        if (record->type != DnsCode::typeRrsig)
            continue;
        const auto *sig = static_cast<const record::RRSIG *>(record);
        DnsQueryResult::Row row{record->name, record->typeName(), QString::number(record->ttl), record->valueText(),
                                validityText(*sig, now), {}, {}};
        int at = -1;
        for (int i = 0; i < owners.size() && at < 0; ++i) {
            if (owners.at(i)->type == sig->typeCovered && DnsNames::same(owners.at(i)->name, sig->name))
                at = i;
        }
        if (at >= 0)
            rows[at].signatures.append(row);
        else
            rows.append(row);
    }
    return rows;
}

// A few words on the codes a user meets, so that a name that does not exist
// does not pass for a name without records.
QString rcodeMeaning(quint16 rcode)
{
    static const char *const codes[] = {"dialog-rcode-noerror", "dialog-rcode-formerr", "dialog-rcode-servfail",
                                        "dialog-rcode-nxdomain", "dialog-rcode-notimp", "dialog-rcode-refused"};
    if (rcode < sizeof(codes) / sizeof(codes[0]))
        return Advice::text(QLatin1String(codes[rcode]));
    return QString();
}

// The names of the info codes of RFC 8914 4.
QString extendedErrorName(quint16 code)
{
    static const char *const names[] = {
        "Other Error", "Unsupported DNSKEY Algorithm", "Unsupported DS Digest Type", "Stale Answer",
        "Forged Answer", "DNSSEC Indeterminate", "DNSSEC Bogus", "Signature Expired", "Signature Not Yet Valid",
        "DNSKEY Missing", "RRSIGs Missing", "No Zone Key Bit Set", "NSEC Missing", "Cached Error", "Not Ready",
        "Blocked", "Censored", "Filtered", "Prohibited", "Stale NXDomain Answer", "Not Authoritative",
        "Not Supported", "No Reachable Authority", "Network Error", "Invalid Data"};
    if (code < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[code]);
    return QStringLiteral("Extended DNS Error %1").arg(code);
}

} // namespace

QString dnsRcodeName(quint16 rcode)
{
    static const char *const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED",
                                        "YXDOMAIN", "YXRRSET", "NXRRSET", "NOTAUTH", "NOTZONE", "DSOTYPENI"};
    if (rcode < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[rcode]);
    if (rcode == 16)
        return QStringLiteral("BADVERS");  // RFC 6891 9: an extended code
    return QStringLiteral("RCODE %1").arg(rcode);
}

DnsQueryResult DnsQueryResult::fromResponse(const DnsResponse &response)
{
    return fromResponse(response, Clock::nowSecs());
}

DnsQueryResult DnsQueryResult::fromResponse(const DnsResponse &response, qint64 now)
{
    DnsQueryResult result;
    result.answered = true;
    result.rcode = response.rcode;
    result.flags = response.flags;
    result.authoritative = response.authoritative;
    result.serverName = response.serverName;
    result.serverAddress = response.serverAddress;
    for (const DnsQuestion *q : response.questions)
        result.questions.append({q->name, dnsTypeName(q->type), QString(), QString(), {}, {}, {}});
    result.answers = recordRows(response.answers, now);
    result.authority = recordRows(response.authority, now);
    result.additional = recordRows(response.additional, now);
    if (response.edns.present) {
        // As dig prints the OPT pseudo-section (lib/dns/message.c).
        result.edns = QStringLiteral("version: %1, flags:%2; udp: %3")
                          .arg(response.edns.version)
                          .arg(response.edns.dnssecOk ? QStringLiteral(" do") : QString())
                          .arg(response.edns.udpPayload);
    }
    for (const DnsResponse::Edns::ExtendedError &error : response.edns.extendedErrors) {
        QString value = extendedErrorName(error.infoCode);
        if (!error.extraText.isEmpty())
            value += QStringLiteral(": ") + SafeText::forDisplay(error.extraText);
        result.extendedErrors.append({QString::number(error.infoCode), QStringLiteral("EDE"), QString(), value, {}, {}, {}});
    }
    if (response.rcode == DnsCode::rcodeNoError && response.answers.isEmpty() && !response.questions.isEmpty()) {
        const DnsQuestion *q = response.questions.first();
        result.emptyAnswer = Advice::text(QStringLiteral("dialog-empty-answer"),
                                          {dnsTypeName(q->type), SafeText::forDisplay(DnsNames::shown(q->name)),
                                           dnsRcodeName(response.rcode)});
    }
    return result;
}

DnsQueryResult DnsQueryResult::failed(const QString &failure, const QString &detail)
{
    DnsQueryResult result;
    result.failure = failure;
    result.detail = detail;
    return result;
}

QString DnsQueryResult::codeLine() const
{
    if (!answered)
        return QString();
    QString code = dnsRcodeName(rcode);
    const QString meaning = rcodeMeaning(rcode);
    if (!meaning.isEmpty())
        code += QStringLiteral(" (%1)").arg(meaning);

    QStringList set;
    if (authoritative)
        set << QStringLiteral("AA");
    if (flags & flagTruncated)
        set << QStringLiteral("TC");
    if (flags & flagRecursionDesired)
        set << QStringLiteral("RD");
    if (flags & flagRecursionAvailable)
        set << QStringLiteral("RA");
    const QString flagText = set.isEmpty() ? Advice::text(QStringLiteral("dialog-no-flags")) : set.join(QLatin1Char(' '));
    QString line = Advice::text(QStringLiteral("dialog-code-line"), {code, flagText});
    if (elapsedMs >= 0 && receivedAt.isValid())
        line += QStringLiteral(" · ")
                + Advice::text(QStringLiteral("dialog-query-time"),
                               {QString::number(elapsedMs), receivedAt.toString(QStringLiteral("HH:mm:ss"))});
    return line;
}

namespace {

constexpr quint16 flagAuthenticData = 0x0020;
constexpr quint16 flagCheckingDisabled = 0x0010;

// An owner as dig writes it: absolute, with its final dot.
QString absolute(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("."))
        return QStringLiteral(".");
    return name.endsWith(QLatin1Char('.')) ? name : name + QLatin1Char('.');
}

int recordCount(const QList<DnsQueryResult::Row> &rows)
{
    int count = 0;
    for (const DnsQueryResult::Row &row : rows)
        count += 1 + int(row.signatures.size());
    return count;
}

void appendRecords(QString &text, const QList<DnsQueryResult::Row> &rows)
{
    for (const DnsQueryResult::Row &row : rows) {
        text += QStringLiteral("%1\t%2\tIN\t%3\t%4\n").arg(absolute(row.name), row.ttl, row.type, row.value);
        appendRecords(text, row.signatures);
    }
}

} // namespace

QString DnsQueryResult::digText() const
{
    if (!answered)
        return QString();
    // The header lines as dig 9 prints them (lib/dns/message.c); this
    // reply's id is not kept, so it is left out.
    QStringList set{QStringLiteral("qr")};
    if (authoritative)
        set << QStringLiteral("aa");
    if (flags & flagTruncated)
        set << QStringLiteral("tc");
    if (flags & flagRecursionDesired)
        set << QStringLiteral("rd");
    if (flags & flagRecursionAvailable)
        set << QStringLiteral("ra");
    if (flags & flagAuthenticData)
        set << QStringLiteral("ad");
    if (flags & flagCheckingDisabled)
        set << QStringLiteral("cd");
    QString text = QStringLiteral(";; ->>HEADER<<- opcode: QUERY, status: %1\n").arg(dnsRcodeName(rcode));
    text += QStringLiteral(";; flags: %1; QUERY: %2, ANSWER: %3, AUTHORITY: %4, ADDITIONAL: %5\n")
                .arg(set.join(QLatin1Char(' ')))
                .arg(questions.size())
                .arg(recordCount(answers))
                .arg(recordCount(authority))
                .arg(recordCount(additional) + (edns.isEmpty() ? 0 : 1));
    if (!edns.isEmpty() || !extendedErrors.isEmpty()) {
        text += QStringLiteral("\n;; OPT PSEUDOSECTION:\n");
        if (!edns.isEmpty())
            text += QStringLiteral("; EDNS: %1\n").arg(edns);
        for (const Row &error : extendedErrors)
            text += QStringLiteral("; EDE: %1 (%2)\n").arg(error.name, error.value);
    }
    text += QStringLiteral("\n;; QUESTION SECTION:\n");
    for (const Row &q : questions)
        text += QStringLiteral(";%1\t\tIN\t%2\n").arg(absolute(q.name), q.type);
    const struct { const char *title; const QList<Row> &rows; } sections[] = {
        {"ANSWER", answers}, {"AUTHORITY", authority}, {"ADDITIONAL", additional}};
    for (const auto &section : sections) {
        if (section.rows.isEmpty())
            continue;
        text += QStringLiteral("\n;; %1 SECTION:\n").arg(QLatin1String(section.title));
        appendRecords(text, section.rows);
    }
    text += QLatin1Char('\n');
    if (elapsedMs >= 0)
        text += QStringLiteral(";; Query time: %1 msec\n").arg(elapsedMs);
    if (!serverAddress.isEmpty())
        text += QStringLiteral(";; SERVER: %1#53(%2)\n").arg(serverAddress, serverName.isEmpty() ? serverAddress : serverName);
    if (receivedAt.isValid())
        text += QStringLiteral(";; WHEN: %1\n").arg(receivedAt.toString(Qt::RFC2822Date));
    return text;
}

QString DnsQueryResult::serverText(const QString &name, const QString &address)
{
    if (name.isEmpty() || name == address)
        return address;
    return QStringLiteral("%1 (%2)").arg(SafeText::forDisplay(name), address);
}

QList<DnsQueryResult::Row> DnsQueryResult::pathRows(const QVector<DnsWalk::Hop> &hops)
{
    QList<Row> rows;
    for (const DnsWalk::Hop &hop : hops) {
        QString outcome;
        switch (hop.failure) {
        case DnsExchange::Failure::None:
            outcome = dnsRcodeName(hop.rcode);
            break;
        case DnsExchange::Failure::DataTimeout:
            outcome = Advice::text(QStringLiteral("dialog-path-silent"));
            break;
        case DnsExchange::Failure::ConnectTimeout:
        case DnsExchange::Failure::Refused:
            outcome = Advice::text(QStringLiteral("dialog-path-unreachable"));
            break;
        case DnsExchange::Failure::Malformed:
            outcome = Advice::text(QStringLiteral("dialog-path-malformed"));
            break;
        case DnsExchange::Failure::Interrupted:
            outcome = Advice::text(QStringLiteral("dialog-path-stopped"));
            break;
        }
        Row row;
        row.name = hop.question;
        row.type = dnsTypeName(hop.type);
        row.value = Advice::text(QStringLiteral("dialog-path-step"), {serverText(hop.name, hop.address), outcome});
        rows.append(row);
    }
    return rows;
}

QString DnsQueryResult::secondsText(qint64 ms)
{
    return QLocale(QLocale::Russian).toString(double(ms) / 1000.0, 'f', 1);
}

QString DnsQueryResult::dnssecText(const Chain::Result &chain)
{
    using Chain::Fault;
    switch (chain.state) {
    case Chain::State::Secure:
        return Advice::text(QStringLiteral("dialog-dnssec-secure"), {chain.chain});
    case Chain::State::Insecure:
        switch (chain.insecurity) {
        case Chain::Insecurity::UnsupportedAlgorithm:
            return Advice::text(QStringLiteral("dialog-dnssec-unsupported-algorithm"), {QString::number(chain.unsupported)});
        case Chain::Insecurity::UnsupportedDigest:
            return Advice::text(QStringLiteral("dialog-dnssec-unsupported-digest"), {QString::number(chain.unsupported)});
        case Chain::Insecurity::NoDs:
        case Chain::Insecurity::None:
            break;
        }
        // The chain's last zone is the parent that proves the DS away.
        return Advice::text(QStringLiteral("dialog-dnssec-no-ds"),
                            {chain.chain.section(QStringLiteral(" > "), -1)});
    case Chain::State::Indeterminate:
        return Advice::text(Signature::available() ? QStringLiteral("dialog-dnssec-indeterminate")
                                                   : QStringLiteral("dialog-dnssec-no-crypto"));
    case Chain::State::Bogus:
        break;
    }
    const QString at = DnsNames::shown(chain.zoneAt);
    QString fault;
    switch (chain.fault) {
    case Fault::Expired:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-expired"), {chain.subject, shownDate(chain.when)});
        break;
    case Fault::NotYetValid:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-not-yet-valid"), {chain.subject, shownDate(chain.when)});
        break;
    case Fault::KeyNotSigning:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-key-not-signing"), {at, QString::number(chain.dsTag)});
        break;
    case Fault::BadSignature:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-bad-signature"), {chain.subject});
        break;
    case Fault::MissingSignature:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-missing-signature"), {chain.subject});
        break;
    case Fault::NoDenial:
        fault = Advice::text(QStringLiteral("dialog-dnssec-fault-no-denial"), {at, chain.subject});
        break;
    case Fault::None:
        fault = chain.reason;
        break;
    }
    return Advice::text(QStringLiteral("dialog-dnssec-bogus"), {fault});
}
