#include "app/database/repositories/quotation_repository.h"

namespace orv {

std::vector<QuotationItem> QuotationRepository::get_items(std::int64_t quotation_id) const {
    return select_records<QuotationItem>(session_, "WHERE quotation_id = ? ORDER BY id",
                                         {quotation_id});
}

void QuotationRepository::mark_converted(std::int64_t quotation_id, const DateTime& now) {
    session_.execute("UPDATE quotations SET status = 'Converted', updated_at = ? WHERE id = ?",
                     {now.to_qstring(), quotation_id});
}

}  // namespace orv
