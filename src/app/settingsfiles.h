// schedule.ini and e-mail.ini beside the program: loaded at start, saved after each edit and
// at the close, and never saved half-loaded.
#pragma once

#include "app/appfolder.h"
#include "notify/mailsettings.h"
#include "schedule/schedulerows.h"
#include "text/fileio.h"

#include <functional>

namespace tovik::app {

class SettingsFiles final {
public:
    using Log = std::function<void(const QString& message)>;
    // How a file error reaches the person: a box, or a notice where nobody may be there to
    // answer one (a close the system asked for).
    struct Reports {
        std::function<void(const text::FileError&)> box;
        std::function<void(const QString&)> notice;
    };

    // rows, mail and the reports outlive the files.
    SettingsFiles(AppPaths paths, schedule::ScheduleRows& rows, notify::MailFields& mail, Log log,
                  Reports reports);

    // Both files, with yield before each line; the log says what was found. True when a
    // close was asked for meanwhile: it may go ahead now.
    bool load(const std::function<void()>& yield);
    // After an edit. While the files are still being loaded a save waits for the load, which
    // would otherwise lose the unread rest.
    void saveSchedule();
    void saveMail();
    // The user deleted the last entry (or added one again): the file must say so rather than
    // keep the old list.
    void setScheduleCleared(bool cleared) { m_scheduleCleared = cleared; }
    // A close asked for from outside (a signal, the session's end): a save that fails then
    // is reported without a box. False while loading: the close waits for the load.
    bool closeFromSystem();
    // The window closes: both files are written, once.
    void close();

private:
    const AppPaths m_paths;
    schedule::ScheduleRows& m_rows;
    notify::MailFields& m_mail;
    Log m_log;
    Reports m_reports;
    bool m_loading = false;
    bool m_closePending = false;
    bool m_closedBySystem = false;
    bool m_closed = false;
    bool m_scheduleBackupPending = false;
    bool m_mailBackupPending = false;
    bool m_scheduleSavePending = false;
    bool m_mailSavePending = false;
    bool m_scheduleCleared = false;
};

} // namespace tovik::app
