#include "app/services/search_service.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <QList>

#include "app/database/column_types.h"
#include "app/database/models/account.h"
#include "app/database/record_mapping.h"
#include "app/services/accounting_service.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

const QString BULLET = QStringLiteral(" • ");

// Python's `value or "-"`: an absent or empty text gives the fallback.
QString or_else(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

QString money(const DbValue& v) {
    return format_currency(decimal_from_db(v, 4));
}

// How one kind is read from the index and turned into result rows. `columns`
// and `joins` use the aliases s (the index), t (the kind's table) and further
// ones of the joins.
struct KindQuery {
    SearchKind kind;
    const char* table;
    std::string columns;
    std::string joins;
    std::function<SearchResult(Session&, const DbRow&)> make;
};

SearchResult result(const char* module, const char* type, std::int64_t id, const char* badge,
                    const char* colour, const char* icon, const QString& title,
                    const QString& subtitle) {
    return {QString::fromUtf8(module),
            QString::fromUtf8(type),
            id,
            QString::fromUtf8(badge),
            QString::fromUtf8(colour),
            title,
            subtitle,
            QString::fromUtf8(icon)};
}

QString party_subtitle(const DbRow& r) {
    return "Phone: " + or_else(r.text_at(3), "-") + BULLET +
           "Email: " + or_else(r.text_at(4), "-") + BULLET + "GSTIN: " + or_else(r.text_at(5), "-");
}

const std::vector<KindQuery>& kind_queries() {
    static const std::vector<KindQuery> queries = {
        {SearchKind::PRODUCT, "products", "t.id, t.name, t.sku, t.barcode, t.selling_price, c.name",
         " LEFT JOIN product_categories c ON c.id = t.category_id",
         [](Session&, const DbRow& r) {
             return result("Inventory", "Product", r.int_at(0), "PRODUCT", "#0284c7", "📦",
                           r.text_at(1) + " (" + r.text_at(2) + ")",
                           "Price: " + money(r[4]) + BULLET +
                               "Barcode: " + or_else(r.text_at(3), "-") + BULLET +
                               "Cat: " + or_else(r.text_at(5), "General"));
         }},
        {SearchKind::CUSTOMER, "customers",
         "t.id, t.name, t.customer_code, t.phone, t.email, t.tax_number", "",
         [](Session&, const DbRow& r) {
             return result("Customers", "Customer", r.int_at(0), "CUSTOMER", "#16a34a", "👤",
                           r.text_at(1) + " (" + r.text_at(2) + ")", party_subtitle(r));
         }},
        {SearchKind::SUPPLIER, "suppliers",
         "t.id, t.name, t.supplier_code, t.phone, t.email, t.tax_number", "",
         [](Session&, const DbRow& r) {
             return result("Suppliers", "Supplier", r.int_at(0), "SUPPLIER", "#d97706", "🚚",
                           r.text_at(1) + " (" + r.text_at(2) + ")", party_subtitle(r));
         }},
        {SearchKind::SALES_INVOICE, "sales_invoices",
         "t.id, t.invoice_number, t.total_amount, t.status, p.name",
         " LEFT JOIN customers p ON p.id = t.customer_id",
         [](Session&, const DbRow& r) {
             return result("Sales", "Sales Invoice", r.int_at(0), "INVOICE", "#2563eb", "📄",
                           "Sales Invoice #" + r.text_at(1),
                           "Customer: " + or_else(r.text_at(4), "Walk-in") + BULLET +
                               "Total: " + money(r[2]) + BULLET + "Status: " + r.text_at(3));
         }},
        {SearchKind::PURCHASE_BILL, "purchase_invoices",
         "t.id, t.bill_number, t.total_amount, t.vendor_invoice_number, p.name",
         " LEFT JOIN suppliers p ON p.id = t.supplier_id",
         [](Session&, const DbRow& r) {
             return result("Purchases", "Purchase Bill", r.int_at(0), "PURCHASE", "#9333ea", "📥",
                           "Purchase Bill #" + r.text_at(1),
                           "Supplier: " + or_else(r.text_at(4), "Vendor") + BULLET + "Total: " +
                               money(r[2]) + BULLET + "Vendor Ref: " + or_else(r.text_at(3), "-"));
         }},
        {SearchKind::ACCOUNT, "accounts", table_def<Account>().column_list("t.") + ", g.name",
         " LEFT JOIN account_groups g ON g.id = t.group_id",
         [](Session& session, const DbRow& r) {
             const auto account = record_from_row<Account>(r);
             const QString group = r.text_at(table_def<Account>().columns.size());
             return result("Accounting", "Account", account.id, "LEDGER", "#0d9488", "📊",
                           "Account: " + account.code + " - " + account.name,
                           "Group: " + or_else(group, "Ledger") + BULLET + "Balance: " +
                               format_currency(AccountingService(session).net_balance(account)));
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

SearchKind SearchResult::kind() const {
    static const std::pair<const char*, SearchKind> types[] = {
        {"Product", SearchKind::PRODUCT},
        {"Customer", SearchKind::CUSTOMER},
        {"Supplier", SearchKind::SUPPLIER},
        {"Sales Invoice", SearchKind::SALES_INVOICE},
        {"Purchase Bill", SearchKind::PURCHASE_BILL},
        {"Account", SearchKind::ACCOUNT},
    };
    for (const auto& [name, kind] : types) {
        if (type == QLatin1String(name)) return kind;
    }
    return SearchKind::PRODUCT;
}

const std::vector<SearchKind>& SearchService::all_kinds() {
    static const std::vector<SearchKind> kinds = {
        SearchKind::PRODUCT,       SearchKind::CUSTOMER,      SearchKind::SUPPLIER,
        SearchKind::SALES_INVOICE, SearchKind::PURCHASE_BILL, SearchKind::ACCOUNT};
    return kinds;
}

std::vector<SearchResult> SearchService::global_search(std::int64_t company_id,
                                                       const QString& query_text, int limit,
                                                       const std::vector<SearchKind>& kinds) {
    std::vector<SearchResult> out;
    const QString text = query_text.trimmed();
    if (text.isEmpty() || limit <= 0) return out;
    // The trigram index answers texts of three characters or more; shorter ones
    // are matched against the compact bodies the index is built from.
    const bool indexed = text.toUcs4().size() >= 3;
    const QString needle = indexed ? phrase(text) : like_pattern(text);
    const std::optional<QString> term = indexed ? std::nullopt : term_prefix(text);

    for (const SearchKind kind : kinds) {
        // The kinds after a full list would all be cut off.
        if (int(out.size()) >= limit) break;
        const KindQuery* q = nullptr;
        for (const auto& candidate : kind_queries()) {
            if (candidate.kind == kind) q = &candidate;
        }
        if (q == nullptr) continue;
        const std::int64_t base = search_rowid(kind, 0);
        const std::int64_t wanted = limit - std::int64_t(out.size());
        // The rows of `source` (s) that meet `condition` (with `values` bound to
        // its marks), in id order; `extra` adds columns after the kind's own.
        auto matching = [&](const std::string& source, const std::string& condition,
                            const DbParams& values, const std::string& extra = {},
                            std::int64_t at_most = -1) {
            DbParams params{base};
            params.insert(params.end(), values.begin(), values.end());
            params.insert(params.end(), {base, base + SEARCH_KIND_SPAN, company_id,
                                         at_most < 0 ? wanted : at_most});
            return session_.query("SELECT " + q->columns + extra + " FROM " + source + " s JOIN " +
                                      q->table + " t ON t.id = s.rowid - ?" + q->joins + " WHERE " +
                                      condition +
                                      " AND s.rowid > ? AND s.rowid < ? AND t.company_id = ? AND "
                                      "t.is_deleted = 0 ORDER BY s.rowid LIMIT ?",
                                  params);
        };
        std::vector<DbRow> rows;
        // A short text that starts no term of the kind's index is in none of its
        // indexed records: the scan is left out.
        if (!term || session_.query_one("SELECT 1 FROM " + search_terms_table(kind) +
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
                waiting =
                    matching("search_pending", "s.body LIKE ? ESCAPE '\\'", {like_pattern(text)});
            }
            if (!waiting.empty()) {
                rows.insert(rows.end(), std::make_move_iterator(waiting.begin()),
                            std::make_move_iterator(waiting.end()));
                std::stable_sort(rows.begin(), rows.end(), [](const DbRow& a, const DbRow& b) {
                    return a.int_at(0) < b.int_at(0);
                });
                if (std::int64_t(rows.size()) > wanted) rows.resize(size_t(wanted));
            }
        }
        for (const auto& row : rows) out.push_back(q->make(session_, row));
    }
    return out;
}

std::optional<Product> SearchService::resolve_barcode(std::int64_t company_id,
                                                      const QString& barcode_str) {
    const QString code = barcode_str.trimmed();
    if (code.isEmpty()) return std::nullopt;
    return select_first<Product>(
        session_,
        "WHERE company_id = ? AND is_deleted = 0 AND (barcode = ? OR sku = ?) ORDER BY id LIMIT 1",
        {company_id, code, code});
}

}  // namespace orv
