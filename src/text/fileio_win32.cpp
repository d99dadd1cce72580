// The disk's append on Windows: Qt's own file, refused for a folder, a link or a junction.
#include "fileio_disk.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <windows.h>

namespace tovik::text::detail {

namespace {

// What sits at path, or nothing; dwReserved0 holds a reparse point's tag.
std::optional<WIN32_FIND_DATAW> entry(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    WIN32_FIND_DATAW data{};
    const HANDLE found =
        FindFirstFileExW(reinterpret_cast<LPCWSTR>(native.utf16()), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::unique_ptr<void, decltype(&FindClose)> closer(found, &FindClose);
    return data;
}

// Only links and junctions: a file OneDrive keeps in the cloud is a reparse point too.
bool isLink(const WIN32_FIND_DATAW& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

} // namespace

FileError appendToDisk(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).path();
    if (const auto found = entry(folder); found && isLink(*found))
        return linkedFolder(folder);
    if (const auto found = entry(path);
        found && ((found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || isLink(*found)))
        return notRegularFile(path, false);
    return appendThrough(path, bytes, diskDevices());
}

} // namespace tovik::text::detail

namespace tovik::text {

bool isSystemFile(const QString& path) {
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}

} // namespace tovik::text
