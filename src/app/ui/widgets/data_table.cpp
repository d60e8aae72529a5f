/*
 * A paged, searchable table of records, each looked up by header name, with export to Excel or CSV
 * and a bar of bulk actions on the selected rows. set_data stores the records and builds a
 * lowercase search text for each; apply_filter turns the query into filtered_, a list of positions
 * in all_data_, and render_page shows one page of it, so a visible row reaches its record through
 * the page offset and filtered_. Selection, paging, data and permission changes all end in
 * update_counter, which enables the bulk and export buttons. Styled children keep their ${role}
 * sheet in a property so changeEvent can refill them when the theme switches.
 */
#include "app/ui/widgets/data_table.h"

#include <algorithm>
#include <exception>

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QMetaMethod>
#include <QVBoxLayout>

#include "app/services/export_service.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/widgets/status_badge.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Separates the values of one record in its search text; no typed query holds it.
constexpr QChar FIELD_SEPARATOR(0x1f);

// Headers are compared after lowercasing, so "Invoice #" and "DATE" both centre; the list is built
// once, on first use.
const QStringList& centred_headers() {
    static const QStringList h = {"date",      "date & time", "id",     "#",
                                  "invoice #", "bill #",      "txn id", "transaction id",
                                  "voucher #", "hsn/sac",     "code",   "super admin"};
    return h;
}

// Dynamic property name under which set_themed_sheet keeps the unfilled sheet; changeEvent looks
// for it on every child.
const char* const THEMED_SHEET = "orvThemedSheet";

// Sets a sheet naming ${role} colours, and keeps it to fill in again when the
// theme switches.
void set_themed_sheet(QWidget* widget, const QString& sheet) {
    // The template is stored rather than the filled sheet, because only the template can be filled
    // again for the other theme.
    widget->setProperty(THEMED_SHEET, sheet);
    widget->setStyleSheet(theme::fill(sheet));
}

// A solid button in the colour of the palette role `bg_role`.
QString button_style(const QString& bg_role) {
    // QString::arg replaces every %1, so "action_export" yields ${action_export} in both places,
    // giving background and border the same role; the result still goes through theme::fill.
    return (QStringLiteral("QPushButton { background-color: ${%1}; color: ${on_accent}; "
                           "font-weight: 700; border: 1px solid ${%1}; "
                           "border-radius: 6px; padding: 6px 14px; }"
                           "QPushButton:hover { border: 1px solid ${on_accent}; }"
                           "QPushButton:disabled { background-color: ${action_off_bg}; "
                           "color: ${action_off_text}; "
                           "border: 1px solid ${action_off_bg}; }")
                .arg(bg_role));
}

}  // namespace

