#include "app/services/document_calculator.h"

#include "app/services/validation_error.h"

namespace orv {

ComputedLine DocumentCalculator::compute_line(int line_number, const Decimal& quantity,
                                              const Decimal& unit_price,
                                              const Decimal& discount_percent,
                                              const std::optional<TaxRate>& tax_rate,
                                              bool is_interstate) {
    ComputedLine l;
    l.quantity = quantity.quantize(4, Rounding::HALF_UP);
    l.unit_price = unit_price.quantize(4, Rounding::HALF_UP);
    l.discount_percent = discount_percent.quantize(3, Rounding::HALF_UP);
    if (l.quantity.sign() <= 0) {
        throw ValidationError(
            QStringLiteral("Line %1: the quantity must be greater than zero.").arg(line_number));
    }
    if (l.unit_price.sign() < 0) {
        throw ValidationError(
            QStringLiteral("Line %1: the unit price cannot be negative.").arg(line_number));
    }
    if (l.discount_percent.sign() < 0 || l.discount_percent > Decimal(100)) {
        throw ValidationError(
            QStringLiteral("Line %1: the discount must be between 0 and 100 percent.")
                .arg(line_number));
    }
    l.gross = (l.quantity * l.unit_price).quantize(4, Rounding::HALF_UP);
    l.discount_amount =
        (l.gross * l.discount_percent).divide(Decimal(100)).quantize(4, Rounding::HALF_UP);
    l.taxable = l.gross - l.discount_amount;
    l.tax = TaxationService::calculate_tax(l.taxable, tax_rate, is_interstate);
    l.total = l.taxable + l.tax.total_tax;
    return l;
}

DocumentTotals DocumentCalculator::totals(const std::vector<ComputedLine>& lines) {
    const Decimal zero = Decimal::parse("0.0000");
    DocumentTotals t{zero, zero, zero, zero, zero, zero, zero, zero, zero, zero, zero};
    for (const auto& l : lines) {
        t.subtotal += l.gross;
        t.discount_amount += l.discount_amount;
        t.taxable_amount += l.taxable;
        t.cgst_amount += l.tax.cgst_amount;
        t.sgst_amount += l.tax.sgst_amount;
        t.igst_amount += l.tax.igst_amount;
        t.cess_amount += l.tax.cess_amount;
        t.total_tax += l.tax.total_tax;
    }
    t.unrounded_total = t.taxable_amount + t.total_tax;
    t.total_amount = t.unrounded_total.quantize(0, Rounding::HALF_UP).quantize(4);
    t.round_off = t.total_amount - t.unrounded_total;
    return t;
}

}  // namespace orv
