#ifndef REPORTBUNDLE_H
#define REPORTBUNDLE_H

#include "exchangerecorder.h"
#include "finding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One run's report as a file that travels whole to support
// (docs/orvena-bundle.schema.json, "*.orvena.json"): the program and the
// platform, what was typed and the domain checked, the verdict, the
// findings and the log, every exchange of the run in order (DNS with the
// reply's wire bytes, WHOIS, HTTP and HTTPS with the certificates), and of
// the computer only its DNS servers and the hosts-file lines for the
// domain: no user names, no paths.
struct ReportBundle
{
    // The bundle's format. A reader takes any version up to its own (what
    // an older one lacks is empty) and refuses a newer one.
    static constexpr int formatVersion = 1;
    static constexpr char formatName[] = "orvena-bundle";

    struct LogLine
    {
        QDateTime time;   // UTC
        QString line;
    };
    struct HostsLine
    {
        int line = 0;
        QString address;
        QString name;
    };

    int version = formatVersion;      // as read; formatVersion when written
    QString programName;
    QString programVersion;
    QString platform;                 // e.g. "Debian GNU/Linux 12 (bookworm), x86_64"
    QDateTime created;                // UTC, when the bundle was written

    QString typed;                    // as typed (the window's field, the command line)
    QString domain;                   // what the run was handed: ASCII
    DiagnosisResult result;           // verdict, findings, zone, error, duration
    QList<LogLine> log;
    QList<ExchangeRecorder::Exchange> exchanges;
    QStringList dnsServers;           // the computer's configured DNS servers
    QList<HostsLine> hostsLines;      // hosts-file lines for the domain

    // The computer's side, read now: its DNS servers and the hosts-file
    // lines that name domain (or www. before it).
    void readComputer();
    // The program and platform this process runs as.
    void setProgram(const QString &name, const QString &version);

    QByteArray toJson() const;
    // The bundle in bytes; nullopt, with *error in English, for anything
    // that is not a bundle this program can read.
    static std::optional<ReportBundle> fromJson(const QByteArray &bytes, QString *error);
};

#endif
