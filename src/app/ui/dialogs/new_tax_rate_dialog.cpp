#include "app/ui/dialogs/new_tax_rate_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "app/database/models/taxation.h"
#include "app/database/session.h"
#include "app/services/taxation_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"

namespace orv {
namespace {

QDoubleSpinBox* percent_spin(double maximum) {
    auto* spin = new QDoubleSpinBox();
    spin->setRange(0, maximum);
    spin->setDecimals(2);
    spin->setLocale(QLocale(QLocale::English, QLocale::India));
    spin->setAlignment(Qt::AlignRight);
    // The theme draws no arrows; the arrow keys and the wheel still step.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

// A percentage as the spin box shows it, never through binary sums.
Decimal percent_of(const QDoubleSpinBox* spin) {
    return Decimal::from_double(spin->value()).quantize(2);
}

}  // namespace

NewTaxRateDialog::NewTaxRateDialog(Session& session, std::int64_t company_id, QWidget* parent,
                                   const AccessControl* access)
    : QDialog(parent), session_(session), company_id_(company_id), access_(access) {
    setWindowTitle(QStringLiteral("Create GST / Tax Slab"));
    setFixedSize(440, 360);
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout();
    name_edit = new QLineEdit();
    limit_to_column(name_edit, TaxRate::TABLE, "name");
    name_edit->setPlaceholderText(QStringLiteral("e.g., GST 28%"));
    name_edit->setMaxLength(100);
    form->addRow(QStringLiteral("Tax Slab Name *:"), name_edit);
    rate_spin = percent_spin(100);
    form->addRow(QStringLiteral("Total Tax Rate % *:"), rate_spin);
    cgst_spin = percent_spin(50);
    form->addRow(QStringLiteral("CGST %:"), cgst_spin);
    sgst_spin = percent_spin(50);
    form->addRow(QStringLiteral("SGST %:"), sgst_spin);
    igst_spin = percent_spin(100);
    form->addRow(QStringLiteral("IGST %:"), igst_spin);
    default_check = new QCheckBox(QStringLiteral("Set as Default Tax Slab"));
    form->addRow(QString(), default_check);
    layout->addLayout(form);
    layout->addStretch();

    connect(rate_spin, &QDoubleSpinBox::valueChanged, this, [this](double) {
        // Halved exactly: 28 gives 14 and 14, 5 gives 2.5 and 2.5.
        const Decimal total = percent_of(rate_spin);
        const double half = total.divide(Decimal(2)).quantize(2).to_double();
        cgst_spin->setValue(half);
        sgst_spin->setValue(half);
        igst_spin->setValue(total.to_double());
    });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    save_button = new QPushButton(QStringLiteral("Save Slab"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setDefault(true);
    save_button->setToolTip(QStringLiteral("Save Slab (Ctrl+Enter)"));
    connect(save_button, &QPushButton::clicked, this, &NewTaxRateDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    install_dialog_keys(this, save_button);
}

void NewTaxRateDialog::save() {
    const QString name = name_edit->text().trimmed();
    if (name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please enter a tax slab name."));
        name_edit->setFocus();
        return;
    }
    if (access_ != nullptr && !access_->require(this, QStringLiteral("settings.manage"))) return;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to save tax slab: %1"), [&] {
                         TaxationService(session_).create_tax_rate(
                             company_id_, name, percent_of(rate_spin), percent_of(cgst_spin),
                             percent_of(sgst_spin), percent_of(igst_spin), Decimal(),
                             default_check->isChecked());
                     });
    if (ok) accept();
}

}  // namespace orv
