/*
 * Keeps one process-wide, mutex-guarded list of table definitions and derived structures, each
 * registered once per table name. It also orders tables so that every referenced table comes
 * before the tables that reference it. Only pointers to TableDef are stored, so each definition
 * passed to add must outlive its use through the registry.
 */
#include "app/database/schema_registry.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace orv {

SchemaRegistry& SchemaRegistry::instance() {
    static SchemaRegistry registry;
    return registry;
}

void SchemaRegistry::add(const TableDef& table) {
    std::lock_guard lock(mutex_);
    for (const auto* t : tables_) {
        // A repeated name keeps the first definition. add_derived instead replaces the old entry.
        if (t->name == table.name) return;
    }
    tables_.push_back(&table);
}

void SchemaRegistry::add_derived(const DerivedStructure& derived) {
    std::lock_guard lock(mutex_);
    for (auto& d : derived_) {
        if (d.table == derived.table) {
            // The last registration for a table wins.
            d = derived;
            return;
        }
    }
    derived_.push_back(derived);
}

std::vector<DerivedStructure> SchemaRegistry::derived() const {
    std::lock_guard lock(mutex_);
    return derived_;
}

const TableDef* SchemaRegistry::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const auto* t : tables_) {
        if (t->name == name) return t;
    }
    return nullptr;
}

std::vector<const TableDef*> SchemaRegistry::tables() const {
    std::lock_guard lock(mutex_);
    return tables_;
}

std::vector<const TableDef*> SchemaRegistry::tables_in_dependency_order() const {
    // The list is copied under the lock, and the sort then runs without holding it.
    const auto all = tables();
    std::vector<const TableDef*> ordered;
    std::set<std::string> done;
    std::set<std::string> visiting;
    // Depth-first: a table is appended only after every registered table it references. References
    // to unregistered tables are ignored. For example, if invoices references customers and
    // customers references companies, the order is companies, customers, invoices.
    std::function<void(const TableDef*)> visit = [&](const TableDef* t) {
        if (done.count(t->name)) return;
        if (visiting.count(t->name)) return;  // a cycle: SQLite accepts forward references
        visiting.insert(t->name);
        for (const auto& ref : t->referenced_tables()) {
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&ref](const TableDef* x) { return x->name == ref; });
            if (it != all.end()) visit(*it);
        }
        visiting.erase(t->name);
        done.insert(t->name);
        ordered.push_back(t);
    };
    // Starting from every table in registration order also places tables that nothing references.
    for (const auto* t : all) visit(t);
    return ordered;
}

}  // namespace orv
