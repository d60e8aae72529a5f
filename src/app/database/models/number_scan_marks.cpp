// How far the number series have read each append-only source, kept in the
// file so that the first number of a process does not read every document
// again. A mark covers the rows up to its row id; triggers drop it whenever
// one of those rows changes its number, company or kind, is deleted, or a row
// is inserted below it (by this program or any other), so a mark that exists
// always equals what a full scan of its rows would find.
#include "app/database/models/number_scan_marks.h"

#include <map>
#include <regex>
#include <set>

#include "app/database/numbering_sources.h"
#include "app/database/schema_registry.h"

namespace orv {

void register_number_scan_marks() {
    // Per table: the columns whose change alters what a scan finds.
    std::map<std::string, std::set<std::string>> watched;
    static const std::regex filter_column(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=)");
    for (const auto& source : NumberingSourceRegistry::instance().all()) {
        if (!source.append_only) continue;
        auto& columns = watched[source.table];
        columns.insert(source.column);
        columns.insert("company_id");
        std::smatch m;
        if (std::regex_search(source.extra_where, m, filter_column)) columns.insert(m[1].str());
    }
    DerivedStructure d;
    d.table = "number_scan_marks";
    d.create_sql = {
        "CREATE TABLE IF NOT EXISTS number_scan_marks (source_table VARCHAR(64) NOT NULL, "
        "source VARCHAR(255) NOT NULL, company_id INTEGER NOT NULL, prefix VARCHAR(50) NOT NULL, "
        "suffix VARCHAR(50) NOT NULL, last_rowid INTEGER NOT NULL, highest INTEGER NOT NULL, "
        "PRIMARY KEY (source_table, source, company_id, prefix, suffix)) WITHOUT ROWID",
    };
    for (const auto& [table, columns] : watched) {
        // Table and column names come from the registry in our own code.
        const std::string drop_from =
            "DELETE FROM number_scan_marks WHERE source_table = '" + table + "' AND last_rowid >= ";
        std::string changed = "OLD.rowid IS NOT NEW.rowid";
        for (const auto& c : columns) changed += " OR OLD." + c + " IS NOT NEW." + c;
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS trg_number_marks_" + table +
                               "_insert AFTER INSERT ON " + table +
                               " WHEN NEW.rowid <= (SELECT max(last_rowid) FROM number_scan_marks "
                               "WHERE source_table = '" +
                               table + "') BEGIN " + drop_from + "NEW.rowid; END");
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS trg_number_marks_" + table +
                               "_update AFTER UPDATE ON " + table + " WHEN " + changed + " BEGIN " +
                               drop_from + "min(OLD.rowid, NEW.rowid); END");
        d.create_sql.push_back("CREATE TRIGGER IF NOT EXISTS trg_number_marks_" + table +
                               "_delete AFTER DELETE ON " + table + " BEGIN " + drop_from +
                               "OLD.rowid; END");
    }
    // Without marks the next draw reads the sources in full and sets them again.
    d.rebuild_sql = {"DELETE FROM number_scan_marks"};
    SchemaRegistry::instance().add_derived(d);
}

}  // namespace orv
