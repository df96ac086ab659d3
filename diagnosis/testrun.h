#ifndef TESTRUN_H
#define TESTRUN_H

#include <QString>
#include <QStringList>

#include <memory>

class Dns;
class DnsResponse;
class SyncHTTP;
class Whois;

// What one diagnosis run owns; created by Tester::run() and gone when it returns.
struct TestRun
{
    TestRun(Dns &dns, Whois &whois);
    ~TestRun();

    // Report rows; the advice must already have any outside value escaped.
    void addWarning(const QString &advice);
    void addError(const QString &advice);

    Dns &dns;
    Whois &whois;
    QStringList problems;
    std::unique_ptr<DnsResponse> recursiveNs;
    std::unique_ptr<DnsResponse> providerNs;
    std::unique_ptr<DnsResponse> recursiveA;
    std::unique_ptr<DnsResponse> providerA;
    std::unique_ptr<SyncHTTP> http;
};

#endif
