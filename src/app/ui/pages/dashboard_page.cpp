/*
 * Builds the executive dashboard in a scrolling container. It holds a header with the date and
 * quick-action buttons, six KPI cards in a grid three wide, a sales and purchases trend bar chart
 * beside a donut, and two six-row tables of recent invoices and low-stock products. The
 * constructor lays everything out, applies the theme, then calls refresh_data. refresh_data reads
 * one DashboardKpis snapshot from ReportService for the cards and charts, and asks
 * DashboardService for the table rows. Buttons and table double-clicks leave the page only through
 * the navigate_to_page and record_requested signals. apply_theme restyles every kept widget for
 * light or dark mode.
 */
#include "app/ui/pages/dashboard_page.h"

#include <algorithm>

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include "app/services/dashboard_service.h"
#include "app/services/report_service.h"
#include "app/ui/theme/palette.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/status_badge.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Table items keep the record id under this role. Only rows filled from data carry it, so an
// empty-state row gives an invalid QVariant.
constexpr int ID_ROLE = Qt::UserRole + 1;

// Static text of one KPI card; positive and accent go straight to the StatCard constructor, the
// accent being a palette role name.
struct CardSpec {
    const char* title;
    const char* subtitle;
    const char* icon;
    const char* trend;
    bool positive;
    const char* accent;  // a palette role
};

// The badges of the first three cards say what their figure covers.
const CardSpec CARDS[] = {
    {"Total Sales (FY)", "Current Financial Year", "📈", "This FY", true, "series_sales"},
    {"Net Profit", "Operating Margin", "💎", "All Time", true, "series_profit"},
    {"Accounts Receivable", "Pending Customer Inflows", "📥", "To Collect", false,
     "series_receivable"},
    {"Accounts Payable", "Vendor Bills to Settle", "📤", "Dues Pending", true, "series_payable"},
    {"Inventory Valuation", "Stock on Hand", "📦", "Active SKUs", true, "series_stock"},
    {"Bank & Cash Balances", "Available Working Capital", "🏦", "Liquid Funds", true, "series_cash"},
};

// A label that never interprets its text as rich text, used for the header and the table headings.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QTableWidgetItem* cell(const QString& text,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

// Builds a read-only table with single-row selection, 38 px rows, no grid, no row numbers and no
// keyboard focus.
QTableWidget* make_table(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    // The 38 px row height is also the figure used in the minimum height below, so change both
    // together. For example, a 30 px header and a 1 px frame give 30 + 6*38 + 2 + 4 = 264, which
    // is above the 220 floor.
    table->verticalHeader()->setDefaultSectionSize(38);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    // Tall enough for its six rows without a scroll bar.
    table->setMinimumHeight(std::max(220, table->horizontalHeader()->sizeHint().height() + 6 * 38 +
                                              2 * table->frameWidth() + 4));
    return table;
}

}  // namespace

