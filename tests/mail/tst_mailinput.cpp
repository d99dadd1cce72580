// The checks of the typed mail fields: server field, addresses, control characters.
#include "notify/mail/mailinput.h"

#include <QTest>

using namespace tovik::mail;

class TestMailInput final : public QObject {
    Q_OBJECT

private slots:
    void serverField_data();
    void serverField();
    void address_data();
    void address();
    void controlCharacters_data();
    void controlCharacters();
    void checkFields_data();
    void checkFields();
    void printableKeepsOneLine();
};

void TestMailInput::serverField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<Security>("security");
    QTest::addColumn<QString>("user");

    const auto ok = [](const char* tag, const QString& text, const QString& host, int port,
                       bool ipv6 = false, Security security = Security::Plain,
                       const QString& user = QString()) {
        QTest::newRow(tag) << text << true << host << port << ipv6 << security << user;
    };
    const auto bad = [](const char* tag, const QString& text) {
        QTest::newRow(tag) << text << false << QString() << 0 << false << Security::Plain
                           << QString();
    };
    const auto tls = [&ok](const char* tag, const QString& text, const QString& host, int port,
                           Security security, const QString& user = QString(),
                           bool ipv6 = false) { ok(tag, text, host, port, ipv6, security, user); };
    // Submission with STARTTLS, and TLS from the first byte, on their standard ports.
    tls("smtp scheme", u"smtp://mail.example.jp"_qs, u"mail.example.jp"_qs, 587,
        Security::StartTls);
    tls("smtps scheme", u"smtps://mail.example.jp"_qs, u"mail.example.jp"_qs, 465, Security::Tls);
    tls("scheme in capitals", u"SMTPS://mail.example.jp:2465"_qs, u"mail.example.jp"_qs, 2465,
        Security::Tls);
    tls("user", u"smtp://taro@mail.example.jp"_qs, u"mail.example.jp"_qs, 587, Security::StartTls,
        u"taro"_qs);
    tls("user is an address", u"smtp://taro@example.jp@smtp.example.jp:25"_qs,
        u"smtp.example.jp"_qs, 25, Security::StartTls, u"taro@example.jp"_qs);
    tls("user percent-encoded", u"smtps://taro%40example.jp@smtp.example.jp"_qs,
        u"smtp.example.jp"_qs, 465, Security::Tls, u"taro@example.jp"_qs);
    tls("ipv6 with user", u"smtp://u@[::1]:2587"_qs, u"::1"_qs, 2587, Security::StartTls, u"u"_qs,
        true);
    tls("idn host", u"smtp://メール.example.jp"_qs, u"xn--4dkua4c.example.jp"_qs, 587,
        Security::StartTls);
    bad("password in the line", u"smtp://taro:secret@mail.example.jp"_qs);
    bad("empty user", u"smtp://@mail.example.jp"_qs);
    bad("scheme without host", u"smtp://"_qs);
    bad("scheme and path", u"smtp://mail.example.jp/"_qs);
    bad("other scheme", u"http://mail.example.jp"_qs);
    bad("blank after scheme", u"smtp:// mail.example.jp"_qs);
    bad("user with blank", u"smtp://ta ro@mail.example.jp"_qs);
    ok("name", u"mail.example.jp"_qs, u"mail.example.jp"_qs, 25);
    ok("name with port", u"mail.example.jp:587"_qs, u"mail.example.jp"_qs, 587);
    ok("single label", u"localhost"_qs, u"localhost"_qs, 25);
    ok("underscore, digits, hyphen", u"smtp_1.my-host2.local"_qs, u"smtp_1.my-host2.local"_qs, 25);
    ok("trailing dot", u"example.jp."_qs, u"example.jp."_qs, 25);
    ok("ipv4", u"192.168.0.10"_qs, u"192.168.0.10"_qs, 25);
    ok("ipv4 with port", u"127.0.0.1:2525"_qs, u"127.0.0.1"_qs, 2525);
    ok("highest port", u"h:65535"_qs, u"h"_qs, 65535);
    ok("ipv6 loopback", u"[::1]"_qs, u"::1"_qs, 25, true);
    ok("ipv6 with port", u"[2001:db8::25]:10025"_qs, u"2001:db8::25"_qs, 10025, true);
    ok("ipv6 full", u"[2001:db8:0:0:0:0:0:1]"_qs, u"2001:db8:0:0:0:0:0:1"_qs, 25, true);
    ok("ipv6 unspecified", u"[::]"_qs, u"::"_qs, 25, true);
    ok("ipv6 ipv4 tail", u"[::ffff:192.0.2.1]"_qs, u"::ffff:192.0.2.1"_qs, 25, true);
    ok("ipv6 trailing gap", u"[fe80::]"_qs, u"fe80::"_qs, 25, true);

    bad("blank", u" "_qs);
    bad("leading blank", u" mail.example.jp"_qs);
    bad("inner blank", u"mail example.jp"_qs);
    bad("path", u"mail.example.jp/x"_qs);
    bad("user info", u"user:pw@mail.example.jp"_qs);
    bad("at sign", u"a@mail.example.jp"_qs);
    bad("CR LF", u"mail.example.jp\r\nRCPT TO:<x@y>"_qs);
    bad("tab", u"mail\t.jp"_qs);
    bad("empty port", u"mail.example.jp:"_qs);
    bad("port zero", u"mail.example.jp:0"_qs);
    bad("port too big", u"mail.example.jp:65536"_qs);
    bad("port with sign", u"mail.example.jp:+25"_qs);
    bad("port with blank", u"mail.example.jp: 25"_qs);
    bad("two ports", u"mail.example.jp:25:26"_qs);
    bad("long port", u"h:000025"_qs);
    bad("bare ipv6", u"::1"_qs);
    bad("unclosed bracket", u"[::1"_qs);
    bad("text after bracket", u"[::1]x"_qs);
    bad("bracketed name", u"[localhost]"_qs);
    bad("nine groups", u"[1:2:3:4:5:6:7:8:9]"_qs);
    bad("seven groups no gap", u"[1:2:3:4:5:6:7]"_qs);
    bad("two gaps", u"[1::2::3]"_qs);
    bad("triple colon", u"[:::1]"_qs);
    bad("group too long", u"[12345::1]"_qs);
    bad("zone id", u"[fe80::1%eth0]"_qs);
    bad("ipv4 out of range", u"256.1.1.1"_qs);
    bad("short ipv4", u"1.2.3"_qs);
    bad("numeric name", u"127.1"_qs);
    bad("leading zero ipv4", u"127.0.0.01"_qs);
    bad("label starts with hyphen", u"-mail.example.jp"_qs);
    bad("label ends with hyphen", u"mail-.example.jp"_qs);
    bad("empty label", u"mail..example.jp"_qs);
    bad("only a dot", u"."_qs);
    bad("label of 64", QString(64, u'a') + u".jp"_qs);
    ok("internationalised name", u"メール.example.jp"_qs, u"xn--4dkua4c.example.jp"_qs, 25);
    bad("non-ascii name with blank", u"メール .example.jp"_qs);
    bad("full-width colon", u"mail.example.jp：25"_qs);
}

