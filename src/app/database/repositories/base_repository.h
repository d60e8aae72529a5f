#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/database/record_mapping.h"
#include "app/database/session.h"

namespace orv {

// Typed data access over one record type on one session. Soft-deleted rows
// are hidden for types that carry the soft-delete group; get_all and count
// filter by company for types with a company_id column. Every value is bound.
template <class T>
class BaseRepository {
public:
    explicit BaseRepository(Session& session) : session_(session) {}
    virtual ~BaseRepository() = default;

    Session& session() const { return session_; }

    std::optional<T> get_by_id(std::int64_t entity_id) const {
        return select_first<T>(session_, "WHERE id = ?" + not_deleted(" AND "), {entity_id});
    }

    // The row with that id even when it has been soft-deleted since: a document
    // shows the parties, products and accounts it was made with.
    std::optional<T> get_including_deleted(std::int64_t entity_id) const {
        return select_first<T>(session_, "WHERE id = ?", {entity_id});
    }

    // Ordered by `order_by_col` when it names a column of T, else newest id first.
    std::vector<T> get_all(std::optional<std::int64_t> company_id = std::nullopt,
                           std::int64_t skip = 0, std::int64_t limit = 100,
                           const QString& order_by_col = {}, bool ascending = true) const {
        DbParams params;
        std::string tail = filters(company_id, params);
        const ColumnDef* order_col =
            order_by_col.isEmpty() ? nullptr : table_def<T>().column(order_by_col.toStdString());
        if (order_col != nullptr) {
            // Only a known column name reaches the SQL text; ties keep a stable order.
            tail += " ORDER BY " + order_col->name + (ascending ? " ASC" : " DESC");
            if (table_def<T>().has_column("id") && order_col->name != "id") tail += ", id DESC";
        } else if (table_def<T>().has_column("id")) {
            tail += " ORDER BY id DESC";
        }
        tail += " LIMIT ? OFFSET ?";
        params.push_back(limit < 0 ? std::int64_t(-1) : limit);
        params.push_back(skip < 0 ? std::int64_t(0) : skip);
        return select_records<T>(session_, tail, params);
    }

    std::int64_t count(std::optional<std::int64_t> company_id = std::nullopt) const {
        DbParams params;
        const std::string tail = filters(company_id, params);
        return value_as_int(
                   session_.scalar("SELECT COUNT(*) FROM " + std::string(T::TABLE) + " " + tail,
                                   params))
            .value_or(0);
    }

    // Inserts the record; its id is assigned.
    T& add(T& record) {
        insert_record(session_, record);
        return record;
    }

    // Writes the record's state onto the row with its id (inserting it when no
    // such row exists) and returns the record passed in.
    T& update(T& record) {
        if (!update_record(session_, record)) insert_record(session_, record);
        return record;
    }

    // Soft-deletes (or, for types without the group, deletes) the record.
    // False when no visible record has that id.
    bool soft_delete(std::int64_t entity_id) {
        if (!get_by_id(entity_id)) return false;
        if (table_def<T>().has_soft_delete) {
            session_.execute(
                "UPDATE " + std::string(T::TABLE) + " SET is_deleted = 1" +
                    (table_def<T>().has_timestamps ? ", updated_at = ?" : "") + " WHERE id = ?",
                table_def<T>().has_timestamps
                    ? DbParams{QString::fromStdString(Clock::current()->now_utc().to_storage()),
                               entity_id}
                    : DbParams{entity_id});
        } else {
            session_.execute("DELETE FROM " + std::string(T::TABLE) + " WHERE id = ?", {entity_id});
        }
        return true;
    }

protected:
    // " AND is_deleted = 0" (with the given joiner) for soft-delete types, else "".
    static std::string not_deleted(const char* joiner) {
        return table_def<T>().has_soft_delete ? std::string(joiner) + "is_deleted = 0"
                                              : std::string();
    }

    std::vector<T> find_where(const std::string& tail, const DbParams& params = {}) const {
        return select_records<T>(session_, tail, params);
    }
    std::optional<T> find_first(const std::string& tail, const DbParams& params = {}) const {
        return select_first<T>(session_, tail, params);
    }

    Session& session_;

private:
    static std::string filters(std::optional<std::int64_t> company_id, DbParams& params) {
        std::vector<std::string> conds;
        if (table_def<T>().has_soft_delete) conds.push_back("is_deleted = 0");
        if (company_id && table_def<T>().has_company) {
            conds.push_back("company_id = ?");
            params.push_back(*company_id);
        }
        std::string out;
        for (const auto& c : conds) out += (out.empty() ? "WHERE " : " AND ") + c;
        return out;
    }
};

}  // namespace orv