// items_per_page is raised to at least 1, which keeps the page arithmetic in apply_filter and
// record_index_for_row from dividing by zero. The widget is built top to bottom: search and export
// row, bulk bar, table, paging row.
DataTable::DataTable(const QStringList& headers, QWidget* parent, int items_per_page,
                     bool enable_bulk_delete)
    : QWidget(parent), headers_(headers), items_per_page_(std::max(1, items_per_page)) {
    // The theme the themed sheets were filled for; changeEvent compares against it.
    dark_ = theme::current_is_dark();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Search and export.
    auto* top = new QHBoxLayout();
    search_box_ = new QLineEdit(this);
    search_box_->setPlaceholderText(QStringLiteral("🔍 Search in table..."));
    search_box_->setClearButtonEnabled(true);
    search_box_->setMinimumHeight(36);
    search_box_->setMaximumWidth(320);
    connect(search_box_, &QLineEdit::textChanged, this, &DataTable::on_search_changed);
    top->addWidget(search_box_);
    top->addStretch();
    btn_export_excel = new QPushButton(QStringLiteral("📊 Export Excel"), this);
    set_themed_sheet(btn_export_excel, button_style(QStringLiteral("action_export")));
    btn_export_excel->setCursor(Qt::PointingHandCursor);
    connect(btn_export_excel, &QPushButton::clicked, this, [this] { export_data(true); });
    top->addWidget(btn_export_excel);
    btn_export_csv = new QPushButton(QStringLiteral("📄 Export CSV"), this);
    set_themed_sheet(btn_export_csv, button_style(QStringLiteral("action_import")));
    btn_export_csv->setCursor(Qt::PointingHandCursor);
    connect(btn_export_csv, &QPushButton::clicked, this, [this] { export_data(false); });
    top->addWidget(btn_export_csv);
    layout->addLayout(top);

    // Bulk bar.
    auto* bulk_bar = new QFrame(this);
    bulk_bar->setObjectName(QStringLiteral("bulkBar"));
    set_themed_sheet(
        bulk_bar,
        (QStringLiteral(
            "QFrame#bulkBar { background-color: ${bulk_bg}; border: 1px solid ${bulk_border}; "
            "border-radius: 8px; }"
            "QFrame#bulkBar QPushButton#bulkPlain { background-color: ${bulk_button_bg}; "
            "color: ${bulk_button_text}; border: 1px solid ${bulk_button_border}; border-radius: "
            "6px; "
            "padding: 5px 12px; font-weight: 600; }"
            "QFrame#bulkBar QPushButton#bulkPlain:hover { background-color: ${bulk_button_hover}; "
            "}")));
    auto* bulk = new QHBoxLayout(bulk_bar);
    bulk->setContentsMargins(10, 6, 10, 6);
    bulk->setSpacing(8);
    btn_select_page_ = new QPushButton(QStringLiteral("☑ Select All Page"), bulk_bar);
    btn_select_page_->setObjectName(QStringLiteral("bulkPlain"));
    connect(btn_select_page_, &QPushButton::clicked, this, &DataTable::select_all_current_page);
    bulk->addWidget(btn_select_page_);
    btn_clear_selection_ = new QPushButton(QStringLiteral("☒ Clear Selection"), bulk_bar);
    btn_clear_selection_->setObjectName(QStringLiteral("bulkPlain"));
    connect(btn_clear_selection_, &QPushButton::clicked, this, &DataTable::clear_selection);
    bulk->addWidget(btn_clear_selection_);
    counter_label_ = new QLabel(QStringLiteral("0 selected"), bulk_bar);
    set_themed_sheet(
        counter_label_,
        (QStringLiteral(
            "QLabel { background-color: ${chip_bg}; color: ${chip_text}; border: 1px solid "
            "${chip_border}; "
            "border-radius: 10px; padding: 3px 10px; font-size: 11px; font-weight: 700; }")));
    bulk->addWidget(counter_label_);
    bulk->addStretch();
    bulk_actions_layout_ = new QHBoxLayout();
    bulk_actions_layout_->setSpacing(8);
    bulk->addLayout(bulk_actions_layout_);
    // The delete button exists only when asked for and starts disabled; update_counter enables it
    // once rows are selected and bulk_delete_available agrees.
    if (enable_bulk_delete) {
        btn_bulk_delete_ =
            new QPushButton(QStringLiteral("🗑️ Bulk Delete Selected"), bulk_bar);
        set_themed_sheet(btn_bulk_delete_, button_style(QStringLiteral("action_danger")));
        btn_bulk_delete_->setEnabled(false);
        connect(btn_bulk_delete_, &QPushButton::clicked, this, &DataTable::on_bulk_delete);
        bulk->addWidget(btn_bulk_delete_);
    }
    layout->addWidget(bulk_bar);

    // The table.
    table_ = new QTableWidget(0, int(headers_.size()), this);
    table_->setHorizontalHeaderLabels(headers_);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(42);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setAlternatingRowColors(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &DataTable::update_counter);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The row is a position on the current page; a record without "id" emits its position in
        // filtered_ instead, e.g. the fourth row of page 2 at 20 per page emits 23.
        const int index = record_index_for_row(row);
        if (index < 0) return;
        const QVariant id = all_data_[filtered_[std::size_t(index)]].value(QStringLiteral("id"));
        emit row_double_clicked(id.isValid() ? id.toLongLong() : qint64(index));
    });
    layout->addWidget(table_, 1);

    // Paging.
    auto* bottom = new QHBoxLayout();
    info_label_ = new QLabel(QStringLiteral("Showing 0 to 0 of 0 entries"), this);
    set_themed_sheet(info_label_,
                     QStringLiteral("QLabel { color: ${text_muted}; font-size: 12px; }"));
    bottom->addWidget(info_label_);
    bottom->addStretch();
    btn_prev_ = new QPushButton(QStringLiteral("Previous"), this);
    connect(btn_prev_, &QPushButton::clicked, this, &DataTable::previous_page);
    bottom->addWidget(btn_prev_);
    page_label_ = new QLabel(QStringLiteral("Page 1 of 1"), this);
    page_label_->setStyleSheet(QStringLiteral("QLabel { padding: 0px 8px; font-weight: 600; }"));
    bottom->addWidget(page_label_);
    btn_next_ = new QPushButton(QStringLiteral("Next"), this);
    connect(btn_next_, &QPushButton::clicked, this, &DataTable::next_page);
    bottom->addWidget(btn_next_);
    layout->addLayout(bottom);

    // Rendering the empty table here sets the info and page labels and the paging buttons
    // consistently from the start.
    render_page();
    update_counter();
}

