// The command line's output on a POSIX terminal or pipe.
#include "app/commandline.h"

#include <cstdio>

namespace tovik::app {

void printText(const QString& text, bool toError) {
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    std::FILE* stream = toError ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace tovik::app
