// schedule.ini: loading, saving, the error box's numbers, and keeping unread lines.
#include "schedule/entrydescription.h"
#include "schedule/entrydraft.h"
#include "schedule/entrytext.h"
#include "schedule/schedulefile.h"
#include "support/faildevice.h"
#include "support/fakerows.h"
#include "support/testfiles.h"
#include "text/cp932.h"
#include "text/fileio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace tovik;

// Registers EntryDraft with Qt's meta-type system so the drafts test can carry it in a QTest data
// column and read it back with QFETCH.
Q_DECLARE_METATYPE(tovik::schedule::EntryDraft)
using tovik::testing::FailingDevices;
using tovik::testing::FakeRows;
using tovik::testing::readBytes;
using tovik::testing::RecordingReporter;
using tovik::testing::sj;
using tovik::testing::writeBytes;

namespace {

// Three entry texts in the exact forms the editor writes. They serve both as file content and as
// expected rows, so loading, saving and the editor forms are all checked against the same text.
const QString kOneOff = QStringLiteral("2026/12/06 23:30:00");
// A single weekday is written as its digit followed by the day's name.
const QString kWeekly = QStringLiteral("毎週：6(金曜日) 2026/12/06 18:00:00");
// A set of several days is written with digit 0 and the days listed in order.
const QString kWeekdays = QStringLiteral("毎週：0(月火水木金) 2026/12/10 18:00:00");

} // namespace

class TestScheduleFile : public QObject {
    Q_OBJECT
private slots:
    void description_data();
    void description();
    // Runs before every test function. Each test writes its own schedule.ini in this one
    // directory, so a directory that could not be created fails each test at once.
    void init() { QVERIFY(m_dir.isValid()); }
    void exampleFileLoadsAndRoundTrips();
    void lineEndsAndEncodings_data();
    void lineEndsAndEncodings();
    void faultyLines_data();
    void faultyLines();
    void tooManyLines();
    void yieldsBeforeEachLine();
    void backupKeepsUnreadLines();
    void invalidBytesAreKeptInBackup();
    void saveOfEmptyListLeavesFile();
    void failedSaveKeepsOldFile();
    void textCp932CannotHoldIsKept();
    void removeKeepsNumbers();
    void editorForms_data();
    void editorForms();
    void drafts_data();
    void drafts();
    void editorCommits();
    void countdown_data();
    void countdown();

private:
    // Every test reads and writes this single path, so each test overwrites the file left by the
    // one before it.
    QString path() const { return m_dir.filePath(QStringLiteral("schedule.ini")); }
    // Loads with a yield that does nothing. yieldsBeforeEachLine calls LoadSchedule directly so it
    // can watch the yield.
    schedule::LoadResult load(FakeRows& rows, RecordingReporter& reporter) const {
        return schedule::LoadSchedule(
            path(), rows, [] {}, reporter);
    }
    QTemporaryDir m_dir;
};

void TestScheduleFile::exampleFileLoadsAndRoundTrips() {
    // One entry of each editor form, every line ending in CR LF. The bytes are written in CP932
    // through sj, loaded, and must come back byte for byte from a save.
    const QByteArray file = sj(kOneOff + u",シャットダウン,+SENDMAIL+SAVELOG\r\n"_qs + kWeekly +
                               u",ログオフ,\r\n"_qs + kWeekdays + u",再起動,\r\n"_qs);
    writeBytes(path(), file);
    FakeRows rows;
    RecordingReporter reporter;
    const auto result = load(rows, reporter);
    QVERIFY(result.complete);
    QVERIFY(reporter.errors.isEmpty());
    // dump gives one string per row as number|when|action|options, numbered from 1 in file order.
    QCOMPARE(rows.dump(), (QStringList{u"1|"_qs + kOneOff + u"|シャットダウン|+SENDMAIL+SAVELOG"_qs,
                                       u"2|"_qs + kWeekly + u"|ログオフ|"_qs,
                                       u"3|"_qs + kWeekdays + u"|再起動|"_qs}));
    // Saved again byte for byte; "ログオフ" takes eight bytes. Entries that wait for a program
    // live for this run only.
    rows.add(u"firefox の終了後"_qs, u"再起動"_qs);
    // These rows come after the three loaded ones; the byte comparison below shows that the save
    // leaves both of them out.
    rows.add(u"a b（7）の終了から5分後 2026/12/06 12:30:00"_qs, u"再起動"_qs);
    // Removing the file first makes sure the bytes compared below come from this save and not from
    // the file written above.
    QVERIFY(QFile::remove(path()));
    bool keep = false;
    // keep is false because the load was complete, so there are no unread lines to back up.
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QCOMPARE(readBytes(path()), file);
    // Checks the expected bytes themselves, so the round trip cannot pass if sj encoded this
    // action and its empty options field some other way.
    QVERIFY(file.contains(QByteArray("\x83\x8D\x83\x4F\x83\x49\x83\x74,\r\n")));
}

