// One copy per folder: what another user of the machine can and cannot do to a start.
#include "app/appfolder.h"
#include "app/instancechannel.h"
#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovik;

namespace {

constexpr uid_t kNobody = 65534;

// Runs body in a child process of the user "nobody"; its result, or -1.
int asNobody(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setuid(kNobody) == 0 ? body() : 99);
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process of the user "nobody" that holds a socket name ('/...': a file) until let go.
class ForeignListener final {
public:
    explicit ForeignListener(const QString& name) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray bytes = name.toUtf8();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const int at = name.startsWith(u'/') ? 0 : 1; // sun_path[0] == 0: abstract
            std::copy(bytes.begin(), bytes.end(), address.sun_path + at);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const auto length = static_cast<socklen_t>(sizeof(sa_family_t) + at + bytes.size());
            const char ok = ::setuid(kNobody) == 0 &&
                            ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                            ::listen(fd, 8) == 0;
            (void)!::write(ready[1], &ok, 1);
            ::pause(); // never accepts; killed with the test
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        m_ready = ::read(ready[0], &ok, 1) == 1 && ok;
        ::close(ready[0]);
    }
    ~ForeignListener() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool isReady() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Hands request over from another thread, as a second start would, while this thread runs
// the copy.
std::future<int> handOverSoon(const QString& folder, const app::Request& request) {
    return std::async(std::launch::async,
                      [=] { return app::SingleInstance::handOver(folder, request); });
}

bool isReady(const std::future<int>& result) {
    return result.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
}

// A request sent as a process of another user would, past our own client's check of the
// listener: 0 when it was refused.
int requestAsNobody(const QString& abstractName) {
    ::alarm(10);
    const QByteArray bytes = abstractName.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(bytes.begin(), bytes.end(), address.sun_path + 1);
    const auto length = static_cast<socklen_t>(sizeof(sa_family_t) + 1 + bytes.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    app::Request list;
    list.kind = app::Request::Kind::List;
    const QByteArray out = app::instance::frame(app::encodeRequest(list));
    if (::setuid(kNobody) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::write(fd, out.constData(), out.size()) != out.size())
        return 98;
    QByteArray in;
    char chunk[512];
    for (ssize_t got = 1; app::instance::framedLength(in) < 0 && got > 0;)
        if ((got = ::read(fd, chunk, sizeof(chunk))) > 0)
            in.append(chunk, got);
    const auto reply = app::decodeReply(in.mid(4));
    return reply && !reply->taken ? 0 : 1;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void lockInTheSharedTemporaryFolderIsIgnored();
    void copyThatCannotBeReachedIsReported_data();
    void copyThatCannotBeReachedIsReported();
    void brokenLockStillAdmitsOneCopy_data();
    void brokenLockStillAdmitsOneCopy();
    void requestIsAnsweredOnceTheCopyCanAnswer();
    void requestFromAnotherUserIsRefused();
    void installedCopyKeepsItsFilesInTheUsersFolder();

private:
    QTemporaryDir m_sharedTemp;
    QTemporaryDir m_runtime;
};

void TestSingleInstance::init() {
    // The machine's shared temporary folder and the user's runtime folder, as far as this
    // process can tell: the session's own are left alone.
    qputenv("TMPDIR", QFile::encodeName(m_sharedTemp.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

// Anyone may create files in the shared temporary folder: a lock there under the name
// earlier versions used, held by a live process, is no copy of this folder's Tovik.
void TestSingleInstance::lockInTheSharedTemporaryFolderIsIgnored() {
    const QTemporaryDir folder;
    const QByteArray hash = QCryptographicHash::hash(QDir(folder.path()).canonicalPath().toUtf8(),
                                                     QCryptographicHash::Sha256);
    QLockFile foreign(
        QDir(QDir::tempPath())
            .filePath(u"tovik-"_qs + QString::fromLatin1(hash.toHex().left(24)) + u".lock"_qs));
    QVERIFY(foreign.tryLock(0));

    app::SingleInstance instance(folder.path());
    QVERIFY(instance.acquire());
}

void TestSingleInstance::copyThatCannotBeReachedIsReported_data() {
    QTest::addColumn<bool>("privateFolder"); // a runtime folder only the user may write to
    QTest::newRow("abstract name") << false;
    QTest::newRow("private runtime folder") << true;
}

// Another user takes the running copy's name where anyone can: a second start says so instead
// of ending silently. In the private runtime folder nobody can, and the copy hears the start.
void TestSingleInstance::copyThatCannotBeReachedIsReported() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QFETCH(bool, privateFolder);
    QVERIFY(privateFolder || qunsetenv("XDG_RUNTIME_DIR"));
    const QTemporaryDir folder;
    app::SingleInstance first(folder.path()), second(folder.path());
    const ForeignListener squatter(first.serverName());
    QCOMPARE(squatter.isReady(), !privateFolder);
    QVERIFY(first.acquire());
    const QSignalSpy shown(&first, &app::SingleInstance::activationRequested);
    if (!privateFolder)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"別のユーザーのプロセス"_qs));
    QVERIFY(!second.acquire());
    QCOMPARE(second.exitCode(), int{!privateFolder});
    QTRY_COMPARE(shown.count(), int{privateFolder});
}

void TestSingleInstance::brokenLockStillAdmitsOneCopy_data() {
    QTest::addColumn<QByteArray>("leftover"); // what a killed or foreign run left
    QTest::addColumn<bool>("ownFolder");      // the user who starts Tovik owns the folder
    QTest::addColumn<bool>("locked");         // and so the start makes its lock there anew
    QTest::newRow("dangling link") << "link"_qba << true << true;
    QTest::newRow("empty folder") << "folder"_qba << true << true;
    QTest::newRow("killed root run's file") << "file"_qba << true << true;
    QTest::newRow("installed by root") << ""_qba << false << false;
}

// A lock the user cannot make, or one a dead run left, never lets a second copy run.
void TestSingleInstance::brokenLockStillAdmitsOneCopy() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QFETCH(QByteArray, leftover);
    QFETCH(bool, ownFolder);
    QFETCH(bool, locked);
    const QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path()), lock = path + "/tovik.lock";
    QVERIFY(leftover != "link" || ::symlink(path + "/gone", lock) == 0);
    QVERIFY(leftover != "folder" || ::mkdir(lock, 0755) == 0);
    QVERIFY(leftover != "file" || (QFile(QFile::decodeName(lock)).open(QIODevice::WriteOnly) &&
                                   ::chmod(lock, 0644) == 0));
    QVERIFY(::chmod(QFile::encodeName(m_sharedTemp.path()), 0711) == 0);
    QVERIFY(ownFolder ? ::chown(path, kNobody, kNobody) == 0 : ::chmod(path, 0755) == 0);
    // Bits: 1 the first start runs, 2 the second runs or fails, 4 the user's lock lies there.
    const int result = asNobody([&] {
        app::SingleInstance first(folder.path()), second(folder.path());
        const bool runs = first.acquire();
        struct stat made {};
        const bool ownLock =
            ::lstat(lock, &made) == 0 && S_ISREG(made.st_mode) && made.st_uid == kNobody;
        return int{runs} | int{second.acquire() || second.exitCode() != 0} << 1 | int{ownLock} << 2;
    });
    QCOMPARE(result, locked ? 5 : 1);
}

