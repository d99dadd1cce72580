// e-mail.ini: the five fields, the multi-line body, the status codes, nothing lost; and the
// notification mail the notifier builds from the fields.
#include "notify/mailnotifier.h"
#include "notify/mailsettings.h"
#include "support/faildevice.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/testfiles.h"
#include "text/cp932.h"
#include "text/fileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovik;
using tovik::testing::FailingDevices;
using tovik::testing::readBytes;
using tovik::testing::writeBytes;

namespace {

// Fields keeps the five mail fields in memory, as a list indexed by the MailField value. The
// subject starts as "From Tovik" and the others start empty, so a test can see which fields a load
// left untouched.
class Fields final : public notify::MailFields {
public:
    Fields() : values{QString(), QString(), QString(), QStringLiteral("From Tovik"), QString()} {}
    QString text(notify::MailField f) const override { return values.at(static_cast<int>(f)); }
    void setText(notify::MailField f, const QString& t) override {
        values[static_cast<int>(f)] = t;
    }
    // The list is ordered server, recipient, sender, subject, body, as the load rows show.
    QStringList values;
};

} // namespace

class TestMailSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void bodyRoundTrips_data();
    void bodyRoundTrips();
    void saveRules();
    void invalidBytesKeepOriginal_data();
    void invalidBytesKeepOriginal();
    void unreadableFile();
    void failedSaveKeepsOldFile();
    void notifierMessages();

private:
    // Every test function uses the same e-mail.ini inside m_dir, which lives as long as the test
    // object; each test sets the file's bytes itself before it relies on them.
    QString path() const { return m_dir.filePath(QStringLiteral("e-mail.ini")); }
    QTemporaryDir m_dir;
};

// Each row gives the file bytes, all five field values expected after the load, and the status.
// Lines may end in CR LF, LF or CR. Fields with no line in the file keep their prior values, and
// lines from the sixth on are joined to the body with CR LF.
void TestMailSettings::load_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("status");
    const QString subject = QStringLiteral("From Tovik");
    QTest::newRow("five lines")
        << text::encodeCp932(u"smtp.example.jp\r\nto@x.jp\r\nfrom@x.jp\r\n件名\r\n本文\r\n"_qs)
        << QStringList{u"smtp.example.jp"_qs, u"to@x.jp"_qs, u"from@x.jp"_qs, u"件名"_qs,
                       u"本文"_qs}
        << 0;
    QTest::newRow("three lines keep subject and body")
        << QByteArray("s\r\nt\r\nf\r\n")
        << QStringList{u"s"_qs, u"t"_qs, u"f"_qs, subject, QString()} << 0;
    QTest::newRow("empty file changes nothing")
        << QByteArray() << QStringList{QString(), QString(), QString(), subject, QString()} << 0;
    QTest::newRow("lines after the fifth join the body")
        << QByteArray("s\r\nt\r\nf\r\nsub\r\nb1\r\nb2\r\n")
        << QStringList{u"s"_qs, u"t"_qs, u"f"_qs, u"sub"_qs, u"b1\r\nb2"_qs} << 0;
    QTest::newRow("LF only") << QByteArray("s\nt\nf\nsub\nbody")
                             << QStringList{u"s"_qs, u"t"_qs, u"f"_qs, u"sub"_qs, u"body"_qs} << 0;
    QTest::newRow("CR only") << QByteArray("s\rt\rf\rsub\rbody\r")
                             << QStringList{u"s"_qs, u"t"_qs, u"f"_qs, u"sub"_qs, u"body"_qs} << 0;
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBF") + u"s\r\nt\r\nf\r\n件名😀\r\n"_qs.toUtf8()
        << QStringList{u"s"_qs, u"t"_qs, u"f"_qs, u"件名😀"_qs, QString()} << 0;
    // A single line of 1 << 20 = 1048576 bytes loads whole into the server field, and the other
    // fields keep their starting values.
    QTest::newRow("a 1 MB line") << QByteArray(1 << 20, 's') + "\r\n"
                                 << QStringList{QString(1 << 20, u's'), QString(), QString(),
                                                subject, QString()}
                                 << 0;
}

// Every row here is a good file, so the load never asks to keep a backup.
void TestMailSettings::load() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QFETCH(int, status);
    writeBytes(path(), bytes);
    Fields f;
    int yields = 0;
    const auto result = notify::LoadMailSettings(path(), f, [&] { ++yields; });
    QCOMPARE(result.status, status);
    QCOMPARE(f.values, fields);
    QVERIFY(!result.keepBackup);
}

