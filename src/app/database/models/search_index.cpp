// The global search looks for a text anywhere inside names, codes and numbers.
// A LIKE '%text%' cannot use an ordinary index and would read every invoice of
// the book on each keystroke; a trigram index finds the rows that contain any
// text of three or more characters without reading the others.
//
// Each record is kept as one body in `search_texts`: its searched columns, each
// followed by a line feed. A typed query never holds a line feed (the search
// box is one line), so no match can run across two columns. `search_index`
// indexes those bodies; texts of one or two characters, which a trigram index
// cannot answer, are matched by scanning the compact bodies instead of the
// wide document rows.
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
        {SearchKind::SALES_INVOICE, "sales_invoices", {"invoice_number", "reference_number"}},
        {SearchKind::PURCHASE_BILL, "purchase_invoices", {"bill_number", "vendor_invoice_number"}},
        {SearchKind::ACCOUNT, "accounts", {"code", "name", "description"}},
    };
    return tables;
}

std::string rowid_of(const IndexedTable& t, const std::string& row) {
    return std::to_string(search_rowid(t.kind, 0)) + " + " + row + "id";
}

// The body of a row: `row` is "NEW.", "OLD." or "" (a SELECT over the table).
std::string body_of(const IndexedTable& t, const std::string& row) {
    std::string body;
    for (const char* column : t.columns) {
        if (!body.empty()) body += " || ";
        body += "coalesce(" + row + column + ", '') || char(10)";
    }
    return body;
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

void register_search_index() {
    DerivedStructure d;
    d.table = "search_index";
    d.create_sql = {
        "CREATE TABLE IF NOT EXISTS search_texts (id INTEGER PRIMARY KEY, body TEXT NOT NULL)",
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_index USING fts5(body, content = "
        "'search_texts', content_rowid = 'id', tokenize = 'trigram')"};
    d.rebuild_sql = {"INSERT INTO search_index (search_index) VALUES ('delete-all')",
                     "DELETE FROM search_texts"};
    for (const auto& t : indexed_tables()) {
        const std::string name = std::string("trg_search_") + t.table;
        const std::string add = "INSERT INTO search_texts (id, body) VALUES (" +
                                rowid_of(t, "NEW.") + ", " + body_of(t, "NEW.") +
                                "); INSERT INTO search_index (rowid, body) VALUES (" +
                                rowid_of(t, "NEW.") + ", " + body_of(t, "NEW.") + ");";
        // The index forgets a body by being shown the text it was given.
        const std::string remove =
            "INSERT INTO search_index (search_index, rowid, body) SELECT 'delete', id, body FROM "
            "search_texts WHERE id = " +
            rowid_of(t, "OLD.") + "; DELETE FROM search_texts WHERE id = " + rowid_of(t, "OLD.") +
            ";";
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS " + name + "_insert AFTER INSERT ON " +
                               t.table + " BEGIN " + add + " END");
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS " + name + "_delete AFTER DELETE ON " +
                               t.table + " BEGIN " + remove + " END");
        // Only a change of a searched column touches the index (not the running
        // balances that every posting updates).
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS " + name +
                               "_update AFTER UPDATE OF id, " + column_list(t) + " ON " + t.table +
                               " BEGIN " + remove + add + " END");
        d.rebuild_sql.push_back("INSERT INTO search_texts (id, body) SELECT " + rowid_of(t, "") +
                                ", " + body_of(t, "") + " FROM " + t.table);
    }
    d.rebuild_sql.push_back("INSERT INTO search_index (search_index) VALUES ('rebuild')");
    SchemaRegistry::instance().add_derived(d);
}

}  // namespace orv
