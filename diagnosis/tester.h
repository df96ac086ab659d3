#ifndef TESTER_H
#define TESTER_H

#include <QString>
#include <QStringList>
#include <QThread>

class DnsResponse;
class Whois;
struct TestRun;

// The diagnosis worker. One start() is one run: the phases below, in order,
// each adding problem rows; the run ends with finished(QString,bool), or with
// error(QString) where no diagnosis is possible.
class Tester : public QThread
{
    Q_OBJECT

public:
    explicit Tester(QObject *parent = nullptr);

    // The domain to check, in ASCII form. Written by the window before start();
    // the run replaces it by the zone name the resolver settled on.
    QString domain;

signals:
    void finished(QString result, bool ok);
    void error(QString err);
    void log(QString str);

protected:
    void run() override;

private:
    // How a phase left the run.
    enum class PhaseEnd { Continue, NoAnswer, Fatal };

    void reportProblems(const QStringList &problems);
    bool belongsToHosting(Whois &whois, QString address);

    // The two views of one record type: walked from the root servers, and
    // as the ISP's resolver (the machine's configured server) gives it.
    DnsResponse *recursiveLookup(TestRun &run, quint32 type);
    DnsResponse *providerLookup(TestRun &run, quint32 type);
    // Logs the outcome of comparing the views; true when they agree.
    bool compareViews(const DnsResponse &recursive, const DnsResponse &provider,
                      const QString &agreeLine, const QString &differLine);

    PhaseEnd checkDelegation(TestRun &run);      // phase 1: NS records in two views
    void checkNameServerHosting(TestRun &run);   // phase 2: name servers in the hosting network
    PhaseEnd checkAddressViews(TestRun &run);    // phase 3: A records in two views
    void checkAddressRecords(TestRun &run);      // phase 4: A/CNAME counts and membership
    void checkHttp(TestRun &run);                // phase 5: the site's HTTP answer
};

#endif
