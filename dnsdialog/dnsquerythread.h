#ifndef DNSQUERYTHREAD_H
#define DNSQUERYTHREAD_H

#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

#include "stoptoken.h"

#include "dnsqueryresult.h"
#include "dnsquestion.h"

class Dns;
class DnsResponse;

// One query of the DNS records dialog, run off the GUI thread: the server's
// address is found (a host-name lookup for the hosting provider's server),
// the blocking resolver asked, and the outcome handed back as a value by
// resolved(). stop() ends the resolver's waits at once; the system's
// host-name lookups are not interruptible.
class DnsQueryThread : public QThread
{
    Q_OBJECT

public:
    // Whom to ask, in the order of the dialog's server choices.
    enum class Server { Provider, Hosting, Google, Recursive };

    explicit DnsQueryThread(QObject *parent = nullptr);
    // Stops a query still under way and waits for its thread.
    ~DnsQueryThread() override;

    // Starts one query; false (and nothing sent) while another one runs.
    bool ask(Server server, const DnsQuestion &question);
    // Stops the query under way (resolved() then says so). Any thread.
    void stop();

    // Host name of the hosting provider's primary name server (build-time setting).
    static QString hostingNameServer();

signals:
    // Exactly one per ask(), emitted from the query's thread.
    void resolved(DnsQueryResult result);
    // The resolver's English log lines, as they come.
    void log(QString line);

protected:
    void run() override;

private:
    // The chain of trust from the root to the answer's zone, into result's
    // DNSSEC line; the answer's signatures checked with the zone's keys.
    void validate(Dns &dns, std::unique_ptr<DnsResponse> response, const StopToken &stop, DnsQueryResult *result);

    // Written only by ask(), before the thread starts.
    Server server = Server::Provider;
    DnsQuestion question;
    // The query under way's stop; made anew by each ask().
    std::shared_ptr<StopSource> stopSource = std::make_shared<StopSource>();
    QMutex stopMutex;
};

#endif
