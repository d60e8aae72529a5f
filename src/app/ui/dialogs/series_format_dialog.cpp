#include "app/ui/dialogs/series_format_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/numbering_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/ui_helpers.h"

namespace orv {

SeriesFormatDialog::SeriesFormatDialog(Session& session, const NumberSequence& series,
                                       const QString& series_label,
                                       std::optional<std::int64_t> user_id, QWidget* parent)
    : QDialog(parent), session_(session), series_(series), user_id_(user_id) {
    setWindowTitle(QStringLiteral("Edit Number Format"));
    // Room for the wrapped rule and the refusal under the fields.
    setMinimumSize(460, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(series_label);
    title->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(title);
    auto* rule = new QLabel(
        QStringLiteral("GST allows at most 16 characters in a document number: letters, digits, "
                       "\"-\" and \"/\". The counter is counted at 6 digits or its padding, "
                       "whichever is more."));
    rule->setObjectName(QStringLiteral("subtitleLabel"));
    rule->setWordWrap(true);
    layout->addWidget(rule);

    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);
    prefix_edit = new QLineEdit(series.prefix);
    prefix_edit->setPlaceholderText(QStringLiteral("e.g. INV/26-27/"));
    limit_to_column(prefix_edit, NumberSequence::TABLE, "prefix");
    form->addRow(QStringLiteral("Prefix:"), prefix_edit);
    suffix_edit = new QLineEdit(series.suffix);
    suffix_edit->setPlaceholderText(QStringLiteral("optional"));
    limit_to_column(suffix_edit, NumberSequence::TABLE, "suffix");
    form->addRow(QStringLiteral("Suffix:"), suffix_edit);
    padding_spin = new QSpinBox();
    padding_spin->setRange(1, NumberingService::MAX_NUMBER_LENGTH);
    padding_spin->setValue(int(series.padding_zeros));
    padding_spin->setSuffix(QStringLiteral(" digits"));
    form->addRow(QStringLiteral("Zero Padding:"), padding_spin);
    preview_label = new QLabel();
    preview_label->setObjectName(QStringLiteral("previewTotal"));
    preview_label->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Next Number:"), preview_label);
    layout->addLayout(form);
    problem_label = make_field_error_label();
    problem_label->setWordWrap(true);
    layout->addWidget(problem_label);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_button = new QPushButton(QStringLiteral("Save Format"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setDefault(true);
    connect(save_button, &QPushButton::clicked, this, &SeriesFormatDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);

    connect(prefix_edit, &QLineEdit::textChanged, this, &SeriesFormatDialog::update_preview);
    connect(suffix_edit, &QLineEdit::textChanged, this, &SeriesFormatDialog::update_preview);
    connect(padding_spin, &QSpinBox::valueChanged, this, &SeriesFormatDialog::update_preview);
    update_preview();
    install_dialog_keys(this, save_button);
}

void SeriesFormatDialog::update_preview() {
    const QString prefix = prefix_edit->text().trimmed();
    const QString suffix = suffix_edit->text().trimmed();
    const int padding = padding_spin->value();
    const auto problem = NumberingService::format_problem(prefix, suffix, padding);
    if (problem) {
        preview_label->setText(QStringLiteral("—"));
    } else {
        // Worked out from the series alone, so typing never reads the books;
        // a draw still steps past any stored number of the same pattern.
        NumberSequence shaped = series_;
        shaped.prefix = prefix;
        shaped.suffix = suffix;
        shaped.padding_zeros = padding;
        preview_label->setText(NumberingService::format_number(shaped, shaped.next_number));
    }
    show_field_problem(prefix_edit, problem_label, problem.value_or(QString()));
    save_button->setEnabled(!problem);
}

void SeriesFormatDialog::save() {
    const QString prefix = prefix_edit->text().trimmed();
    const QString suffix = suffix_edit->text().trimmed();
    const int padding = padding_spin->value();
    std::optional<NumberSequence> result;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to change the number format: %1"), [&] {
                         WriteUnit unit(session_);
                         result = NumberingService(session_).change_series_format(
                             series_.company_id, series_.id, prefix, suffix, padding, user_id_);
                         unit.commit();
                     });
    if (!ok) return;
    saved = result;
    accept();
}

}  // namespace orv
