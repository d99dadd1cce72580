// The system's shutdowns, boots, crashes and sleeps from Windows event log records as XML.
#include "scheduler/systemevents.h"

#include <QTest>

using namespace tovik;
using scheduler::PowerEvent;

const QString kGeneral = u"Microsoft-Windows-Kernel-General"_qs;
const QString kPower = u"Microsoft-Windows-Kernel-Power"_qs;
const QDateTime kBase(QDate(2026, 12, 7), QTime(13, 0, 40), Qt::UTC);

// A moment secs after the base as the log writes it: UTC with seven or nine decimals.
QString utc(int secs, bool nine = false) {
    return kBase.addSecs(secs).toString(nine ? u"yyyy-MM-dd'T'HH:mm:ss.zzz'000000Z'"_qs
                                             : u"yyyy-MM-dd'T'HH:mm:ss.zzz'1234Z'"_qs);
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
    for (const QString& item : data) {
        const qsizetype name = item.indexOf(u'=');
        xml += name < 0 ? u"<Data>%1</Data>"_qs.arg(item)
                        : u"<Data Name='%1'>%2</Data>"_qs.arg(item.left(name), item.mid(name + 1));
    }
    return xml + u"</EventData></Event>"_qs;
}
QString classic(const QString& id, int secs, const QStringList& data = {}) {
    return record(u"EventLog"_qs, id, utc(secs), data);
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
    QTest::addColumn<QStringList>("expected"); // kind, seconds after the base, detail
    const QStringList reason{u"param1=C:\\Program Files (x86)\\Tovik\\tovik.exe (PC-1)"_qs,
                             u"param3=Other (Planned)"_qs, u"param5=power off"_qs, u"param6="_qs};
    QTest::newRow("shutdown told three times")
        << QStringList{record(u"User32"_qs, u"1074"_qs, utc(0), reason), classic(u"6006"_qs, 20),
                       record(kGeneral, u"13"_qs, utc(25), {u"StopTime="_qs + utc(24, true)})}
        << QStringList{u"Shutdown 24 tovik.exe: power off, Other (Planned)"_qs};
    QTest::newRow("crash and boot told together")
        << QStringList{record(kGeneral, u"12"_qs, utc(100), {u"StartTime="_qs + utc(99, true)}),
                       record(kPower, u"41"_qs, utc(110)), classic(u"6005"_qs, 130),
                       classic(u"6008"_qs, 131, downTexts(-3600, u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs))}
        << QStringList{u"Crash -3600"_qs, u"Boot 99"_qs};
    QTest::newRow("crash time in a US form, then unreadable")
        << QStringList{classic(u"6008"_qs, 131, downTexts(-60, u"M/d/yyyy"_qs, u"h:mm:ss AP"_qs)),
                       classic(u"6008"_qs, 5000, {u"?"_qs, u"?"_qs})}
        << QStringList{u"Crash -60"_qs, u"Crash 5000"_qs};
    QTest::newRow("sleep and wake, then modern standby")
        << QStringList{record(kPower, u"42"_qs, utc(0)), record(kPower, u"107"_qs, utc(600)),
                       record(kPower, u"506"_qs, utc(900)), record(kPower, u"507"_qs, utc(1200))}
        << QStringList{u"Sleep 0"_qs, u"Wake 600"_qs, u"Sleep 900"_qs, u"Wake 1200"_qs};
    QTest::newRow("newest first") << QStringList{classic(u"6005"_qs, 200),
                                                 record(kGeneral, u"13"_qs, utc(25)),
                                                 classic(u"6006"_qs, 20)}
                                  << QStringList{u"Shutdown 25"_qs, u"Boot 200"_qs};
    QTest::newRow("quick restarts and an unrecorded shutdown stay apart")
        << QStringList{classic(u"6006"_qs, 0), classic(u"6005"_qs, 40), classic(u"6006"_qs, 80),
                       classic(u"6005"_qs, 120), classic(u"6005"_qs, 3720)}
        << QStringList{u"Shutdown 0"_qs, u"Boot 40"_qs, u"Shutdown 80"_qs, u"Boot 120"_qs,
                       u"Boot 3720"_qs};
    QTest::newRow("garbled and foreign skipped")
        << QStringList{record(kPower, {}, utc(0)),
                       record(u"EventLog"_qs, u"6005"_qs, {}),
                       record(u"EventLog"_qs, u"6005"_qs, u"yesterday"_qs),
                       classic(u"60o5"_qs, 0),
                       u"<Event><System><Provider Name='EventLog'/><EventID>6005"_qs,
                       record(u"Microsoft-Windows-Winlogon"_qs, u"6005"_qs, utc(0)),
                       classic(u"6006"_qs, 10)}
        << QStringList{u"Shutdown 10"_qs};
}

void TestSystemHistory::eventLog() {
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);
    static const QStringList kinds{u"Shutdown"_qs, u"Boot"_qs, u"Crash"_qs, u"Sleep"_qs,
                                   u"Wake"_qs};
    QStringList events;
    for (const PowerEvent& e : scheduler::powerEventsFromXml(records)) {
        QCOMPARE(e.at.timeSpec(), Qt::LocalTime);
        events
            << u"%1 %2 %3"_qs.arg(kinds.at(e.kind)).arg(kBase.secsTo(e.at)).arg(e.detail).trimmed();
    }
    QCOMPARE(events, expected);
}

void TestSystemHistory::query() {
    // The log compares its UTC times as text.
    QVERIFY(scheduler::systemEventQuery(kBase.toLocalTime())
                .contains(u"TimeCreated[@SystemTime>='2026-12-07T13:00:40.000Z']"_qs));
}

QTEST_GUILESS_MAIN(TestSystemHistory)
#include "tst_systemhistory.moc"
