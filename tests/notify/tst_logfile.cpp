// The log line's form and the daily log file.
#include "notify/logline.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovik;

class TestLogFile : public QObject {
    Q_OBJECT
private slots:
    void lineForm();
    void appendsBlocks();
    void missingFolderIsAnError();
    void appendTargets_data();
    void appendTargets();

private:
    // m_now is a fixed instant, so every expected text is stable: its date names the day file
    // log/2026_12_06.log in the save tests, and its time shows up as "7:05:09", with the hour not
    // padded.
    const QDateTime m_now{QDate(2026, 12, 6), QTime(7, 5, 9)};
};

// The line is the text, then " - ", then the date with a padded month and day; an empty text still
// keeps the leading " - ", and at exactly 0:00 the time part is left off.
void TestLogFile::lineForm() {
    QCOMPARE(notify::logLine(u"X"_qs, m_now), u"X - 2026/12/06 7:05:09"_qs);
    QCOMPARE(notify::logLine(QString(), m_now), u" - 2026/12/06 7:05:09"_qs);
    QCOMPARE(notify::logLine(u"midnight"_qs, QDateTime(QDate(2026, 12, 7), QTime(0, 0))),
             u"midnight - 2026/12/07"_qs);
}

// Two saves on the same date go to one file: each block is written followed by CR LF, and the
// second block is appended after the first rather than replacing it. The raw file bytes are
// compared, not decoded text.
void TestLogFile::appendsBlocks() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"log"_qs) + QDir::separator();
    QVERIFY(QDir(dir.path()).mkdir(u"log"_qs));
    QVERIFY(!notify::SaveLogFile(folder, u"a - t1\r\nログオフ①～😀"_qs, m_now.date()).failed());
    QVERIFY(!notify::SaveLogFile(folder, u"a - t1\r\nb - t2"_qs, m_now.date()).failed());
    QFile f(dir.filePath(u"log/2026_12_06.log"_qs));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("a - t1\r\n\x83\x8D\x83\x4F\x83\x49\x83\x74\x87\x40\x81\x60?\r\n"
                        "a - t1\r\nb - t2\r\n"));
}

// SaveLogFile does not create a missing folder: it returns an error whose number is 76 and leaves
// no log folder behind.
void TestLogFile::missingFolderIsAnError() {
    QTemporaryDir dir;
    const auto error =
        notify::SaveLogFile(dir.filePath(u"log"_qs) + QDir::separator(), u"x"_qs, m_now.date());
    QCOMPARE(error.number, 76);
    QVERIFY(!QDir(dir.filePath(u"log"_qs)).exists());
}

// A FIFO would stall the action past its minute; a link would let another pick the file.
void TestLogFile::appendTargets_data() {
    // Each row names what is placed at the day file's path before the save, or says that the log
    // folder itself is a link.
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("refused"); // what the error names; empty when appended
    QTest::newRow("regular file") << u"file"_qs << QString();
    QTest::newRow("FIFO") << u"fifo"_qs << u"log/2026_12_06.log"_qs;
    QTest::newRow("link to a file") << u"link"_qs << u"log/2026_12_06.log"_qs;
    QTest::newRow("linked log folder") << u"folder link"_qs << u"log"_qs;
}

// A separate file holding "old" is the target of every link, so the test can check that the save
// never writes through a link. A regular file must end as "oldx\r\n"; otherwise the error text
// must name the refused path with native separators.
void TestLogFile::appendTargets() {
    QFETCH(QString, made);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    const QString log = dir.filePath(u"log"_qs), day = log + u"/2026_12_06.log"_qs;
    const QString other = dir.filePath(u"2026_12_06.log"_qs); // where the links lead
    QVERIFY(testing::writeBytes(other, "old"));
    // The checks run in order and stop at the first failure, which skips the row. For "folder
    // link", log points at the temporary folder itself, so log/2026_12_06.log resolves to the
    // "old" file. The last check skips the row where a link was made but is not a symbolic link.
    if (!(made == u"folder link" ? QFile::link(dir.path(), log) : QDir().mkdir(log)) ||
        (made == u"file" && !testing::writeBytes(day, "old")) ||
        (made == u"fifo" && QProcess::execute(u"mkfifo"_qs, {day}) != 0) ||
        (made == u"link" && !QFile::link(other, day)) ||
        (made.endsWith(u"link") && !QFileInfo(made == u"link" ? day : log).isSymbolicLink()))
        QSKIP("no FIFOs or symbolic links here");
    const auto e = notify::SaveLogFile(log + u'/', u"x"_qs, m_now.date());
    QCOMPARE(testing::readBytes(other), QByteArray("old"));
    QVERIFY2(refused.isEmpty()
                 ? testing::readBytes(day) == "oldx\r\n"
                 : e.description.contains(QDir::toNativeSeparators(dir.filePath(refused))),
             qPrintable(e.description));
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
