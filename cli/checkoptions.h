#ifndef CHECKOPTIONS_H
#define CHECKOPTIONS_H

#include <QString>
#include <QStringList>

// What orvena-check was asked to do, read from its command line.
struct CheckOptions
{
    enum class Action { Run, Show, Compare, Help, Version, ListFindings, UsageError };

    // Runs at the same time unless --jobs says otherwise; a support session
    // checks a handful of domains, and each run mostly waits on the network.
    static constexpr int defaultJobs = 4;
    // More parallel runs than this only pile up sockets and threads.
    static constexpr int maxJobs = 64;

    // Queries per second to one authoritative server unless --rate says
    // otherwise: far below what a name server of a hosting answers, and
    // still a few hundred domains a minute.
    static constexpr int defaultRate = 50;
    // Beyond this the bound means nothing: the runs cannot ask that fast.
    static constexpr int maxRate = 100000;

    Action action = Action::Run;
    QStringList domains;        // as typed, in order
    int jobs = defaultJobs;
    int rate = defaultRate;     // --rate: queries per second to one authoritative server
    bool json = false;
    bool ndjson = false;        // one line per domain, as soon as it is done
    QString fromFile;           // --from: a list of domains, "-" for stdin
    QString bundleFile;         // --bundle: the report bundle of the one domain
    QString showFile;           // --show: a bundle to print instead of a run
    QString compareFile;        // --compare: a bundle to check again and compare with
    bool quiet = false;
    QString logFile;            // empty: the log goes to stderr
    QString helpText;           // for Action::Help
    QString versionText;        // for Action::Version
    QString usageError;         // for Action::UsageError, one English line

    // arguments as QCoreApplication::arguments() gives them, program name first.
    static CheckOptions parse(const QStringList &arguments);
};

#endif
