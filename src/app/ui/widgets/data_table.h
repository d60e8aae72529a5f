#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVariantMap>
#include <QWidget>

namespace orv {

// One row of a list: field name -> value. Fields named like a column header
// are shown; the others (above all "id") travel with the record unseen.
using Record = QVariantMap;
// Asked when a button is drawn and again when it is clicked.
using PermissionCheck = std::function<bool()>;

// The list widget of every page: read-only table with a search over all
// fields, fixed-size pages, multi-row selection with bulk actions, status
// badges and export of the selected or filtered rows. It holds no database
// access: pages hand it records and react to its signals.
class DataTable : public QWidget {
    Q_OBJECT
public:
    explicit DataTable(const QStringList& headers, QWidget* parent = nullptr,
                       int items_per_page = 25, bool enable_bulk_delete = true);

    // Replaces the records, returns to page 1 and keeps the search text.
    void set_data(const QList<Record>& records);

    // A button in the bulk bar, enabled while rows are selected (and `allowed`
    // says yes); clicking it hands the selected records to `callback`.
    // `bg_color` is a palette role.
    QPushButton* add_bulk_action(const QString& label,
                                 std::function<void(const QList<Record>&)> callback,
                                 const QString& icon = QString(),
                                 const QString& bg_color = QStringLiteral("action_primary"),
                                 PermissionCheck allowed = {});

    // Who may export, and who may bulk-delete (both allowed by default).
    void set_export_permission(PermissionCheck allowed);
    void set_bulk_delete_permission(PermissionCheck allowed);

    void select_all_current_page();
    void clear_selection();
    QList<Record> get_selected_items() const;
    std::optional<Record> get_selected_item() const;
    QList<qint64> get_selected_ids() const;

    void next_page();
    void previous_page();

    const QStringList& headers() const { return headers_; }
    const QList<Record>& all_data() const { return all_data_; }
    // The records that match the search, in order (every page).
    QList<Record> filtered_data() const;
    int filtered_count() const { return int(filtered_.size()); }
    int current_page() const { return current_page_; }
    int total_pages() const { return total_pages_; }
    int items_per_page() const { return items_per_page_; }
    int selected_count() const { return selected_count_; }

    QLineEdit* search_box() const { return search_box_; }
    QTableWidget* table() const { return table_; }
    QLabel* info_label() const { return info_label_; }
    QLabel* page_label() const { return page_label_; }
    QLabel* counter_label() const { return counter_label_; }
    QPushButton* previous_button() const { return btn_prev_; }
    QPushButton* next_button() const { return btn_next_; }
    QPushButton* bulk_delete_button() const { return btn_bulk_delete_; }  // null when disabled
    QPushButton* select_page_button() const { return btn_select_page_; }
    QPushButton* clear_selection_button() const { return btn_clear_selection_; }

    // Reachable so that a page can add its own handler, run after the widget's export.
    QPushButton* btn_export_excel = nullptr;
    QPushButton* btn_export_csv = nullptr;

    // Whether a header's cells are drawn as status badges.
    static bool is_status_header(const QString& header);
    // Alignment of a cell under `header` holding `value`.
    static Qt::Alignment cell_alignment(const QString& header, const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

signals:
    void row_double_clicked(qint64 id);
    void bulk_selection_changed(int count);
    void bulk_delete_requested(const QList<Record>& records);

private:
    bool dark_ = false;  // the theme its own sheets were filled in for
    void on_search_changed(const QString& text);
    void apply_filter(const QString& query);
    void render_page();
    void update_counter();
    QList<int> selected_rows() const;
    int record_index_for_row(int row) const;
    void on_bulk_delete();
    void export_data(bool excel);
    bool bulk_delete_available() const;
    const QString& search_text_of(int index);

    QStringList headers_;
    QList<Record> all_data_;
    std::vector<int> filtered_;          // indices into all_data_
    std::vector<QString> search_texts_;  // lower-case values per record, built with the data
    QString query_;
    int items_per_page_ = 25;
    int current_page_ = 1;
    int total_pages_ = 1;
    int selected_count_ = 0;

    QLineEdit* search_box_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* info_label_ = nullptr;
    QLabel* page_label_ = nullptr;
    QLabel* counter_label_ = nullptr;
    QPushButton* btn_prev_ = nullptr;
    QPushButton* btn_next_ = nullptr;
    QPushButton* btn_select_page_ = nullptr;
    QPushButton* btn_clear_selection_ = nullptr;
    QPushButton* btn_bulk_delete_ = nullptr;
    QHBoxLayout* bulk_actions_layout_ = nullptr;
    struct BulkAction {
        QPushButton* button;
        PermissionCheck allowed;
    };
    std::vector<BulkAction> bulk_actions_;
    PermissionCheck export_allowed_;
    PermissionCheck bulk_delete_allowed_;
};

}  // namespace orv