// Each row gives the raw file bytes and the rows a load must produce; every case must load
// completely and with no error.
void TestScheduleFile::lineEndsAndEncodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const QString a = u"1|"_qs + kOneOff + u"|再起動|"_qs;
    const QString b = u"2|"_qs + kWeekly + u"|ログオフ|+SAVELOG"_qs;
    const QString la = kOneOff + u",再起動,"_qs;
    const QString lb = kWeekly + u",ログオフ,+SAVELOG"_qs;
    // An empty file is a complete load of no rows.
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // The last line counts even without a line end.
    QTest::newRow("last line without CR LF") << sj(la + u"\r\n"_qs + lb) << QStringList{a, b};
    QTest::newRow("LF only") << sj(la + u"\n"_qs + lb + u"\n"_qs) << QStringList{a, b};
    // A lone CR also ends a line, so the file still gives two rows and not one.
    QTest::newRow("lone CR") << sj(la + u"\r"_qs + lb + u"\r"_qs) << QStringList{a, b};
    // With the UTF-8 byte-order mark the file is read as UTF-8 instead of CP932, and the mark does
    // not appear in the first field.
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBF") + (la + u"\r\n"_qs + lb).toUtf8() << QStringList{a, b};
}

void TestScheduleFile::lineEndsAndEncodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    writeBytes(path(), bytes);
    FakeRows rows;
    RecordingReporter reporter;
    QVERIFY(load(rows, reporter).complete);
    QVERIFY(reporter.errors.isEmpty());
    QCOMPARE(rows.dump(), expected);
}

// error is 0 when nothing may be reported; otherwise it is the one error number the reporter must
// record.
void TestScheduleFile::faultyLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("error");
    // A fourth field is dropped and the load goes on without error.
    QTest::newRow("four fields load three")
        << sj(u"w,a,o,extra\r\n"_qs) << QStringList{u"1|w|a|o"_qs} << 0;
    // A line with fewer than three fields is still added, with its missing fields left empty. The
    // load then stops with error 9, so the third line is never read.
    QTest::newRow("two fields stop the load") << sj(u"w1,a1,o1\r\nw,a\r\nw3,a3,o3\r\n"_qs)
                                              << QStringList{u"1|w1|a1|o1"_qs, u"2|w|a|"_qs} << 9;
    QTest::newRow("one field") << sj(u"just text\r\n"_qs) << QStringList{u"1|just text||"_qs} << 9;
    // An empty line counts as a single empty field, so it stops the load like any other short
    // line.
    QTest::newRow("empty line") << sj(u"w1,a1,\r\n\r\nw3,a3,\r\n"_qs)
                                << QStringList{u"1|w1|a1|"_qs, u"2|||"_qs} << 9;
    // Bytes that do not decode become U+FFFD in the row. With no comma the line is a single field,
    // so error 9 follows.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xFF\xFE", 5)
                            << QStringList{u"1|\u0000\u0001\u0002\uFFFD\uFFFD||"_qs} << 9;
    // 1 << 20 is 1,048,576 x's. A line that long is read whole into the first field, with no
    // error.
    QTest::newRow("a 1 MB line") << QByteArray(1 << 20, 'x') + ",a,o\r\n"
                                 << QStringList{u"1|"_qs + QString(1 << 20, u'x') + u"|a|o"_qs}
                                 << 0;
}

void TestScheduleFile::faultyLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, error);
    writeBytes(path(), bytes);
    FakeRows rows;
    RecordingReporter reporter;
    const auto result = load(rows, reporter);
    QCOMPARE(rows.dump(), expected);
    // A failing load records exactly one error, because it stops at the first short line.
    QCOMPARE(reporter.errors.size(), error ? 1 : 0);
    if (error) {
        QCOMPARE(reporter.errors.first().number, error);
        QVERIFY(!result.complete);
        // The error box's text for number 9 is compared word for word, including the CR LF between
        // its lines.
        QCOMPARE(schedule::fileErrorMessage(reporter.errors.first()),
                 QStringLiteral("エラーが生じました。\r\nエラー番号:9\r\n内容:"
                                "インデックスが有効範囲にありません。"));
    }
}

