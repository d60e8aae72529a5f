#include "app/database/queries/numbering_queries.h"

#include "app/database/numbering_sources.h"
#include "app/database/session.h"

namespace orv {

std::int64_t NumberingQueries::last_rowid(const NumberingSource& source) const {
    return value_as_int(session_.scalar("SELECT max(rowid) FROM " + source.table)).value_or(0);
}

void NumberingQueries::scan_codes(const NumberingSource& source, std::int64_t company_id,
                                  std::int64_t after_rowid,
                                  const std::function<void(const StoredCode&)>& on_code) const {
    std::string sql = "SELECT rowid, " + source.column + " FROM " + source.table +
                      " WHERE rowid > ? AND company_id = ?";
    DbParams params{after_rowid, company_id};
    if (!source.extra_where.empty()) {
        sql += " AND " + source.extra_where;
        params.insert(params.end(), source.extra_params.begin(), source.extra_params.end());
    }
    session_.for_each(sql, params, [&](const DbRow& row) {
        on_code({row.int_at(0), value_as_text(row[1])});
        return true;
    });
}

}  // namespace orv