void TestMailSettings::bodyRoundTrips_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("tail"); // what follows the subject line in the file
    QTest::newRow("empty") << QString() << QByteArray("\r\n");
    QTest::newRow("one line") << u"body"_qs << QByteArray("body\r\n");
    QTest::newRow("several lines") << u"a\nb\nc"_qs << QByteArray("a\r\nb\r\nc\r\n");
    QTest::newRow("ends with a line break") << u"a\n"_qs << QByteArray("a\r\n\r\n");
    QTest::newRow("blank lines inside") << u"a\n\n\nb"_qs << QByteArray("a\r\n\r\n\r\nb\r\n");
}

// The save ends each field line with CR LF and turns the body's LF into CR LF, then adds one final
// CR LF. So an empty body gives "\r\n", and "a\n" gives "a\r\n\r\n". The load returns the body
// with CR LF, so the result is converted back before comparing.
void TestMailSettings::bodyRoundTrips() {
    QFETCH(QString, body);
    QFETCH(QByteArray, tail);
    Fields f;
    f.values = {u"s"_qs, u"t"_qs, u"f"_qs, u"sub"_qs, body};
    bool keep = false;
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), 0);
    QCOMPARE(readBytes(path()), QByteArray("s\r\nt\r\nf\r\nsub\r\n") + tail);
    Fields back;
    QCOMPARE(notify::LoadMailSettings(path(), back, [] {}).status, 0);
    // The window's body box uses LF; the file's CR LF comes back as the same lines.
    QString read = back.values.at(4);
    QCOMPARE(read.replace(u"\r\n"_qs, u"\n"_qs), body);
}

// With the server, recipient and sender all empty, the save returns -10 and touches nothing: an
// existing file keeps its bytes, and a missing one is not created.
void TestMailSettings::saveRules() {
    writeBytes(path(), "old\r\n");
    Fields f;
    f.values = {QString(), QString(), QString(), u"changed"_qs, u"body"_qs};
    bool keep = false;
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), -10);
    QCOMPARE(readBytes(path()), QByteArray("old\r\n"));
    QFile::remove(path());
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), -10);
    QVERIFY(!QFile::exists(path()));
    // A blank counts as text; only the sender filled still writes all five lines.
    f.values = {QString(), QString(), u"from@x.jp"_qs, u"From Tovik"_qs, QString()};
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), 0);
    QCOMPARE(readBytes(path()), QByteArray("\r\n\r\nfrom@x.jp\r\nFrom Tovik\r\n\r\n"));
    f.values[2] = u" "_qs;
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), 0);
}

// Both rows must make the load fail with status -1 and ask to keep a backup.
void TestMailSettings::invalidBytesKeepOriginal_data() {
    QTest::addColumn<QByteArray>("original");
    QTest::newRow("bytes that cannot be decoded") << QByteArray("s\xA0\r\nt\r\nf\r\n");
    // The load stops at the line limit; the save would cut the rest.
    QByteArray longBody = "s\r\nt\r\nf\r\nsub\r\n";
    // 4 header lines plus 32764 lines from this loop give 32768 lines in all.
    for (int i = 5; i <= 32768; ++i)
        longBody += "line\r\n";
    QTest::newRow("more lines than the limit") << longBody;
}

// When a save follows a failed load and is passed the keepBackup flag, it first copies the
// original bytes to e-mail.ini.bak, so nothing the load could not read is lost.
void TestMailSettings::invalidBytesKeepOriginal() {
    QFETCH(QByteArray, original);
    writeBytes(path(), original);
    Fields f;
    const auto result = notify::LoadMailSettings(path(), f, [] {});
    QCOMPARE(result.status, -1);
    QVERIFY(result.keepBackup);
    bool keep = result.keepBackup;
    QCOMPARE(notify::SaveMailSettings(path(), f, keep), 0);
    QCOMPARE(readBytes(path() + u".bak"_qs), original);
}

// The injected device fails to open the file for reading with EACCES; the load returns -1 and
// leaves the fields as they were.
void TestMailSettings::unreadableFile() {
    writeBytes(path(), "s\r\nt\r\n");
    Fields f;
    notify::MailLoadResult result;
    result = notify::LoadMailSettings(
        path(), f, [] {}, FailingDevices(FailingDevices::Failure::OpenRead, EACCES));
    QCOMPARE(result.status, -1);
    QCOMPARE(f.values.at(0), QString());
}