void TestScheduleFile::tooManyLines() {
    QByteArray bytes;
    // Writes 32768 lines, w1 to w32768, which is one more than a load accepts.
    for (int i = 1; i <= 32768; ++i)
        bytes += "w" + QByteArray::number(i) + ",a,\r\n";
    writeBytes(path(), bytes);
    FakeRows rows;
    RecordingReporter reporter;
    const auto result = load(rows, reporter);
    // The first 32767 lines are loaded and the 32768th is refused with error 6, which leaves the
    // load incomplete.
    QCOMPARE(rows.count(), 32767);
    QCOMPARE(rows.text(32767, schedule::Column::When), u"w32767"_qs);
    QCOMPARE(reporter.errors.size(), 1);
    QCOMPARE(reporter.errors.first().number, 6);
    QVERIFY(!result.complete);

    // Exactly 32767 lines is no error.
    bytes.truncate(bytes.lastIndexOf("w32768"));
    writeBytes(path(), bytes);
    FakeRows full;
    RecordingReporter quiet;
    QVERIFY(load(full, quiet).complete);
    QCOMPARE(full.count(), 32767);
    QVERIFY(quiet.errors.isEmpty());
}

void TestScheduleFile::yieldsBeforeEachLine() {
    // Three lines, so the yield runs three times.
    writeBytes(path(), "a,b,c\r\nd,e,f\r\ng,h,i\r\n");
    FakeRows rows;
    RecordingReporter reporter;
    QList<int> seen;
    // What a handler running in the yield sees: the entries loaded so far, complete.
    schedule::LoadSchedule(
        path(), rows, [&] { seen << rows.count(); }, reporter);
    // The yield runs before each line is read. The counts 0, 1 and 2 show it fires before the
    // first row is added and not after the last.
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
}

void TestScheduleFile::backupKeepsUnreadLines() {
    // The second line has one field, so the load stops there and "d,e,f" stays unread.
    const QByteArray original = "a,b,c\r\nbroken\r\nd,e,f\r\n";
    writeBytes(path(), original);
    FakeRows rows;
    RecordingReporter reporter;
    // keep is true exactly when the load stopped early. SaveSchedule then copies the file to
    // ".bak" first and clears keep once that copy exists.
    bool keep = !load(rows, reporter).complete;
    QVERIFY(keep);
    rows.add(u"x"_qs, u"y"_qs);
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QVERIFY(!keep);
    QCOMPARE(readBytes(path() + u".bak"_qs), original);
    // The main file now holds only what was loaded plus the new row. The short line comes back
    // padded to three fields, and "d,e,f" survives only in the backup.
    QCOMPARE(readBytes(path()), QByteArray("a,b,c\r\nbroken,,\r\nx,y,\r\n"));
    // A second save does not overwrite the kept original.
    rows.add(u"z"_qs, u"z"_qs);
    // keep is false now, so this save makes no new backup.
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QCOMPARE(readBytes(path() + u".bak"_qs), original);
}

void TestScheduleFile::invalidBytesAreKeptInBackup() {
    const QByteArray original = "a\xA0,b,c\r\n";
    writeBytes(path(), original);
    FakeRows rows;
    RecordingReporter reporter;
    // Here the load reports no error and yet is not complete, so the backup is still made and
    // holds the original bytes unchanged.
    bool keep = !load(rows, reporter).complete;
    QVERIFY(reporter.errors.isEmpty());
    QVERIFY(keep);
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QCOMPARE(readBytes(path() + u".bak"_qs), original);
}

void TestScheduleFile::saveOfEmptyListLeavesFile() {
    // An empty list writes nothing: an existing file keeps its contents, and a missing file is not
    // created.
    writeBytes(path(), "old,entries,\r\n");
    FakeRows rows;
    RecordingReporter reporter;
    bool keep = false;
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QCOMPARE(readBytes(path()), QByteArray("old,entries,\r\n"));
    QFile::remove(path());
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QVERIFY(!QFile::exists(path()));
    QVERIFY(reporter.errors.isEmpty());
}

