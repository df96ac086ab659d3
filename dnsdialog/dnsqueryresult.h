#ifndef DNSQUERYRESULT_H
#define DNSQUERYRESULT_H

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include "chain.h"
#include "dnswalk.h"

class DnsResponse;

// What one query of the DNS records dialog gave, as plain values: made in
// the query's thread from the resolver's response (which is deleted there)
// and handed to the dialog by a queued signal.
struct DnsQueryResult
{
    // One line of the tree: owner, type name, TTL (empty for a question), value.
    struct Row
    {
        QString name;
        QString type;
        QString ttl;
        QString value;
        // Of an RRSIG: when it holds, in words (dialog-rrsig-*).
        QString validity;
        // The RRSIGs over this row's record set, held by the set's first row.
        QList<Row> signatures;
        // Of a DNSKEY or DS: its key tag, role and algorithm in words
        // (dialog-dnskey-*, dialog-ds-note), shown under the row.
        QString note;
    };

    // False when no reply came; failure then says why, in Russian.
    bool answered = false;
    QString failure;
    // The resolver's last log line before the failure (English), or empty.
    QString detail;
    // Set when the user stopped the query.
    bool stopped = false;

    quint16 rcode = 0;
    quint16 flags = 0;
    bool authoritative = false;
    QString serverName;
    QString serverAddress;
    QList<Row> questions;
    QList<Row> answers;
    QList<Row> authority;
    QList<Row> additional;
    // The reply's EDNS (its OPT pseudo-record, RFC 6891) as dig words it:
    // "version: 0, flags: do; udp: 1232"; empty when the reply has none.
    QString edns;
    // The reply's Extended DNS Errors (RFC 8914): the info code as the
    // name, "EDE" as the type, the code's name and the server's text as the
    // value (escaped for display).
    QList<Row> extendedErrors;
    // Of a walk from the root: each server asked, in order, with the name
    // and type asked and, as the value, the server and its answer code.
    QList<Row> path;
    // In the answer section when a NOERROR reply holds no record for its
    // question (dialog-empty-answer): an empty tree is not a failed query.
    QString emptyAnswer;

    // The DNSSEC line under the code line (an answer walked from the root,
    // validated), or empty; its reason as the log gives it, for the tool tip.
    QString dnssecLine;
    QString dnssecDetail;

    // How long the query took (the whole walk, for one from the root) and
    // when its answer came, this computer's time; -1 and null when unknown.
    qint64 elapsedMs = -1;
    QDateTime receivedAt;

    // now: this computer's clock (seconds since 1970), which the RRSIGs'
    // validity is told against.
    static DnsQueryResult fromResponse(const DnsResponse &response, qint64 now);
    static DnsQueryResult fromResponse(const DnsResponse &response);
    static DnsQueryResult failed(const QString &failure, const QString &detail = QString());

    // The line above the tree: response code and flags, e.g.
    // "Код ответа: NXDOMAIN (такого имени нет) · Флаги: AA RD".
    QString codeLine() const;
    // The whole response in dig's text form (header, flags, the sections
    // that hold records, query time, server, when), for the clipboard.
    // Record data as the tree shows it.
    QString digText() const;
    // The rows of path (dialog-path-*).
    static QList<Row> pathRows(const QVector<DnsWalk::Hop> &hops);
    // A server as the dialog names it: "name (address)", or its address.
    static QString serverText(const QString &name, const QString &address);
    // A wait in seconds as the dialog writes it: "5,0".
    static QString secondsText(qint64 ms);
    // The DNSSEC line of a validated chain (dialog-dnssec-*).
    static QString dnssecText(const Chain::Result &chain);
};

Q_DECLARE_METATYPE(DnsQueryResult)

// The mnemonic of a response code (RFC 1035 4.1.1, RFC 2136 2.2, RFC 6895 2.3),
// "RCODE n" for one without a name.
QString dnsRcodeName(quint16 rcode);

#endif
