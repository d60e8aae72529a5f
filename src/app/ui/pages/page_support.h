#pragma once

#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

class QHBoxLayout;
class QWidget;

namespace orv {

class DataTable;
class Session;

// A page's header row: its title over its subtitle on the left, then a
// stretch; the caller adds its buttons on the right.
QHBoxLayout* make_page_header(const QString& title, const QString& subtitle);

// Brings the record whose "id" is `record_id` onto the table's current page
// and selects its row, clearing a search that hides it. False when the table
// does not hold that record.
bool show_record_in_table(DataTable& table, std::int64_t record_id);

// Sizes the table's columns to their contents and lets the named ones take
// the rest of the width (names and addresses rather than codes and amounts).
void stretch_columns(DataTable& table, const QStringList& stretched_headers);

// Runs one list action (a bulk delete, say). Any error is caught here: the
// session is rolled back and the error is shown as an error toast on the
// window of `parent`, `error_prefix` followed by the error's message. True
// when the action finished without an error.
bool run_with_error_toast(QWidget* parent, Session& session, const QString& error_prefix,
                          const std::function<void()>& action);

// After a delete refused for records still in the books: shows why and asks
// whether to make the `count` refused records (each a `noun`) inactive instead.
bool offer_to_make_inactive(QWidget* parent, const QStringList& refusals, std::size_t count,
                            const QString& noun);

}  // namespace orv