void TestScheduleFile::failedSaveKeepsOldFile() {
    writeBytes(path(), "old,entries,\r\n");
    FakeRows rows;
    rows.add(kOneOff, u"再起動"_qs);
    RecordingReporter reporter;
    bool keep = false;
    // FailingDevices makes the writer fail at the chosen step with the chosen errno. A write
    // failing with ENOSPC reports error 61, and the old file keeps its bytes.
    schedule::SaveSchedule(path(), rows, reporter, keep, false,
                           FailingDevices(FailingDevices::Failure::Write, ENOSPC));
    QCOMPARE(reporter.errors.size(), 1);
    QCOMPARE(reporter.errors.first().number, 61);
    QCOMPARE(readBytes(path()), QByteArray("old,entries,\r\n"));

    // A backup that cannot be made stops the save: the unread lines stay in the file.
    keep = true;
    // Only opening the ".bak" file fails here. Error 70 is reported and the main file keeps its
    // old bytes, so the lines the last load left unread are not lost.
    schedule::SaveSchedule(path(), rows, reporter, keep, false,
                           FailingDevices(FailingDevices::Failure::OpenWrite, EACCES, u".bak"_qs));
    QCOMPARE(reporter.errors.size(), 2);
    QCOMPARE(reporter.errors.last().number, 70);
    QCOMPARE(readBytes(path()), QByteArray("old,entries,\r\n"));
}

void TestScheduleFile::textCp932CannotHoldIsKept() {
    FakeRows rows;
    // The emoji has no CP932 form, so the save writes UTF-8 with a byte-order mark. The load
    // recognises the mark and the row comes back unchanged.
    rows.add(u"w😀"_qs, u"ログオフ"_qs, u"+SAVELOG"_qs);
    RecordingReporter reporter;
    bool keep = false;
    schedule::SaveSchedule(path(), rows, reporter, keep);
    QVERIFY(readBytes(path()).startsWith("\xEF\xBB\xBF"));
    FakeRows back;
    QVERIFY(load(back, reporter).complete);
    QCOMPARE(back.dump(), rows.dump());
}

void TestScheduleFile::removeKeepsNumbers() {
    FakeRows rows;
    rows.add(u"a"_qs, u"x"_qs);
    rows.add(u"b"_qs, u"x"_qs);
    rows.add(u"c"_qs, u"x"_qs);
    // The leading number in dump belongs to each entry and not to its place: after position 2 is
    // removed, the third entry keeps number 3.
    schedule::RemoveScheduleItem(rows, 2);
    QCOMPARE(rows.dump(), (QStringList{u"1|a|x|"_qs, u"3|c|x|"_qs}));
}

// The editor writes each form and reads back only what it wrote: a hand-edited text would
// otherwise be "repaired" by the next confirm.
void TestScheduleFile::editorForms_data() {
    // editable says whether draftOf accepts the when text, action and options as an editor draft.
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("editable");
    QTest::newRow("one-off") << kOneOff << u"+SENDMAIL+SAVELOG"_qs << true;
    QTest::newRow("weekly") << kWeekly << u""_qs << true;
    QTest::newRow("weekdays") << kWeekdays << u"+SAVELOG"_qs << true;
    QTest::newRow("every day") << u"毎週：0(日月火水木金土) 2026/12/10 22:00:00"_qs << u""_qs
                               << true;
    // Texts that differ from what the editor writes are not editable: a one-digit day, nonzero
    // seconds, a day name that does not match its digit, days out of order, or options in the
    // other order.
    QTest::newRow("one-digit day") << u"2026/12/6 23:30:00"_qs << u""_qs << false;
    QTest::newRow("seconds") << u"2026/12/06 23:30:15"_qs << u""_qs << false;
    QTest::newRow("name of another day")
        << u"毎週：6(月曜日) 2026/12/06 18:00:00"_qs << u""_qs << false;
    QTest::newRow("set out of order") << u"毎週：0(水月) 2026/12/06 18:00:00"_qs << u""_qs << false;
    QTest::newRow("options reversed") << kOneOff << u"+SAVELOG+SENDMAIL"_qs << false;
    // Entries that wait for a program have no editor form.
    QTest::newRow("after a program") << u"firefox の終了後"_qs << u""_qs << false;
}

