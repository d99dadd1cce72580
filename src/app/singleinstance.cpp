#include "app/singleinstance.h"

#include "app/instancechannel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

#include <utility>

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
// A running copy answers at once; one that was just started loads its files first.
constexpr std::chrono::milliseconds kReplyWait{5000};
constexpr std::chrono::milliseconds kStartWait{10000};
constexpr std::chrono::milliseconds kFirstReplyWait{15000};
// Requests kept until the running copy can answer: more are from starts long gone.
constexpr std::size_t kMaxPending = 32;

// This program without arguments, in the same working folder.
bool startCopy() {
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setWorkingDirectory(QDir::currentPath());
    // Not our caller's pipes: `tovik --list | less` must end when this start does.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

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
            m_name,
            [this](const instance::Caller& caller, const QByteArray& message, Answer answer) {
                take(caller, message, std::move(answer));
            },
            kAskWait);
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

void SingleInstance::take(const instance::Caller& caller, const QByteArray& message,
                          Answer answer) {
    if (!caller.sameUser) {
        // Another user's bare connection asks for nothing; it is ignored as always.
        if (!message.isEmpty()) {
            answer(encodeReply({false, QStringLiteral("Tovik は、起動したユーザー以外からの"
                                                      "指示を受け付けません。")}));
            emit foreignRequestRefused(caller.who);
        }
        return;
    }
    if (message.isEmpty()) {
        emit activationRequested();
        return;
    }
    const std::optional<Request> request = decodeRequest(message);
    if (!request) {
        answer(
            encodeReply({false, QStringLiteral("Tovik に渡された指示を読み取れませんでした。"
                                               "同じバージョンの Tovik から指示してください。")}));
        return;
    }
    if (m_handler) {
        answer(encodeReply(m_handler(*request)));
        return;
    }
    if (m_pending.size() == kMaxPending)
        m_pending.pop_front();
    m_pending.push_back({*request, std::move(answer)});
}

void SingleInstance::setRequestHandler(std::function<Reply(const Request&)> handler) {
    m_handler = std::move(handler);
    // The handler may run the event loop, and so let more requests in meanwhile.
    while (m_handler && !m_pending.empty()) {
        Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        next.answer(encodeReply(m_handler(next.request)));
    }
}

int SingleInstance::handOver(const QString& folder, const Request& request) {
    using instance::Channel;
    const SingleInstance names(folder);
    const QByteArray message = encodeRequest(request);
    instance::Exchange result =
        instance::exchange(names.m_name, message, std::chrono::milliseconds{0}, kReplyWait);
    bool started = false;
    if (result.state == Channel::Absent) {
        // A copy between its lock and its channel listens in a moment; else one is started.
        if (instance::lockFolder(names.m_lockPath).state != instance::LockState::HeldElsewhere) {
            if (!startCopy()) {
                printText(
                    QStringLiteral("Tovik を起動できなかったため、指示を渡せませんでした（%1）。")
                        .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())),
                    true);
                return 2;
            }
            started = true;
        }
        result = instance::exchange(names.m_name, message, kStartWait,
                                    started ? kFirstReplyWait : kReplyWait);
    }
    const QString where = QDir::toNativeSeparators(folder);
    if (result.state == Channel::Shown) {
        const std::optional<Reply> reply = decodeReply(result.reply);
        if (reply && reply->taken) {
            if (!reply->text.isEmpty())
                printText(reply->text, false);
            return 0;
        }
        printText(!reply ? QStringLiteral("起動中の Tovik の返事を読み取れませんでした。"
                                          "同じバージョンの Tovik から指示してください。")
                  : reply->text.isEmpty() ? QStringLiteral("Tovik は指示を受け付けませんでした。")
                                          : reply->text,
                  true);
        return 2;
    }
    if (result.state == Channel::Stranger)
        printText(QStringLiteral("別のユーザーのプロセスがこのフォルダーの Tovik の連絡用の名前を"
                                 "使っているため、指示を渡せません（%1）。")
                      .arg(where),
                  true);
    else if (started)
        printText(QStringLiteral("Tovik を起動しましたが、時間内に応答がなかったため、指示を"
                                 "渡せませんでした（%1）。")
                      .arg(where),
                  true);
    else
        printText(QStringLiteral("このフォルダーの Tovik は起動していますが、時間内に応答がなかった"
                                 "ため、指示を渡せませんでした（%1）。")
                      .arg(where),
                  true);
    return 2;
}

} // namespace tovik::app
