#include "tester.h"
#include "testrun.h"

// Phase 5: the site's answer over HTTP, following redirects.
void Tester::checkHttp(TestRun &)
{
}