void TestScheduleFile::editorForms() {
    QFETCH(QString, when);
    QFETCH(QString, options);
    QFETCH(bool, editable);
    QCOMPARE(schedule::draftOf({when, u"ログオフ"_qs, options}).has_value(), editable);
    // A trailing space makes the action unknown, so the entry is not editable and actionFor finds
    // nothing.
    QVERIFY(!schedule::draftOf({kOneOff, u"シャットダウン "_qs, QString()}));
    QVERIFY(!schedule::actionFor(u"シャットダウン "_qs));
    QCOMPARE(schedule::actionFor(u"ログオフ"_qs)->action, power::PowerAction::LogOff);
    const auto hibernate = schedule::actionFor(u"休止状態"_qs);
    QCOMPARE(hibernate->action, power::PowerAction::Hibernate);
    QCOMPARE(hibernate->line, u"休止状態を実行します。"_qs);
    // refusalLine joins the refusal text and the given detail with a double colon.
    QCOMPARE(schedule::refusalLine(*hibernate, u"x"_qs), u"休止状態にできませんでした::x"_qs);
    QCOMPARE(schedule::actionFor(u"スリープ"_qs)->action, power::PowerAction::Sleep);
}

// What 設定 writes for each choice of the editor, and the same choices read back from it.
void TestScheduleFile::drafts_data() {
    using power::PowerAction;
    using schedule::Pattern;
    QTest::addColumn<schedule::EntryDraft>("draft");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("row");
    const QDate day(2026, 12, 6);
    const QDateTime noon(day, QTime(12, 30, 15));
    // Weekly drafts start at 18 * 60 = 1080 minutes, which is 18:00. days is a bit set, bit 0
    // Sunday to bit 6 Saturday. For example 0x20 is bit 5, Friday, written with digit 6, while
    // 0x3E sets bits 1 to 5, Monday to Friday, written with digit 0 and the day list.
    const auto weekly = [day](unsigned days, PowerAction action, bool mail, bool log) {
        return schedule::EntryDraft{Pattern::Weekly, day, 18 * 60, days, 30, action, mail, log};
    };
    // Only the date is set; the other defaults give midnight, shutdown and no options.
    QTest::newRow("default") << schedule::EntryDraft{.date = day} << noon
                             << u"2026/12/06 00:00:00|シャットダウン|"_qs;
    // day.addDays(10) is 2026/12/16, the last day offered, and 59 minutes past midnight is 00:59.
    QTest::newRow("last day offered, save log")
        << schedule::EntryDraft{Pattern::OneDate,      day.addDays(10), 59,  1, 30,
                                PowerAction::ShutDown, false,           true}
        << noon << u"2026/12/16 00:59:00|シャットダウン|+SAVELOG"_qs;
    QTest::newRow("Friday, log off, both options")
        << weekly(0x20, PowerAction::LogOff, true, true) << noon
        << u"毎週：6(金曜日) 2026/12/06 18:00:00|ログオフ|+SENDMAIL+SAVELOG"_qs;
    QTest::newRow("Sunday") << weekly(0x01, PowerAction::Restart, true, false) << noon
                            << u"毎週：1(日曜日) 2026/12/06 18:00:00|再起動|+SENDMAIL"_qs;
    QTest::newRow("Saturday, sleep") << weekly(0x40, PowerAction::Sleep, false, false) << noon
                                     << u"毎週：7(土曜日) 2026/12/06 18:00:00|スリープ|"_qs;
    // A single day is written with its digit, never as digit 0 with a one-day list.
    QTest::newRow("Tuesday alone is the one-day form")
        << weekly(0x04, PowerAction::Hibernate, false, false) << noon
        << u"毎週：3(火曜日) 2026/12/06 18:00:00|休止状態|"_qs;
    QTest::newRow("weekdays") << weekly(0x3E, PowerAction::ShutDown, false, false) << noon
                              << u"毎週：0(月火水木金) 2026/12/06 18:00:00|シャットダウン|"_qs;
    QTest::newRow("every day") << weekly(0x7F, PowerAction::ShutDown, false, false) << noon
                               << u"毎週：0(日月火水木金土) 2026/12/06 18:00:00|シャットダウン|"_qs;
    // 0x2A sets bits 1, 3 and 5: Monday, Wednesday and Friday.
    QTest::newRow("own set") << weekly(0x2A, PowerAction::ShutDown, false, false) << noon
                             << u"毎週：0(月水金) 2026/12/06 18:00:00|シャットダウン|"_qs;
    // A countdown counts from the press and is stored as the date it reaches.
    const auto countdown = [](int minutes) {
        // Date and time of day are left empty; only minutes counts, taken from the now passed to
        // entryFields.
        return schedule::EntryDraft{Pattern::Countdown,    {},   0,    1, minutes,
                                    PowerAction::ShutDown, true, false};
    };
    // Only when nobody uses the computer: the condition before the entry, its latest time
    // past midnight.
    auto idle = weekly(0x3E, PowerAction::ShutDown, false, false);
    idle.idleMinutes = 10;
    // 420 minutes after 18:00 is 25:00, which is written as 01:00 past midnight.
    idle.idleWait = 420;
    QTest::newRow("weekdays, when nobody is there")
        << idle << noon
        << u"無操作：10分 01:00まで 毎週：0(月火水木金) 2026/12/06 18:00:00|シャットダウン|"_qs;
    idle.pattern = Pattern::OneDate;
    idle.weekdays = 1;
    // With idleWait 0 the window ends at the entry's own minute, 18:00.
    idle.idleWait = 0;
    QTest::newRow("one date, nobody there at its minute")
        << idle << noon << u"無操作：10分 18:00まで 2026/12/06 18:00:00|シャットダウン|"_qs;
    // 21:40:50 plus 30 minutes is 22:10:50, rounded up to the next whole minute, 22:11.
    QTest::newRow("countdown") << countdown(30) << QDateTime(day, QTime(21, 40, 50))
                               << u"2026/12/06 22:11:00|シャットダウン|+SENDMAIL"_qs;
    QTest::newRow("countdown across midnight")
        << countdown(30) << QDateTime(day, QTime(23, 50, 10))
        << u"2026/12/07 00:21:00|シャットダウン|+SENDMAIL"_qs;
    // 23:59:30 plus one minute is 00:00:30 on 2027/01/01, rounded up to 00:01.
    QTest::newRow("countdown across the year's end")
        << countdown(1) << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30))
        << u"2027/01/01 00:01:00|シャットダウン|+SENDMAIL"_qs;
}