DashboardPage::DashboardPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole dashboard scrolls, and setWidgetResizable lets the container widen with the
    // viewport.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    container_ = new QWidget(scroll);
    container_->setObjectName(QStringLiteral("dashboardContainer"));
    auto* rows = new QVBoxLayout(container_);
    rows->setContentsMargins(24, 20, 24, 24);
    rows->setSpacing(20);

    header_ = build_header(container_);
    rows->addWidget(header_);

    auto* grid = new QGridLayout();
    grid->setSpacing(14);
    // Cards are placed three per row: index i goes to row i / 3 and column i % 3, so card 4 sits
    // at row 1, column 1. cards_ keeps the CARDS order, which refresh_data relies on when it
    // writes cards_[0] through cards_[5].
    for (size_t i = 0; i < std::size(CARDS); ++i) {
        const auto& c = CARDS[i];
        // Each card shows format_currency(0) until refresh_data fills it.
        auto* card = new StatCard(QString::fromUtf8(c.title), format_currency(0),
                                  QString::fromUtf8(c.subtitle), QString::fromUtf8(c.icon),
                                  QString::fromUtf8(c.trend), c.positive,
                                  QString::fromUtf8(c.accent), container_);
        grid->addWidget(card, int(i / 3), int(i % 3));
        cards_.push_back(card);
    }
    rows->addLayout(grid);

    auto* charts = new QHBoxLayout();
    charts->setSpacing(14);
    trend_ = new TrendBarChart(container_);
    donut_ = new DonutPieChart(container_);
    // Stretch factors 3 and 2 give the trend chart three fifths of the row width.
    charts->addWidget(trend_, 3);
    charts->addWidget(donut_, 2);
    rows->addLayout(charts);

    auto* operations = new QHBoxLayout();
    operations->setSpacing(14);
    view_sales_ = shortcut(QStringLiteral("View All Sales →"), QStringLiteral("sales"), container_);
    invoices_ = make_table({"Invoice #", "Customer", "Amount", "Status"}, container_);
    // Number and amount size to their contents, the customer name takes the spare width, and the
    // status column stays fixed for its badge.
    invoices_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    invoices_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    invoices_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    invoices_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    // Wide enough for a badge inside the cell's padding.
    invoices_->setColumnWidth(3, 125);
    operations->addWidget(build_table_card(container_, QStringLiteral("Recent Sales Invoices"),
                                           view_sales_, invoices_),
                          3);
    inventory_details_ =
        shortcut(QStringLiteral("Inventory Details →"), QStringLiteral("inventory"), container_);
    stock_ = make_table({"Product / SKU", "Stock", "Alert"}, container_);
    stock_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    stock_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    stock_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    stock_->setColumnWidth(2, 120);
    operations->addWidget(
        build_table_card(container_, QStringLiteral("Inventory Health & Reorder Alerts"),
                         inventory_details_, stock_),
        2);
    rows->addLayout(operations);
    rows->addStretch();

    // Column 0 holds the record id, so a double-click anywhere in a row uses that item. Rows
    // without an id, such as the empty-state row, emit nothing.
    connect(invoices_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QVariant id =
            invoices_->item(row, 0) ? invoices_->item(row, 0)->data(ID_ROLE) : QVariant();
        if (id.isValid()) emit record_requested("sales", "sales_invoice", id.toLongLong());
    });
    connect(stock_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QVariant id = stock_->item(row, 0) ? stock_->item(row, 0)->data(ID_ROLE) : QVariant();
        if (id.isValid()) emit record_requested("inventory", "product", id.toLongLong());
    });

    scroll->setWidget(container_);
    outer->addWidget(scroll);
    // The theme is applied before the first refresh, so fill_invoices and fill_stock already take
    // their colours from the normalized theme_.
    apply_theme(theme_);
    refresh_data();
}

// Doubles each "&" so the label shows it literally instead of turning the next letter into a
// mnemonic. Visibility is fixed when the button is built, and each click checks can_view_page
// again before navigating.
QPushButton* DashboardPage::shortcut(const QString& text, const QString& page_name,
                                     QWidget* parent) {
    auto* button = new QPushButton(QString(text).replace("&", "&&"), parent);
    button->setCursor(Qt::PointingHandCursor);
    // Only the pages the user may open are offered.
    button->setVisible(access().can_view_page(page_name));
    connect(button, &QPushButton::clicked, this, [this, page_name] {
        if (access().can_view_page(page_name)) emit navigate_to_page(page_name);
    });
    return button;
}

QFrame* DashboardPage::build_header(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("dashboardHeader"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(10);
    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    title_label_ = plain(QStringLiteral("Executive Business Dashboard"), frame);
    text->addWidget(title_label_);
    // The date comes from Clock::current() and is formatted with the C locale, so day and month
    // names stay in English whatever the system locale. It is set once here and refresh_data does
    // not update it.
    const QDate today = to_qdate(Clock::current()->today());
    date_label_ = plain(QStringLiteral("Overview as of ") +
                            QLocale::c().toString(today, QStringLiteral("dddd, MMMM dd, yyyy")),
                        frame);
    text->addWidget(date_label_);
    row->addLayout(text);
    row->addStretch();
    new_invoice_ = shortcut(QStringLiteral("⚡ + New Invoice"), QStringLiteral("sales"), frame);
    new_invoice_->setObjectName(QStringLiteral("primaryBtn"));
    add_product_ =
        shortcut(QStringLiteral("🏷️ + Add Product"), QStringLiteral("inventory"), frame);
    record_payment_ =
        shortcut(QStringLiteral("💳 + Record Payment"), QStringLiteral("customers"), frame);
    for (auto* b : {new_invoice_, add_product_, record_payment_}) row->addWidget(b);
    return frame;
}

// Reparents the prebuilt button and table into a titled card, and records the card and its heading
// so that apply_theme can restyle them later.
QFrame* DashboardPage::build_table_card(QWidget* parent, const QString& heading,
                                        QPushButton* button, QTableWidget* table) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dashboardTableCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    auto* label = plain(heading, card);
    top->addWidget(label);
    top->addStretch();
    button->setParent(card);
    top->addWidget(button);
    column->addLayout(top);
    table->setParent(card);
    column->addWidget(table);
    table_cards_.push_back(card);
    headings_.push_back(label);
    return card;
}

