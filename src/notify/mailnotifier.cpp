/*
 * Builds each mail from the five fields and hands it to one Sender, so scheduled, follow-up,
 * report and test sends never overlap. Scheduled mails go through send on this thread, while
 * follow-ups and reports go through sendInBackground. The test mail alone carries an askPassword.
 * Every outcome ends in finished, which logs its line and passes failures of all but the test mail
 * to the failure handler.
 */
#include "mailnotifier.h"

#include "notify/mail/mailinput.h"

namespace tovik::notify {

MailNotifier::MailNotifier(const MailFields& fields, const text::Clock& clock, Log log)
    : m_fields(fields), m_clock(clock), m_log(std::move(log)) {}

void MailNotifier::setOptions(mail::SendOptions options,
                              std::shared_ptr<mail::SecretStore> secrets) {
    m_secrets = std::move(secrets);
    m_options = std::move(options);
    // The options hold only a raw pointer. m_secrets keeps the store alive alongside them, and
    // this line overwrites any store pointer the given options carried.
    m_options.secrets = m_secrets.get();
}

namespace {

// A mail about runs: the mark before the subject, and what it says before the body.
mail::Message marked(mail::Message message, const QString& mark, const QString& first) {
    message.subject = mark + message.subject;
    // E.g. first "not run" and body "Hi" give the body "not run\n\nHi".
    message.body = first + QStringLiteral("\n\n") + message.body;
    return message;
}

} // namespace

mail::Message MailNotifier::message(const QString& first, Followup kind) const {
    mail::Message message{m_fields.text(MailField::Server), m_fields.text(MailField::To),
                          m_fields.text(MailField::From), m_fields.text(MailField::Subject),
                          m_fields.text(MailField::Body)};
    // With no first line the mail is the fields unmarked: the test mail and the report start from
    // this.
    if (first.isEmpty())
        return message;
    return marked(message,
                  kind == Followup::NotDone ? QStringLiteral("【未実行】")
                                            : QStringLiteral("【ログ未保存】"),
                  first);
}

mail::Message MailNotifier::reportMessage(const QStringList& lines) const {
    return marked(message(), QStringLiteral("【実行報告】"), lines.join(u'\n'));
}

QString MailNotifier::incompleteReason() const {
    const mail::Message fields = message();
    // Empty required fields are reported first, with their own text, before checkFields looks
    // further; an empty result means the mail can go.
    if (fields.server.isEmpty() || fields.to.isEmpty() || fields.from.isEmpty())
        return QStringLiteral("SMTPサーバー名・宛先・送信元のいずれかが空です");
    if (const auto problem = mail::checkFields(fields))
        return problem->description;
    return {};
}

void MailNotifier::SendNotificationMail(const QString& first, std::function<void()> then,
                                        Followup kind) {
    // Only a send under way makes the waiting handler fire; the mail is still queued behind it by
    // the Sender.
    if (m_sender.busy() && m_waiting)
        m_waiting();
    start(message(first, kind), m_options, std::move(then));
}

void MailNotifier::sendFollowup(const QString& first, Followup kind, std::function<void()> then) {
    if (m_sender.busy() && m_waiting)
        m_waiting();
    startInBackground(message(first, kind), std::move(then));
}

void MailNotifier::sendReport(const QStringList& lines) {
    startInBackground(reportMessage(lines));
}

void MailNotifier::sendTest(AskPassword ask, std::function<void(const QString& failure)> then) {
    mail::SendOptions options = m_options;
    // Only this copy gets askPassword, so m_options, used by every other send, never asks.
    options.askPassword = std::move(ask);
    m_sender.send(message(), m_clock.now(), std::move(options),
                  [this, then = std::move(then)](const mail::Outcome& outcome) {
                      // Not unwatched, so the failure handler is not told; a failed outcome
                      // converts to true, so then gets its log line, and an empty string on
                      // success.
                      finished(outcome, false);
                      if (then)
                          then(outcome ? mail::logMessage(outcome) : QString());
                  });
}

void MailNotifier::start(mail::Message message, mail::SendOptions options,
                         std::function<void()> then) {
    m_sender.send(std::move(message), m_clock.now(), std::move(options),
                  [this, then = std::move(then)](const mail::Outcome& outcome) {
                      finished(outcome, true);
                      if (then)
                          then();
                  });
}

void MailNotifier::startInBackground(mail::Message message, std::function<void()> then) {
    m_sender.sendInBackground(std::move(message), m_clock.now(), m_options,
                              [this, then = std::move(then)](const mail::Outcome& outcome) {
                                  finished(outcome, true);
                                  if (then)
                                      then();
                              });
}

void MailNotifier::finished(const mail::Outcome& outcome, bool unwatched) {
    const QString line = mail::logMessage(outcome);
    m_log(line);
    // A set outcome holds the failure; the line is logged either way.
    if (outcome && unwatched && m_failed)
        m_failed(line);
}

} // namespace tovik::notify