void TestScheduleFile::drafts() {
    QFETCH(schedule::EntryDraft, draft);
    QFETCH(QDateTime, now);
    QFETCH(QString, row);
    const auto fields = schedule::entryFields(draft, now);
    // The fields are joined with '|' so a single comparison covers all three texts.
    QCOMPARE(QStringList({fields.when, fields.action, fields.options}).join(u'|'), row);
    const auto back = schedule::draftOf(fields);
    QVERIFY(back);
    // A countdown reads back as the fixed date it reaches, so only its when text can be compared.
    // Passing an empty now shows that this text no longer depends on the press.
    if (draft.pattern == schedule::Pattern::Countdown)
        QCOMPARE(schedule::entryFields(*back, {}).when, fields.when);
    else
        QCOMPARE(*back, draft);
}

// 設定 adds or replaces in place; an edit of a hand-edited line, of a deleted entry, or past
// the limit changes nothing.
void TestScheduleFile::editorCommits() {
    using Done = schedule::EntryEditor::Done;
    const QDateTime now(QDate(2026, 12, 6), QTime(12, 30, 15));
    FakeRows rows;
    // A one-digit hour is not an editor form, so this row cannot be edited.
    rows.add(u"2026/12/06 7:05:00"_qs, u"再起動"_qs);
    schedule::EntryEditor editor(rows);
    const schedule::EntryDraft draft{.date = now.date()};
    // edit refuses the hand-edited row and leaves no edit open.
    QVERIFY(!editor.edit(1));
    QVERIFY(!editor.editing());
    // With no edit open, commit appends. The second append lands at position 3, after the
    // hand-edited row and the first append.
    QCOMPARE(editor.commit(draft, now).done, Done::Added);
    QCOMPARE(editor.commit(draft, now).position, 3);
    // Removes position 2; the dump below shows that entry gone.
    QVERIFY(editor.remove(2) == false);
    auto edited = editor.edit(2);
    QVERIFY(edited && editor.editing());
    edited->action = power::PowerAction::Restart;
    edited->saveLog = true;
    const auto replaced = editor.commit(*edited, now);
    QCOMPARE(replaced.done, Done::Replaced);
    // The replaced row keeps its key, and the dump shows it also keeps number 3, now with the new
    // action and options.
    QCOMPARE(replaced.key, rows.rowKey(2));
    QVERIFY(!editor.editing());
    QCOMPARE(rows.dump(), (QStringList{u"1|2026/12/06 7:05:00|再起動|"_qs,
                                       u"3|2026/12/06 00:00:00|再起動|+SAVELOG"_qs}));
    // The entry being edited is deleted: the edit ends, and nothing takes its place.
    QVERIFY(editor.edit(2));
    QVERIFY(!editor.remove(2));
    QVERIFY(!editor.editing());
    // The hand-edited row is still not editable.
    QVERIFY(editor.edit(1) == std::nullopt);
    QVERIFY(editor.remove(1));
    // Fills the list to kMaxEntries, so the next commit is refused with Full.
    for (int i = 0; i < schedule::kMaxEntries; ++i)
        rows.add(u"x"_qs, u"x"_qs);
    QCOMPARE(editor.commit(draft, now).done, Done::Full);
    // The last row holds "x", which is no editor form.
    QVERIFY(editor.edit(rows.count()) == std::nullopt);
    rows.setText(1, schedule::Column::When, kOneOff);
    rows.setText(1, schedule::Column::Action, u"ログオフ"_qs);
    // Rewriting row 1 into an editor form makes it editable.
    QVERIFY(editor.edit(1));
    rows.remove(1);
    // The row under edit is removed without going through the editor. The commit then reports Gone
    // and adds nothing, even though the list is now one below the limit.
    QCOMPARE(editor.commit(draft, now).done, Done::Gone);
    QCOMPARE(rows.count(), schedule::kMaxEntries - 1);
}

