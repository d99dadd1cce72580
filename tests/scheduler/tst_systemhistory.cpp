// The system's shutdowns, boots, crashes and sleeps from Windows event log records as XML.
#include "scheduler/systemevents.h"

#include <QRegularExpression>
#include <QTest>

using namespace tovik;
using scheduler::PowerEvent;

const QString kGeneral = u"Microsoft-Windows-Kernel-General"_qs;
const QString kPower = u"Microsoft-Windows-Kernel-Power"_qs;
const QString kLog = u"EventLog"_qs;
const QDateTime kBase(QDate(2026, 12, 7), QTime(13, 0, 40), Qt::UTC);

// A moment secs after the base as the log writes it: UTC with seven or nine decimals.
QString utc(int secs, bool nine = false) {
    return kBase.addSecs(secs).toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_qs) +
           (nine ? u"000000Z"_qs : u"1234Z"_qs);
}

// One record as EvtRender gives it; an empty id or time leaves that element out. Each data is
// "Name=text", or the text alone for the unnamed data of the classic event log.
QString record(const QString& provider, const QString& id, const QString& time,
               const QStringList& data = {}) {
    QString xml = u"<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'>"
                  "<System><Provider Name='%1'/>"_qs.arg(provider);
    if (!id.isEmpty())
        xml += u"<EventID Qualifiers='32768'>%1</EventID>"_qs.arg(id);
    if (!time.isEmpty())
        xml += u"<TimeCreated SystemTime='%1'/>"_qs.arg(time);
    xml += u"<Channel>System</Channel></System><EventData>"_qs;
    for (const QString& item : data)
        xml += u"<Data>%1</Data>"_qs.arg(item);
    xml.replace(QRegularExpression(u"<Data>(\\w+)="_qs), u"<Data Name='\\1'>"_qs);
    return xml + u"</EventData></Event>"_qs;
}
// A record secs after the base.
QString at(const QString& provider, const char* id, int secs, const QStringList& data = {}) {
    return record(provider, QString::fromLatin1(id), utc(secs), data);
}

// 6008's date and time of going down, local, in a form and with the marks Windows writes.
QStringList downTexts(int secs, const QString& date, const QString& time) {
    const QDateTime local = kBase.addSecs(secs).toLocalTime();
    return {local.toString(time), u"\u200e"_qs + local.toString(date).replace(u'/', u"/\u200e"_qs)};
}

class TestSystemHistory : public QObject {
    Q_OBJECT
private slots:
    void eventLog_data();
    void eventLog();
    void query();
};

void TestSystemHistory::eventLog_data() {
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("expected"); // kind, seconds after the base, detail; '|' between
    const QStringList reason{u"param1=C:\\Program Files (x86)\\Tovik\\tovik.exe (PC-1)"_qs,
                             u"param3=Other (Planned)"_qs, u"param5=power off"_qs, u"param6="_qs};
    const auto row = [](const char* name, const QStringList& records, const QString& expected) {
        QTest::newRow(name) << records << expected;
    };
    row("shutdown told three times",
        {at(u"User32"_qs, "1074", 0, reason), at(kLog, "6006", 20),
         at(kGeneral, "13", 25, {u"StopTime="_qs + utc(24, true)})},
        u"Shutdown 24 tovik.exe: power off, Other (Planned)"_qs);
    row("crash and boot told together",
        {at(kGeneral, "12", 100, {u"StartTime="_qs + utc(99, true)}), at(kPower, "41", 110),
         at(kLog, "6005", 130),
         at(kLog, "6008", 131, downTexts(-3600, u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs))},
        u"Crash -3600|Boot 99"_qs);
    row("crash time in a US form, then unreadable",
        {at(kLog, "6008", 131, downTexts(-60, u"M/d/yyyy"_qs, u"h:mm:ss AP"_qs)),
         at(kLog, "6008", 5000, {u"?"_qs, u"?"_qs})},
        u"Crash -60|Crash 5000"_qs);
    row("sleep and wake, then modern standby",
        {at(kPower, "42", 0), at(kPower, "107", 600), at(kPower, "506", 900),
         at(kPower, "507", 1200)},
        u"Sleep 0|Wake 600|Sleep 900|Wake 1200"_qs);
    row("newest first", {at(kLog, "6005", 200), at(kGeneral, "13", 25), at(kLog, "6006", 20)},
        u"Shutdown 25|Boot 200"_qs);
    row("quick restarts and an unrecorded shutdown stay apart",
        {at(kLog, "6006", 0), at(kLog, "6005", 40), at(kLog, "6006", 80), at(kLog, "6005", 120),
         at(kLog, "6005", 3720)},
        u"Shutdown 0|Boot 40|Shutdown 80|Boot 120|Boot 3720"_qs);
    row("garbled and foreign skipped",
        {record(kPower, {}, utc(0)), record(kLog, u"6005"_qs, {}),
         record(kLog, u"6005"_qs, u"yesterday"_qs), at(kLog, "60o5", 0),
         u"<Event><System><Provider Name='EventLog'/><EventID>6005"_qs,
         at(u"Microsoft-Windows-Winlogon"_qs, "6005", 0), at(kLog, "6006", 10)},
        u"Shutdown 10"_qs);
}

void TestSystemHistory::eventLog() {
    QFETCH(QStringList, records);
    QFETCH(QString, expected);
    QStringList events;
    for (const PowerEvent& e : scheduler::powerEventsFromXml(records)) {
        QCOMPARE(e.at.timeSpec(), Qt::LocalTime);
        const QString kind = u"Shutdown Boot Crash Sleep Wake"_qs.split(u' ').at(e.kind);
        events << u"%1 %2 %3"_qs.arg(kind).arg(kBase.secsTo(e.at)).arg(e.detail).trimmed();
    }
    QCOMPARE(events.join(u'|'), expected);
}

void TestSystemHistory::query() {
    // The log compares its UTC times as text.
    QVERIFY(scheduler::systemEventQuery(kBase.toLocalTime())
                .contains(u"TimeCreated[@SystemTime>='2026-12-07T13:00:40.000Z']"_qs));
}

QTEST_GUILESS_MAIN(TestSystemHistory)
#include "tst_systemhistory.moc"
