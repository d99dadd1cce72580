#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tovik::app {

QString AddBackslash(const QString& path) {
    const QChar sep = QDir::separator();
    if (path.endsWith(sep))
        return path;
    return path + sep;
}

QString applicationFolder() {
    return AddBackslash(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

DataFolder dataFolder(const QString& programFolder) {
    // The packages leave a marker beside the program: an administrator who starts the shared
    // copy (root, an elevated prompt) can write its folder, yet his files are his own.
    const bool installed =
        QFileInfo::exists(QDir(programFolder).filePath(QString::fromLatin1(kInstalledMarker)));
    if (!installed && QFileInfo(programFolder).isWritable())
        return {AddBackslash(programFolder), {}, {}};
    // %LOCALAPPDATA%\Tovik, $XDG_DATA_HOME/tovik (~/.local/share/tovik).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder =
        QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral(TOVIK_DATA_FOLDER_NAME)));
    DataFolder data{AddBackslash(folder),
                    installed ? QStringLiteral("インストールされたプログラムのため、設定ファイルと"
                                               "ログは %1 に置きます")
                                    .arg(folder)
                              : QStringLiteral("プログラムのフォルダー（%1）に書き込めないため、"
                                               "設定ファイルとログは %2 に置きます")
                                    .arg(QDir::toNativeSeparators(programFolder), folder),
                    {}};
    if (base.isEmpty() || !QDir().mkpath(folder))
        data.error = QStringLiteral("設定ファイルとログの置き場所（%1）を作れませんでした。"
                                    "設定とログは保存できません。")
                         .arg(folder);
    return data;
}

AppPaths::AppPaths(const QString& folder)
    : m_folder(AddBackslash(QDir::toNativeSeparators(folder))) {}

QString AppPaths::logFolder() const {
    return m_folder + QStringLiteral("log") + QDir::separator();
}

} // namespace tovik::app
