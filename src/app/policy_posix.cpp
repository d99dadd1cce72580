// The policy on Linux: the first tovik/policy.ini under $XDG_CONFIG_DIRS, watched through
// QFileSystemWatcher.
#include "policy.h"
#include "policy_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace tovik::app {

namespace {

// Relative folders are ignored, as the XDG rules say; none left means the default.
QStringList configDirs() {
    QStringList dirs;
    for (const QString& dir :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs.append(QDir::cleanPath(dir));
    if (dirs.isEmpty())
        dirs.append(u"/etc/xdg"_qs);
    dirs.removeDuplicates();
    return dirs;
}

QString policyFolder(const QString& configDir) {
    return configDir + u"/tovik"_qs;
}

QString policyFile(const QString& configDir) {
    return policyFolder(configDir) + u"/policy.ini"_qs;
}

} // namespace

PolicyRead readPolicy() {
    using policydetail::policyError;
    for (const QString& dir : configDirs()) {
        const QString path = policyFile(dir);
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isDir())
            return policyError(path, u"ファイルではなくフォルダーです"_qs);
        // A pipe or a device could block or never end.
        if (!info.isFile())
            return policyError(path, u"通常のファイルではありません"_qs);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return policyError(path, u"開けません（%1）"_qs.arg(file.errorString()));
        // One byte more than allowed, so that the parser can tell a file too large.
        const QByteArray bytes = file.read(policydetail::kMaxPolicyBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return policyError(path, u"読めません（%1）"_qs.arg(file.errorString()));
        return parsePolicyIni(bytes, path);
    }
    return {};
}

struct PolicyWatch::Private {
    explicit Private(PolicyWatch* watch) : reads(watch, [this] { rewatch(); }) {
        const auto seen = [this] {
            rewatch();
            reads.changeSeen();
        };
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &watcher, seen);
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, seen);
        rewatch();
        reads.begin();
    }

    // Watches every path again: a file replaced by rename, or deleted and made anew, is
    // another inode, which the old watch does not see; a folder made later is picked up.
    void rewatch() {
        const QStringList old = watcher.files() + watcher.directories();
        if (!old.isEmpty())
            watcher.removePaths(old);
        QStringList paths;
        for (const QString& dir : configDirs())
            for (const QString& path : {dir, policyFolder(dir), policyFile(dir)})
                if (QFileInfo::exists(path))
                    paths.append(path);
        if (!paths.isEmpty())
            watcher.addPaths(paths);
    }

    QFileSystemWatcher watcher;
    policydetail::SettledReads reads;
};

PolicyWatch::PolicyWatch(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

PolicyWatch::~PolicyWatch() = default;

const PolicyRead& PolicyWatch::current() const {
    return d->reads.last();
}

} // namespace tovik::app
