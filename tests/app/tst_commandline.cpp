// The command line's forms, and what the instance channel takes from a socket.
#include "app/commandline.h"

#include <QTest>

using namespace tovik;

namespace {

// A request as its wire lines on one line, without the tag: "kind=run action=reboot in=5".
QString described(const app::Request& request) {
    QString text = QString::fromUtf8(app::encodeRequest(request)).trimmed();
    return text.mid(text.indexOf(u'\n') + 1).replace(u'\n', u' ');
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void malformedWireIsRejected_data();
    void malformedWireIsRejected();
};

void TestCommandLine::parses_data() {
    QTest::addColumn<QStringList>("arguments");
    // "none", "help", "version", the request's wire lines, or "error:" and a part of the line.
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& arguments, const QString& expected) {
        QTest::newRow(name) << arguments.split(u' ', Qt::SkipEmptyParts) << expected;
    };
    row("nothing", u""_qs, u"none"_qs);
    row("Qt's own options", u"-platform offscreen"_qs, u"none"_qs);
    row("help wins", u"--shutdown --help --bogus"_qs, u"help"_qs);
    row("version", u"--version"_qs, u"version"_qs);
    row("in", u"--reboot --in 720"_qs, u"kind=run action=reboot in=720"_qs);
    row("in with =", u"--in=1 --logoff --mail --save-log"_qs,
        u"kind=run action=logoff in=1 mail=1 save-log=1"_qs);
    row("at, one digit hour", u"--sleep --at 7:05"_qs, u"kind=run action=sleep at=07:05"_qs);
    row("at midnight", u"--hibernate --at 00:00"_qs, u"kind=run action=hibernate at=00:00"_qs);
    row("after a pid", u"--shutdown --after 4242"_qs,
        u"kind=run action=shutdown after-pid=4242"_qs);
    row("after a program", u"--shutdown --after setup.exe"_qs,
        u"kind=run action=shutdown after-program=setup.exe"_qs);
    row("when nobody is there", u"--at 22:00 --shutdown --idle 10 --until 23:59"_qs,
        u"kind=run action=shutdown at=22:00 idle=10 until=23:59"_qs);
    row("idle 0", u"--shutdown --in 5 --idle 0"_qs, u"error:1 から 240"_qs);
    row("until without idle", u"--shutdown --in 5 --until 23:00"_qs, u"error:--idle と一緒"_qs);
    row("idle after a program", u"--shutdown --after 42 --idle 5"_qs, u"error:--after と"_qs);
    row("cancel next", u"--cancel-next"_qs, u"kind=cancel-next"_qs);
    row("list", u"--list"_qs, u"kind=list"_qs);
    row("in 0", u"--shutdown --in 0"_qs, u"error:1 から 720"_qs);
    row("in 100000", u"--shutdown --in 100000"_qs, u"error:1 から 720"_qs);
    row("in beyond 64 bits", u"--shutdown --in 99999999999999999999999"_qs, u"error:1 から 720"_qs);
    row("in not a number", u"--shutdown --in five"_qs, u"error:数字"_qs);
    row("at 25:00", u"--shutdown --at 25:00"_qs, u"error:23:59"_qs);
    row("at without minutes", u"--shutdown --at 12"_qs, u"error:23:59"_qs);
    row("pid 0", u"--shutdown --after 0"_qs, u"error:プロセス ID"_qs);
    row("negative pid", u"--shutdown --after -12"_qs, u"error:プロセス ID"_qs);
    row("pid beyond 32 bits", u"--shutdown --after 4294967296"_qs, u"error:プロセス ID"_qs);
    row("empty program", u"--shutdown --after="_qs, u"error:空"_qs);
    row("4000-character program", u"--shutdown --after "_qs + QString(4000, u'x'),
        u"error:255 文字"_qs);
    row("two actions", u"--shutdown --reboot --in 5"_qs, u"error:動作は一つ"_qs);
    row("same action twice", u"--sleep --sleep --in 5"_qs, u"error:動作は一つ"_qs);
    row("two whens", u"--shutdown --in 5 --at 10:00"_qs, u"error:--in と --at"_qs);
    row("when without action", u"--in 5"_qs, u"error:動作"_qs);
    row("action without when", u"--reboot"_qs, u"error:いつ実行する"_qs);
    row("option alone", u"--mail"_qs, u"error:動作"_qs);
    row("list with an action", u"--list --shutdown --in 5"_qs, u"error:ほかの引数"_qs);
    row("both controls", u"--list --cancel-next"_qs, u"error:一緒に使えません"_qs);
    row("unknown", u"--shutdown --in 5 --force"_qs, u"error:--force"_qs);
    row("stray word", u"--shutdown --in 5 now"_qs, u"error:now"_qs);
    row("missing value at the end", u"--shutdown --at"_qs, u"error:--at の後に"_qs);
    row("missing value before another", u"--after --shutdown"_qs, u"error:--after の後に"_qs);
    row("value on a flag", u"--shutdown=yes --in 5"_qs, u"error:値を付けられません"_qs);
}

