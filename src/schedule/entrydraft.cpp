/*
 * Converts between an editor draft and the three text fields of a schedule row, and commits drafts
 * into ScheduleRows. entryFields renders a draft; draftOf parses a row back, rebuilds its text
 * with entryFields and accepts it only if the result matches exactly. EntryEditor remembers the
 * edited row by its row key rather than its position, so commit finds it again after other rows
 * were added or removed, and reports Gone when it was deleted.
 */
#include "entrydraft.h"

#include "schedule/entrytext.h"
#include "schedule/schedulefile.h"
#include "text/dateforms.h"

#include <bit>

namespace tovik::schedule {

namespace {

QString clockWhenText(const EntryDraft& draft, const QDateTime& now) {
    if (draft.pattern == Pattern::Countdown)
        return countdownWhenText(now, draft.countdownMinutes);
    const QString date = text::dateText(draft.date);
    const QString hour = text::twoDigits(draft.minuteOfDay / 60);
    const QString minute = text::twoDigits(draft.minuteOfDay % 60);
    QString when = oneOffWhenText(date, hour, minute);
    // One bit gives the digit form: weekdays 0b100 has countr_zero 2, so digit 3 and the third
    // weekday name; several bits give the initials form.
    if (draft.pattern == Pattern::Weekly && std::has_single_bit(draft.weekdays)) {
        const int digit = std::countr_zero(draft.weekdays) + 1;
        when = weeklyWhenText(digit, text::weekdayNames().at(digit - 1), date, hour, minute);
    } else if (draft.pattern == Pattern::Weekly) {
        when = weekdaySetWhenText(draft.weekdays, date, hour, minute);
    }
    return when;
}

} // namespace

EntryFields entryFields(const EntryDraft& draft, const QDateTime& now) {
    const QString& action = actionOf(draft.action).word;
    const QString options = optionsText(draft.sendMail, draft.saveLog);
    if (draft.pattern == Pattern::AfterProgram)
        return {afterProgramText({draft.program, draft.pid, draft.afterMinutes, {}}), action,
                options};
    QString when = clockWhenText(draft, now);
    if (draft.idleMinutes > 0) {
        const auto rule = parseWhenText(when);
        const int minute = rule ? rule->minuteOfDay : 0;
        // The idle deadline wraps past midnight: 22:00 (1320) plus the default 120 gives 1440 %
        // 1440 = 0, written 00:00.
        when = idleWhenText(draft.idleMinutes, (minute + draft.idleWait) % 1440, when);
    }
    return {when, action, options};
}

std::optional<EntryDraft> draftOf(const EntryFields& row) {
    const auto rule = parseWhenText(row.when);
    // The condition comes back around the draft of the entry it holds.
    if (rule && rule->idleMinutes > 0) {
        auto draft =
            draftOf({row.when.section(QStringLiteral("まで "), 1), row.action, row.options});
        if (!draft)
            return std::nullopt;
        draft->idleMinutes = rule->idleMinutes;
        // Inverts the wrap done in entryFields: a deadline of 0 and a minute of 1320 give (0 -
        // 1320 + 1440) % 1440 = 120.
        draft->idleWait = (rule->idleUntil - rule->minuteOfDay + 1440) % 1440;
        // An empty now is enough here, because draftOf never yields a countdown, which is the only
        // pattern that reads it.
        if (entryFields(*draft, {}).when != row.when)
            return std::nullopt;
        return draft;
    }
    const auto action = actionFor(row.action);
    if (!rule || !action)
        return std::nullopt;
    EntryDraft draft;
    // An after-program row parses to its placed minute, but its rebuilt one-off text never equals
    // the row, so the check below refuses it.
    draft.pattern = rule->weekly() ? Pattern::Weekly : Pattern::OneDate;
    draft.date = rule->date;
    draft.minuteOfDay = rule->minuteOfDay;
    if (rule->weekly()) {
        draft.weekdays = rule->weekdays;
        // A weekly rule carries no date, so the second space-separated field of the row supplies
        // it.
        const auto date = text::parseDateText(row.when.section(u' ', 1, 1));
        if (!date)
            return std::nullopt;
        draft.date = *date;
    }
    draft.action = action->action;
    draft.sendMail = row.options.contains(kSendMailToken);
    draft.saveLog = row.options.contains(kSaveLogToken);
    // A set of one day, written with initials by hand, is read; the editor writes it as
    // that day.
    const QString when = rule->weekdaySet
                             ? weekdaySetWhenText(rule->weekdays, text::dateText(draft.date),
                                                  text::twoDigits(draft.minuteOfDay / 60),
                                                  text::twoDigits(draft.minuteOfDay % 60))
                             : entryFields(draft, {}).when;
    // Options must match exactly as well: a row with the tokens in the other order, or with extra
    // text, is refused.
    if (when != row.when || optionsText(draft.sendMail, draft.saveLog) != row.options)
        return std::nullopt;
    return draft;
}

std::optional<EntryDraft> EntryEditor::edit(int position) {
    auto draft =
        draftOf({m_rows.text(position, Column::When), m_rows.text(position, Column::Action),
                 m_rows.text(position, Column::Options)});
    m_editedKey = draft ? m_rows.rowKey(position) : 0;
    return draft;
}

EntryEditor::Commit EntryEditor::commit(const EntryDraft& draft, const QDateTime& now) {
    if (!editing())
        return add(draft, now);
    Commit commit{Done::Replaced};
    // The edit ends here whatever follows, so a Gone result also leaves nothing being edited.
    const quintptr key = std::exchange(m_editedKey, 0);
    for (int p = 1; p <= m_rows.count() && commit.position == 0; ++p)
        commit.position = m_rows.rowKey(p) == key ? p : 0;
    if (commit.position == 0)
        return {Done::Gone};
    write(commit, draft, now);
    commit.key = m_rows.rowKey(commit.position);
    return commit;
}

EntryEditor::Commit EntryEditor::add(const EntryDraft& draft, const QDateTime& now) {
    if (m_rows.count() >= kMaxEntries)
        return {Done::Full};
    // The new row is numbered one past the current count and becomes the last row, so its position
    // is the new count.
    m_rows.append(QString::number(m_rows.count() + 1));
    const Commit commit{Done::Added, m_rows.count(), m_rows.rowKey(m_rows.count())};
    write(commit, draft, now);
    return commit;
}

void EntryEditor::write(const Commit& commit, const EntryDraft& draft, const QDateTime& now) {
    const EntryFields fields = entryFields(draft, now);
    m_rows.setText(commit.position, Column::When, fields.when);
    m_rows.setText(commit.position, Column::Action, fields.action);
    m_rows.setText(commit.position, Column::Options, fields.options);
}

bool EntryEditor::remove(int position) {
    // This check comes before removal, while the row and its key still exist.
    if (m_rows.rowKey(position) == m_editedKey)
        stopEditing();
    RemoveScheduleItem(m_rows, position);
    return m_rows.count() == 0;
}

} // namespace tovik::schedule
