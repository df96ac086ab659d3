#include "tester.h"
#include "testrun.h"

// Phase 3: A records as the authoritative servers and the ISP give them.
Tester::PhaseEnd Tester::checkAddressViews(TestRun &)
{
    return PhaseEnd::Continue;
}
