// The application folder: where the settings files and the log folder live.
#pragma once

#include <QString>

namespace tovik::app {

// The path with the platform's separator appended unless it already ends in one.
QString AddBackslash(const QString& path);

// The running executable's folder, ending in exactly one separator.
QString applicationFolder();

// Where the settings files, the log folder and the lock live.
struct DataFolder {
    QString folder; // ending in one separator
    QString note;   // for the log, once: why the files are not beside the program
    QString error;  // the folder could not be made: for a box at start
};
// The file the MSI and the .deb install beside the program.
inline constexpr char kInstalledMarker[] = "tovik.installed";
// The program's folder when the user can write it, so a copy on a USB stick stays portable;
// otherwise (an installed copy: not writable, or marked by its package) the user's own data
// folder, made when missing.
DataFolder dataFolder(const QString& programFolder);

// The paths of one application folder; each is the folder followed by a relative name.
class AppPaths {
public:
    explicit AppPaths(const QString& folder);

    const QString& folder() const { return m_folder; }
    QString scheduleFile() const { return m_folder + QStringLiteral("schedule.ini"); }
    QString mailSettingsFile() const { return m_folder + QStringLiteral("e-mail.ini"); }
    // "log" and the separator.
    QString logFolder() const;

private:
    QString m_folder;
};

} // namespace tovik::app