void DashboardPage::refresh_data() {
    // One KPI snapshot feeds all six cards, the trend chart and the donut.
    const DashboardKpis k = ReportService(session).get_dashboard_kpis(company_id);
    const auto money = [](const Decimal& d) { return format_currency(d); };
    // Writes go in CARDS order; the second argument is the card's secondary line.
    cards_[0]->update_value(money(k.total_sales_fy), "Month: " + money(k.month_sales));
    cards_[1]->update_value(money(k.net_profit), k.is_profitable
                                                     ? QStringLiteral("Profit Margin")
                                                     : QStringLiteral("Operating Net Loss"));
    cards_[2]->update_value(
        money(k.total_receivable),
        QStringLiteral("Overdue: ") + count_of(k.overdue_invoices_count, QStringLiteral("invoice"),
                                               QStringLiteral("invoices")));
    cards_[3]->update_value(money(k.total_payable),
                            QStringLiteral("Pending Bills: %1").arg(k.pending_bills_count));
    // Goods sold beyond stock are valued at 0, so the card says how many there are.
    QString stock_note =
        count_of(k.low_stock_items_count, QStringLiteral("item"), QStringLiteral("items")) +
        QStringLiteral(" low on stock");
    // The oversold note is appended only when there is at least one such item.
    if (k.oversold_count > 0) {
        stock_note += QStringLiteral(" · %1 sold beyond stock").arg(k.oversold_count);
    }
    cards_[4]->update_value(money(k.inventory_valuation), stock_note);
    cards_[5]->update_value(money(k.total_cash_and_bank),
                            QStringLiteral("Combined Cash & Bank Balances"));

    // The real totals of the last six months, each labelled with its month.
    std::vector<TrendBarChart::Bar> bars;
    // Adds one bar per entry in k.monthly, with sales and purchases converted to double.
    for (const auto& m : k.monthly) {
        bars.push_back({m.label, m.sales.to_double(), m.purchases.to_double()});
    }
    trend_->set_data(bars);

    // Every slice at least 100 so that each stays visible; when every figure
    // is nil the ring shows its empty state instead of four equal slices.
    const Decimal figures[] = {k.month_sales, k.total_cash_and_bank, k.total_receivable,
                               k.inventory_valuation};
    // A figure counts only when it is above zero.
    const bool any = std::any_of(std::begin(figures), std::end(figures),
                                 [](const Decimal& d) { return d.to_double() > 0; });
    // With any positive figure, each slice is max(100, value): figures 0, 5000, 50 and -20 give
    // 100, 5000, 100 and 100. With none positive, every slice is 0.
    const auto share = [any](const Decimal& d) {
        return any ? std::max(100.0, d.to_double()) : 0.0;
    };
    // The two trailing arguments pass the "Liquid Cash" caption and the formatted cash and bank
    // total.
    donut_->set_data({{"Sales Revenue", share(k.month_sales), "series_sales"},
                      {"Cash & Bank", share(k.total_cash_and_bank), "series_profit"},
                      {"Receivables", share(k.total_receivable), "series_receivable"},
                      {"Stock Value", share(k.inventory_valuation), "series_stock"}},
                     QStringLiteral("Liquid Cash"), money(k.total_cash_and_bank));

    fill_invoices();
    fill_stock();
}

// Puts one centred, muted, non-selectable line in row 0, spanning every column. The item has no
// ID_ROLE data, so double-clicking it emits nothing.
void DashboardPage::show_empty(QTableWidget* table, const QString& text) {
    table->setRowCount(1);
    auto* item = cell(text, Qt::AlignCenter);
    item->setForeground(theme::qcolor("text_muted", theme_ == QLatin1String("dark")));
    item->setFlags(Qt::ItemIsEnabled);
    table->setItem(0, 0, item);
    table->setSpan(0, 0, 1, table->columnCount());
}

// Resets the table before refilling. clearSpans is needed because an earlier empty state left row
// 0 spanned across all columns. At most six invoices are requested, matching the six rows
// make_table is sized for.
void DashboardPage::fill_invoices() {
    const bool dark = theme_ == QLatin1String("dark");
    invoices_->clearContents();
    invoices_->clearSpans();
    invoices_->setRowCount(0);
    const auto invoices = DashboardService(session).recent_sales_invoices(company_id, 6);
    if (invoices.empty()) {
        show_empty(invoices_, QStringLiteral("No sales invoices yet"));
        return;
    }
    invoices_->setRowCount(int(invoices.size()));
    for (int row = 0; row < int(invoices.size()); ++row) {
        const auto& inv = invoices[size_t(row)];
        auto* number = cell(inv.invoice_number);
        number->setForeground(theme::qcolor("link", dark));
        number->setData(ID_ROLE, QVariant::fromValue<qlonglong>(inv.id));
        invoices_->setItem(row, 0, number);
        // An empty customer name shows as "Walk-in Customer".
        invoices_->setItem(row, 1,
                           cell(inv.customer_name.isEmpty() ? QStringLiteral("Walk-in Customer")
                                                            : inv.customer_name));
        invoices_->setItem(
            row, 2, cell(format_currency(inv.total_amount), Qt::AlignRight | Qt::AlignVCenter));
        // An empty payment status shows as an "Unpaid" badge.
        invoices_->setCellWidget(
            row, 3,
            create_centered_badge(
                inv.payment_status.isEmpty() ? QStringLiteral("Unpaid") : inv.payment_status,
                dark));
    }
}

