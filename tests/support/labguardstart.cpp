// Linked into every test program, lab build or not: each aims its traffic
// at the lab's servers. The Qt Test entry point is a macro, so the lab guard
// runs before main(), from this file's static initialisation, before any
// application object or socket exists.

#include "labguard.h"

namespace {

const bool guarded = (LabGuard::refuseOutsideLab(), true);

} // namespace
