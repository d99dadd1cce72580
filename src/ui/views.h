// Thin views over the window's controls; they hold no data of their own.
#pragma once

#include "notify/mailsettings.h"
#include "schedule/schedulerows.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
namespace tovik::text {
class Clock;
}
class QTreeWidget;

namespace tovik::ui {

// LVW1 as the schedule list, 1-based.
class ScheduleList final : public schedule::ScheduleRows {
public:
    explicit ScheduleList(QTreeWidget* tree) : m_tree(tree) {}
    int count() const override;
    void append(const QString& number) override;
    QString text(int position, schedule::Column column) const override;
    void setText(int position, schedule::Column column, const QString& text) override;
    void remove(int position) override;
    // A number of the row's own, given when it is added and never given again.
    quintptr rowKey(int position) const override;
    // The selected entry's position, or 0 when none is selected.
    int selectedPosition() const;
    bool managed(int position) const override;
    // The administrator's entries ("when,action,options" each), above the user's own, in
    // place of the earlier ones.
    void setManaged(const QStringList& lines);

private:
    QTreeWidget* m_tree;
};

// Hovering over a row of the list shows its entry in words; a one-off entry whose minute
// is over is drawn greyed. Both read the row and the clock as they are shown.
class ScheduleListToolTips final : public QObject {
public:
    ScheduleListToolTips(QTreeWidget* tree, const text::Clock& clock);
    // A line more about the row's coming runs (cancelled, postponed), by position.
    void setRunNote(std::function<QString(int)> note) { m_note = std::move(note); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* m_tree;
    QObject* m_viewport;
    const text::Clock& m_clock;
    std::function<QString(int)> m_note;
};

// TXT_MAIL(0)..(3), the one-line boxes, and TXT_MAIL(4), the body.
class MailFieldsView final : public notify::MailFields {
public:
    MailFieldsView(const std::array<QLineEdit*, 4>& lines, QPlainTextEdit* body)
        : m_lines(lines), m_body(body) {}
    // What is sent: an enforced field's value where the administrator set one.
    QString text(notify::MailField field) const override;
    // A loaded value; under an enforced field it is kept, not shown.
    void setText(notify::MailField field, const QString& text) override;
    // The administrator's values for the one-line fields, shown read-only; nullopt: the user's.
    void setEnforced(const std::array<std::optional<QString>, 4>& values);
    // The user's own values, as e-mail.ini keeps them whatever is enforced.
    notify::MailFields& own() { return m_ownView; }

private:
    class Own final : public notify::MailFields {
    public:
        explicit Own(MailFieldsView& view) : m_view(view) {}
        QString text(notify::MailField field) const override;
        void setText(notify::MailField field, const QString& text) override {
            m_view.setText(field, text);
        }

    private:
        MailFieldsView& m_view;
    };

    std::array<QLineEdit*, 4> m_lines;
    QPlainTextEdit* m_body;
    std::array<std::optional<QString>, 4> m_own; // the user's value under an enforced field
    Own m_ownView{*this};
};

// TXT_LOG's text with CR LF between lines, as the log file takes it.
QString logText(const QPlainTextEdit* log);
// Adds one line at the end, with the line break in front of it, and shows it.
void appendLogLine(QPlainTextEdit* log, const QString& line);

} // namespace tovik::ui
