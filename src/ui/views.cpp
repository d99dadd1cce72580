#include "views.h"

#include "schedule/entrydescription.h"
#include "scheduler/tick.h"
#include "text/clock.h"
#include "text/textlines.h"

#include <QHash>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <QTreeWidget>

#include <utility>

namespace tovik::ui {

int ScheduleList::count() const {
    return m_tree->topLevelItemCount();
}

namespace {

// Kept in the item, so that no later row is taken for a deleted one.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kManagedRole = Qt::UserRole + 1;

} // namespace

namespace {

QTreeWidgetItem* newRow(const QString& number) {
    static quintptr lastKey = 0;
    auto* item = new QTreeWidgetItem;
    item->setText(0, number);
    item->setData(0, kKeyRole, QVariant::fromValue(++lastKey));
    return item;
}

} // namespace

void ScheduleList::append(const QString& number) {
    m_tree->addTopLevelItem(newRow(number));
}

QString ScheduleList::text(int position, schedule::Column column) const {
    return m_tree->topLevelItem(position - 1)->text(static_cast<int>(column));
}

void ScheduleList::setText(int position, schedule::Column column, const QString& text) {
    m_tree->topLevelItem(position - 1)->setText(static_cast<int>(column), text);
}

void ScheduleList::remove(int position) {
    delete m_tree->takeTopLevelItem(position - 1);
}

bool ScheduleList::managed(int position) const {
    return m_tree->topLevelItem(position - 1)->data(0, kManagedRole).toBool();
}

void ScheduleList::setManaged(const QStringList& lines) {
    // A line the new policy keeps keeps its row in place, and with the row its run's cancel
    // or postponement: a change of the mail server must not bring back a cancelled run.
    QHash<QString, int> ahead; // the new lines not yet placed; none to keep on the first
    if (count() > 0 && managed(1))
        for (const QString& line : lines)
            ++ahead[line];
    const auto lineOf = [this](int position) { return scheduler::entryText(*this, position); };
    static const QIcon lock = [] {
        // A padlock drawn here: icon themes differ, and Windows has none.
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 90, 90), 2));
        painter.drawArc(QRectF(4, 1, 8, 10), 0, 180 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 150, 40));
        painter.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
        return QIcon(picture);
    }();
    // New rows go in in runs, each with one signal to the view and the runner.
    QList<QTreeWidgetItem*> fresh;
    int placed = 0;
    const auto flush = [&] {
        m_tree->insertTopLevelItems(placed, fresh);
        placed += static_cast<int>(fresh.size());
        fresh.clear();
    };
    const auto reusable = [&](int position) { return position <= count() && managed(position); };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Numbered apart from the user's own, which keep theirs.
        const QString number = u"管"_qs + QString::number(i + 1);
        while (reusable(placed + 1) && lineOf(placed + 1) != line &&
               ahead.value(lineOf(placed + 1)) == 0)
            remove(placed + 1);
        if (!ahead.isEmpty())
            --ahead[line];
        if (reusable(placed + 1) && lineOf(placed + 1) == line) {
            flush();
            setText(++placed, schedule::Column::Number, number);
            continue;
        }
        QTreeWidgetItem* item = newRow(number);
        // The reader made sure of the two commas.
        const qsizetype action = line.indexOf(u',') + 1;
        const qsizetype options = line.indexOf(u',', action) + 1;
        item->setText(1, line.left(action - 1));
        item->setText(2, line.mid(action, options - action - 1));
        item->setText(3, line.mid(options));
        item->setData(0, kManagedRole, true);
        item->setIcon(0, lock);
        fresh.append(item);
    }
    flush();
    while (reusable(placed + 1))
        remove(placed + 1);
}

quintptr ScheduleList::rowKey(int position) const {
    return m_tree->topLevelItem(position - 1)->data(0, kKeyRole).value<quintptr>();
}

