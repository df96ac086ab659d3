#include "tester.h"
#include "testrun.h"

// Phase 4: A/CNAME consistency and the site addresses' network.
void Tester::checkAddressRecords(TestRun &)
{
}
