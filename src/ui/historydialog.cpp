#include "historydialog.h"

#include "text/dateforms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovik::ui {

namespace {

class HistoryDialog final : public QDialog {
public:
    explicit HistoryDialog(QWidget& parent) : QDialog(&parent) {
        setObjectName(QStringLiteral("HISTORY"));
        setWindowTitle(QStringLiteral("実行履歴"));
        setAttribute(Qt::WA_DeleteOnClose);
        m_list.setObjectName(QStringLiteral("HISTORY_LIST"));
        m_list.setRootIsDecorated(false);
        m_list.setUniformRowHeights(true);
        m_list.setHeaderLabels(
            {QStringLiteral("予定"), QStringLiteral("動作"), QStringLiteral("結果と確認")});
        m_list.header()->setStretchLastSection(true);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&m_list);
        layout->addWidget(buttons);
        resize(720, 360);
    }

    void show(const QList<scheduler::HistoryRow>& rows) {
        m_list.clear();
        QList<QTreeWidgetItem*> items;
        for (const scheduler::HistoryRow& row : rows) {
            auto* item = new QTreeWidgetItem(
                QStringList{text::wallMinuteText(row.planned), row.action, row.outcome});
            item->setToolTip(2, row.outcome);
            items.append(item);
        }
        if (items.isEmpty())
            items.append(new QTreeWidgetItem(QStringList{
                QString(), QString(), QStringLiteral("記録された実行はまだありません")}));
        m_list.addTopLevelItems(items);
        m_list.resizeColumnToContents(0);
        m_list.resizeColumnToContents(1);
        QDialog::show();
        raise();
        activateWindow();
    }

private:
    QTreeWidget m_list{this};
};

} // namespace

void showHistory(QWidget& parent, const QList<scheduler::HistoryRow>& rows) {
    auto* open = parent.findChild<HistoryDialog*>(QString(), Qt::FindDirectChildrenOnly);
    (open != nullptr ? open : new HistoryDialog(parent))->show(rows);
}

} // namespace tovik::ui
