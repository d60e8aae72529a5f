/*
 * Helpers shared by the list pages: a title header, finding a record's row in a DataTable, column
 * sizing, list actions with rollback and an error toast, and the offer to deactivate refused
 * records. show_record_in_table relies on position_of, which scans the table's filtered data, so
 * the index it finds counts only the rows the current search leaves.
 */
#include "app/ui/pages/page_support.h"

#include <exception>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/ui/action_guard.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// Returns the index of the first row whose "id" matches, or -1 when none does, as on an empty
// table.
int position_of(const DataTable& table, std::int64_t record_id) {
    const QList<Record> rows = table.filtered_data();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].value(QStringLiteral("id")).toLongLong() == record_id) return i;
    }
    return -1;
}

}  // namespace

QHBoxLayout* make_page_header(const QString& title, const QString& subtitle) {
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("titleLabel"));
    titles->addWidget(title_label);
    auto* subtitle_label = new QLabel(subtitle);
    subtitle_label->setObjectName(QStringLiteral("subtitleLabel"));
    titles->addWidget(subtitle_label);
    header->addLayout(titles);
    header->addStretch();
    return header;
}

bool show_record_in_table(DataTable& table, std::int64_t record_id) {
    int index = position_of(table, record_id);
    // Only when the record is missing and a search is active is the search cleared and the scan
    // repeated.
    if (index < 0 && !table.search_box()->text().isEmpty()) {
        table.search_box()->clear();
        index = position_of(table, record_id);
    }
    if (index < 0) return false;
    // With 25 items per page, index 53 lands on page 53/25+1 = 3 and row 53%25 = 3; the loops step
    // one page at a time to reach it.
    const int page = index / table.items_per_page() + 1;
    while (table.current_page() < page) table.next_page();
    while (table.current_page() > page) table.previous_page();
    const int row = index % table.items_per_page();
    table.table()->clearSelection();
    table.table()->selectRow(row);
    table.table()->scrollToItem(table.table()->item(row, 0));
    // The focus goes to the row itself: never to a button beside it that
    // deletes or cancels, where a stray Enter or Space would act on it.
    table.table()->setFocus(Qt::OtherFocusReason);
    return true;
}

// An empty list leaves every column sized to its contents.
void stretch_columns(DataTable& table, const QStringList& stretched_headers) {
    QHeaderView* header = table.table()->horizontalHeader();
    for (int i = 0; i < table.headers().size(); ++i) {
        header->setSectionResizeMode(i, stretched_headers.contains(table.headers()[i])
                                            ? QHeaderView::Stretch
                                            : QHeaderView::ResizeToContents);
    }
}

bool run_with_error_toast(QWidget* parent, Session& session, const QString& error_prefix,
                          const std::function<void()>& action) {
    // The prefix is joined directly to the message in both the log and the toast, so callers end
    // it with their own separator.
    const auto error = run_rolling_back(&session, action, [&](const QString& message) {
        ORV_LOG_ERROR("{}{}", error_prefix, message);
    });
    if (!error) return true;
    show_toast(parent->window(), error_prefix + *error, QStringLiteral("error"));
    return false;
}

bool offer_to_make_inactive(QWidget* parent, const QStringList& refusals, std::size_t count,
                            const QString& noun) {
    // With count 0 nothing is asked and false is returned. Otherwise the refusals show one per
    // line and the pronoun follows count: 1 gives "Make it inactive", 2 gives "Make them
    // inactive".
    return count > 0 &&
           prompts().question(
               parent, QStringLiteral("Cannot Delete"),
               refusals.join(QLatin1Char('\n')) +
                   QStringLiteral("\n\nMake %1 inactive instead? An inactive %2 stays in every "
                                  "report and in its history but is not offered for new "
                                  "documents.")
                       .arg(count == 1 ? QStringLiteral("it") : QStringLiteral("them"), noun));
}

}  // namespace orv
