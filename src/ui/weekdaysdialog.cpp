#include "ui/weekdaysdialog.h"

#include "schedule/entrytext.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>

namespace tovik::ui {

std::optional<unsigned> askWeekdays(QWidget* parent, unsigned current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("曜日の選択"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* days = new QHBoxLayout;
    layout->addLayout(days);
    std::array<QCheckBox*, 7> boxes{};
    for (int i = 0; i < 7; ++i) {
        boxes.at(i) = new QCheckBox(schedule::kWeekdayInitials.at(i));
        boxes.at(i)->setChecked((current >> i & 1U) != 0);
        days->addWidget(boxes.at(i));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    unsigned chosen = 0;
    for (int i = 0; i < 7; ++i)
        chosen |= boxes.at(i)->isChecked() ? 1U << i : 0U;
    return chosen;
}

} // namespace tovik::ui
