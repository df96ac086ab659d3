#include "tester.h"
#include "testrun.h"

#include "whois.h"

// Phase 2: are the domain's name servers in the hosting network?
void Tester::checkNameServerHosting(TestRun &)
{
}

bool Tester::belongsToHosting(Whois &, QString)
{
    return false;
}
