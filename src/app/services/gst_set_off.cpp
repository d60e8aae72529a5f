#include "app/services/gst_set_off.h"

#include <algorithm>

namespace orv {
namespace {

Decimal at_least_zero(const Decimal& d) {
    return d.sign() < 0 ? Decimal() : d;
}

// Moves up to `want` from `credit` onto `owed`, records it and returns it.
Decimal apply(Decimal& credit, Decimal& owed, const Decimal& want, Decimal& used) {
    const Decimal amount = std::max(Decimal(), std::min({credit, owed, want}));
    credit -= amount;
    owed -= amount;
    used += amount;
    return amount;
}

}  // namespace

QString tax_head_name(TaxHead head) {
    switch (head) {
        case TaxHead::IGST:
            return QStringLiteral("IGST");
        case TaxHead::CGST:
            return QStringLiteral("CGST");
        case TaxHead::SGST:
            return QStringLiteral("SGST");
        case TaxHead::CESS:
            break;
    }
    return QStringLiteral("Cess");
}

HeadAmounts& HeadAmounts::operator+=(const HeadAmounts& other) {
    for (std::size_t i = 0; i < by_head.size(); ++i) by_head[i] += other.by_head[i];
    return *this;
}

Decimal HeadAmounts::total() const {
    Decimal sum;
    for (const auto& d : by_head) sum += d;
    return sum;
}

bool HeadAmounts::is_zero() const {
    return std::all_of(by_head.begin(), by_head.end(),
                       [](const Decimal& d) { return d.is_zero(); });
}

TaxSetOff set_off_tax(const HeadAmounts& liability, const HeadAmounts& credit) {
    using enum TaxHead;
    TaxSetOff s;
    for (TaxHead h : TAX_HEADS) {
        s.liability[h] = at_least_zero(liability[h]);
        s.credit[h] = at_least_zero(credit[h]);
    }
    HeadAmounts owed = s.liability;
    HeadAmounts left = s.credit;
    const Decimal all = s.liability.total() + s.credit.total();

    apply(left[IGST], owed[IGST], all, s.used_of(IGST, IGST));
    // The rest of the IGST credit goes first where CGST's and SGST's own
    // credit cannot reach, then, since it must be used up before theirs, onto
    // what their own credit would have paid (which is then carried forward).
    const Decimal cgst_short = at_least_zero(owed[CGST] - left[CGST]);
    const Decimal sgst_short = at_least_zero(owed[SGST] - left[SGST]);
    apply(left[IGST], owed[CGST], cgst_short, s.used_of(IGST, CGST));
    apply(left[IGST], owed[SGST], sgst_short, s.used_of(IGST, SGST));
    apply(left[IGST], owed[CGST], all, s.used_of(IGST, CGST));
    apply(left[IGST], owed[SGST], all, s.used_of(IGST, SGST));

    apply(left[CGST], owed[CGST], all, s.used_of(CGST, CGST));
    apply(left[SGST], owed[SGST], all, s.used_of(SGST, SGST));
    apply(left[CGST], owed[IGST], all, s.used_of(CGST, IGST));
    apply(left[SGST], owed[IGST], all, s.used_of(SGST, IGST));

    apply(left[CESS], owed[CESS], all, s.used_of(CESS, CESS));

    s.cash = owed;
    s.carried_forward = left;
    return s;
}

}  // namespace orv
