#ifndef DNSBATCH_H
#define DNSBATCH_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "dnsquestion.h"

class DnsResponse;

// Several questions at once, each in a thread of its own, so that asking
// every name server of a zone costs one round trip, not one per server.
// Each job is a direct exchange (RD off) at its servers, tried in order
// until one gives a reply (a walk has its own threads: the diagnosis runs
// walks side by side in tasks of their own). The lines each job logs are kept with the job, so that the caller can log
// them in a fixed order whatever finished first.
class DnsBatch
{
public:
    struct Job
    {
        DnsQuestion question;
        // The addresses to try in order, and the host name for the log lines.
        QStringList addresses;
        QString serverName;

        std::unique_ptr<DnsResponse> reply;  // null: no reply from any address
        QString answeredBy;                  // the address that replied
        QStringList lines;                   // what the job logged, in order
    };

    // Runs every job and returns once all have ended; stops them all (and
    // returns false) once interrupted() says so, checked every slice.
    static bool run(std::vector<Job> &jobs, int waitMs, const std::function<bool()> &interrupted);
};

#endif
