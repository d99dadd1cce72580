// The administrator's policy: what policy.ini may hold and what it refuses; where the platform
// keeps it and its live changes (tst_policy_posix.cpp, tst_policy_win32.cpp).
#include "app/policy.h"
#include "support/testfiles.h"

#include <QTest>

using namespace tovik;

namespace policytest {

// One line per read, so that a table row can say what it expects.
QString describe(const app::PolicyRead& read) {
    if (!read.policy)
        return read.error.isEmpty() ? u"none"_qs : u"!"_qs + read.error;
    const app::Policy& p = *read.policy;
    QStringList parts = p.entries;
    const std::pair<QString, app::Allowed> flags[] = {
        {u"own"_qs, p.ownEntries}, {u"cancel"_qs, p.cancel}, {u"postpone"_qs, p.postpone}};
    for (const auto& [name, allowed] : flags)
        if (allowed != app::Allowed::NotConfigured)
            parts << name + (allowed == app::Allowed::Allowed ? u"+"_qs : u"-"_qs);
    for (std::size_t i = 0; i < p.mail.size(); ++i)
        if (p.mail.at(i))
            parts << u"mail%1=%2"_qs.arg(QString::number(i), *p.mail.at(i));
    for (int m : p.warningMinutes.value_or(QList<int>{}))
        parts << u"min%1"_qs.arg(m);
    return parts.join(u" | "_qs);
}

// "!text": an error holding the text; otherwise the whole description.
void compareRead(const app::PolicyRead& read, const QString& expected) {
    if (expected.startsWith(u'!'))
        QVERIFY2(!read.policy && read.error.contains(expected.mid(1)), qPrintable(describe(read)));
    else
        QCOMPARE(describe(read), expected);
}

// The platform's parts.
void read_data();
void read();
void liveChanges_data();
void liveChanges();

} // namespace policytest

class TestPolicy : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void read_data() { policytest::read_data(); }
    void read() { policytest::read(); }
    void liveChanges_data() { policytest::liveChanges_data(); }
    void liveChanges() { policytest::liveChanges(); }
};

void TestPolicy::parse_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every setting")
        << u"[Schedule]\nEntry1=\"毎週：0(月火水木金) 2026/12/07 "
           u"22:00:00,シャットダウン,+SENDMAIL\"\n"
           "AllowOwnEntries=false\nAllowCancel=TRUE\nAllowPostpone=0\n[Mail]\nServer=smtp.jp\n"
           "Recipient=a@b.jp\nSender=t@b.jp\nSubject=\" 【停止】 \"\n[Warnings]\nMinutes= 10  5 1"_qs
               .toUtf8()
        << u"毎週：0(月火水木金) 2026/12/07 22:00:00,シャットダウン,+SENDMAIL | own- | cancel+ | "
           "postpone- | mail0=smtp.jp | mail1=a@b.jp | mail2=t@b.jp | mail3= 【停止】  | min10 | "
           "min5 | min1"_qs;
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("nothing set") << QByteArray("; managed\n[Schedule]\n\n# none\n[mail]\n")
                                 << QString();
    QTest::newRow("entries by number, any case, BOM, CRLF, quoted commas")
        << u"\uFEFF[schedule]\r\nENTRY10=2026/12/08 06:00:00,再起動,\r\n"
           u"entry2 = \"2026/12/07 21:00:00,ログオフ, +SAVELOG,x \"\r\n"_qs.toUtf8()
        << u"2026/12/07 21:00:00,ログオフ, +SAVELOG,x  | 2026/12/08 06:00:00,再起動,"_qs;
    QTest::newRow("CP932")
        << testing::sj(
               u"[Schedule]\nEntry1=2026/12/07 23:00:00,シャットダウン,\n[Mail]\nSubject=件名"_qs)
        << u"2026/12/07 23:00:00,シャットダウン, | mail3=件名"_qs;
    QTest::newRow("exactly 1 MB") << QByteArray(1024 * 1024, ';') << QString();
    QTest::newRow("over 1 MB") << QByteArray(1024 * 1024 + 1, ';') << u"!1 MB"_qs;
    QTest::newRow("entry with two fields")
        << u"[Schedule]\nEntry3=2026/12/07 23:00:00,シャットダウン"_qs.toUtf8() << u"!Entry3"_qs;
    // Lines that would sit in every list and never run.
    for (const QString& line :
         {u"毎日 23:00,シャットダウン,"_qs, u"firefox の終了後,シャットダウン,"_qs,
          u"2026/12/07 23:00:00,爆発,"_qs})
        QTest::addRow("not an entry: %s", line.toUtf8().constData())
            << (u"[Schedule]\nEntry1="_qs + line).toUtf8() << u"!実行できる項目ではありません"_qs;
    QTest::newRow("bad boolean") << QByteArray("[Schedule]\nAllowCancel=yes") << u"!AllowCancel"_qs;
    for (const char* minutes : {"1 5", "5 5", "61", "0", "5,1", ""})
        QTest::addRow("minutes '%s'", minutes)
            << QByteArray("[Warnings]\nMinutes=") + minutes << u"!Minutes"_qs;
    QTest::newRow("unknown key") << QByteArray("[Mail]\nPort=25") << u"![Mail] Port"_qs;
    QTest::newRow("unknown section, even empty") << QByteArray("[Mial]\n") << u"![Mial]"_qs;
    QTest::newRow("key outside a section") << QByteArray("AllowCancel=1") << u"!AllowCancel"_qs;
    QTest::newRow("entry number twice")
        << u"[Schedule]\nEntry1=2026/12/07 23:00:00,再起動,\nEntry01=2026/12/07 23:00:00,再起動,"_qs
               .toUtf8()
        << u"!Entry1 が二度"_qs;
    QTest::newRow("unclosed quote") << QByteArray("[Schedule]\nEntry1=\"a,b,c") << u"!引用符"_qs;
}

void TestPolicy::parse() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    const app::PolicyRead read = app::parsePolicyIni(ini, u"/p/policy.ini"_qs);
    policytest::compareRead(read, expected);
    QVERIFY(read.policy ? read.policy->source == u"/p/policy.ini"_qs
                        : read.error.contains(u"/p/policy.ini"_qs));
}

QTEST_GUILESS_MAIN(TestPolicy)
#include "tst_policy.moc"
