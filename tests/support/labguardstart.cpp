// Linked into every test program of a lab build: the Qt Test entry point
// is a macro, so the lab guard runs before main(), from this file's static
// initialisation, before any application object or socket exists.

#include "labguard.h"

namespace {

#ifdef ORVENA_LAB_BUILD
const bool guarded = (LabGuard::refuseOutsideLab(), true);
#endif

} // namespace
