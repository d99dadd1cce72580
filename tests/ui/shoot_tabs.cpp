// tovik_shoot: starts Form1 on sample settings files and saves one picture per tab
// (tab0.png..tab3.png), the first tab editing an entry, then the list's row tooltip and the warning
// window. Run it on a real X display (scripts/screenshot.sh --tabs) so the real fonts are used.
#include "app/appfolder.h"
#include "app/loginstart.h"
#include "scheduler/runner.h"
#include "support/fixedclock.h"
#include "support/recordingbackend.h"
#include "text/cp932.h"
#include "ui/application.h"
#include "ui/form1.h"
#include "ui/translations.h"
#include "ui/warningwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string_view>

using tovik::ui::Form1;

namespace {

void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(tovik::text::encodeCp932(text));
}

// A folder with the settings files of a short session, so Form_Load fills the window the
// way the running program does.
void prepareFolder(const QString& folder) {
    writeFile(folder + QStringLiteral("/schedule.ini"),
              QStringLiteral("2026/12/07 22:30:00,シャットダウン,+SENDMAIL+SAVELOG\r\n"
                             "毎週：2(月曜日) 2026/12/07 07:05:00,再起動,\r\n"
                             "毎週：6(金曜日) 2026/12/07 18:00:00,ログオフ,+SAVELOG\r\n"
                             "毎週：0(月火水木金) 2026/12/07 18:00:00,シャットダウン,\r\n"
                             "2026/12/06 23:00:00,再起動,\r\n"));
    writeFile(
        folder + QStringLiteral("/e-mail.ini"),
        QStringLiteral("smtp.example.jp\r\nadmin@example.jp\r\ntovik@example.jp\r\n"
                       "From Tovik\r\n予定の時刻になりました。\r\nシャットダウンします。\r\n"));
    // Three nights of runs for the history window.
    QDir().mkpath(folder + QStringLiteral("/log"));
    writeFile(
        folder + QStringLiteral("/log/runs.log"),
        QStringLiteral(
            "2026/12/04 22:30:04\t実行\t2026/12/04 22:30\t1\tA 0\t\t2026/12/04 "
            "22:30:00,シャットダウン,\r\n"
            "2026/12/04 22:30:04\t拒否\t2026/12/04 22:30\t1\tA 0\tシステムが許可しませんでした\t"
            "2026/12/04 22:30:00,シャットダウン,\r\n"
            "2026/12/05 18:00:00\t中止\t2026/12/05 18:00\t3\tB 0\t\t毎週：6(金曜日) "
            "2026/12/07 18:00:00,ログオフ,+SAVELOG\r\n"
            "2026/12/06 23:00:05\t実行\t2026/12/06 23:00\t5\tB 0\t\t2026/12/06 "
            "23:00:00,再起動,\r\n"
            "2026/12/07 07:58:10\t報告\t2026/12/06 23:00\t5\tC 0\t23:00:05 に実行され、"
            "23:00:40 に停止し、23:01 に起動しました（wtmp）\t2026/12/06 23:00:00,再起動,\r\n"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tovik::ui::installJapaneseTranslations(app);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);

    QTemporaryDir folder;
    prepareFolder(folder.path());
    tovik::testing::FixedClock clock(QDateTime(QDate(2026, 12, 7), QTime(9, 0, 0)));
    QDateTime& now = clock.value;
    tovik::testing::RecordingBackend power;
    tovik::ui::Application tovik({clock, power, tovik::app::AppPaths(folder.path())});
    Form1& form = tovik.form();
    form.TIM_MAIN->stop();
    form.Form_Load();
    form.COM_DATE[1]->setCurrentIndex(22);
    form.COM_DATE[2]->setCurrentIndex(30);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "tovik_shoot: the window was never shown\n");
        return 1;
    }
    for (int tab = 0; tab < form.TAB1->count(); ++tab) {
        form.TAB1->setCurrentIndex(tab);
        QTest::qWait(100);
        const QString path = QDir(outDir).filePath(QStringLiteral("tab%1.png").arg(tab));
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "tovik_shoot: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }

    // The third entry open for editing in the editor's own controls.
    form.LVW1->setCurrentItem(form.LVW1->topLevelItem(2));
    form.MNU_POPUP_SELECTITEM_EDIT->trigger();
    QTest::qWait(100);
    const QString editPath = QDir(outDir).filePath(QStringLiteral("tab0-edit.png"));
    if (!form.grab().save(editPath))
        return 1;
    std::printf("%s\n", qPrintable(editPath));
    form.CMD_CANCEL_EDIT->click();
    // The box for any set of weekdays.
    QTimer::singleShot(300, &form, [&outDir] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            box->grab().save(QDir(outDir).filePath(QStringLiteral("weekdays.png")));
            box->reject();
        }
    });
    form.CMD_WEEKDAYS_Click();
    // The boxes of a program to wait for and of the idle minutes.
    for (const char* name : {"program.png", "idle.png"}) {
        QTimer::singleShot(300, &form, [&outDir, name] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                box->grab().save(QDir(outDir).filePath(QString::fromLatin1(name)));
                box->reject();
            }
        });
        if (name == std::string_view("program.png")) {
            form.CMD_PROGRAM_Click();
        } else {
            form.CHK_IDLE->setChecked(true);
            form.CHK_IDLE_Click();
        }
    }

    const auto save = [&outDir](const QPixmap& picture, const QString& name) {
        const QString path = QDir(outDir).filePath(name);
        if (!picture.save(path)) {
            std::fprintf(stderr, "tovik_shoot: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    };

    // The row tooltip of the third entry, with the window around it: a tooltip is a window
    // of its own, so the screen is photographed.
    auto warningWindow = std::make_unique<tovik::ui::WarningWindow>(clock);
    tovik::ui::WarningWindow* warning = warningWindow.get();
    tovik.connectDesktop(
        std::move(warningWindow),
        std::make_unique<tovik::app::XdgAutostart>(folder.filePath(QStringLiteral("config"))),
        false);
    form.TAB1->setCurrentIndex(1);
    QTest::qWait(100);
    QWidget* viewport = form.LVW1->viewport();
    const QPoint pos(40, form.LVW1->visualItemRect(form.LVW1->topLevelItem(2)).center().y());
    QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &help);
    QTest::qWait(500);
    const QRect area = form.frameGeometry();
    if (!save(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                           area.height()),
              QStringLiteral("list-tooltip.png")))
        return 1;

    // Five minutes before the first entry's minute.
    now = QDateTime(QDate(2026, 12, 7), QTime(22, 25, 0));
    tovik.runner().check();
    now = now.addSecs(3);
    QTest::qWait(1200);
    if (!warning->isVisible()) {
        std::fprintf(stderr, "tovik_shoot: no warning window\n");
        return 1;
    }
    if (!save(warning->grab(), QStringLiteral("warning-window.png")))
        return 1;

    tovik.showHistory();
    QTest::qWait(300);
    auto* history = form.findChild<QDialog*>(QStringLiteral("HISTORY"));
    if (history == nullptr || !save(history->grab(), QStringLiteral("history.png")))
        return 1;
    return 0;
}
