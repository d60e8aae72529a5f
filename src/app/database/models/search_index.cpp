// The global search looks for a text anywhere inside names, codes and numbers.
// A LIKE '%text%' cannot use an ordinary index and would read every invoice of
// the book on each keystroke; a trigram index finds the records that contain
// any text of three or more characters without reading the others.
//
// Each record is kept as one body in `search_texts`: its searched columns, each
// followed by a line feed, and one more line feed at the end. A typed query
// never holds a line feed (the search box is one line), so no match can run
// across two columns. Each kind has its own index of those bodies. Texts of one
// or two characters, which a trigram index cannot answer, are matched by
// scanning the compact bodies; the index's term list first tells whether a kind
// holds the text at all (every character of a body is followed by at least two
// more, so each occurrence starts a term), and a kind without it is skipped.
//
// The bodies of documents wait in `search_pending` until SEARCH_BATCH of a kind
// have gathered; then they move into `search_texts` and the index in one step.
// The index and `search_texts` thus always hold exactly the same bodies.
#include "app/database/models/search_index.h"

#include <string>
#include <vector>

#include "app/database/schema_registry.h"

namespace orv {
namespace {

struct IndexedTable {
    SearchKind kind;
    const char* table;
    std::vector<const char*> columns;
    bool batched = false;
};

const std::vector<IndexedTable>& indexed_tables() {
    static const std::vector<IndexedTable> tables = {
        {SearchKind::PRODUCT, "products", {"name", "sku", "barcode", "description"}},
        {SearchKind::CUSTOMER,
         "customers",
         {"name", "customer_code", "phone", "email", "tax_number"}},
        {SearchKind::SUPPLIER,
         "suppliers",
         {"name", "supplier_code", "phone", "email", "tax_number"}},
        {SearchKind::SALES_INVOICE, "sales_invoices", {"invoice_number", "reference_number"}, true},
        {SearchKind::PURCHASE_BILL,
         "purchase_invoices",
         {"bill_number", "vendor_invoice_number"},
         true},
        {SearchKind::ACCOUNT, "accounts", {"code", "name", "description"}},
    };
    return tables;
}

const IndexedTable& indexed(SearchKind kind) {
    for (const auto& t : indexed_tables()) {
        if (t.kind == kind) return t;
    }
    return indexed_tables().front();
}

std::string rowid_of(const IndexedTable& t, const std::string& row) {
    return std::to_string(search_rowid(t.kind, 0)) + " + " + row + "id";
}

// The body of a row: `row` is "NEW.", "OLD." or "" (a SELECT over the table).
std::string body_of(const IndexedTable& t, const std::string& row) {
    std::string body;
    for (const char* column : t.columns)
        body += "coalesce(" + row + column + ", '') || char(10) || ";
    return body + "char(10)";
}

std::string column_list(const IndexedTable& t) {
    std::string out;
    for (const char* column : t.columns) {
        if (!out.empty()) out += ", ";
        out += column;
    }
    return out;
}

}  // namespace

bool search_kind_batched(SearchKind kind) {
    return indexed(kind).batched;
}

std::string search_record_table(SearchKind kind) {
    return indexed(kind).table;
}
std::string search_index_table(SearchKind kind) {
    return std::string("search_index_") + indexed(kind).table;
}
std::string search_terms_table(SearchKind kind) {
    return std::string("search_terms_") + indexed(kind).table;
}

void register_search_index() {
    for (const auto& t : indexed_tables()) {
        const std::string fts = search_index_table(t.kind);
        const std::string lo = std::to_string(search_rowid(t.kind, 0));
        const std::string hi = std::to_string(search_rowid(t.kind, 0) + SEARCH_KIND_SPAN);
        const std::string name = std::string("trg_search_") + t.table;
        const std::string range = "id > " + lo + " AND id < " + hi;
        const std::string add =
            t.batched ? "INSERT OR REPLACE INTO search_pending (id, body) VALUES (" +
                            rowid_of(t, "NEW.") + ", " + body_of(t, "NEW.") + ");"
                      : "INSERT INTO search_texts (id, body) VALUES (" + rowid_of(t, "NEW.") +
                            ", " + body_of(t, "NEW.") + "); INSERT INTO " + fts +
                            " (rowid, body) SELECT id, body FROM search_texts WHERE id = " +
                            rowid_of(t, "NEW.") + ";";
        // The index forgets a body by being shown the text it was given.
        const std::string remove =
            "INSERT INTO " + fts + " (" + fts +
            ", rowid, body) SELECT 'delete', id, body FROM search_texts "
            "WHERE id = " +
            rowid_of(t, "OLD.") + "; DELETE FROM search_texts WHERE id = " + rowid_of(t, "OLD.") +
            ";" +
            (t.batched ? " DELETE FROM search_pending WHERE id = " + rowid_of(t, "OLD.") + ";"
                       : std::string());
        // A full batch of waiting bodies moves into search_texts and the index.
        // A body already there for the same record (left by a program that wrote
        // it directly) is taken out of both first: the waiting one is newer.
        const std::string waiting = "SELECT id FROM search_pending WHERE " + range;
        const std::string flush =
            "INSERT INTO " + fts + " (" + fts +
            ", rowid, body) SELECT 'delete', id, body FROM search_texts WHERE id IN (" + waiting +
            "); DELETE FROM search_texts WHERE id IN (" + waiting +
            "); INSERT INTO search_texts (id, body) SELECT id, body FROM search_pending WHERE " +
            range + "; INSERT INTO " + fts +
            " (rowid, body) SELECT id, body FROM search_pending WHERE " + range +
            "; DELETE FROM search_pending WHERE " + range + ";";
        DerivedStructure d;
        d.table = fts;
        d.create_sql = {
            "CREATE TABLE IF NOT EXISTS search_texts (id INTEGER PRIMARY KEY, body TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS search_pending (id INTEGER PRIMARY KEY, body TEXT NOT "
            "NULL)",
            // One index of all kinds in files of an earlier build of this version.
            "DROP TABLE IF EXISTS search_index",
            "CREATE VIRTUAL TABLE IF NOT EXISTS " + fts +
                " USING fts5(body, content = "
                "'search_texts', content_rowid = 'id', tokenize = 'trigram')",
            "CREATE VIRTUAL TABLE IF NOT EXISTS " + search_terms_table(t.kind) +
                " USING fts5vocab(" + fts + ", 'instance')",
            // Written afresh each time, so that a file never keeps an older form.
            "DROP TRIGGER IF EXISTS " + name + "_insert",
            "DROP TRIGGER IF EXISTS " + name + "_delete",
            "DROP TRIGGER IF EXISTS " + name + "_update",
            "DROP TRIGGER IF EXISTS " + name + "_flush",
            "CREATE TRIGGER " + name + "_insert AFTER INSERT ON " + t.table + " BEGIN " + add +
                " END",
            "CREATE TRIGGER " + name + "_delete AFTER DELETE ON " + t.table + " BEGIN " + remove +
                " END",
            // Only a change of a searched column touches the index (not the running
            // balances that every posting updates).
            "CREATE TRIGGER " + name + "_update AFTER UPDATE OF id, " + column_list(t) + " ON " +
                t.table + " BEGIN " + remove + add + " END",
        };
        if (t.batched) {
            d.create_sql.insert(
                d.create_sql.end(),
                {
                    // Only the body that completes a batch runs the move (a trigger on
                    // the waiting bodies themselves, so that it counts the new one).
                    "CREATE TRIGGER " + name +
                        "_flush AFTER INSERT ON search_pending WHEN NEW.id > " + lo +
                        " AND NEW.id < " + hi + " AND (SELECT count(*) FROM search_pending WHERE " +
                        range + ") >= " + std::to_string(SEARCH_BATCH) + " BEGIN " + flush + " END",
                    // A program that kept the index in its own way (an earlier build)
                    // may have indexed or deleted a record whose body still waits
                    // here: what it indexed is newer, and a deleted record's body goes.
                    "DELETE FROM search_pending WHERE " + range +
                        " AND EXISTS (SELECT 1 FROM search_texts s WHERE s.id = "
                        "search_pending.id)",
                    "DELETE FROM search_pending WHERE " + range +
                        " AND NOT EXISTS (SELECT 1 FROM " + t.table +
                        " r WHERE r.id = search_pending.id - " + lo + ")",
                });
        }
        d.rebuild_sql = {
            "INSERT INTO " + fts + " (" + fts + ") VALUES ('delete-all')",
            "DELETE FROM search_texts WHERE " + range,
            "DELETE FROM search_pending WHERE " + range,
            "INSERT INTO search_texts (id, body) SELECT " + rowid_of(t, "") + ", " +
                body_of(t, "") + " FROM " + t.table,
            "INSERT INTO " + fts + " (rowid, body) SELECT id, body FROM search_texts WHERE " +
                range,
        };
        SchemaRegistry::instance().add_derived(d);
    }
}

}  // namespace orv
