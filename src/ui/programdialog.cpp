#include "ui/programdialog.h"

#include "process/processwatch.h"
#include "scheduler/programwaits.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tovik::ui {

namespace {

constexpr int kPidRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

void fill(QListWidget* list) {
    list->clear();
    for (const auto& choice : scheduler::ProgramWaits::choices(process::listProcesses())) {
        auto* item = new QListWidgetItem(choice.text, list);
        item->setData(kNameRole, choice.target.name);
        item->setData(kPidRole, choice.target.pid);
    }
}

} // namespace

std::optional<ProgramChoice> askProgram(QWidget* parent, const ProgramChoice& current) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DLG_PROGRAM"));
    dialog.setWindowTitle(QStringLiteral("終了を待つプログラム"));
    dialog.resize(520, 360);
    auto* form = new QFormLayout(&dialog);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("LST_PROGRAMS"));
    auto* refresh = new QPushButton(QStringLiteral("一覧を更新(&R)"));
    auto* name = new QLineEdit(current.pid != 0 ? QString::number(current.pid) : current.name);
    name->setObjectName(QStringLiteral("TXT_PROGRAM"));
    name->setPlaceholderText(QStringLiteral("一覧から選ぶか、名前かプロセス番号を入力"));
    auto* after = new QComboBox;
    after->setObjectName(QStringLiteral("COM_AFTER"));
    after->addItem(QStringLiteral("すぐ"), 0);
    for (const int minutes : {1, 2, 3, 5, 10, 15, 20, 30, 45, 60, 90, 120})
        after->addItem(QString::number(minutes) + QStringLiteral("分後"), minutes);
    after->setCurrentIndex(std::max(0, after->findData(current.afterMinutes)));
    form->addRow(list);
    form->addRow(refresh);
    form->addRow(QStringLiteral("プログラム(&P)"), name);
    form->addRow(QStringLiteral("終了から(&A)"), after);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    fill(list);
    list->setCurrentRow(-1);
    // A line names every process of the program, or one process by its number.
    QObject::connect(list, &QListWidget::currentItemChanged, &dialog,
                     [name](QListWidgetItem* item) {
                         if (item != nullptr)
                             name->setText(item->data(kPidRole).toLongLong() != 0
                                               ? item->data(kPidRole).toString()
                                               : item->data(kNameRole).toString());
                     });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(refresh, &QPushButton::clicked, &dialog, [list] {
        fill(list);
        list->setCurrentRow(-1);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted || name->text().trimmed().isEmpty())
        return std::nullopt;
    ProgramChoice chosen{name->text().trimmed(), 0, after->currentData().toInt()};
    if (bool number = false; chosen.name.toLongLong(&number), number) {
        chosen.pid = chosen.name.toLongLong();
        chosen.name.clear();
    }
    return chosen;
}

} // namespace tovik::ui