// Matching is case-insensitive; only these four headers get badges, and only for string values.
bool DataTable::is_status_header(const QString& header) {
    const QString h = header.toLower();
    return h == QLatin1String("status") || h == QLatin1String("payment status") ||
           h == QLatin1String("verification status") || h == QLatin1String("account status");
}

// Numbers, and strings starting with the rupee or dollar sign, align right in any column;
// otherwise the listed identifier and date headers centre, and the rest align left. Under "Invoice
// #", "₹1,200" is right-aligned while "INV-7" is centred.
Qt::Alignment DataTable::cell_alignment(const QString& header, const QVariant& value) {
    const bool text = value.typeId() == QMetaType::QString;
    const QString s = text ? value.toString() : QString();
    if (ExportService::is_number(value) ||
        (text && (s.startsWith(QStringLiteral("₹")) || s.startsWith(QLatin1Char('$'))))) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    if (centred_headers().contains(header.toLower())) return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Replaces all records and returns to page 1 but keeps the search box text, so the new data
// appears already filtered by it.
void DataTable::set_data(const QList<Record>& records) {
    all_data_ = records;
    search_texts_.clear();
    // Built with the data, so that no keystroke pays for it.
    if (!all_data_.isEmpty()) search_text_of(0);
    query_.clear();  // forces a full filter
    current_page_ = 1;
    apply_filter(search_box_->text().trimmed().toLower());
    render_page();
    update_counter();
}

// Builds the search text of every record at once whenever the cache size differs from the record
// count, then returns one entry; index must lie within all_data_. Each value is followed by the
// 0x1f separator, so a query cannot match across the end of one value and the start of the next;
// non-string values use their export text form. set_data clears the cache, which forces the
// rebuild even when a new list has the same length.
const QString& DataTable::search_text_of(int index) {
    if (search_texts_.size() != std::size_t(all_data_.size())) {
        search_texts_.assign(std::size_t(all_data_.size()), QString());
        for (qsizetype i = 0; i < all_data_.size(); ++i) {
            QString text;
            text.reserve(128);
            for (auto it = all_data_[i].cbegin(); it != all_data_[i].cend(); ++it) {
                const QVariant& v = it.value();
                text +=
                    v.typeId() == QMetaType::QString ? v.toString() : ExportService::text_form(v);
                text += FIELD_SEPARATOR;
            }
            search_texts_[std::size_t(i)] = std::move(text).toLower();
        }
    }
    return search_texts_[std::size_t(index)];
}

// query arrives trimmed and lowercased. The previous result is reused only when the new query
// contains the old one: typing "ab" then "abc" rescans just the "ab" matches, while deleting back
// to "a" rescans everything.
void DataTable::apply_filter(const QString& query) {
    if (query.isEmpty()) {
        filtered_.resize(std::size_t(all_data_.size()));
        for (std::size_t i = 0; i < filtered_.size(); ++i) filtered_[i] = int(i);
    } else {
        // Typing on narrows the last result: whatever matches the longer
        // query matched the shorter one it contains.
        const bool narrowing = !query_.isEmpty() && query.contains(query_);
        std::vector<int> candidates;
        if (narrowing) {
            candidates.swap(filtered_);
        } else {
            candidates.resize(std::size_t(all_data_.size()));
            for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i] = int(i);
        }
        filtered_.clear();
        for (const int i : candidates) {
            if (search_text_of(i).contains(query)) filtered_.push_back(i);
        }
    }
    query_ = query;
    const int count = int(filtered_.size());
    // Page count rounds up and is never below 1: 45 matches at 20 per page give 3 pages, 0 matches
    // give 1 empty page. A shorter result pulls the current page back.
    total_pages_ = std::max(1, (count + items_per_page_ - 1) / items_per_page_);
    current_page_ = std::min(current_page_, total_pages_);
}