// Every form parses to its request, or to one line that names what is wrong; every request
// comes out of the channel as it went in.
void TestCommandLine::parses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const app::Arguments parsed = app::parseArguments(arguments);
    using Kind = app::Arguments::Kind;
    if (expected.startsWith(u"error:")) {
        QCOMPARE(parsed.kind, Kind::Error);
        QVERIFY2(parsed.error.contains(expected.mid(6)), qPrintable(parsed.error));
        QVERIFY(!parsed.error.contains(u'\n'));
        return;
    }
    const QString kind = parsed.kind == Kind::None      ? u"none"_qs
                         : parsed.kind == Kind::Help    ? u"help"_qs
                         : parsed.kind == Kind::Version ? u"version"_qs
                         : parsed.kind == Kind::Request ? described(parsed.request)
                                                        : parsed.error;
    QCOMPARE(kind, expected);
    if (parsed.kind == Kind::Request)
        QCOMPARE(app::decodeRequest(app::encodeRequest(parsed.request)), parsed.request);
}

void TestCommandLine::malformedWireIsRejected_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("reply"); // decoded as a reply, else as a request
    const auto request = [](const char* name, const QByteArray& body) {
        QTest::newRow(name) << QByteArray("tovik-request 1\n" + body) << false;
    };
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("another version") << "tovik-request 2\nkind=list\n"_qba << false;
    request("no kind", "action=shutdown\nin=5\n");
    request("no when", "kind=run\naction=shutdown\n");
    request("two whens", "kind=run\naction=shutdown\nin=5\nafter-pid=7\n");
    request("key twice", "kind=run\naction=shutdown\nin=5\nin=6\n");
    request("unknown key", "kind=run\naction=shutdown\nin=5\nforce=1\n");
    request("unknown action", "kind=run\naction=format\nin=5\n");
    request("in out of range", "kind=run\naction=shutdown\nin=721\n");
    request("at with seconds", "kind=run\naction=shutdown\nat=10:00:00\n");
    request("pid 0", "kind=run\naction=shutdown\nafter-pid=0\n");
    request("digits as a program", "kind=run\naction=shutdown\nafter-program=42\n");
    request("control in a program", "kind=run\naction=shutdown\nafter-program=a\tb\n");
    request("list with an action", "kind=list\naction=shutdown\n");
    request("line without =", "kind=list\ngarbage\n");
    request("blank line", "kind=list\n\n\n");
    request("broken UTF-8", "kind=run\naction=shutdown\nafter-program=\xff\xfe\n");
    QTest::newRow("reply without taken") << "tovik-reply 1\nline=a\n"_qba << true;
    QTest::newRow("reply taken twice") << "tovik-reply 1\ntaken=1\ntaken=1\n"_qba << true;
    QTest::newRow("reply with a request's tag") << "tovik-request 1\ntaken=1\n"_qba << true;
}

void TestCommandLine::malformedWireIsRejected() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, reply);
    QVERIFY(reply ? !app::decodeReply(bytes) : !app::decodeRequest(bytes));
    // What the running copy says comes back as it was said, lines and empty ones included.
    const app::Reply said{true, u"12:00 シャットダウン\n\n明日 07:00 再起動\n"_qs};
    const std::optional<app::Reply> heard = app::decodeReply(app::encodeReply(said));
    QVERIFY(heard && heard->taken && heard->text == said.text);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
