// Form1: the one window, a view. Its controls are the program's data (schedule, mail settings,
// log); what the handlers do is done by the widget-free objects it is handed.
#pragma once

#include "notify/mailsettings.h"
#include "schedule/entrydraft.h"
#include "ui/programdialog.h"

#include <QDate>
#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace tovik::text {
class Clock;
}
namespace tovik::scheduler {
class Runner;
class ProgramWaits;
} // namespace tovik::scheduler
namespace tovik::notify {
class MailNotifier;
}
namespace tovik::app {
class SettingsFiles;
}

namespace tovik::ui {

class Presenter;
class ScheduleList;

// What the handlers forward to; the start-up routine builds them, and they outlive the window.
struct FormParts {
    scheduler::Runner& runner;
    scheduler::ProgramWaits& waits;
    schedule::EntryEditor& editor;
    notify::MailNotifier& mail;
    app::SettingsFiles& files;
    const ScheduleList& rows;
};

class Form1 final : public QMainWindow {
    Q_OBJECT

public:
    // Creates every control with its initial value; the parts come next, then Form_Load.
    explicit Form1(const text::Clock& clock, QWidget* parent = nullptr);
    ~Form1() override;
    void setParts(const FormParts& parts);

    // Message boxes go through the presenter so tests can answer them.
    void setPresenter(std::shared_ptr<Presenter> presenter);
    Presenter& presenter() const { return *m_presenter; }

    // Decoration under the menu bar.
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;

    QTabWidget* TAB1 = nullptr;

    // Tab 0: the schedule editor.
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    std::array<QRadioButton*, 5> OP_SHUTDOWN{};
    std::array<QCheckBox*, 2> CHK_SHUTDOWN{};
    // Label1(4) "分後" and COM_DATE(4), the minutes of the countdown OP_PATTERN(2).
    std::array<QLabel*, 5> Label1{};
    std::array<QComboBox*, 5> COM_DATE{};
    // OP_PATTERN(3): after a program ends, chosen in the box of CMD_PROGRAM.
    std::array<QRadioButton*, 4> OP_PATTERN{};
    QToolButton* CMD_PROGRAM = nullptr;
    // Only when nobody uses the computer; ticking it asks for how long, and how long to wait.
    QCheckBox* CHK_IDLE = nullptr;
    // Any set of weekdays for COM_DATE(3).
    QToolButton* CMD_WEEKDAYS = nullptr;
    QPushButton* CMD_DEFAULT = nullptr;
    // Shown while an entry is being edited: leaves it as it was.
    QPushButton* CMD_CANCEL_EDIT = nullptr;
    QPushButton* CMD_SET = nullptr;
    QPushButton* CMD_EXIT = nullptr;

    // Tab 1: the schedule list and the scheduler's timer.
    QTreeWidget* LVW1 = nullptr;
    QTimer* TIM_MAIN = nullptr;

    // Tab 2: mail settings. TXT_MAIL(0)..(3) are one-line boxes, TXT_MAIL(4) the body.
    std::array<QLabel*, 5> LB_LABEL1{};
    std::array<QLineEdit*, 4> TXT_MAIL_LINE{};
    QPlainTextEdit* TXT_MAIL_BODY = nullptr;
    QPushButton* CMD_TEST_SEND = nullptr;

    // Tab 3: the activity log.
    QPlainTextEdit* TXT_LOG = nullptr;

    // Status strip below the tabs.
    QFrame* PIC_STB = nullptr;
    QLabel* LB_STATUS = nullptr;

    // Menus.
    QMenu* MNU_FILE = nullptr;
    // In the order of the action table.
    std::array<QAction*, 5> MNU_FILE_ACTIONS{};
    QAction*& MNU_FILE_SHUTSOWN = MNU_FILE_ACTIONS[0];
    QAction*& MNU_FILE_REBOOT = MNU_FILE_ACTIONS[1];
    QAction*& MNU_FILE_LOGOFF = MNU_FILE_ACTIONS[2];
    QAction*& MNU_FILE_SLEEP = MNU_FILE_ACTIONS[3];
    QAction*& MNU_FILE_HIBERNATE = MNU_FILE_ACTIONS[4];
    QAction* vbline1 = nullptr;
    QAction* MNU_FILE_EXIT = nullptr;
    QMenu* MNU_HELP = nullptr;
    QAction* MNU_HELP_SHOW_VERSION = nullptr;
    QAction* MNU_HELP_HISTORY = nullptr; // the record of runs; opened by the composition root
    QMenu* MNU_POPUP = nullptr;
    QAction* MNU_POPUP_SELECTITEM_DELETE = nullptr;
    QAction* MNU_POPUP_SELECTITEM_EDIT = nullptr;
    // This run of the selected entry: "今回は中止", "15分延期".
    QAction* MNU_POPUP_SELECTITEM_CANCEL = nullptr;
    QAction* MNU_POPUP_SELECTITEM_POSTPONE = nullptr;
    QAction* vbline2 = nullptr;