// A write that fails with ENOSPC makes the save return -1 and leaves the old file byte for byte.
// This first call passes nullptr, so there is no reporter.
void TestMailSettings::failedSaveKeepsOldFile() {
    writeBytes(path(), "old\r\n");
    Fields f;
    f.values = {u"s"_qs, u"t"_qs, u"f"_qs, u"x"_qs, u"y"_qs};
    bool keep = false;
    QCOMPARE(notify::SaveMailSettings(path(), f, keep, nullptr,
                                      FailingDevices(FailingDevices::Failure::Write, ENOSPC)),
             -1);
    QCOMPARE(readBytes(path()), QByteArray("old\r\n"));
    // Unlike the others, a refusal to replace what is no file is reported.
    QVERIFY(QDir().mkdir(m_dir.filePath(u"folder.ini"_qs)));
    testing::RecordingReporter refusals;
    QCOMPARE(notify::SaveMailSettings(m_dir.filePath(u"folder.ini"_qs), f, keep, &refusals), -1);
    QCOMPARE(refusals.errors.size(), 1);
}

// What the fields make: the "【未実行】" mail, why a mail cannot go out, and the outcome line
// of a send that never starts.
void TestMailSettings::notifierMessages() {
    // Only the subject is filled, so the notifier reports the missing server, recipient or sender.
    Fields fields;
    const testing::FixedClock clock(QDateTime(QDate(2026, 12, 6), QTime(12, 30)));
    QStringList log;
    notify::MailNotifier notifier(fields, clock, [&log](const QString& m) { log << m; });
    QCOMPARE(notifier.incompleteReason(), u"SMTPサーバー名・宛先・送信元のいずれかが空です"_qs);
    bool done = false;
    QStringList told; // what reaches the desktop: a scheduled mail's failure, not the test's
    notifier.setFailureHandler([&told](const QString& m) { told << m; });
    // With incomplete fields the scheduled mail calls its completion before returning. Both it and
    // the test mail log the missing-fields text, but only the scheduled mail passes it to the
    // failure handler.
    notifier.SendNotificationMail({}, [&done] { done = true; });
    QVERIFY(done);
    notifier.sendTest({}, {});
    QCOMPARE(log, QStringList(2, mail::kMissingFieldsText));
    QCOMPARE(told, QStringList{mail::kMissingFieldsText});
    // The report and the second mail never hold their caller: their lines come later.
    notifier.sendReport({u"一"_qs});
    notifier.sendFollowup(u"x"_qs, notify::MailNotifier::Followup::NotDone);
    QCOMPARE(log.size(), 2);
    // The report and the followup log from the event loop, so this waits for them. Both also reach
    // the failure handler, which makes three messages in told.
    QTRY_COMPARE(log, QStringList(4, mail::kMissingFieldsText));
    QCOMPARE(told, QStringList(3, mail::kMissingFieldsText));
    fields.values = QStringList{u"smtp.example.jp"_qs, u"admin@example.jp"_qs, u"tovik@"_qs,
                                u"件名"_qs, u"本文"_qs};
    // A sender of "tovik@", with nothing after the @, still counts as incomplete.
    QVERIFY(!notifier.incompleteReason().isEmpty());
    fields.values[2] = u"tovik@example.jp"_qs;
    QCOMPARE(notifier.incompleteReason(), QString());
    QCOMPARE(notifier.message().subject, u"件名"_qs);
    // For a not-done run the subject gets the 【未実行】 prefix, and the body is the given text, a
    // blank line, then the configured body.
    const mail::Message notDone = notifier.message(u"シャットダウンできませんでした::理由"_qs);
    QCOMPARE(notDone.subject, u"【未実行】件名"_qs);
    QCOMPARE(notDone.body, u"シャットダウンできませんでした::理由\n\n本文"_qs);
    // Carried out without its log: not "not carried out".
    QCOMPARE(notifier.message(u"x"_qs, notify::MailNotifier::Followup::LogNotSaved).subject,
             u"【ログ未保存】件名"_qs);
    // The report puts the 【実行報告】 prefix on the subject, and its body is the lines joined by LF, a
    // blank line, then the configured body.
    const mail::Message report = notifier.reportMessage({u"一"_qs, u"二"_qs});
    QCOMPARE(report.subject + report.body, u"【実行報告】件名一\n二\n\n本文"_qs);
}

QTEST_GUILESS_MAIN(TestMailSettings)
#include "tst_mailsettings.moc"
