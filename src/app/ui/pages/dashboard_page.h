#pragma once

#include <cstdint>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/donut_pie_chart.h"
#include "app/ui/widgets/stat_card.h"
#include "app/ui/widgets/trend_bar_chart.h"

namespace orv {

// The first page: the key figures of the company as six cards, sales against
// purchases of the last six months, where the money is, the latest sales
// invoices and the products that are running low.
class DashboardPage : public Page {
    Q_OBJECT
public:
    DashboardPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    void apply_theme(const QString& theme_name) override;

    // The cards, in reading order: sales (FY), net profit, receivable, payable,
    // inventory, cash and bank.
    const std::vector<StatCard*>& cards() const { return cards_; }
    TrendBarChart* trend_chart() const { return trend_; }
    DonutPieChart* donut_chart() const { return donut_; }
    QTableWidget* invoices_table() const { return invoices_; }
    QTableWidget* stock_table() const { return stock_; }
    QLabel* date_label() const { return date_label_; }
    QPushButton* new_invoice_button() const { return new_invoice_; }
    QPushButton* add_product_button() const { return add_product_; }
    QPushButton* record_payment_button() const { return record_payment_; }
    QPushButton* view_sales_button() const { return view_sales_; }
    QPushButton* inventory_details_button() const { return inventory_details_; }

signals:
    // A row was opened: show the record on its page.
    void record_requested(const QString& page_name, const QString& record_type,
                          std::int64_t record_id);

private:
    QFrame* build_header(QWidget* parent);
    QFrame* build_table_card(QWidget* parent, const QString& heading, QPushButton* button,
                             QTableWidget* table);
    QPushButton* shortcut(const QString& text, const QString& page_name, QWidget* parent);
    void fill_invoices();
    void fill_stock();
    // One grey line across an empty table.
    void show_empty(QTableWidget* table, const QString& text);

    QString theme_ = QStringLiteral("dark");
    QWidget* container_ = nullptr;
    QFrame* header_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* date_label_ = nullptr;
    QPushButton* new_invoice_ = nullptr;
    QPushButton* add_product_ = nullptr;
    QPushButton* record_payment_ = nullptr;
    std::vector<StatCard*> cards_;
    TrendBarChart* trend_ = nullptr;
    DonutPieChart* donut_ = nullptr;
    std::vector<QFrame*> table_cards_;
    std::vector<QLabel*> headings_;
    QPushButton* view_sales_ = nullptr;
    QPushButton* inventory_details_ = nullptr;
    QTableWidget* invoices_ = nullptr;
    QTableWidget* stock_ = nullptr;
};

}  // namespace orv
