#include "form1.h"

#include "app/settingsfiles.h"
#include "app/versioninfo.h"
#include "notify/logline.h"
#include "notify/mailnotifier.h"
#include "presenter.h"
#include "process/processwatch.h"
#include "schedule/entrytext.h"
#include "scheduler/programwaits.h"
#include "scheduler/runner.h"
#include "text/clock.h"
#include "text/dateforms.h"
#include "text/wallminute.h"
#include "ui/idledialog.h"
#include "ui/mailpassword.h"
#include "ui/statusline.h"
#include "ui/weekdaysdialog.h"
#include "views.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>
#include <utility>

namespace tovik::ui {

Form1::Form1(const text::Clock& clock, QWidget* parent)
    : QMainWindow(parent), m_clock(clock),
      m_presenter(std::make_shared<MessageBoxPresenter>(this)) {
    buildUi();
}

Form1::~Form1() = default;

void Form1::setParts(const FormParts& parts) {
    m_parts = std::make_unique<FormParts>(parts);
    connectHandlers();
}

void Form1::setPresenter(std::shared_ptr<Presenter> presenter) {
    m_presenter = presenter ? std::move(presenter) : std::make_shared<MessageBoxPresenter>(this);
}

void Form1::connectHandlers() {
    connect(CMD_EXIT, &QPushButton::clicked, this, &Form1::CMD_EXIT_Click);
    connect(MNU_FILE_EXIT, &QAction::triggered, this, &Form1::MNU_FILE_EXIT_Click);
    connect(CMD_SET, &QPushButton::clicked, this, &Form1::CMD_SET_Click);
    connect(CMD_DEFAULT, &QPushButton::clicked, this, &Form1::CMD_DEFAULT_Click);
    connect(MNU_POPUP_SELECTITEM_DELETE, &QAction::triggered, this,
            &Form1::MNU_POPUP_SELECTITEM_DELETE_Click);
    connect(MNU_POPUP_SELECTITEM_EDIT, &QAction::triggered, this,
            &Form1::MNU_POPUP_SELECTITEM_EDIT_Click);
    connect(CMD_CANCEL_EDIT, &QPushButton::clicked, this, &Form1::CMD_CANCEL_EDIT_Click);
    connect(CMD_WEEKDAYS, &QToolButton::clicked, this, &Form1::CMD_WEEKDAYS_Click);
    // A countdown or a program's end reads no date, hour or minute: greyed, never hidden, so
    // nothing moves.
    const auto greyClock = [this] {
        const bool byClock = !OP_PATTERN[2]->isChecked() && !OP_PATTERN[3]->isChecked();
        for (std::size_t i = 0; i < 3; ++i)
            COM_DATE.at(i)->setEnabled(byClock);
    };
    connect(OP_PATTERN[2], &QRadioButton::toggled, this, greyClock);
    connect(OP_PATTERN[3], &QRadioButton::toggled, this, greyClock);
    connect(CMD_PROGRAM, &QToolButton::clicked, this, &Form1::CMD_PROGRAM_Click);
    // Waiting for no program at all means choosing one first.
    connect(OP_PATTERN[3], &QRadioButton::clicked, this, [this] {
        if (m_program.name.isEmpty() && m_program.pid == 0)
            CMD_PROGRAM_Click();
    });
    connect(MNU_POPUP_SELECTITEM_CANCEL, &QAction::triggered, this,
            &Form1::MNU_POPUP_SELECTITEM_CANCEL_Click);
    connect(MNU_POPUP_SELECTITEM_POSTPONE, &QAction::triggered, this,
            &Form1::MNU_POPUP_SELECTITEM_POSTPONE_Click);
    connect(MNU_POPUP, &QMenu::aboutToShow, this, [this] {
        const auto run = m_parts->runner.nextRunAt(m_parts->rows.selectedPosition());
        MNU_POPUP_SELECTITEM_CANCEL->setEnabled(run.has_value());
        MNU_POPUP_SELECTITEM_POSTPONE->setEnabled(run && m_parts->runner.canPostpone(*run));
    });
    connect(TIM_MAIN, &QTimer::timeout, this, &Form1::TIM_MAIN_Timer);
    connect(MNU_FILE_SHUTSOWN, &QAction::triggered, this, &Form1::MNU_FILE_SHUTSOWN_Click);
    connect(MNU_FILE_REBOOT, &QAction::triggered, this, &Form1::MNU_FILE_REBOOT_Click);
    connect(MNU_FILE_LOGOFF, &QAction::triggered, this, &Form1::MNU_FILE_LOGOFF_Click);
    connect(MNU_FILE_SLEEP, &QAction::triggered, this, &Form1::MNU_FILE_SLEEP_Click);
    connect(MNU_FILE_HIBERNATE, &QAction::triggered, this, &Form1::MNU_FILE_HIBERNATE_Click);
    connect(CMD_TEST_SEND, &QPushButton::clicked, this, &Form1::CMD_TEST_SEND_Click);
    connect(MNU_HELP_SHOW_VERSION, &QAction::triggered, this, &Form1::MNU_HELP_SHOW_VERSION_Click);
    LVW1->viewport()->installEventFilter(this);
    auto* tips = new ScheduleListToolTips(LVW1, m_clock);
    tips->setRunNote([this](int position) {
        QStringList notes{m_parts->waits.describe(m_parts->rows.rowKey(position)),
                          m_parts->runner.runNote(position)};
        notes.removeAll(QString());
        return notes.join(u'\n');
    });
    for (QLineEdit* line : TXT_MAIL_LINE)
        connect(line, &QLineEdit::editingFinished, this, &Form1::mailFieldsEdited);
    TXT_MAIL_BODY->installEventFilter(this);
}

// ---- start-up and shut-down ----

void Form1::Form_Load() {
    TAB1->setCurrentIndex(0);
    LB_STATUS->setText(
        notify::logLine(QStringLiteral("アプリケーションを起動しました"), m_clock.now()));
    TXT_LOG->setPlainText(LB_STATUS->text());

    renewDateChoices(true);
    fillChoices();
    CMD_DEFAULT_Click();

    if (m_parts->files.load([] { QCoreApplication::processEvents(); }))
        QTimer::singleShot(0, this, &QWidget::close);
}

void Form1::requestClose() {
    // Told first: a save the box's end sets off must not show a box either.
    const bool now = m_parts->files.closeFromSystem();
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    if (now)
        QTimer::singleShot(0, this, &QWidget::close);
}

void Form1::bringToFront() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void Form1::Form_Unload(int& cancel) {
    static_cast<void>(cancel); // a close always goes ahead
    m_parts->files.close();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Back from the tray after midnight.
    renewDateChoices();
}

// Every way of closing (close control, buttons, menu, signals, session end) ends here.
void Form1::closeEvent(QCloseEvent* event) {
    int cancel = 0;
    Form_Unload(cancel);
    event->accept();
}

void Form1::WriteLog(const QString& message) {
    const QString line = notify::logLine(message, m_clock.now());
    appendLogLine(TXT_LOG, line);
    showStatusLine(LB_STATUS, line);
}

// ---- the list's pop-up menu ----

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TXT_MAIL_BODY && event->type() == QEvent::FocusOut)
        emit mailFieldsEdited();
    if (watched == LVW1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton pressed = mouse->button();
        const int button = pressed == Qt::LeftButton     ? 1
                           : pressed == Qt::RightButton  ? 2
                           : pressed == Qt::MiddleButton ? 4
                                                         : 0;
        const QPoint pos = mouse->position().toPoint();
        LVW1_MouseUp(button, 0, pos.x(), pos.y());
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::LVW1_MouseUp(int button, int shift, int x, int y) {
    static_cast<void>(shift);
    static_cast<void>(x);
    static_cast<void>(y);
    if (button == 2)
        MNU_POPUP->exec(QCursor::pos());
}

// ---- the schedule editor ----

void Form1::renewDateChoices(bool first) {
    const QDate today = m_clock.now().date();
    if ((!first && !m_dateChoicesDay.isValid()) || today == m_dateChoicesDay)
        return;
    m_dateChoicesDay = today;
    const QString chosen = COM_DATE[0]->currentText();
    COM_DATE[0]->clear();
    for (int i = 0; i <= 10; ++i)
        COM_DATE[0]->addItem(text::dateText(today.addDays(i)));
    COM_DATE[0]->setCurrentIndex(std::max(0, COM_DATE[0]->findText(chosen)));
}

schedule::EntryDraft Form1::draft() const {
    using schedule::Pattern;
    schedule::EntryDraft draft;
    draft.pattern = OP_PATTERN[3]->isChecked()   ? Pattern::AfterProgram
                    : OP_PATTERN[2]->isChecked() ? Pattern::Countdown
                    : OP_PATTERN[1]->isChecked() ? Pattern::Weekly
                                                 : Pattern::OneDate;
    draft.program = m_program.name;
    draft.pid = m_program.pid;
    draft.afterMinutes = m_program.afterMinutes;
    draft.idleMinutes = CHK_IDLE->isChecked() ? m_idleMinutes : 0;
    draft.idleWait = m_idleWait;
    draft.date = text::parseDateText(COM_DATE[0]->currentText()).value_or(QDate());
    draft.minuteOfDay = COM_DATE[1]->currentIndex() * 60 + COM_DATE[2]->currentIndex();
    draft.weekdays = COM_DATE[3]->currentData().toUInt();
    draft.countdownMinutes = COM_DATE[4]->currentData().toInt();
    for (std::size_t i = 0; i < OP_SHUTDOWN.size(); ++i) {
        if (OP_SHUTDOWN.at(i)->isChecked())
            draft.action = schedule::actionTable().at(i).action;
    }
    draft.sendMail = CHK_SHUTDOWN[0]->isChecked();
    draft.saveLog = CHK_SHUTDOWN[1]->isChecked();
    return draft;
}

void Form1::showDraft(const schedule::EntryDraft& draft) {
    renewDateChoices();
    const auto& table = schedule::actionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        OP_SHUTDOWN.at(i)->setChecked(table.at(i).action == draft.action);
    CHK_SHUTDOWN[0]->setChecked(draft.sendMail);
    CHK_SHUTDOWN[1]->setChecked(draft.saveLog);
    // A date no longer offered shows today; the user sees it before confirming.
    COM_DATE[0]->setCurrentIndex(std::max(0, COM_DATE[0]->findText(text::dateText(draft.date))));
    COM_DATE[1]->setCurrentIndex(draft.minuteOfDay / 60);
    COM_DATE[2]->setCurrentIndex(draft.minuteOfDay % 60);
    COM_DATE[4]->setCurrentIndex(std::max(0, COM_DATE[4]->findData(draft.countdownMinutes)));
    CHK_IDLE->setChecked(draft.idleMinutes > 0);
    m_idleMinutes = draft.idleMinutes > 0 ? draft.idleMinutes : schedule::kIdleMinutesStart;
    m_idleWait = draft.idleWait;
    COM_DATE[3]->setCurrentIndex(0);
    if (draft.pattern == schedule::Pattern::Weekly)
        chooseWeekdays(draft.weekdays);
    OP_PATTERN[static_cast<std::size_t>(draft.pattern)]->setChecked(true);
}

void Form1::CMD_SET_Click() {
    renewDateChoices();
    schedule::EntryDraft chosen = draft();
    // Nothing is added for a program that does not run: its run would come at once.
    std::unique_ptr<process::ProcessWatch> watch;
    if (chosen.pattern == schedule::Pattern::AfterProgram) {
        auto begun = scheduler::ProgramWaits::begin({chosen.program, chosen.pid});
        if (!begun.refusal.isEmpty()) {
            m_presenter->message(begun.refusal);
            return;
        }
        chosen.program = begun.target.name;
        watch = std::move(begun.watch);
        if (begun.polled)
            WriteLog(QStringLiteral("%1 は通知で見守れないため、5 秒ごとに終了を確かめます")
                         .arg(chosen.program));
    }
    const auto commit = m_parts->editor.commit(chosen, m_clock.now());
    showEditing();
    if (commit.done == schedule::EntryEditor::Done::Full)
        m_presenter->message(QStringLiteral("スケジュールは ") +
                             QString::number(schedule::kMaxEntries) +
                             QStringLiteral(" 件までです。これ以上追加できません。"));
    if (commit.position == 0)
        return;
    TAB1->setCurrentIndex(1);
    emit entryCommitted(commit, chosen.sendMail);
    if (watch)
        m_parts->waits.adopt(commit.key, std::move(watch));
}

void Form1::CHK_IDLE_Click() {
    if (!CHK_IDLE->isChecked())
        return;
    const auto chosen = askIdle(this, m_idleMinutes, m_idleWait);
    if (chosen)
        std::tie(m_idleMinutes, m_idleWait) = *chosen;
    CHK_IDLE->setChecked(chosen.has_value());
}

void Form1::setIdleUnavailable(const QString& reason) {
    if (reason.isEmpty())
        return;
    CHK_IDLE->setEnabled(false);
    CHK_IDLE->setToolTip(reason);
}

void Form1::CMD_PROGRAM_Click() {
    if (const auto chosen = askProgram(this, m_program)) {
        m_program = *chosen;
        OP_PATTERN[3]->setChecked(true);
        const QString what = m_program.pid != 0 ? QString::number(m_program.pid) : m_program.name;
        OP_PATTERN[3]->setToolTip(what + QStringLiteral(" の終了後"));
    }
}

void Form1::CMD_DEFAULT_Click() {
    showDraft({.date = m_clock.now().date()});
}

void Form1::chooseWeekdays(unsigned weekdays) {
    weekdays &= 0x7FU; // every day
    if (weekdays == 0)
        return;
    OP_PATTERN[1]->setChecked(true);
    int index = COM_DATE[3]->findData(weekdays);
    if (index < 0) {
        // One entry of its own for any other set, replaced by the next.
        constexpr int kOwnSet = 10;
        if (COM_DATE[3]->count() > kOwnSet)
            COM_DATE[3]->removeItem(kOwnSet);
        COM_DATE[3]->addItem(schedule::weekdayInitials(weekdays), weekdays);
        index = kOwnSet;
    }
    COM_DATE[3]->setCurrentIndex(index);
}

void Form1::CMD_WEEKDAYS_Click() {
    // The days on show, whichever pattern is chosen: the box starts from what the user sees.
    const unsigned current = COM_DATE[3]->currentData().toUInt();
    if (const auto chosen = askWeekdays(this, current))
        chooseWeekdays(*chosen);
}

bool Form1::refusedAsManaged(int position) {
    if (!m_parts->rows.managed(position))
        return false;
    m_presenter->message(
        QStringLiteral("この項目は管理者が設定したため、変更も削除もできません。"));
    return true;
}

void Form1::setOwnEntriesAllowed(bool allowed) {
    CMD_SET->setEnabled(allowed);
    CMD_SET->setToolTip(allowed ? QString()
                                : QStringLiteral("管理者の設定により、項目を追加できません"));
}

void Form1::MNU_POPUP_SELECTITEM_EDIT_Click() {
    const int position = m_parts->rows.selectedPosition();
    if (position == 0 || refusedAsManaged(position))
        return;
    // 変更 is 設定 under another name, and the administrator forbade it.
    if (!CMD_SET->isEnabled()) {
        m_presenter->message(QStringLiteral("管理者の設定により、項目を追加も変更もできません。"));
        return;
    }
    if (const auto entry = m_parts->editor.edit(position)) {
        showDraft(*entry);
        showEditing();
        TAB1->setCurrentIndex(0);
    } else if (schedule::parseAfterProgramText(
                   m_parts->rows.text(position, schedule::Column::When))) {
        m_presenter->message(QStringLiteral("プログラムの終了を待つ項目は編集できません。\r\n"
                                            "削除して新しく設定してください。"));
    } else {
        m_presenter->message(
            QStringLiteral("この項目は手で書き換えられた形のため、編集できません。\r\n"
                           "削除して新しく設定してください。"));
    }
}

bool Form1::editing() const {
    return m_parts->editor.editing();
}

// While an entry is edited 設定 reads "変更" and writes the choices back over it.
void Form1::showEditing() {
    CMD_SET->setText(editing() ? QStringLiteral("変更(&S)") : QStringLiteral("設定(&S)"));
    CMD_CANCEL_EDIT->setVisible(editing());
}

void Form1::CMD_CANCEL_EDIT_Click() {
    m_parts->editor.stopEditing();
    showEditing();
}

void Form1::MNU_POPUP_SELECTITEM_DELETE_Click() {
    // Nothing selected in an empty list either.
    if (const int position = m_parts->rows.selectedPosition(); position != 0) {
        if (refusedAsManaged(position))
            return;
        const bool emptied = m_parts->editor.remove(position);
        showEditing();
        emit entryDeleted(emptied);
    }
}

void Form1::MNU_POPUP_SELECTITEM_CANCEL_Click() {
    m_parts->runner.cancelAt(m_parts->rows.selectedPosition());
}

void Form1::MNU_POPUP_SELECTITEM_POSTPONE_Click() {
    m_parts->runner.postponeAt(m_parts->rows.selectedPosition());
}

// ---- the scheduler tick ----

void Form1::TIM_MAIN_Timer() {
    // An open box does not stop it: a scheduled action must not wait for somebody to come
    // and answer a question.
    m_parts->runner.tick();
    // Beside the tick, and cheap: the dates follow midnight, and a past entry greys out once
    // its minute is over.
    renewDateChoices();
    const qint64 minute = text::WallMinute::of(m_clock.now()).count();
    if (std::exchange(m_shownMinute, minute) != minute)
        LVW1->viewport()->update();
}

// ---- power commands ----

void Form1::runFileCommand(int index) {
    const schedule::ActionWord& action =
        schedule::actionTable().at(static_cast<std::size_t>(index));
    if (m_presenter->askYesNo(action.title, action.question))
        m_parts->runner.runNow(action.action);
}

// ---- notification mail ----

void Form1::CMD_TEST_SEND_Click() {
    CMD_TEST_SEND->setEnabled(false);
    m_parts->mail.sendTest(
        [this](const QString& user, const QString& host) {
            return askMailPassword(this, user, host);
        },
        [this](const QString& failure) {
            CMD_TEST_SEND->setEnabled(true);
            // The person pressed the button and waits for the answer: the whole of it, which
            // the status line cuts short.
            if (!failure.isEmpty())
                presenter().message(failure);
        });
}

void Form1::closePasswordBoxSoon() {
    QTimer::singleShot(std::chrono::seconds(20), this, [] {
        if (QWidget* box = QApplication::activeModalWidget();
            box && box->objectName() == QStringLiteral("DLG_MAIL_PASSWORD"))
            box->close();
    });
}

// ---- version box ----

void Form1::MNU_HELP_SHOW_VERSION_Click() {
    m_presenter->information(app::versionBoxText());
}

} // namespace tovik::ui
