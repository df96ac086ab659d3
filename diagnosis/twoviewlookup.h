#ifndef TWOVIEWLOOKUP_H
#define TWOVIEWLOOKUP_H

#include <QString>
#include <QStringList>

#include <memory>

class DnsResponse;
class RunContext;
class RunTask;

// The two views of one record type of the run's zone: walked from the root
// servers, and as the ISP's resolver (the machine's configured server) gives it.
namespace TwoViewLookup {

std::unique_ptr<DnsResponse> recursive(RunContext &context, quint32 type);

// The ISP's view; when the computer names no DNS server, logs so, sets
// *noServer and returns null without asking anyone.
std::unique_ptr<DnsResponse> provider(RunContext &context, quint32 type, bool *noServer);

// The ISP's view asked beside the walk: the question goes out when this is
// made, for the zone as the run knows it then, and take() gives what
// provider() would give at that point, its lines logged there.
class ProviderView
{
public:
    ProviderView(RunContext &context, quint32 type);
    ~ProviderView();
    // Asks anew when the walk has moved the run to another zone since.
    std::unique_ptr<DnsResponse> take(RunContext &context, bool *noServer);

private:
    quint32 type;
    QString zone;
    std::unique_ptr<DnsResponse> answer;
    bool noServer = false;
    std::unique_ptr<RunTask> task;
};

// Logs the outcome of comparing the views; true when they agree.
bool compare(RunContext &context, const DnsResponse &recursive, const DnsResponse &provider,
             const QString &agreeLine, const QString &differLine);

// The answer's records as sorted "owner type value" keys, for a finding's facts.
QStringList keys(const DnsResponse &response);

} // namespace TwoViewLookup

#endif