void TestScheduleFile::countdown_data() {
    QTest::addColumn<QDateTime>("press");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("when");
    const QDate day(2026, 12, 10);
    QTest::newRow("into the next whole minute")
        << QDateTime(day, QTime(21, 40, 50)) << 30 << u"2026/12/10 22:11:00"_qs;
    QTest::newRow("on a minute's start")
        << QDateTime(day, QTime(21, 40, 0)) << 1 << u"2026/12/10 21:41:00"_qs;
    QTest::newRow("past midnight")
        << QDateTime(day, QTime(23, 50, 0)) << 30 << u"2026/12/11 00:20:00"_qs;
    // 720 minutes after 12:00:01 is 00:00:01 the next day, rounded up to 00:01, which falls in the
    // next year.
    QTest::newRow("twelve hours, past the year")
        << QDateTime(QDate(2026, 12, 31), QTime(12, 0, 1)) << 720 << u"2027/01/01 00:01:00"_qs;
    // Clocks in Berlin jump from 02:00 to 03:00 that night, so 30 real minutes after 01:50 end at
    // 03:20 on the wall, not 02:20.
    QTest::newRow("across the spring-forward gap, in real minutes")
        << QDateTime(QDate(2026, 3, 29), QTime(1, 50), QTimeZone("Europe/Berlin")) << 30
        << u"2026/03/29 03:20:00"_qs;
}

void TestScheduleFile::countdown() {
    QFETCH(QDateTime, press);
    QFETCH(int, minutes);
    QFETCH(QString, when);
    QCOMPARE(schedule::countdownWhenText(press, minutes), when);
    // Right after, the row's tooltip rounds up, as the warnings do: the run comes no sooner
    // than chosen, so a press within a minute has a part minute more.
    const int shown = minutes + (press.time().second() != 0 ? 1 : 0);
    // when.mid(11, 5) takes HH:mm out of "yyyy/MM/dd HH:mm:ss".
    QVERIFY(schedule::entryDescription(when, u"再起動"_qs, QString(), press)
                .startsWith(u"実行日: "_qs + QString::number(shown) + u"分後（"_qs +
                            when.mid(11, 5) + u"）\n"_qs));
}

