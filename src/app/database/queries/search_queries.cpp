#include "app/database/queries/search_queries.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include <QList>

#include "app/database/column_types.h"
#include "app/database/record_mapping.h"

namespace orv {
namespace {

// How one kind is read from the index and turned into matches. `columns` and
// `joins` use the aliases s (the index), t (the kind's table) and further ones
// of the joins; the first column is the record's id.
struct KindQuery {
    SearchKind kind;
    const char* table;
    std::string columns;
    std::string joins;
    std::function<SearchMatch(const DbRow&)> make;
};

PartyMatch party(const DbRow& r) {
    return {r.int_at(0), r.text_at(1), r.text_at(2), r.text_at(3), r.text_at(4), r.text_at(5)};
}

const std::vector<KindQuery>& kind_queries() {
    static const std::vector<KindQuery> queries = {
        {SearchKind::PRODUCT, "products", "t.id, t.name, t.sku, t.barcode, t.selling_price, c.name",
         " LEFT JOIN product_categories c ON c.id = t.category_id",
         [](const DbRow& r) -> SearchMatch {
             return ProductMatch{
                 r.int_at(0), r.text_at(1), r.text_at(2), r.text_at(3), decimal_from_db(r[4], 4),
                 r.text_at(5)};
         }},
        {SearchKind::CUSTOMER, "customers",
         "t.id, t.name, t.customer_code, t.phone, t.email, t.tax_number", "",
         [](const DbRow& r) -> SearchMatch { return party(r); }},
        {SearchKind::SUPPLIER, "suppliers",
         "t.id, t.name, t.supplier_code, t.phone, t.email, t.tax_number", "",
         [](const DbRow& r) -> SearchMatch { return party(r); }},
        {SearchKind::SALES_INVOICE, "sales_invoices",
         "t.id, t.invoice_number, t.total_amount, t.status, p.name",
         " LEFT JOIN customers p ON p.id = t.customer_id",
         [](const DbRow& r) -> SearchMatch {
             return SalesInvoiceMatch{r.int_at(0), r.text_at(1), decimal_from_db(r[2], 4),
                                      r.text_at(3), r.text_at(4)};
         }},
        {SearchKind::PURCHASE_BILL, "purchase_invoices",
         "t.id, t.bill_number, t.total_amount, t.vendor_invoice_number, p.name",
         " LEFT JOIN suppliers p ON p.id = t.supplier_id",
         [](const DbRow& r) -> SearchMatch {
             return PurchaseBillMatch{r.int_at(0), r.text_at(1), decimal_from_db(r[2], 4),
                                      r.text_at(3), r.text_at(4)};
         }},
        {SearchKind::ACCOUNT, "accounts", table_def<Account>().column_list("t.") + ", g.name",
         " LEFT JOIN account_groups g ON g.id = t.group_id",
         [](const DbRow& r) -> SearchMatch {
             return AccountMatch{record_from_row<Account>(r),
                                 r.text_at(table_def<Account>().columns.size())};
         }},
    };
    return queries;
}

// LIKE with "\" as its escape: the typed text matches only itself.
QString like_pattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// A full-text phrase of the whole text: with the trigram index it matches the
// bodies that contain it, case folded; inside the quotes only '"' is special.
QString phrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// How the index spells the start of the terms a short text begins: folded to
// lower case. Only for plain ASCII, where that folding is certain; other texts
// are not looked up (their kinds are always scanned).
std::optional<QString> term_prefix(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return std::nullopt;
    }
    return text.toLower();
}

}  // namespace

std::vector<SearchMatch> search_matches(Session& session, SearchKind kind, std::int64_t company_id,
                                        const QString& text, std::int64_t limit) {
    const KindQuery* q = nullptr;
    for (const auto& candidate : kind_queries()) {
        if (candidate.kind == kind) q = &candidate;
    }
    if (q == nullptr || limit <= 0) return {};
    // The trigram index answers texts of three characters or more; shorter ones
    // are matched against the compact bodies the index is built from.
    const bool indexed = text.toUcs4().size() >= 3;
    const QString needle = indexed ? phrase(text) : like_pattern(text);
    const std::optional<QString> term = indexed ? std::nullopt : term_prefix(text);
    const std::int64_t base = search_rowid(kind, 0);

    // The rows of `source` (s) that meet `condition` (with `values` bound to
    // its marks), in id order; `extra` adds columns after the kind's own.
    auto matching = [&](const std::string& source, const std::string& condition,
                        const DbParams& values, const std::string& extra = {},
                        std::int64_t at_most = -1) {
        DbParams params{base};
        params.insert(params.end(), values.begin(), values.end());
        params.insert(params.end(),
                      {base, base + SEARCH_KIND_SPAN, company_id, at_most < 0 ? limit : at_most});
        return session.query("SELECT " + q->columns + extra + " FROM " + source + " s JOIN " +
                                 q->table + " t ON t.id = s.rowid - ?" + q->joins + " WHERE " +
                                 condition +
                                 " AND s.rowid > ? AND s.rowid < ? AND t.company_id = ? AND "
                                 "t.is_deleted = 0 ORDER BY s.rowid LIMIT ?",
                             params);
    };
    std::vector<DbRow> rows;
    // A short text that starts no term of the kind's index is in none of its
    // indexed records: the scan is left out.
    if (!term || session.query_one("SELECT 1 FROM " + search_terms_table(kind) +
                                       " WHERE term >= ? AND term <= ? LIMIT 1",
                                   {*term, *term + QString::fromUcs4(U"\U0010FFFF", 1)})) {
        const std::string index = search_index_table(kind);
        rows = indexed ? matching(index, "s." + index + " MATCH ?", {needle})
                       : matching("search_texts", "s.body LIKE ? ESCAPE '\\'", {needle});
    }
    if (search_kind_batched(kind)) {
        // The few bodies still waiting to enter the index are matched here
        // as the index would match them (short texts: as the bodies of
        // search_texts are) and merged in id order.
        std::vector<DbRow> waiting;
        if (indexed) {
            // The index ignores the case of every letter; LIKE only of A to Z.
            // (Fewer than a batch wait, unless many were just renamed.)
            for (auto& row : matching("search_pending", "1", {}, ", s.body",
                                      std::numeric_limits<std::int64_t>::max())) {
                if (row.text_at(row.size() - 1).contains(text, Qt::CaseInsensitive)) {
                    waiting.push_back(std::move(row));
                }
            }
        } else {
            waiting = matching("search_pending", "s.body LIKE ? ESCAPE '\\'", {like_pattern(text)});
        }
        if (!waiting.empty()) {
            rows.insert(rows.end(), std::make_move_iterator(waiting.begin()),
                        std::make_move_iterator(waiting.end()));
            std::stable_sort(rows.begin(), rows.end(), [](const DbRow& a, const DbRow& b) {
                return a.int_at(0) < b.int_at(0);
            });
            if (std::int64_t(rows.size()) > limit) rows.resize(size_t(limit));
        }
    }
    std::vector<SearchMatch> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(q->make(row));
    return out;
}

std::optional<Product> find_product_by_code(Session& session, std::int64_t company_id,
                                            const QString& code) {
    return select_first<Product>(
        session,
        "WHERE company_id = ? AND is_deleted = 0 AND (barcode = ? OR sku = ?) ORDER BY id LIMIT 1",
        {company_id, code, code});
}

}  // namespace orv
