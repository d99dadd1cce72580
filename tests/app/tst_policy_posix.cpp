// The policy on Linux: which policy.ini under $XDG_CONFIG_DIRS counts, and its live changes.
#include "app/policy.h"
#include "support/testfiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace tovik;

namespace policytest {

QString describe(const app::PolicyRead& read);
void compareRead(const app::PolicyRead& read, const QString& expected);

static QByteArray minutesIni(const QString& minutes) {
    return u"[Warnings]\nMinutes=%1\n"_qs.arg(minutes).toUtf8();
}

void read_data() {
    QTest::addColumn<QStringList>("kinds"); // what tovik/policy.ini is in each folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first folder wins") << QStringList{u"file"_qs, u"file"_qs} << "min1";
    QTest::newRow("only the second holds one") << QStringList{u""_qs, u"file"_qs} << "min2";
    QTest::newRow("a folder in the first")
        << QStringList{u"folder"_qs, u"file"_qs} << "!フォルダー";
    QTest::newRow("none") << QStringList{u""_qs, u""_qs} << "none";
}

void read() {
    QFETCH(QStringList, kinds);
    QFETCH(QString, expected);
    const QTemporaryDir tmp;
    QStringList files;
    for (const QString& kind : kinds) {
        files << tmp.filePath(u"%1/tovik/policy.ini"_qs.arg(files.size() + 1));
        QVERIFY(
            QDir().mkpath(kind == u"folder"_qs ? files.last() : QFileInfo(files.last()).path()));
        if (kind == u"file"_qs)
            QVERIFY(testing::writeBytes(files.last(), minutesIni(QString::number(files.size()))));
    }
    // A relative folder is no place for a policy.
    qputenv("XDG_CONFIG_DIRS", u"rel:%1/1:%1/2"_qs.arg(tmp.path()).toUtf8());
    const app::PolicyRead read = app::readPolicy();
    compareRead(read, expected);
    if (read.policy)
        QCOMPARE(read.policy->source, files.at(expected.back().digitValue() - 1));
}

void liveChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("replaced by rename") << "rename" << QStringList{u"min10"_qs};
    QTest::newRow("deleted, made again 2 s later")
        << "recreate" << QStringList{u"none"_qs, u"min20"_qs};
    QTest::newRow("written in two halves") << "halves" << QStringList{u"min15"_qs};
    QTest::newRow("its folder made later") << "later" << QStringList{u"min30"_qs};
}

void liveChanges() {
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    const QTemporaryDir tmp;
    const QString path = tmp.filePath(u"tovik/policy.ini"_qs);
    QVERIFY(change == u"later"_qs || (QDir(tmp.path()).mkdir(u"tovik"_qs) &&
                                      testing::writeBytes(path, minutesIni(u"5"_qs))));
    qputenv("XDG_CONFIG_DIRS", tmp.path().toUtf8());
    app::PolicyWatch watch;
    QSignalSpy spy(&watch, &app::PolicyWatch::changed);
    QTest::qWait(400);
    QCOMPARE(spy.size(), 0);
    if (change == u"rename"_qs) {
        QVERIFY(testing::writeBytes(path + u".new"_qs, minutesIni(u"10"_qs)));
        std::filesystem::rename((path + u".new"_qs).toStdString(), path.toStdString());
    } else if (change == u"recreate"_qs) {
        QVERIFY(QFile::remove(path));
        QTest::qWait(2000);
        QVERIFY(testing::writeBytes(path, minutesIni(u"20"_qs)));
    } else if (change == u"halves"_qs) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(minutesIni(u"15"_qs).left(15));
        QVERIFY(file.flush());
        QTest::qWait(100); // under the settling time
        file.write(minutesIni(u"15"_qs).mid(15));
    } else {
        QVERIFY(QDir(tmp.path()).mkdir(u"tovik"_qs) &&
                testing::writeBytes(path, minutesIni(u"30"_qs)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), expected.size(), 5000);
    // Still watched after the change: a write in place is seen too.
    QTest::qWait(400);
    QVERIFY(testing::writeBytes(path, minutesIni(u"2"_qs)));
    expected << u"min2"_qs;
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), expected.size(), 5000);
    QTest::qWait(600); // settled: nothing more comes
    QStringList told;
    for (const QList<QVariant>& args : spy)
        told << describe(args.at(0).value<app::PolicyRead>());
    QCOMPARE(told, expected);
}

} // namespace policytest