void TestMailInput::serverField() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto parsed = parseServerField(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, ipv6);
    QCOMPARE(parsed->host, host);
    QCOMPARE(int(parsed->port), port);
    QCOMPARE(parsed->ipv6, ipv6);
    QFETCH(Security, security);
    QFETCH(QString, user);
    QCOMPARE(parsed->security, security);
    QCOMPARE(parsed->user, user);
}

void TestMailInput::address_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plausible");

    QTest::newRow("simple") << u"a@b"_qs << true;
    QTest::newRow("dotted") << u"taro.yamada@example.co.jp"_qs << true;
    QTest::newRow("plus tag") << u"user+tovik@example.jp"_qs << true;
    QTest::newRow("atext specials") << u"a!#$%&'*/=?^_`{|}~-@example.jp"_qs << true;
    QTest::newRow("carrier double dot") << u"taro..yamada@docomo.ne.jp"_qs << true;
    QTest::newRow("carrier trailing dot") << u"taro.@ezweb.ne.jp"_qs << true;

    QTest::newRow("list") << u"a@b, c@d"_qs << false;
    QTest::newRow("list without blank") << u"a@b,c@d"_qs << false;
    QTest::newRow("semicolon list") << u"a@b;c@d"_qs << false;
    QTest::newRow("angle brackets") << u"<a@b>"_qs << false;
    QTest::newRow("display name") << u"Taro <a@b>"_qs << false;
    QTest::newRow("quoted local") << u"\"a b\"@c"_qs << false;
    QTest::newRow("comment") << u"a(x)@b"_qs << false;
    QTest::newRow("user and password") << u"user:pw@host"_qs << false;
    QTest::newRow("url") << u"smtp://host"_qs << false;
    QTest::newRow("no at") << u"ab"_qs << false;
    QTest::newRow("two at") << u"a@b@c"_qs << false;
    QTest::newRow("empty local") << u"@b"_qs << false;
    QTest::newRow("empty domain") << u"a@"_qs << false;
    QTest::newRow("blank inside") << u"a b@c"_qs << false;
    QTest::newRow("trailing blank") << u"a@b "_qs << false;
    QTest::newRow("CR LF smuggled RCPT") << u"a@b>\r\nRCPT TO:<x@y"_qs << false;
    QTest::newRow("LF") << u"a@b\n"_qs << false;
    QTest::newRow("domain literal") << u"a@[127.0.0.1]"_qs << false;
    QTest::newRow("bad domain") << u"a@-b.jp"_qs << false;
    QTest::newRow("domain trailing dot") << u"a@b.jp."_qs << false;
    QTest::newRow("non-ascii local") << u"山田@example.jp"_qs << false;
    QTest::newRow("full-width at") << u"a＠example.jp"_qs << false;
    QTest::newRow("local of 65") << QString(65, u'a') + u"@b"_qs << false;
}