// A new query starts from page 1, since the old page may not exist in the new result.
void DataTable::on_search_changed(const QString& text) {
    current_page_ = 1;
    apply_filter(text.trimmed().toLower());
    render_page();
    update_counter();
}

// Every matching record across all pages, in original order; export falls back to this.
QList<Record> DataTable::filtered_data() const {
    QList<Record> out;
    out.reserve(qsizetype(filtered_.size()));
    for (const int i : filtered_) out << all_data_[i];
    return out;
}

// Shows positions start to end-1 of filtered_: page 2 at 20 per page with 45 matches shows 20 to
// 39, reported as "Showing 21 to 40 of 45 entries"; page 3 shows 40 to 44. The table and selection
// model are silenced while rebuilding, so no selection signals fire; callers run update_counter
// afterwards.
void DataTable::render_page() {
    const int total = int(filtered_.size());
    const int start = (current_page_ - 1) * items_per_page_;
    const int end = std::min(start + items_per_page_, total);

    const QSignalBlocker block_table(table_);
    const QSignalBlocker block_selection(table_->selectionModel());
    table_->clearSelection();
    table_->clearContents();
    table_->setRowCount(std::max(0, end - start));
    for (int r = 0; r < end - start; ++r) {
        const Record& record = all_data_[filtered_[std::size_t(start + r)]];
        for (int c = 0; c < headers_.size(); ++c) {
            const QString& header = headers_[c];
            // A header missing from a record shows as an empty string.
            const QVariant value = record.value(header, QString());
            if (is_status_header(header) && value.typeId() == QMetaType::QString) {
                // The badge takes the colours of the theme current at render time.
                QWidget* badge = create_centered_badge(value.toString(), theme::current_is_dark());
                // A column sized to its contents makes room for the whole badge.
                auto* item = new QTableWidgetItem();
                item->setSizeHint(badge->sizeHint() + QSize(24, 0));
                table_->setItem(r, c, item);
                table_->setCellWidget(r, c, badge);
                continue;
            }
            auto* item = new QTableWidgetItem(ExportService::text_form(value));
            item->setTextAlignment(cell_alignment(header, value));
            table_->setItem(r, c, item);
        }
    }

    if (total == 0) {
        info_label_->setText(QStringLiteral("No records found"));
    } else {
        info_label_->setText(
            QStringLiteral("Showing %1 to %2 of %3 entries").arg(start + 1).arg(end).arg(total));
    }
    page_label_->setText(QStringLiteral("Page %1 of %2").arg(current_page_).arg(total_pages_));
    // Disabled at the ends; next_page and previous_page guard too, keeping the page within 1 to
    // total_pages_.
    btn_prev_->setEnabled(current_page_ > 1);
    btn_next_->setEnabled(current_page_ < total_pages_);
}

void DataTable::next_page() {
    if (current_page_ >= total_pages_) return;
    ++current_page_;
    render_page();
    update_counter();
}

void DataTable::previous_page() {
    if (current_page_ <= 1) return;
    --current_page_;
    render_page();
    update_counter();
}

