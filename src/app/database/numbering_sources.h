#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/database/db_value.h"

namespace orv {

// Where the codes of one kind of number already live, so that a series never
// issues a number at or below one already stored for the company.
struct NumberingSource {
    std::vector<QString> types;  // normalised voucher types (trimmed, lower case)
    std::string table;
    std::string column;
    std::string extra_where;  // e.g. "payment_type = ?", or empty
    DbParams extra_params;
    // Rows are only ever added (never hard-deleted) and their numbers never
    // change, so a scan can start after the last row it has already seen.
    bool append_only = false;
};

class NumberingSourceRegistry {
public:
    static NumberingSourceRegistry& instance();
    void add(const NumberingSource& source);  // replaces a source of the same types
    std::optional<NumberingSource> find(const QString& normalised_type) const;
    // A further place where codes of these types may be stored besides their
    // own source (a document's voucher numbered from the document's series).
    // add() leaves it in place; registering the same table and column again
    // replaces it.
    void add_secondary(const NumberingSource& source);
    // The type's own source, then its secondary ones.
    std::vector<NumberingSource> find_all(const QString& normalised_type) const;
    // Every source, own and secondary.
    std::vector<NumberingSource> all() const;

private:
    std::vector<NumberingSource> sources_;
    std::vector<NumberingSource> secondary_;
};

}  // namespace orv
