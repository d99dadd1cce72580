#include "settingsfiles.h"

#include "schedule/schedulefile.h"
#include "scheduler/funcs.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace tovik::app {

namespace {

// The file error box; with a noticeWhat, a notice "noticeWhat::number::description" instead.
class Reporter final : public text::FileErrorReporter {
public:
    Reporter(const SettingsFiles::Reports& reports, QString noticeWhat)
        : m_reports(reports), m_noticeWhat(std::move(noticeWhat)) {}
    void showFileError(const text::FileError& error) override {
        if (m_noticeWhat.isEmpty())
            m_reports.box(error);
        else
            m_reports.notice(m_noticeWhat + QStringLiteral("::") + QString::number(error.number) +
                             QStringLiteral("::") + error.description);
    }

private:
    const SettingsFiles::Reports& m_reports;
    QString m_noticeWhat;
};

} // namespace

SettingsFiles::SettingsFiles(AppPaths paths, schedule::ScheduleRows& rows, notify::MailFields& mail,
                             Log log, Reports reports)
    : m_paths(std::move(paths)), m_rows(rows), m_mail(mail), m_log(std::move(log)),
      m_reports(std::move(reports)) {}

bool SettingsFiles::load(const std::function<void()>& yield) {
    m_loading = true;
    const QString logFolder = m_paths.logFolder();
    if (!QFileInfo(logFolder).isDir() && !QDir().mkdir(logFolder))
        m_log(QStringLiteral("ログフォルダーを作成できませんでした。→") + logFolder);

    const QString schedulePath = m_paths.scheduleFile();
    if (Funcs::FileStatus(schedulePath) == Funcs::kFileExists) {
        m_log(QStringLiteral("スケジュールファイルが存在しました。→") + schedulePath);
        Reporter reporter(m_reports, {});
        const auto result = schedule::LoadSchedule(schedulePath, m_rows, yield, reporter);
        m_scheduleBackupPending = !result.complete;
    } else {
        m_log(QStringLiteral("スケジュールファイルは有りませんでした"));
    }

    const QString mailPath = m_paths.mailSettingsFile();
    if (Funcs::FileStatus(mailPath) == Funcs::kFileExists) {
        const auto result = notify::LoadMailSettings(mailPath, m_mail, yield);
        m_mailBackupPending = result.keepBackup;
        m_log(result.status == notify::kMailOk
                  ? QStringLiteral("メール設定ファイル読み込み成功")
                  : QStringLiteral("メール設定ファイル読み込み時にエラー"));
    } else {
        m_log(QStringLiteral("メール設定ファイルは有りませんでした"));
    }
    m_loading = false;
    if (m_closePending)
        return true;
    // Edits made while the files were loading.
    if (std::exchange(m_scheduleSavePending, false))
        saveSchedule();
    if (std::exchange(m_mailSavePending, false))
        saveMail();
    return false;
}

void SettingsFiles::saveSchedule() {
    if (m_loading) {
        m_scheduleSavePending = true;
        return;
    }
    Reporter reporter(m_reports, m_closedBySystem
                                     ? QStringLiteral("スケジュールファイルを保存できませんでした")
                                     : QString());
    schedule::SaveSchedule(m_paths.scheduleFile(), m_rows, reporter, m_scheduleBackupPending,
                           m_scheduleCleared);
}

void SettingsFiles::saveMail() {
    if (m_loading) {
        m_mailSavePending = true;
        return;
    }
    Reporter reporter(m_reports, m_closedBySystem
                                     ? QStringLiteral("メール設定ファイルを保存できませんでした")
                                     : QString());
    // The settings stay as they are on the tab and in the old file: the log says the save
    // failed, so an edit is not believed kept.
    if (notify::SaveMailSettings(m_paths.mailSettingsFile(), m_mail, m_mailBackupPending,
                                 &reporter) == notify::kMailError)
        m_log(QStringLiteral("メール設定ファイルを保存できませんでした。→") +
              m_paths.mailSettingsFile());
}

bool SettingsFiles::closeFromSystem() {
    m_closedBySystem = true;
    // Saving half-loaded files would lose the unread rest.
    if (m_loading)
        m_closePending = true;
    return !m_loading;
}

void SettingsFiles::close() {
    if (std::exchange(m_closed, true))
        return;
    saveSchedule();
    saveMail();
}

} // namespace tovik::app
