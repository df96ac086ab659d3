#include "mallocarenas.h"

// Any C library header says whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MallocArenas {

void limit()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, maxArenas);
#endif
}

} // namespace MallocArenas
