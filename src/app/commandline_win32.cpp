// The command line's output on Windows, where a program of the window subsystem has no
// console of its own: it writes to its redirection, else to the console it was started from.
#include "app/commandline.h"

#include <windows.h>

namespace tovik::app {

void printText(const QString& text, bool toError) {
    static const bool attached = [] {
        // Only when nothing was redirected: attaching replaces empty standard handles.
        if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr || GetStdHandle(STD_ERROR_HANDLE) == nullptr)
            return AttachConsole(ATTACH_PARENT_PROCESS) != 0;
        return false;
    }();
    Q_UNUSED(attached);
    const HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    QString line = text;
    if (!line.endsWith(u'\n'))
        line += u'\n';
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, reinterpret_cast<const wchar_t*>(line.utf16()),
                      static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // A file or a pipe gets the console's code page (CP932 on a Japanese system), as the
    // shell that reads it expects, and CR LF.
    line.replace(u"\n"_qs, u"\r\n"_qs);
    const UINT codePage = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetACP();
    const auto wide = reinterpret_cast<const wchar_t*>(line.utf16());
    const int size = WideCharToMultiByte(codePage, 0, wide, static_cast<int>(line.size()), nullptr,
                                         0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide, static_cast<int>(line.size()), bytes.data(), size,
                        nullptr, nullptr);
    WriteFile(out, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace tovik::app
