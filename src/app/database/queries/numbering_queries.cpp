#include "app/database/queries/numbering_queries.h"

#include "app/database/numbering_sources.h"
#include "app/database/schema_registry.h"
#include "app/database/session.h"

namespace orv {
namespace {

// One source of a table: its column, filter and filter value.
QString source_key(const NumberingSource& source) {
    QString key = QString::fromStdString(source.column + "|" + source.extra_where);
    for (const auto& p : source.extra_params)
        key += QLatin1Char('|') + value_as_text(p).value_or(QString());
    return key;
}

}  // namespace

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

std::optional<NumberingQueries::ScanMark> NumberingQueries::find_mark(const NumberingSource& source,
                                                                      std::int64_t company_id,
                                                                      const QString& prefix,
                                                                      const QString& suffix) const {
    const auto rows = session_.query(
        "SELECT last_rowid, highest FROM number_scan_marks WHERE source_table = ? AND source = ? "
        "AND company_id = ? AND prefix = ? AND suffix = ?",
        {QString::fromStdString(source.table), source_key(source), company_id, prefix, suffix});
    if (rows.empty()) return std::nullopt;
    return ScanMark{rows.front().int_at(0), rows.front().int_at(1)};
}

void NumberingQueries::save_mark(const NumberingSource& source, std::int64_t company_id,
                                 const QString& prefix, const QString& suffix,
                                 const ScanMark& mark) const {
    session_.execute(
        "INSERT INTO number_scan_marks (source_table, source, company_id, prefix, suffix, "
        "last_rowid, highest) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (source_table, source, "
        "company_id, prefix, suffix) DO UPDATE SET last_rowid = excluded.last_rowid, highest = "
        "excluded.highest",
        {QString::fromStdString(source.table), source_key(source), company_id, prefix, suffix,
         mark.last_rowid, mark.highest});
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
