#include "labguard.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

bool labVariableSet()
{
    const char *value = std::getenv("ORVENA_LAB");
    return value && std::strcmp(value, "1") == 0;
}

#ifdef Q_OS_LINUX
// /proc/net/dev lists the interfaces of the calling process's network
// namespace: two heading lines, then "name: counters" per interface. Read
// with plain stdio, so that nothing of the toolkit runs before the check.
bool onlyLoopback()
{
    FILE *dev = std::fopen("/proc/net/dev", "r");
    if (!dev)
        return false;  // no way to tell: not the lab
    char line[512];
    int number = 0;
    int interfaces = 0;
    bool others = false;
    while (std::fgets(line, sizeof line, dev)) {
        if (++number <= 2)
            continue;
        const char *colon = std::strchr(line, ':');
        if (!colon)
            continue;
        const char *name = line;
        while (*name == ' ')
            ++name;
        ++interfaces;
        if (colon - name != 2 || std::strncmp(name, "lo", 2) != 0)
            others = true;
    }
    std::fclose(dev);
    return interfaces == 1 && !others;
}
#endif

#ifdef Q_OS_WIN
// Wine's ntdll exports its version; Windows' does not.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

} // namespace

namespace LabGuard {

bool insideLab()
{
    if (!labVariableSet())
        return false;
#if defined(Q_OS_LINUX)
    return onlyLoopback();
#elif defined(Q_OS_WIN)
    // A Windows program cannot see the namespace it runs in: Wine makes its
    // sockets in the wineserver, and the wineserver runs wherever it was
    // started. The Windows suites run under scripts/windows/wine-test inside
    // lab-run, which gives each lab its own wineserver (a private
    // /tmp/.wine-UID in the lab's mount namespace, made only when
    // ORVENA_LAB=1): the variable is what that path leaves. Windows proper
    // has no lab at all.
    return underWine();
#else
    return false;
#endif
}

void refuseOutsideLab()
{
    if (insideLab())
        return;
    std::fputs("This is a lab build; run it through tests/lab/lab-run\n", stderr);
    std::fflush(stderr);
    std::_Exit(exitOutsideLab);
}

} // namespace LabGuard
