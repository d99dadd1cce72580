#include "app/singleinstance.h"

#include "app/instancechannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace tovik::app {

namespace {

// Both copies reach the same channel name from the same folder however it was spelt.
QString canonical(const QString& folder) {
    QString path = QFileInfo(folder).canonicalFilePath();
    return path.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : path;
}

QString folderKey(const QString& folder) {
    const QByteArray hash =
        QCryptographicHash::hash(canonical(folder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(24));
}

// A copy that is just starting may take a moment to listen.
constexpr std::chrono::milliseconds kAskWait{2000};

} // namespace

// The lock lives in the folder itself: only someone who can change the folder, and so the
// program's files anyway, can make or hold it.
SingleInstance::SingleInstance(const QString& folder)
    : m_name(instance::channelName(folderKey(folder))),
      m_lockPath(QDir(folder).filePath(QStringLiteral("tovik.lock"))) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    using instance::Channel;
    instance::LockResult folder = instance::lockFolder(m_lockPath);
    Channel state = Channel::Unavailable;
    if (folder.state == instance::LockState::HeldElsewhere) {
        state = instance::askToShow(m_name, kAskWait);
    } else {
        // At once, not after the first paint: a second start must find us as soon as we run.
        instance::ChannelResult channel = instance::claimChannel(
            m_name, [this] { emit activationRequested(); }, kAskWait);
        state = channel.state;
        // The folder's lock alone keeps out every other start when the name cannot be had.
        const bool held = folder.state == instance::LockState::Held &&
                          (state == Channel::Stranger || state == Channel::Unavailable);
        if (state == Channel::Listening || held) {
            m_lock = std::move(folder.lock);
            m_listener = std::move(channel.listener);
            return true;
        }
    }
    m_exitCode = state == Channel::Shown ? 0 : 1;
    const QString where = QDir::toNativeSeparators(m_lockPath);
    if (state == Channel::NoAnswer)
        qCritical().noquote()
            << QStringLiteral("このフォルダーの Tovik は既に起動していますが、応答がありません。"
                              "起動中の Tovik を終了してから、もう一度起動してください（%1）")
                   .arg(where);
    if (state == Channel::Stranger)
        qCritical().noquote()
            << QStringLiteral("別のユーザーのプロセスがこのフォルダーの Tovik の連絡用の名前を"
                              "使っているため、起動できません（%1）")
                   .arg(where);
    if (state == Channel::Unavailable)
        qCritical().noquote() << QStringLiteral(
                                     "このフォルダーで Tovik を一つだけ動かす仕組みを作れないため、"
                                     "起動しません（%1）")
                                     .arg(where);
    return false;
}

} // namespace tovik::app