namespace {

// Greys the rows of past one-off entries as they are painted: only the rows on the screen
// are looked at, so a long list costs nothing more.
class PastRowsGreyed final : public QStyledItemDelegate {
public:
    PastRowsGreyed(QTreeWidget* tree, const text::Clock& clock)
        : QStyledItemDelegate(tree), m_clock(clock) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString when =
            index.siblingAtColumn(static_cast<int>(schedule::Column::When)).data().toString();
        if (schedule::hasPassed(when, m_clock.now())) {
            const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
            option->palette.setColor(QPalette::Text, grey);
            option->palette.setColor(
                QPalette::HighlightedText,
                option->palette.color(QPalette::Disabled, QPalette::HighlightedText));
        }
    }

private:
    const text::Clock& m_clock;
};

} // namespace

ScheduleListToolTips::ScheduleListToolTips(QTreeWidget* tree, const text::Clock& clock)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_clock(clock) {
    m_viewport->installEventFilter(this);
    m_tree->setItemDelegate(new PastRowsGreyed(tree, clock));
}

bool ScheduleListToolTips::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport kept at the start: the tree may be half destroyed when its
    // viewport's last events come.
    if (watched != m_viewport || event->type() != QEvent::ToolTip)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidgetItem* item = m_tree->itemAt(help->pos());
    if (item == nullptr) {
        QToolTip::hideText();
        return true;
    }
    const ScheduleList rows(m_tree);
    const int position = m_tree->indexOfTopLevelItem(item) + 1;
    using schedule::Column;
    QString tip = schedule::entryDescription(rows.text(position, Column::When),
                                             rows.text(position, Column::Action),
                                             rows.text(position, Column::Options), m_clock.now());
    if (const QString note = m_note ? m_note(position) : QString(); !note.isEmpty())
        tip += u'\n' + note;
    if (rows.managed(position))
        tip += QStringLiteral("\n管理者が設定（変更も削除もできません）");
    QToolTip::showText(help->globalPos(), tip, m_tree->viewport(), m_tree->visualItemRect(item));
    return true;
}

int ScheduleList::selectedPosition() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->isSelected())
        return 0;
    return m_tree->indexOfTopLevelItem(item) + 1;
}

QString MailFieldsView::text(notify::MailField field) const {
    if (field == notify::MailField::Body)
        return m_body->toPlainText();
    return m_lines.at(static_cast<std::size_t>(field))->text();
}

void MailFieldsView::setText(notify::MailField field, const QString& text) {
    const auto index = static_cast<std::size_t>(field);
    if (field == notify::MailField::Body)
        m_body->setPlainText(text);
    else if (m_own.at(index))
        m_own.at(index) = text;
    else
        m_lines.at(index)->setText(text);
}

void MailFieldsView::setEnforced(const std::array<std::optional<QString>, 4>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        QLineEdit* line = m_lines.at(i);
        if (values.at(i)) {
            if (!m_own.at(i))
                m_own.at(i) = line->text();
            line->setText(*values.at(i));
        } else if (m_own.at(i)) {
            line->setText(*std::exchange(m_own.at(i), std::nullopt));
        }
        line->setReadOnly(values.at(i).has_value());
        line->setToolTip(values.at(i) ? QStringLiteral("管理者が設定") : QString());
    }
}

QString MailFieldsView::Own::text(notify::MailField field) const {
    const auto index = static_cast<std::size_t>(field);
    if (field != notify::MailField::Body && m_view.m_own.at(index))
        return *m_view.m_own.at(index);
    return m_view.text(field);
}

QString logText(const QPlainTextEdit* log) {
    return text::normalizeLineEnds(log->toPlainText());
}

void appendLogLine(QPlainTextEdit* log, const QString& line) {
    const QString text = text::normalizeLineEnds(line, u"\n");
    // Inserting at the end costs the same at any length; setPlainText would re-lay out
    // the whole log on every line.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + text);
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

} // namespace tovik::ui
