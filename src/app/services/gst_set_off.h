#pragma once

#include <array>

#include <QString>

#include "app/utils/decimal.h"

namespace orv {

// The four heads GST is paid and credited under.
enum class TaxHead { IGST = 0, CGST = 1, SGST = 2, CESS = 3 };
inline constexpr std::array<TaxHead, 4> TAX_HEADS = {TaxHead::IGST, TaxHead::CGST, TaxHead::SGST,
                                                     TaxHead::CESS};
// "IGST", "CGST", "SGST", "Cess".
QString tax_head_name(TaxHead head);

// An amount per head.
struct HeadAmounts {
    std::array<Decimal, 4> by_head{};

    Decimal& operator[](TaxHead h) { return by_head[std::size_t(h)]; }
    const Decimal& operator[](TaxHead h) const { return by_head[std::size_t(h)]; }
    HeadAmounts& operator+=(const HeadAmounts& other);
    Decimal total() const;
    bool is_zero() const;
};

// How a period's tax is paid: credit set off head against head, the rest in
// cash, and the credit left for the next period.
struct TaxSetOff {
    HeadAmounts liability;
    HeadAmounts credit;
    // used[credit head][liability head]
    std::array<HeadAmounts, 4> used{};
    HeadAmounts cash;
    HeadAmounts carried_forward;

    Decimal& used_of(TaxHead credit_head, TaxHead liability_head) {
        return used[std::size_t(credit_head)][liability_head];
    }
    const Decimal& used_of(TaxHead credit_head, TaxHead liability_head) const {
        return used[std::size_t(credit_head)][liability_head];
    }
};

// Sets the credit off against the liability as the law orders it, leaving the
// least cash to pay:
// - IGST credit first against IGST; what remains against CGST and SGST, where
//   their own credit falls short first, and all of it before any CGST or SGST
//   credit is used;
// - CGST credit against CGST, then IGST; SGST credit against SGST, then IGST
//   (CGST's before SGST's); never CGST against SGST or the reverse;
// - cess credit only against cess.
// A negative figure counts as nothing.
TaxSetOff set_off_tax(const HeadAmounts& liability, const HeadAmounts& credit);

}  // namespace orv
