#include "app/database/database_setup.h"

#include <set>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "app/database/added_columns.h"
#include "app/database/database_engine.h"
#include "app/database/database_error.h"
#include "app/database/queries/stock_queries.h"
#include "app/database/schema_registry.h"
#include "app/database/session.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

std::set<std::string> existing_tables(Session& s) {
    std::set<std::string> out;
    for (const auto& row : s.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        out.insert(row.text_at(0).toStdString());
    }
    return out;
}

std::set<std::string> column_names(Session& s, const std::string& table) {
    std::set<std::string> out;
    for (const auto& row : s.query("PRAGMA table_info(" + table + ")")) {
        out.insert(row.text_at(1).toStdString());
    }
    return out;
}

// Columns that files written by earlier versions may lack.
void add_missing_columns(Session& s) {
    try {
        const auto tables = existing_tables(s);
        std::set<std::string> done;
        for (const AddedColumn& first : ADDED_COLUMNS) {
            if (!tables.count(first.table) || !done.insert(first.table).second) continue;
            const auto cols = column_names(s, first.table);  // read once, before any addition
            const TableDef& table = *SchemaRegistry::instance().find(first.table);
            for (const AddedColumn& c : ADDED_COLUMNS) {
                if (std::string(c.table) != first.table || cols.count(c.column)) continue;
                s.exec_script(std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.column +
                              " " + table.column(c.column)->sql_type);
            }
        }
    } catch (const std::exception& e) {
        ORV_LOG_DEBUG("Auto-migration check notice: {}", e.what());
    }
}

void bring_up_to_date();

}  // namespace

void rebuild_kept_summaries(Session& session) {
    for (const auto& d : SchemaRegistry::instance().derived()) {
        for (const auto& sql : d.rebuild_sql) session.execute(sql);
    }
}

void init_db() {
    try {
        bring_up_to_date();
    } catch (const DatabaseError& e) {
        // SQLite's own text does not say which file it means.
        if ((e.code() & 0xff) != SQLITE_NOTADB) throw;
        ORV_LOG_ERROR("Cannot open the books: {}", e.what());
        throw std::runtime_error(DatabaseEngine::instance().path().string() +
                                 " is not a database file; move it away or restore the books "
                                 "from a backup.");
    }
}

namespace {

void bring_up_to_date() {
    register_all_tables();
    DatabaseEngine& engine = DatabaseEngine::instance();
    Session s(engine);
    {
        // Schema work is one unit so that a half-created schema is never left behind.
        WriteUnit unit(s);
        const auto existing = existing_tables(s);
        for (const TableDef* t : SchemaRegistry::instance().tables_in_dependency_order()) {
            const bool is_new = !existing.count(t->name);
            if (is_new) s.exec_script(t->create_table_sql());
            for (const auto& sql : t->create_index_sqls()) {
                if (is_new) {
                    s.exec_script(sql);
                    continue;
                }
                // Files from earlier versions gain the indexes later versions rely on; an
                // index their data cannot take (a duplicate under a unique index) is skipped.
                try {
                    s.exec_script(sql);
                } catch (const std::exception& e) {
                    ORV_LOG_WARNING("Index not created on existing table {}: {}", t->name,
                                    e.what());
                }
            }
        }
        // Before the per-month totals are first built from them.
        add_month_state_values(s);
        for (const auto& d : SchemaRegistry::instance().derived()) {
            const bool is_new = !existing.count(d.table);
            for (const auto& sql : d.create_sql) s.exec_script(sql);
            if (is_new) {
                for (const auto& sql : d.rebuild_sql) s.exec_script(sql);
            }
        }
        unit.commit();
    }
    // The comparison reads every journal line: it runs as a plain read, so
    // that other desks keep posting meanwhile, and only a summary found off
    // is rebuilt, in a unit of its own (rebuilding is always right).
    for (const auto& d : SchemaRegistry::instance().derived()) {
        if (d.drift_sql.empty()) continue;
        const bool drifted = value_as_int(s.scalar(d.drift_sql)).value_or(0) != 0;
        s.close();
        if (!drifted) continue;
        ORV_LOG_WARNING("The kept summary {} differs from the books; rebuilding it.", d.table);
        WriteUnit unit(s);
        for (const auto& sql : d.rebuild_sql) s.exec_script(sql);
        unit.commit();
    }
    add_missing_columns(s);
    s.close();
    ORV_LOG_INFO("Database initialized at: {}", engine.path().string());
}

}  // namespace

}  // namespace orv