// A start with arguments that comes while the copy still loads its files gets its answer
// once the copy can give it; a refusal ends the start with 2.
void TestSingleInstance::requestIsAnsweredOnceTheCopyCanAnswer() {
    const QTemporaryDir folder;
    app::SingleInstance copy(folder.path());
    QVERIFY(copy.acquire());
    app::Request list;
    list.kind = app::Request::Kind::List;
    std::future<int> early = handOverSoon(folder.path(), list);
    QTest::qWait(300);
    QVERIFY(!isReady(early));
    QList<app::Request> heard;
    copy.setRequestHandler([&heard](const app::Request& request) {
        heard << request;
        return app::Reply{request.kind == app::Request::Kind::List, u"12:00 シャットダウン"_qs};
    });
    QTRY_VERIFY(isReady(early));
    QCOMPARE(early.get(), 0);
    app::Request run;
    run.inMinutes = 5;
    std::future<int> refused = handOverSoon(folder.path(), run);
    QTRY_VERIFY(isReady(refused));
    QCOMPARE(refused.get(), 2);
    QVERIFY(heard == QList<app::Request>({list, run}));
}

// Anyone can reach an abstract name: another user's request is refused and told to the copy.
void TestSingleInstance::requestFromAnotherUserIsRefused() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QVERIFY(qunsetenv("XDG_RUNTIME_DIR"));
    const QTemporaryDir folder;
    app::SingleInstance copy(folder.path());
    QVERIFY(copy.acquire());
    bool handled = false;
    copy.setRequestHandler([&handled](const app::Request&) {
        handled = true;
        return app::Reply{true, {}};
    });
    const QSignalSpy refused(&copy, &app::SingleInstance::foreignRequestRefused);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(requestAsNobody(copy.serverName()));
    QTRY_COMPARE(refused.count(), 1);
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(!handled);
    QVERIFY(refused.at(0).at(0).toString().contains(u"uid 65534"_qs));
}

// A folder the user can write keeps the files; an installed one (not writable by the user, or
// marked by its package even for root) sends them to the user's own data folder, made on the way.
void TestSingleInstance::installedCopyKeepsItsFilesInTheUsersFolder() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    const QTemporaryDir program;
    const QTemporaryDir home;
    QCOMPARE(app::dataFolder(program.path()).folder, app::AddBackslash(program.path()));
    QFile marker(QDir(program.path()).filePath(QString::fromLatin1(app::kInstalledMarker)));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"root"_qs)));
    QCOMPARE(app::dataFolder(program.path()).folder, home.filePath(u"root/tovik/"_qs));
    QVERIFY(marker.remove());
    QVERIFY(::chmod(QFile::encodeName(m_sharedTemp.path()), 0711) == 0);
    QVERIFY(::chmod(QFile::encodeName(home.path()), 0777) == 0);
    const QString data = home.filePath(u"data/tovik/"_qs);
    QCOMPARE(asNobody([&] {
                 qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(u"data"_qs)));
                 const app::DataFolder folder = app::dataFolder(program.path());
                 return folder.folder == data && folder.note.contains(program.path()) &&
                                folder.error.isEmpty() && QFileInfo(data).isDir()
                            ? 0
                            : 1;
             }),
             0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
