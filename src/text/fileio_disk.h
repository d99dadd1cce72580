// The disk's own append, one per platform, and what those files share with fileio.cpp.
#pragma once

#include "fileio.h"
#include "syserror.h"

namespace tovik::text::detail {

// The error a failed open or rename reports, from the platform's cause.
FileError classify(syserror::Cause cause, const QString& path, bool reading);
// The error a failed write or flush reports.
FileError writeFailure(syserror::Cause cause);
// Refusals naming what was not read or written through: a target that is not a regular
// file, or a folder that is a link.
FileError notRegularFile(const QString& path, bool reading);
FileError linkedFolder(const QString& folder);

// Appends through the device's QFile, as it opens path.
FileError appendThrough(const QString& path, const QByteArray& bytes, const FileDevices& devices);
// Appends to path only when it is a regular file (or nothing yet) in a folder that is no
// link, and without waiting on whatever else sits there.
FileError appendToDisk(const QString& path, const QByteArray& bytes);

} // namespace tovik::text::detail