void TestMailInput::address() {
    QFETCH(QString, text);
    QFETCH(bool, plausible);
    QCOMPARE(isPlausibleAddress(text), plausible);
}

void TestMailInput::controlCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("control");

    QTest::newRow("plain") << u"Tovik 通知 ～①"_qs << false;
    QTest::newRow("line separator is not control") << u"a\u2028b"_qs << false;
    QTest::newRow("CR") << u"a\rb"_qs << true;
    QTest::newRow("LF") << u"a\nb"_qs << true;
    QTest::newRow("tab") << u"a\tb"_qs << true;
    QTest::newRow("NUL") << QString(QChar(0)) << true;
    QTest::newRow("DEL") << u"a\x7f"_qs << true;
    QTest::newRow("NEL (C1)") << u"a\u0085b"_qs << true;
    QTest::newRow("last C1") << u"\u009f"_qs << true;
    QTest::newRow("first after C1") << u"\u00a0"_qs << false;
}

void TestMailInput::controlCharacters() {
    QFETCH(QString, text);
    QFETCH(bool, control);
    QCOMPARE(hasControlCharacter(text), control);
}

void TestMailInput::checkFields_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("sendable");
    QTest::addColumn<QString>("description"); // exact

    const QString s = u"mail.example.jp"_qs;
    const QString a = u"to@example.jp"_qs;
    const QString b = u"from@example.jp"_qs;
    QTest::newRow("all good") << s << a << b << u"件名"_qs << true << QString();
    QTest::newRow("blank subject is fine") << s << a << b << u" "_qs << true << QString();
    QTest::newRow("blank server") << u"  "_qs << a << b << QString() << false
                                  << u"SMTPサーバー名が正しくありません:   "_qs;
    QTest::newRow("server CR LF shown escaped") << u"h\r\nx"_qs << a << b << QString() << false
                                                << u"SMTPサーバー名が正しくありません: h\\r\\nx"_qs;
    QTest::newRow("invalid tld") << u"mail.invalid"_qs << a << b << QString() << false
                                 << u"SMTPサーバー名を解決できません: mail.invalid"_qs;
    QTest::newRow("invalid tld, upper case, port")
        << u"X.INVALID.:2525"_qs << a << b << QString() << false
        << u"SMTPサーバー名を解決できません: X.INVALID."_qs;
    QTest::newRow("invalid only as a label")
        << u"invalid.example.jp"_qs << a << b << QString() << true << QString();
    QTest::newRow("recipient list")
        << s << u"a@b, 太郎 <c@d>"_qs << b << QString() << true << QString();
    QTest::newRow("recipient list, one member bad")
        << s << u"a@b, c@d e"_qs << b << QString() << false
        << u"宛先のアドレスが正しくありません: c@d e"_qs;
    QTest::newRow("recipient list, empty member")
        << s << u"a@b,,c@d"_qs << b << QString() << false
        << u"宛先のアドレスに空の項目があります: a@b,,c@d"_qs;
    QTest::newRow("sender bracketed") << s << a << u"<a@b>"_qs << QString() << true << QString();
    QTest::newRow("sender list") << s << a << u"a@b, c@d"_qs << QString() << false
                                 << u"送信元は一つのアドレスにしてください: a@b, c@d"_qs;
    QTest::newRow("sender name with CR LF")
        << s << a << u"Tovik\r\nBcc: x@y <a@b>"_qs << QString() << false
        << u"送信元のアドレスに改行または制御文字が含まれています: Tovik\\r\\nBcc: x@y <a@b>"_qs;
    QTest::newRow("subject header injection") << s << a << b << u"hi\r\nBcc: x@y"_qs << false
                                              << u"件名に改行または制御文字が含まれています"_qs;
    QTest::newRow("server checked first") << u"a b"_qs << u"x"_qs << u"y"_qs << u"\n"_qs << false
                                          << u"SMTPサーバー名が正しくありません: a b"_qs;
}

void TestMailInput::checkFields() {
    QFETCH(QString, server);
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(bool, sendable);
    QFETCH(QString, description);
    const auto failure = tovik::mail::checkFields({server, to, from, subject, u"本文\r\n."_qs});
    QCOMPARE(failure.has_value(), !sendable);
    if (failure) {
        QCOMPARE(failure->kind, tovik::mail::FailureKind::Input);
        QCOMPARE(failure->description, description);
    }
}

void TestMailInput::printableKeepsOneLine() {
    const QString shown = printable(QString(500, u'\n'));
    QVERIFY(!hasControlCharacter(shown));
    QVERIFY(shown.size() < 500);
    QVERIFY(shown.endsWith(u'…'));
}

QTEST_GUILESS_MAIN(TestMailInput)
#include "tst_mailinput.moc"
