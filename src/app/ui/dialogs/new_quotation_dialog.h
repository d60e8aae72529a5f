#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>

#include "app/database/models/sales.h"
#include "app/ui/dialogs/sales_document_dialog.h"

namespace orv {

// Prepares a quotation (price estimate): customer or prospect, quote date and
// validity, the initial status, the lines, notes and terms. Nothing is posted
// and no stock moves.
class NewQuotationDialog : public SalesDocumentDialog {
    Q_OBJECT
public:
    NewQuotationDialog(Session& session, std::int64_t company_id, std::int64_t financial_year_id,
                       std::shared_ptr<const AccessControl> access = nullptr,
                       QWidget* parent = nullptr);

    // The quotation made by a successful save.
    const std::optional<Quotation>& created_quotation() const { return created_quotation_; }

    QLabel* number_banner = nullptr;
    QDateEdit* quote_date_edit = nullptr;
    QDateEdit* valid_until_edit = nullptr;
    QComboBox* status_combo = nullptr;
    QPlainTextEdit* notes_edit = nullptr;
    QPlainTextEdit* terms_edit = nullptr;

protected:
    QString money(const Decimal& amount) const override;
    void save() override;

private:
    std::optional<Quotation> created_quotation_;
};

}  // namespace orv
