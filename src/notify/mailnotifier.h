// The notification mail of a run, built from the five mail fields in one place and sent one
// at a time; no widgets, so the tick and the test button share it.
#pragma once

#include "notify/mail/mail.h"
#include "notify/mail/sender.h"
#include "notify/mailsettings.h"
#include "text/clock.h"

#include <functional>
#include <memory>

namespace tovik::notify {

class MailNotifier final {
public:
    using Log = std::function<void(const QString& message)>;
    using AskPassword =
        std::function<std::optional<QString>(const QString& user, const QString& host)>;

    // All three outlive the notifier; log takes each send's outcome line.
    MailNotifier(const MailFields& fields, const text::Clock& clock, Log log);

    // What each send works with: time-outs, trusted CAs, and where passwords live.
    void setOptions(mail::SendOptions options, std::shared_ptr<mail::SecretStore> secrets);

    // What a second mail says of its run: not carried out, or carried out without its log.
    enum class Followup { NotDone, LogNotSaved };

    // The mail as the fields make it now; for a second mail about a run (first, its line) the
    // subject is marked "【未実行】" or "【ログ未保存】" and the body starts with the line.
    mail::Message message(const QString& first = {}, Followup kind = Followup::NotDone) const;
    // The report of the runs since the last start: "【実行報告】", its lines, then the body.
    mail::Message reportMessage(const QStringList& lines) const;
    // Why a mail with the fields as they are cannot go out, or empty: better known when the
    // entry is made than at its minute.
    QString incompleteReason() const;

    // A scheduled mail: it never asks for a password. It goes out at once, or right after a
    // send under way (the test button's, waiting for its password box); then runs once it has
    // gone or failed.
    void SendNotificationMail(const QString& first, std::function<void()> then,
                              Followup kind = Followup::NotDone);
    // A second mail about a run: it goes out in the background, so the window never waits
    // for it, and its line comes later; then, if given, runs once it has gone or failed. Like
    // a scheduled mail it never asks.
    void sendFollowup(const QString& first, Followup kind, std::function<void()> then = {});
    // The report mail; in the background too.
    void sendReport(const QStringList& lines);
    // The test button's mail: a password the store lacks is asked for with ask. then gets the
    // outcome line of a send that failed, or nothing.
    void sendTest(AskPassword ask, std::function<void(const QString& failure)> then);
    // Told when a scheduled mail has to wait behind a send under way.
    void setWaitingHandler(std::function<void()> waiting) { m_waiting = std::move(waiting); }
    // Told the outcome line of a scheduled or report mail that failed: nobody watches the
    // log when it goes out. The test button's own failure is shown where it was pressed.
    void setFailureHandler(Log failed) { m_failed = std::move(failed); }

private:
    void start(mail::Message message, mail::SendOptions options, std::function<void()> then);
    void startInBackground(mail::Message message, std::function<void()> then = {});
    void finished(const mail::Outcome& outcome, bool unwatched);

    const MailFields& m_fields;
    const text::Clock& m_clock;
    Log m_log;
    mail::SendOptions m_options;
    std::shared_ptr<mail::SecretStore> m_secrets;
    mail::Sender m_sender;
    std::function<void()> m_waiting;
    Log m_failed;
};

} // namespace tovik::notify