void TestScheduleFile::description_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QDateTime>("now");
    // kBefore comes before every date used, so no one-off row here counts as passed.
    const QDateTime kBefore(QDate(2026, 12, 1), QTime(9, 0));
    const QDate day(2026, 12, 7);
    QTest::newRow("weekly with both options")
        << u"毎週：4(水曜日) 2026/12/07 22:30:00"_qs << u"シャットダウン"_qs
        << u"+SENDMAIL+SAVELOG"_qs
        << u"実行日: 毎週 水曜日 22:30\n行動: シャットダウン\nオプション: メール送信、ログ保存"_qs
        << kBefore;
    // A one-digit day is accepted here and shown two digits wide.
    QTest::newRow("one-off, no options")
        << u"2026/12/7 07:05:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: 2026/12/07 07:05\n行動: 再起動\nオプション: なし"_qs << kBefore;
    // The digit decides the day: 1 gives Sunday even though the text names Monday.
    QTest::newRow("log save only, weekday from the digit")
        << u"毎週：1(月曜日) 2026/12/07 00:00:00"_qs << u"ログオフ"_qs << u"+SAVELOG"_qs
        << u"実行日: 毎週 日曜日 00:00\n行動: ログオフ\nオプション: ログ保存"_qs << kBefore;
    // A one-digit hour never runs, so the text is shown as it is. An action with a trailing space
    // is unknown, and lower-case options are not recognised.
    QTest::newRow("never due, unknown action")
        << u"2026/12/07 7:05:00"_qs << u"シャットダウン "_qs << u"+sendmail"_qs
        << u"実行日: 2026/12/07 7:05:00（この日時では実行されません）\n"
           u"行動: なし（電源操作は行いません）\nオプション: なし"_qs
        << kBefore;
    // At 07:06 the 07:05 minute has passed; the next row shows that at 07:05:59 it still counts as
    // in its minute.
    QTest::newRow("one-off whose minute has passed")
        << u"2026/12/07 07:05:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: 2026/12/07 07:05（時刻を過ぎたため実行されません）\n行動: 再起動\n"
           u"オプション: なし"_qs
        << QDateTime(day, QTime(7, 6));
    QTest::newRow("one-off in its minute")
        << u"2026/12/07 07:05:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: 2026/12/07 07:05\n行動: 再起動\nオプション: なし"_qs
        << QDateTime(day, QTime(7, 5, 59));
    // From 19:05:59 to 07:05 the next day is 11 h 59 min 1 s, rounded up to 720 minutes, so the
    // countdown form is used.
    QTest::newRow("countdown, counting down")
        << u"2026/12/08 07:05:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: 720分後（07:05）\n行動: 再起動\nオプション: なし"_qs
        << QDateTime(day, QTime(19, 5, 59));
    // From 19:03:59 it would be 722 minutes, more than 720, so the plain date is shown instead.
    QTest::newRow("further than a countdown offers")
        << u"2026/12/08 07:05:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: 2026/12/08 07:05\n行動: 再起動\nオプション: なし"_qs
        << QDateTime(day, QTime(19, 3, 59));
    // A program-waiting entry with a placed time also shows the minutes left: 19:05 to 19:10 is 5.
    QTest::newRow("after a program, placed")
        << u"ffmpeg（42）の終了後 2026/12/07 19:10:00"_qs << u"再起動"_qs << u""_qs
        << u"実行日: ffmpeg（42）の終了後 → 5分後（19:10）\n行動: 再起動\nオプション: なし"_qs
        << QDateTime(day, QTime(19, 5, 0));
    // Monday to Friday is shown as 平日, all seven days as 毎日, and any other set as its day list.
    QTest::newRow("weekday sets") << u"毎週：0(月火水木金) 2026/12/07 18:00:00"_qs << u"再起動"_qs
                                  << u""_qs
                                  << u"実行日: 平日 18:00\n行動: 再起動\nオプション: なし"_qs
                                  << kBefore;
    QTest::newRow("every day") << u"毎週：0(日月火水木金土) 2026/12/07 22:00:00"_qs << u"再起動"_qs
                               << u""_qs << u"実行日: 毎日 22:00\n行動: 再起動\nオプション: なし"_qs
                               << kBefore;
    QTest::newRow("other set") << u"毎週：0(月水金) 2026/12/07 22:00:00"_qs << u"再起動"_qs
                               << u""_qs
                               << u"実行日: 毎週 月水金 22:00\n行動: 再起動\nオプション: なし"_qs
                               << kBefore;
}

void TestScheduleFile::description() {
    QFETCH(QString, when);
    QFETCH(QString, action);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    QFETCH(QDateTime, now);
    QCOMPARE(schedule::entryDescription(when, action, options, now), expected);
}

QTEST_GUILESS_MAIN(TestScheduleFile)
#include "tst_schedulefile.moc"
