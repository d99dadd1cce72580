#include "ui/idledialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <initializer_list>

namespace tovik::ui {

namespace {

QComboBox* minutesBox(std::initializer_list<int> choices, int current) {
    auto* box = new QComboBox;
    for (const int minutes : choices) {
        box->addItem(minutes % 60 == 0 ? QString::number(minutes / 60) + QStringLiteral("時間")
                                       : QString::number(minutes) + QStringLiteral("分"),
                     minutes);
    }
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

} // namespace

std::optional<std::pair<int, int>> askIdle(QWidget* parent, int idleMinutes, int wait) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DLG_IDLE"));
    dialog.setWindowTitle(QStringLiteral("無操作時のみ実行"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(
        new QLabel(QStringLiteral("キーボードとマウスが使われていないときだけ実行します。\n"
                                  "使われている間は、実行を待ちます。")));
    auto* idle = minutesBox({5, 10, 15, 20, 30, 45, 60, 90, 120}, idleMinutes);
    idle->setObjectName(QStringLiteral("COM_IDLE_MINUTES"));
    auto* longest = minutesBox({0, 15, 30, 60, 120, 180, 240, 360, 480, 720}, wait);
    longest->setObjectName(QStringLiteral("COM_IDLE_WAIT"));
    longest->setItemText(0, QStringLiteral("待たない"));
    form->addRow(QStringLiteral("使われていない時間(&I)"), idle);
    form->addRow(QStringLiteral("待つのは最長(&L)"), longest);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::pair{idle->currentData().toInt(), longest->currentData().toInt()};
}

} // namespace tovik::ui