    // A close asked for from outside (a signal, the session's end): an open box is
    // dismissed first, and during start-up the close waits until the files are loaded.
    void requestClose();
    // Raised from the tray or by another start in the same folder.
    void bringToFront();

    // The editor's controls as a draft, and a draft shown in them.
    schedule::EntryDraft draft() const;
    void showDraft(const schedule::EntryDraft& draft);

signals:
    // An entry was added or replaced from the editor, or deleted from the list.
    void entryCommitted(const schedule::EntryEditor::Commit& commit, bool withMail);
    void entryDeleted(bool emptied);
    // A mail field's editing ended.
    void mailFieldsEdited();

public slots:
    void Form_Load();
    void CMD_EXIT_Click() { close(); }
    void MNU_FILE_EXIT_Click() { close(); }
    void CMD_SET_Click();
    void CMD_DEFAULT_Click();
    void MNU_POPUP_SELECTITEM_DELETE_Click();
    void MNU_POPUP_SELECTITEM_EDIT_Click();
    void CMD_CANCEL_EDIT_Click();
    void CMD_WEEKDAYS_Click();
    void CMD_PROGRAM_Click();
    void CHK_IDLE_Click();
    void MNU_POPUP_SELECTITEM_CANCEL_Click();
    void MNU_POPUP_SELECTITEM_POSTPONE_Click();
    void TIM_MAIN_Timer();
    void MNU_FILE_SHUTSOWN_Click() { runFileCommand(0); }
    void MNU_FILE_REBOOT_Click() { runFileCommand(1); }
    void MNU_FILE_LOGOFF_Click() { runFileCommand(2); }
    void MNU_FILE_SLEEP_Click() { runFileCommand(3); }
    void MNU_FILE_HIBERNATE_Click() { runFileCommand(4); }
    void CMD_TEST_SEND_Click();
    void MNU_HELP_SHOW_VERSION_Click();

public:
    // Raised on a mouse-button release over the list (1 left, 2 right, 4 middle).
    void LVW1_MouseUp(int button, int shift, int x, int y);
    void WriteLog(const QString& message);
    // Puts this set of weekdays (bit 0 Sunday) into COM_DATE(3): one of its named entries,
    // or an entry of its own for any other set. An empty set changes nothing.
    void chooseWeekdays(unsigned weekdays);
    // Whether 設定 now replaces an entry rather than adding one.
    bool editing() const;
    // This desktop cannot tell how long nobody used it: the option is greyed, saying why.
    void setIdleUnavailable(const QString& reason);
    // The administrator lets users add entries of their own, or not.
    void setOwnEntriesAllowed(bool allowed);
    // A scheduled mail waits behind the test button's password box, but not past its
    // minute: the box is then closed as if cancelled.
    void closePasswordBoxSoon();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();         // controls, captions, initial values, geometry (form1_layout.cpp)
    void fillChoices();     // the hours, minutes, weekdays and countdowns (form1_layout.cpp)
    void connectHandlers(); // event wiring (form1.cpp)
    void Form_Unload(int& cancel);
    // COM_DATE(0) lists today and the ten days after, keeping the chosen date where it can.
    void renewDateChoices(bool first = false);
    void showEditing();
    // An administrator's entry is neither edited nor deleted: a box says so.
    bool refusedAsManaged(int position);
    void runFileCommand(int index);

    const text::Clock& m_clock;
    std::shared_ptr<Presenter> m_presenter;
    std::unique_ptr<FormParts> m_parts;
    QDate m_dateChoicesDay;
    ProgramChoice m_program;
    int m_idleMinutes = schedule::kIdleMinutesStart;
    int m_idleWait = schedule::kIdleWaitStart;
    qint64 m_shownMinute = -1;
};

} // namespace tovik::ui
