// A running copy of the window program that does not close when asked: it
// holds the program's mutex (app/runningcopy.cpp) but never looks at the
// close event, as an earlier version or a hung copy would. The installer
// must then fail instead of reporting an install it did not make.
#include <windows.h>

int main()
{
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\OrvenaAssistant");
    if (!mutex)
        return 1;
    Sleep(INFINITE);
    return 0;
}