// Uses the same reset-then-fill steps as fill_invoices, for up to six products from lowest_stock;
// every listed row gets a "Low" badge.
void DashboardPage::fill_stock() {
    const bool dark = theme_ == QLatin1String("dark");
    stock_->clearContents();
    stock_->clearSpans();
    stock_->setRowCount(0);
    const auto low = DashboardService(session).lowest_stock(company_id, 6);
    if (low.empty()) {
        show_empty(stock_, QStringLiteral("Every product is above its reorder level"));
        return;
    }
    stock_->setRowCount(int(low.size()));
    for (int row = 0; row < int(low.size()); ++row) {
        const auto& item = low[size_t(row)];
        // Shows the name and SKU, for example "Bolt (B-12)". The reorder level, with two decimals
        // and its unit, goes in the tooltip.
        auto* name = cell(QStringLiteral("%1 (%2)").arg(item.name, item.sku));
        name->setData(ID_ROLE, QVariant::fromValue<qlonglong>(item.product_id));
        name->setToolTip(
            QStringLiteral("Reorder level: %1").arg(format_quantity(item.level, 2, item.unit)));
        stock_->setItem(row, 0, name);
        stock_->setItem(row, 1,
                        cell(format_quantity(item.current_stock, 2, item.unit),
                             Qt::AlignRight | Qt::AlignVCenter));
        stock_->setCellWidget(row, 2, create_centered_badge(QStringLiteral("Low"), dark));
    }
}

// Any name other than "dark" is treated as "light". Each style sheet is a template whose ${...}
// placeholders theme::fill resolves for the chosen mode. Table rows keep the link and badge
// colours from their last fill until refresh_data runs again, since this method does not refill
// them.
void DashboardPage::apply_theme(const QString& theme_name) {
    theme_ = theme_name == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
    const bool dark = theme_ == QLatin1String("dark");
    const auto style = [dark](QWidget* widget, const char* sheet) {
        widget->setStyleSheet(theme::fill(QString::fromLatin1(sheet), dark));
    };
    style(container_, "QWidget#dashboardContainer { background-color: ${background}; }");
    style(header_,
          "QFrame#dashboardHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
          "stop:0 ${surface}, stop:1 ${gradient_to}); border: 1px solid ${border}; "
          "border-radius: 12px; }"
          "QPushButton { padding: 7px 14px; border-radius: 6px; font-weight: 600; "
          "background-color: ${surface}; color: ${text_strong}; border: 1px solid "
          "${border_strong}; }"
          "QPushButton:hover { border-color: ${accent}; }"
          "QPushButton#primaryBtn { background-color: ${quick_primary}; color: ${on_accent}; "
          "border: 1px solid ${quick_primary}; }"
          "QPushButton#primaryBtn:hover { background-color: ${quick_primary_hover}; }");
    style(title_label_,
          "QLabel { color: ${text}; font-size: 20px; font-weight: 800; background: "
          "transparent; border: none; }");
    style(
        date_label_,
        "QLabel { color: ${text_muted}; font-size: 12px; background: transparent; border: none; }");
    for (auto* card : table_cards_) {
        style(card,
              "QFrame#dashboardTableCard { background-color: ${surface}; border: 1px solid "
              "${border}; border-radius: 10px; }");
    }
    for (auto* heading : headings_) {
        style(heading,
              "QLabel { color: ${text}; font-size: 14px; font-weight: 700; "
              "background: transparent; border: none; }");
    }
    style(view_sales_,
          "QPushButton { background-color: ${quick_primary}; color: ${on_accent}; font-weight: "
          "600; padding: 6px 12px; border-radius: 6px; border: none; }"
          "QPushButton:hover { background-color: ${quick_primary_hover}; }");
    style(inventory_details_,
          "QPushButton { background-color: ${quick_teal}; color: ${on_accent}; font-weight: "
          "600; padding: 6px 12px; border-radius: 6px; border: none; }"
          "QPushButton:hover { background-color: ${quick_teal_hover}; }");
    // Cards and charts restyle themselves from the normalized name.
    for (auto* card : cards_) card->apply_theme(theme_);
    trend_->apply_theme(theme_);
    donut_->apply_theme(theme_);
}

}  // namespace orv
