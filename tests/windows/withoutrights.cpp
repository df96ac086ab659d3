// Starts a program as an administrator's program starts when they have not
// confirmed elevation: with the limited half of their token (its linked
// token, TokenElevationTypeLimited), and returns its exit code. Wine runs
// every program with the full token; this is how scripts/windows/
// install-check.sh sees what the installer does without administrator
// rights.
//   without-rights.exe PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cwchar>

namespace {

// The command line after this program's own name (quoted or not), as given.
wchar_t *rest(wchar_t *line)
{
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

} // namespace

int main()
{
    constexpr int usageError = 64;
    constexpr int tokenError = 70;
    wchar_t *command = rest(GetCommandLineW());
    if (!*command)
        return usageError;
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)
        || !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size))
        return tokenError;
    TOKEN_ELEVATION elevation{};
    HANDLE limited = nullptr;
    // The linked token of a full one is the limited one; of a limited one,
    // the full one: only a token without elevation will do.
    if (!GetTokenInformation(linked.LinkedToken, TokenElevation, &elevation, sizeof elevation, &size)
        || elevation.TokenIsElevated
        || !DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                             &limited))
        return tokenError;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessAsUserW(limited, nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process))
        return tokenError;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = tokenError;
    GetExitCodeProcess(process.hProcess, &code);
    return int(code);
}
