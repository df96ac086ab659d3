#include "tester.h"
#include "testrun.h"

// Phase 1: delegation and name-server checks.
Tester::PhaseEnd Tester::checkDelegation(TestRun &)
{
    return PhaseEnd::Continue;
}