// selectedIndexes lists every selected cell, so each row appears once per column; rows are kept
// once each and sorted into display order.
QList<int> DataTable::selected_rows() const {
    QList<int> rows;
    for (const auto& index : table_->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Gives a position in filtered_, not in all_data_; rows past the data's end give -1.
int DataTable::record_index_for_row(int row) const {
    const int index = (current_page_ - 1) * items_per_page_ + row;
    return index >= 0 && index < int(filtered_.size()) ? index : -1;
}

// The QMetaMethod is looked up once. Bulk delete needs a connected receiver and, when a permission
// check is set, its approval.
bool DataTable::bulk_delete_available() const {
    // A page that does not handle the signal offers no bulk delete: a confirmed
    // delete that does nothing would mislead the user.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&DataTable::bulk_delete_requested);
    return isSignalConnected(signal) && (!bulk_delete_allowed_ || bulk_delete_allowed_());
}

// Style changes that leave dark_ equal to the current theme refill nothing. findChildren searches
// recursively, so bulk-bar buttons and added bulk actions are refilled too.
void DataTable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The application's theme switched: the sheets with colours of their own follow.
    if (event->type() == QEvent::StyleChange && dark_ != theme::current_is_dark()) {
        dark_ = theme::current_is_dark();
        for (auto* widget : findChildren<QWidget*>()) {
            const QVariant sheet = widget->property(THEMED_SHEET);
            if (sheet.isValid()) widget->setStyleSheet(theme::fill(sheet.toString()));
        }
    }
}

// Permission checks are called here, so a changed answer takes effect only at the next call. The
// signal is emitted every time, even when the count is unchanged.
void DataTable::update_counter() {
    selected_count_ = int(selected_rows().size());
    counter_label_->setText(QStringLiteral("%1 selected").arg(selected_count_));
    const bool any = selected_count_ > 0;
    if (btn_bulk_delete_ != nullptr) btn_bulk_delete_->setEnabled(any && bulk_delete_available());
    for (const auto& action : bulk_actions_) {
        action.button->setEnabled(any && (!action.allowed || action.allowed()));
    }
    const bool may_export = !export_allowed_ || export_allowed_();
    btn_export_excel->setEnabled(may_export);
    btn_export_csv->setEnabled(may_export);
    emit bulk_selection_changed(selected_count_);
}

// The table holds only the current page, so records on other pages are never selected.
void DataTable::select_all_current_page() {
    table_->selectAll();
}

void DataTable::clear_selection() {
    table_->clearSelection();
}

// Rows outside filtered_ are skipped; order follows the rows on screen.
QList<Record> DataTable::get_selected_items() const {
    QList<Record> out;
    for (const int row : selected_rows()) {
        const int index = record_index_for_row(row);
        if (index >= 0) out << all_data_[filtered_[std::size_t(index)]];
    }
    return out;
}

// currentRow is checked itself because -1 does not map to -1 on later pages: on page 2 at 20 per
// page it becomes 19, a valid position.
std::optional<Record> DataTable::get_selected_item() const {
    const auto selected = get_selected_items();
    if (!selected.isEmpty()) return selected.front();
    const int index = record_index_for_row(table_->currentRow());
    if (table_->currentRow() >= 0 && index >= 0) return all_data_[filtered_[std::size_t(index)]];
    return std::nullopt;
}

// Records without an id, or with a null one, are left out, so the list can be shorter than the
// selection.
QList<qint64> DataTable::get_selected_ids() const {
    QList<qint64> ids;
    for (const auto& record : get_selected_items()) {
        const QVariant id = record.value(QStringLiteral("id"));
        if (id.isValid() && !id.isNull()) ids << id.toLongLong();
    }
    return ids;
}

QPushButton* DataTable::add_bulk_action(const QString& label,
                                        std::function<void(const QList<Record>&)> callback,
                                        const QString& icon, const QString& bg_color,
                                        PermissionCheck allowed) {
    const QString text = icon.isEmpty() ? label : icon + QLatin1Char(' ') + label.trimmed();
    // Doubling each & keeps Qt from reading it as a mnemonic marker, so "R&D" shows as written.
    auto* button = new QPushButton(QString(text).replace("&", "&&"), this);
    // bg_color is a palette role name, not a colour: button_style wraps it in ${}.
    set_themed_sheet(button, button_style(bg_color));
    button->setEnabled(false);
    // The permission is checked again on click, as it may have changed since update_counter
    // enabled the button; the callback gets the records selected at click time.
    connect(button, &QPushButton::clicked, this, [this, callback, allowed] {
        if (allowed && !allowed()) {
            prompts().warning(this, QStringLiteral("Access Denied"),
                              QStringLiteral("Your role does not allow this action."));
            return;
        }
        if (callback) callback(get_selected_items());
    });
    bulk_actions_layout_->addWidget(button);
    bulk_actions_.push_back({button, std::move(allowed)});
    // Brings the new button's enabled state in line with the current selection.
    update_counter();
    return button;
}

void DataTable::set_export_permission(PermissionCheck allowed) {
    export_allowed_ = std::move(allowed);
    update_counter();
}

void DataTable::set_bulk_delete_permission(PermissionCheck allowed) {
    bulk_delete_allowed_ = std::move(allowed);
    update_counter();
}

// Only asks and emits bulk_delete_requested; deleting and refreshing is up to the receiver. An
// empty selection or missing permission stops before the question.
void DataTable::on_bulk_delete() {
    const auto selected = get_selected_items();
    if (selected.isEmpty()) {
        prompts().information(this, QStringLiteral("Selection Required"),
                              QStringLiteral("Please select at least one row to delete."));
        return;
    }
    if (!bulk_delete_available()) {
        prompts().warning(this, QStringLiteral("Access Denied"),
                          QStringLiteral("Your role does not allow this action."));
        return;
    }
    const QString question = QStringLiteral(
                                 "Are you sure you want to delete %1 selected record(s)?\n\n"
                                 "This operation cannot be undone.")
                                 .arg(selected.size());
    if (prompts().question(this, QStringLiteral("Confirm Bulk Delete"), question)) {
        emit bulk_delete_requested(selected);
    }
}

// Exports the selected records if any, else every match on all pages. A cancelled file dialog ends
// quietly. Values go in header order, missing ones as empty strings. A std::exception from the
// export service is reported and no toast follows.
void DataTable::export_data(bool excel) {
    if (export_allowed_ && !export_allowed_()) {
        prompts().warning(this, QStringLiteral("Access Denied"),
                          QStringLiteral("Your role does not allow exporting lists."));
        return;
    }
    QList<Record> data = get_selected_items();
    if (data.isEmpty()) data = filtered_data();
    if (data.isEmpty()) {
        prompts().information(this, QStringLiteral("Export"),
                              QStringLiteral("No data records available to export."));
        return;
    }
    // The suggested name carries the local time as year, month, day, hour, minute and second.
    const QString stamp =
        format_pattern(Clock::current()->now_local(), QStringLiteral("%Y%m%d_%H%M%S"));
    const QString path = excel
                             ? prompts().save_file_name(this, QStringLiteral("Export to Excel"),
                                                        QStringLiteral("export_%1.xlsx").arg(stamp),
                                                        QStringLiteral("Excel Files (*.xlsx)"))
                             : prompts().save_file_name(this, QStringLiteral("Export to CSV"),
                                                        QStringLiteral("export_%1.csv").arg(stamp),
                                                        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty()) return;

    QList<ExportRow> rows;
    rows.reserve(data.size());
    for (const auto& record : data) {
        ExportRow row;
        for (const auto& header : headers_) row << record.value(header, QString());
        rows << row;
    }
    try {
        if (excel) {
            ExportService::export_to_excel(path, QStringLiteral("Data Export"), headers_, rows);
        } else {
            ExportService::export_to_csv(path, headers_, rows);
        }
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Export Error"),
                           QStringLiteral("Failed to export %1 file: %2")
                               .arg(excel ? QStringLiteral("Excel") : QStringLiteral("CSV"),
                                    QString::fromUtf8(e.what())));
        return;
    }
    show_toast(window(),
               QStringLiteral("Exported %1 rows to %2 successfully!")
                   .arg(rows.size())
                   .arg(excel ? QStringLiteral("Excel") : QStringLiteral("CSV")),
               QStringLiteral("success"));
}

}  // namespace orv
