#include "app/database/queries/numbering_queries.h"

#include "app/database/numbering_sources.h"
#include "app/database/schema_registry.h"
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

bool NumberingQueries::any_stored(const NumberingSource& source, std::int64_t company_id,
                                  std::optional<std::int64_t> financial_year_id,
                                  const QString& normalised_type) const {
    const TableDef* def = SchemaRegistry::instance().find(source.table);
    std::string sql = "SELECT 1 FROM " + source.table + " WHERE company_id = ?";
    DbParams params{company_id};
    if (financial_year_id && def != nullptr && def->has_column("financial_year_id")) {
        sql += " AND financial_year_id = ?";
        params.push_back(*financial_year_id);
    }
    if (!source.extra_where.empty()) {
        sql += " AND " + source.extra_where;
        params.insert(params.end(), source.extra_params.begin(), source.extra_params.end());
    }
    // A table shared by several series (the vouchers) tells them apart by type.
    if (source.types.size() > 1 && def != nullptr && def->has_column("voucher_type")) {
        sql += " AND lower(trim(voucher_type)) = ?";
        params.push_back(normalised_type);
    }
    sql += " LIMIT 1";
    return value_as_int(session_.scalar(sql, params)).has_value();
}

}  // namespace orv
