#include "consoleoutput.h"

#include <QByteArray>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

FILE *streamFile(ConsoleOutput::Stream stream)
{
    return stream == ConsoleOutput::Stream::Out ? stdout : stderr;
}

#ifdef Q_OS_WIN
// WriteConsoleW fails for long buffers on older consoles (its buffer is a
// shared 64 KiB heap): characters go out in pieces well below that.
constexpr int consoleChunkChars = 8192;

// True when text went to a console; false when the handle is a pipe or a
// file (GetConsoleMode fails for those), which get UTF-8 as elsewhere.
bool writeConsole(ConsoleOutput::Stream stream, const QString &text)
{
    const HANDLE handle = GetStdHandle(stream == ConsoleOutput::Stream::Out ? STD_OUTPUT_HANDLE
                                                                              : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    // Whatever the C library still holds goes out first, in its order.
    std::fflush(streamFile(stream));
    const auto *chars = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        qsizetype piece = qMin<qsizetype>(left, consoleChunkChars);
        // Never split a surrogate pair between two writes.
        if (piece < left && QChar::isHighSurrogate(chars[piece - 1]))
            --piece;
        DWORD written = 0;
        if (!WriteConsoleW(handle, chars, DWORD(piece), &written, nullptr) || written == 0)
            return true;  // the console is gone; nothing else would show either
        chars += written;
        left -= written;
    }
    return true;
}
#endif

} // namespace

void ConsoleOutput::write(Stream stream, const QString &text)
{
#ifdef Q_OS_WIN
    if (writeConsole(stream, text))
        return;
#endif
    const QByteArray bytes = text.toUtf8();
    FILE *file = streamFile(stream);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}
