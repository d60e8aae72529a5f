// Takes a picture of every page and dialog of the desktop shell, each in the
// light and the dark theme, on a throw-away database:
//   orv_screenshots <output directory>
// Run from the repository root so that the artwork in assets/ is found.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config/settings.h"
#include "app/database/database_setup.h"
#include "app/database/models/company.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/warehouse_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/account_ledger_service.h"
#include "app/services/accounting_service.h"
#include "app/services/auth_service.h"
#include "app/services/company_images.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/services/validation_error.h"
#include "app/ui/application.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/backup_dialog.h"
#include "app/ui/dialogs/journal_dialog.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/new_bank_dialog.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/new_purchase_bill_dialog.h"
#include "app/ui/dialogs/new_quotation_dialog.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "app/ui/dialogs/new_tax_rate_dialog.h"
#include "app/ui/dialogs/party_dialog.h"
#include "app/ui/dialogs/payment_dialog.h"
#include "app/ui/dialogs/product_dialog.h"
#include "app/ui/dialogs/series_format_dialog.h"
#include "app/ui/dialogs/setup_wizard.h"
#include "app/ui/dialogs/user_dialog.h"
#include "app/ui/dialogs/user_profile_dialog.h"
#include "app/ui/interface_fonts.h"
#include "app/ui/pages/accounting_page.h"
#include "app/ui/pages/page_registry.h"
#include "app/ui/pages/payments_page.h"
#include "app/ui/pages/purchase_page.h"
#include "app/ui/pages/reports_page.h"
#include "app/ui/pages/sales_page.h"
#include "app/ui/pages/settings/company_profile_tab.h"
#include "app/ui/pages/settings/financial_years_tab.h"
#include "app/ui/pages/settings/numbering_tab.h"
#include "app/ui/pages/settings_page.h"
#include "app/ui/pages/taxation_page.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/style_sheet.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/global_search_dialog.h"
#include "app/ui/widgets/splash_screen.h"
#include "app/ui/widgets/stat_card.h"
#include "app/ui/widgets/status_badge.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"

namespace {

QString out_dir;

// Lets queued work finish before a grab by running five short event loops, each quitting through a
// 20 ms single-shot timer. That is about 100 ms in all for deferred layouts, queued signals and
// the widgets' own timers to run, so the picture shows the widget after it has finished updating.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Waits for the widget to settle, then renders it with grab() into name.png under out_dir. A
// failed save is reported on stderr, but the path is printed on stdout either way, so stdout lists
// every shot that was attempted.
void shoot(QWidget* w, const QString& name) {
    settle();
    const QString path = out_dir + "/" + name + ".png";
    if (!w->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// The two theme names, in the order every both-theme loop visits them. After any such loop the
// dark theme is left current.
const char* const THEMES[] = {"light", "dark"};

// The theme for what is built from now on, before the main window exists.
void use_theme(const QString& theme) {
    // The current theme is recorded before the application style sheet is replaced, so anything
    // that reads the current theme while restyling finds the new one.
    orv::theme::set_current(theme);
    qApp->setStyleSheet(orv::get_theme_stylesheet(theme));
}

// A window styled by the application sheet alone, in both themes.
void shoot_both(QWidget* w, const QString& name) {
    // Each pass restyles the whole application and grabs the same widget again. The widget's own
    // state is untouched, so both pictures show identical content.
    for (const char* theme : THEMES) {
        use_theme(theme);
        shoot(w, name + "_" + theme);
    }
}

// Message boxes answered silently: the screenshots show the windows themselves.
class SilentPrompts : public orv::Prompts {
public:
    // Information and warning boxes are dropped without a trace.
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    // Critical messages are still printed, so a failure inside a page or dialog during the run
    // shows on stderr.
    void critical(QWidget*, const QString& t, const QString& x) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(x));
    }
    // Every yes-or-no question is answered no, so nothing that asks for confirmation goes ahead.
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    // File pickers return an empty name, and no chooser window ever opens.
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString open_file_name(QWidget*, const QString&, const QString&) override { return {}; }
};

// The taxation, reports and audit pages, each tab, over the seeded sales
// (whose dates start on 1 April 2025).
void shoot_report_pages(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                        const QString& theme) {
    // The page is cast to TaxationPage without a check. The tab constants come from that class, so
    // they stay right if its tabs are reordered.
    window.navigate_to("taxation");
    auto* taxation = static_cast<orv::TaxationPage*>(window.page("taxation"));
    taxation->tabs->setCurrentIndex(orv::TaxationPage::SLABS_TAB);
    shoot(&window, "20_taxation_slabs_" + theme);
    // The period is set before refresh_data so that the summary tab is filled for that quarter
    // when it is shown next.
    taxation->period->set_period({orv::Date(2025, 4, 1), orv::Date(2025, 6, 30)});
    taxation->refresh_data();
    taxation->tabs->setCurrentIndex(orv::TaxationPage::SUMMARY_TAB);
    shoot(&window, "20_taxation_summary_" + theme);
    taxation->tabs->setCurrentIndex(orv::TaxationPage::RETURNS_TAB);
    // The seeded sales fall in the first quarter of the year that holds today.
    const orv::Date today = orv::Clock::current()->today();
    // Quarter 1 of the year that begins in April. A today in months 4 to 12 gives this calendar
    // year, and one in January to March gives the year before; for example, a February today picks
    // the previous year.
    taxation->returns->choose(
        orv::ReturnPeriod::quarter(today.month() >= 4 ? today.year() : today.year() - 1, 1));
    // choose only selects the period, and reload fetches the figures for it before the shot.
    taxation->returns->reload();
    shoot(&window, "20_taxation_returns_" + theme);
    // The summary view is switched on for one shot and off again, so the returns tab is back in
    // its detail view on the next pass.
    taxation->returns->show_summary_return(true);
    shoot(&window, "20_taxation_returns_gstr3b_" + theme);
    taxation->returns->show_summary_return(false);
    // The dialog is filled in but never accepted, so no tax rate is added. As a local it lives
    // until the function returns.
    orv::NewTaxRateDialog slab(session, company_id, &window);
    slab.name_edit->setText("GST 28%");
    slab.rate_spin->setValue(28);
    slab.show();
    shoot(&slab, "20_new_tax_slab_" + theme);

    window.navigate_to("reports");
    auto* reports = static_cast<orv::ReportsPage*>(window.page("reports"));
    // The reports run from the fixed start used above up to today, so every seeded document dated
    // after that start falls inside the range.
    reports->period->set_period({orv::Date(2025, 4, 1), orv::Clock::current()->today()});
    reports->refresh_reports();
    // The names are matched to tabs by index, so tab i must be the report named by tabs[i];
    // renaming or reordering the report tabs means changing this list too.
    const char* tabs[] = {"trial_balance", "profit_and_loss", "balance_sheet", "stock_valuation"};
    for (int i = 0; i < 4; ++i) {
        reports->tabs->setCurrentIndex(i);
        shoot(&window, QStringLiteral("21_reports_%1_%2").arg(tabs[i], theme));
    }
    // The audit page is shot without any setup, showing whatever the earlier seeding wrote.
    window.navigate_to("audit");
    shoot(&window, "22_audit_" + theme);
}

// The settings tabs for financial years and number series, on their own: the
// year before the working one closed, the one after it open with its invoice
// series reshaped.
// The backup dialog's two tabs without a Google account: the screenshots
// have no Drive, and no credential store to keep a backup key in.
void shoot_backup_dialog(orv::MainWindow& window, std::int64_t company_id, const QString& theme) {
    // The dialog gets the company code derived from the id and the id itself, and it is opened
    // fresh in each theme.
    orv::BackupDialog dialog(&window, orv::BackupDialog::company_code_for(company_id), company_id);
    dialog.show();
    shoot(&dialog, "28_backup_not_connected_" + theme);
    // Index 1 is the second tab, the one the shot name calls local.
    dialog.tabs->setCurrentIndex(1);
    shoot(&dialog, "28_backup_local_" + theme);
    // Closed before returning, since the next theme pass builds a new dialog.
    dialog.close();
}

// Adds the years on either side of fy and reshapes the next year's sales invoice series, all
// inside one write unit that is committed at the end.
void seed_years(orv::Session& session, std::int64_t company_id, const orv::FinancialYear& fy) {
    orv::CompanyService companies(session);
    // The day before the start and the day after the end each fall in a neighbouring year, so
    // these two are the years just before and just after fy.
    const auto before = orv::indian_financial_year_containing(fy.start_date.add_days(-1));
    const auto after = orv::indian_financial_year_containing(fy.end_date.add_days(1));
    // Everything up to commit() below goes through this unit. An exception before commit() skips
    // the commit.
    orv::WriteUnit unit(session);
    const auto closed = companies.create_financial_year(company_id, before.name, before.start_date,
                                                        before.end_date, false);
    // The earlier year is closed right after it is made, so the years tab shows one closed year,
    // the working year and one open year.
    companies.close_financial_year(company_id, closed.id);
    const auto next = companies.create_financial_year(company_id, after.name, after.start_date,
                                                      after.end_date, false);
    orv::NumberingService numbering(session);
    // Creating the next year yields its own series. Only the sales invoice series that belongs to
    // that new year is changed; the working year's numbering stays as it was.
    for (const auto& seq : numbering.list_series(company_id)) {
        if (seq.financial_year_id == next.id && seq.voucher_type == "Sales Invoice") {
            // The prefix is "INV/", then the last five characters of the new year's name, then
            // "/". The empty string and 4 are the format's other two settings.
            numbering.change_series_format(company_id, seq.id, "INV/" + after.name.right(5) + "/",
                                           "", 4);
        }
    }
    unit.commit();
}

void shoot_settings_tabs(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                         const QString& theme) {
    // The context is built by hand, so the tabs can be shown as standalone windows outside the
    // settings page. It shares the session and company and copies the window's access rights.
    orv::PageContext context;
    context.session = &session;
    context.company_id = company_id;
    context.access = std::make_shared<orv::AccessControl>(window.access());
    {
        // Scoped so the years tab is destroyed before the numbering tab is built.
        orv::FinancialYearsTab years(context);
        years.resize(1100, 420);
        years.show();
        // Selecting the first row shows the selection styling in the shot.
        years.table->table()->selectRow(0);
        shoot(&years, "23_settings_financial_years_" + theme);
    }
    orv::NumberingTab numbering(context);
    numbering.resize(1100, 700);
    numbering.show();
    shoot(&numbering, "23_settings_numbering_" + theme);
    // The search filters the table to sales invoice series, and row 0 is then the first of those.
    numbering.table->search_box()->setText("Sales Invoice");
    numbering.table->table()->selectRow(0);
    shoot(&numbering, "23_settings_numbering_invoices_" + theme);
    for (const auto& seq : orv::NumberingService(session).list_series(company_id)) {
        // Picks the first purchase invoice series that still starts at number 1. The break after
        // the shots means only one such series is used, and none at all if no series matches.
        if (seq.voucher_type != "Purchase Invoice" || seq.next_number != 1) continue;
        orv::SeriesFormatDialog dialog(session, seq, "Purchase Invoice", std::nullopt, &window);
        dialog.show();
        // The same dialog is shot twice: first with this prefix and a padding of 4, then with a
        // longer prefix that the shot name marks as refused.
        dialog.prefix_edit->setText("PUR/BLR/");
        dialog.padding_spin->setValue(4);
        shoot(&dialog, "23_settings_series_format_" + theme);
        dialog.prefix_edit->setText("PURCHASE/BLR/");
        shoot(&dialog, "23_settings_series_format_refused_" + theme);
        break;
    }
}

// A trading book to fill the sales screens: customers within and outside the
// state, goods and a service at different rates, invoices and quotations.
void seed_sales(orv::Session& session, std::int64_t company_id, std::int64_t fy_id) {
    using orv::Decimal;
    orv::TaxationService tax(session);
    std::map<QString, std::int64_t> rates;
    // Maps each tax rate's name to its id. A name passed to product() that is missing here becomes
    // 0 through operator[].
    for (const auto& r : tax.get_tax_rates(company_id)) rates[r.name] = r.id;
    // Dereferences the default warehouse directly, so the company must have one.
    const auto warehouse = orv::WarehouseRepository(session).get_default_warehouse(company_id)->id;
    orv::InventoryService inventory(session);
    // Creates one product in the working year with an opening stock in the default warehouse. The
    // opening rate is the purchase cost, and all amounts are parsed from decimal strings.
    const auto product = [&](const char* name, const char* rate, const char* price,
                             const char* cost, const char* opening, bool service) {
        return inventory
            .create_product(company_id, {.financial_year_id = fy_id,
                                         .name = name,
                                         .tax_rate_id = rates[rate],
                                         .purchase_price = Decimal::parse(cost),
                                         .selling_price = Decimal::parse(price),
                                         .opening_quantity = Decimal::parse(opening),
                                         .opening_rate = Decimal::parse(cost),
                                         .warehouse_id = warehouse,
                                         .is_service = service})
            .id;
    };
    const auto laptop = product("Laptop 14\" Core i5", "GST 18%", "45000", "38000", "12", false);
    const auto mouse = product("Wireless Mouse", "GST 18%", "799", "420", "60", false);
    const auto paper =
        product("Copier Paper A4 (500 sheets)", "GST 12%", "285.50", "210", "200", false);
    // The service has a cost and opening quantity of zero, since no stock is held for it.
    const auto amc = product("Annual Maintenance Contract", "GST 18%", "12000", "0", "0", true);
    orv::PartyService parties(session);
    const auto sharma = parties
                            .create_customer(company_id, {.name = "Sharma Traders",
                                                          .phone = QString("+91 98200 11223"),
                                                          .tax_number = QString("27AAKFS1234M1ZX"),
                                                          .city = QString("Pune"),
                                                          .state = QString("Maharashtra")})
                            .id;
    const auto iyer = parties
                          .create_customer(company_id, {.name = "Iyer Textiles Pvt Ltd",
                                                        .tax_number = QString("33AACCI5678K1Z8"),
                                                        .city = QString("Chennai"),
                                                        .state = QString("Tamil Nadu")})
                          .id;
    const auto kapoor = parties
                            .create_customer(company_id, {.name = "Kapoor Hardware",
                                                          .city = QString("New Delhi"),
                                                          .state = QString("Delhi")})
                            .id;
    // Products and customers are committed before any document refers to them.
    session.commit();

    orv::SalesService sales(session);
    // Builds a sales line from a product id and a quantity. The discount is a percent that
    // defaults to "0", and no price is given.
    const auto line = [](std::int64_t id, const char* qty, const char* discount = "0") {
        return orv::LineInput{.product_id = id,
                              .quantity = Decimal::parse(qty),
                              .discount_percent = Decimal::parse(discount)};
    };
    // The documents fall in the year the wizard set up (the one that holds today).
    const orv::Date start = orv::CompanyService(session).get_financial_year(fy_id)->start_date;
    // Assuming the percent applies to the line price, this invoice comes to 2 × 45000 less 5% =
    // 85500, plus 2 × 799 = 1598, so 87098 before tax. The 50000 receipt in seed_payments covers
    // only part of it.
    sales.create_sales_invoice(company_id, {.financial_year_id = fy_id,
                                            .customer_id = sharma,
                                            .warehouse_id = warehouse,
                                            .invoice_date = start.add_days(20),
                                            .items = {line(laptop, "2", "5"), line(mouse, "2")}});
    // Flagged as interstate for a customer whose state differs from the one given the other
    // customer.
    sales.create_sales_invoice(company_id, {.financial_year_id = fy_id,
                                            .customer_id = iyer,
                                            .warehouse_id = warehouse,
                                            .invoice_date = start.add_days(41),
                                            .items = {line(paper, "40"), line(amc, "1")},
                                            .is_interstate = true});
    sales.create_sales_invoice(company_id, {.financial_year_id = fy_id,
                                            .customer_id = kapoor,
                                            .warehouse_id = warehouse,
                                            .invoice_date = start.add_days(63),
                                            .items = {line(mouse, "10", "10")},
                                            .is_interstate = true});
    // The quotation is kept so it can be converted below. Its status is set to "Sent" directly,
    // while the second quotation leaves the status at its default.
    const auto q1 = sales.create_quotation(company_id, {.financial_year_id = fy_id,
                                                        .customer_id = iyer,
                                                        .quotation_date = start.add_days(70),
                                                        .items = {line(laptop, "5", "7.5")},
                                                        .is_interstate = true,
                                                        .status = "Sent"});
    sales.create_quotation(company_id, {.financial_year_id = fy_id,
                                        .customer_id = sharma,
                                        .quotation_date = start.add_days(75),
                                        .items = {line(amc, "2"), line(paper, "100")}});
    // Converting on day 80 adds a fourth invoice, so the invoices tab holds one more row than the
    // three created directly.
    sales.convert_quotation_to_invoice(company_id, q1.id, warehouse, start.add_days(80));
    // The documents are committed together, once the conversion has succeeded.
    session.commit();
}

// Suppliers within and outside the state and their bills, on the products
// the sales book made.
void seed_purchases(orv::Session& session, std::int64_t company_id, std::int64_t fy_id) {
    using orv::Decimal;
    // The same default warehouse that seed_sales stocked.
    const auto warehouse = orv::WarehouseRepository(session).get_default_warehouse(company_id)->id;
    std::map<QString, std::int64_t> products;
    // Products are found by their exact names, so this must run after seed_sales and the names
    // below must match it character for character. A name that does not match maps to id 0.
    for (const auto& p : orv::InventoryService(session).list_products(company_id)) {
        products[p.name] = p.id;
    }
    orv::PartyService parties(session);
    const auto deccan = parties
                            .create_supplier(company_id, {.name = "Deccan Paper Mills",
                                                          .tax_number = QString("27AABCD4321P1ZJ"),
                                                          .city = QString("Nashik"),
                                                          .state = QString("Maharashtra")})
                            .id;
    const auto bharat = parties
                            .create_supplier(company_id, {.name = "Bharat Computers Pvt Ltd",
                                                          .tax_number = QString("29AACCB9876Q1ZK"),
                                                          .city = QString("Bengaluru")})
                            .id;
    // This supplier gets no bill and appears only in the lists.
    parties.create_supplier(
        company_id,
        {.name = "Gupta Stationers", .city = QString("New Delhi"), .state = QString("Delhi")});
    // Suppliers are committed before the bills that refer to them.
    session.commit();
    // Unlike the sales lines, purchase lines carry their own unit price, which is the cost on the
    // supplier's bill.
    const auto line = [&](const char* product, const char* qty, const char* cost,
                          const char* discount = "0") {
        return orv::LineInput{.product_id = products[product],
                              .quantity = Decimal::parse(qty),
                              .unit_price = Decimal::parse(cost),
                              .discount_percent = Decimal::parse(discount)};
    };
    orv::PurchaseService purchases(session);
    const orv::Date start = orv::CompanyService(session).get_financial_year(fy_id)->start_date;
    // The bill is dated 12 days into the year, before the first sale on day 20, with a 2% discount
    // on the paper.
    purchases.create_purchase_invoice(
        company_id, {.financial_year_id = fy_id,
                     .supplier_id = deccan,
                     .warehouse_id = warehouse,
                     .bill_date = start.add_days(12),
                     .items = {line("Copier Paper A4 (500 sheets)", "300", "205.75", "2")},
                     .vendor_invoice_number = QString("DPM/25-26/0412")});
    // Two lines on one interstate bill, with a 5% discount on the mice only.
    purchases.create_purchase_invoice(company_id,
                                      {.financial_year_id = fy_id,
                                       .supplier_id = bharat,
                                       .warehouse_id = warehouse,
                                       .bill_date = start.add_days(35),
                                       .items = {line("Laptop 14\" Core i5", "5", "37500"),
                                                 line("Wireless Mouse", "40", "415", "5")},
                                       .vendor_invoice_number = QString("BC-INV-88213"),
                                       .is_interstate = true});
    session.commit();
}

// The purchase page and its bill dialog filled in as a user would.
void shoot_purchases(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                     std::int64_t fy_id, const QString& theme) {
    // The list is shot with the seeded bills before the empty dialog opens.
    window.navigate_to("purchases");
    shoot(&window, "14_purchases_" + theme);
    // Typing into the searchable box and then calling settle() lets it resolve the text to a
    // matching entry, as a user picking from the list would.
    const auto choose = [](orv::SearchableComboBox* box, const QString& text) {
        box->setEditText(text);
        box->settle();
    };
    // The dialog is filled but never saved, so no bill is added.
    orv::NewPurchaseBillDialog d(session, company_id, fy_id, nullptr, &window);
    d.show();
    shoot(&d, "15_bill_dialog_empty_" + theme);
    choose(d.supplier_combo, "bharat");
    d.vendor_invoice_edit->setText("BC-INV-90455");
    auto* t = d.line_table;
    choose(t->product_box(0), "laptop");
    t->quantity_box(0)->setValue(4);
    t->discount_box(0)->setValue(3);
    // add_line() returns the new row's index, and that index is used to reach its product box. The
    // rows are then 0, 1 and 2.
    choose(t->product_box(t->add_line()), "mouse");
    t->quantity_box(1)->setValue(25);
    t->rate_box(1)->setValue(409.5);
    choose(t->product_box(t->add_line()), "annual");
    t->rate_box(2)->setValue(8500);
    // Moves the focus into row 1's rate cell so the shot shows the focus styling.
    t->focus_cell(1, orv::DocumentLineTable::RATE);
    shoot(&d, "15_bill_dialog_" + theme);
}

// Money received and paid on the seeded book: a receipt that settles the
// first invoice in part, a supplier payment through the bank, and a receipt
// cancelled as entered by mistake.
void seed_payments(orv::Session& session, std::int64_t company_id, std::int64_t fy_id) {
    orv::PartyService parties(session);
    // The supplier is created with an opening balance of 18500. The cheque below pays 12000 of it.
    const auto mill = parties
                          .create_supplier(company_id, {.name = "Konkan Packaging Co",
                                                        .opening_balance = orv::Decimal(18500)})
                          .id;
    // Customers are listed here, and the loop below uses that list.
    const auto customers = parties.list_customers(company_id);
    session.commit();
    orv::PaymentService payments(session);
    // Takes the first bank the call returns. With none, the bank stays empty and payments are
    // recorded without a bank account.
    const auto banks = payments.banks().get_all(company_id, 0, 1);
    const std::optional<std::int64_t> bank =
        banks.empty() ? std::nullopt : std::optional<std::int64_t>(banks.front().id);
    const orv::Date start = orv::CompanyService(session).get_financial_year(fy_id)->start_date;
    for (const auto& c : customers) {
        // Only the customer from the first seeded invoice receives money.
        if (c.name != QLatin1String("Sharma Traders")) continue;
        payments.receive_customer_payment(company_id, {.financial_year_id = fy_id,
                                                       .party_id = c.id,
                                                       .payment_date = start.add_days(30),
                                                       .amount = orv::Decimal(50000),
                                                       .payment_method = "UPI",
                                                       .bank_account_id = bank,
                                                       .reference_number = "UTR 402913"});
        // A second receipt with no method or bank, made only so it can be cancelled.
        const auto mistake =
            payments.receive_customer_payment(company_id, {.financial_year_id = fy_id,
                                                           .party_id = c.id,
                                                           .payment_date = start.add_days(31),
                                                           .amount = orv::Decimal(5000)});
        // The override lasts only for this block, so the clock returns to normal once the
        // cancellation is done. A refusal is printed, and seeding carries on.
        try {
            // The reversal is dated today: a day the seeded year holds.
            orv::ClockOverride day(
                std::make_shared<orv::FixedClock>(orv::DateTime(start.add_days(32), 6)));
            payments.cancel_payment(company_id, mistake.id);
        } catch (const orv::ValidationError& e) {
            std::fprintf(stderr, "receipt not cancelled: %s\n", qPrintable(e.message()));
        }
    }
    // The supplier payment is made outside the customer loop, so it happens whether or not that
    // customer was found.
    payments.make_supplier_payment(company_id, {.financial_year_id = fy_id,
                                                .party_id = mill,
                                                .payment_date = start.add_days(35),
                                                .amount = orv::Decimal(12000),
                                                .payment_method = "Cheque",
                                                .bank_account_id = bank,
                                                .reference_number = "CHQ 000417"});
    session.commit();
}

// The register with the cancelled receipt shown, and the payment dialog on
// the customer who still owes.
void shoot_payments(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                    std::int64_t fy_id, const QString& theme) {
    window.navigate_to("payments");
    // Cast without a check, since the payments page registered under this name is assumed to be a
    // PaymentsPage.
    auto* page = static_cast<orv::PaymentsPage*>(window.page("payments"));
    // The checkbox is on only for this shot and turned off again, so later visits to the page show
    // the default register.
    page->show_cancelled->setChecked(true);
    shoot(&window, "16_payments_" + theme);
    page->show_cancelled->setChecked(false);
    // Stays empty if the customer is missing, and the dialog then opens with no party chosen.
    std::optional<std::int64_t> sharma;
    for (const auto& c : orv::PartyService(session).list_customers(company_id)) {
        if (c.name == QLatin1String("Sharma Traders")) sharma = c.id;
    }
    orv::PaymentDialog d(session, company_id, fy_id, "Receipt", &window, sharma);
    // The fields are set before show(), so the first paint already holds them. The dialog is never
    // accepted.
    d.method_combo->setCurrentText("UPI");
    d.reference_edit->setText("UTR 402977");
    d.amount_spin->setValue(40000);
    d.show();
    shoot(&d, "17_payment_dialog_" + theme);
}

// The sales page in both tabs and its two dialogs filled in as a user would.
void shoot_sales(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                 std::int64_t fy_id, const QString& theme) {
    window.navigate_to("sales");
    // Cast without a check, and both tabs are chosen through the page's own constants.
    auto* page = static_cast<orv::SalesPage*>(window.page("sales"));
    page->tabs->setCurrentIndex(orv::SalesPage::INVOICES_TAB);
    shoot(&window, "10_sales_invoices_" + theme);
    page->tabs->setCurrentIndex(orv::SalesPage::QUOTATIONS_TAB);
    shoot(&window, "10_sales_quotations_" + theme);
    // Returns to the invoices tab so the next visit, in the other theme, starts the same way.
    page->tabs->setCurrentIndex(orv::SalesPage::INVOICES_TAB);

    const auto choose = [](orv::SearchableComboBox* box, const QString& text) {
        box->setEditText(text);
        box->settle();
    };
    {
        orv::NewSalesInvoiceDialog d(session, company_id, fy_id, nullptr, &window);
        d.show();
        shoot(&d, "11_invoice_dialog_empty_" + theme);
        choose(d.customer_combo, "iyer");
        d.po_ref_edit->setText("PO/IT/2025/118");
        auto* t = d.line_table;
        choose(t->product_box(0), "laptop");
        t->quantity_box(0)->setValue(3);
        t->discount_box(0)->setValue(5);
        choose(t->product_box(t->add_line()), "mouse");
        t->quantity_box(1)->setValue(3);
        // The third row names a product only, so its quantity and rate keep whatever the line
        // table fills in.
        choose(t->product_box(t->add_line()), "annual");
        // Moves the focus into the quantity cell of row 1 for the shot.
        t->focus_cell(1, orv::DocumentLineTable::QUANTITY);
        shoot(&d, "11_invoice_dialog_" + theme);
    }
    {
        orv::NewQuotationDialog d(session, company_id, fy_id, nullptr, &window);
        d.show();
        choose(d.customer_combo, "sharma");
        auto* t = d.line_table;
        // "copier" selects the paper product by its name. The quotation's notes are set last, just
        // before the shot.
        choose(t->product_box(0), "copier");
        t->quantity_box(0)->setValue(250);
        t->discount_box(0)->setValue(2.5);
        choose(t->product_box(t->add_line()), "annual");
        d.notes_edit->setPlainText("Supply and on-site support for the Pune office.");
        shoot(&d, "12_quotation_dialog_" + theme);
    }
}

// The master-data dialogs: new and edited customer, supplier and product.
void shoot_party_and_product_dialogs(orv::MainWindow& window, orv::Session& session,
                                     std::int64_t company_id, std::int64_t fy_id,
                                     const QString& theme) {
    {
        // Passing a type string opens the dialog for a new party of that type.
        orv::PartyDialog d(session, company_id, "Customer", &window);
        d.show();
        shoot(&d, "15_customer_new_" + theme);
    }
    orv::PartyService parties(session);
    const auto customers = parties.list_customers(company_id);
    if (!customers.empty()) {
        // Passing an existing record opens the dialog in edit mode. The first customer listed is
        // used, and the shot is skipped when there is none.
        orv::PartyDialog d(session, company_id, customers.front(), &window);
        d.show();
        shoot(&d, "15_customer_edit_" + theme);
    }
    {
        orv::PartyDialog d(session, company_id, "Supplier", &window);
        d.show();
        shoot(&d, "15_supplier_new_" + theme);
    }
    {
        // std::nullopt means a new product, while the shot further down passes the first listed
        // product to edit it.
        orv::ProductDialog d(session, company_id, fy_id, std::nullopt, &window);
        d.show();
        shoot(&d, "15_product_new_" + theme);
    }
    const auto products = orv::InventoryService(session).list_products(company_id);
    if (!products.empty()) {
        orv::ProductDialog d(session, company_id, fy_id, products.front(), &window);
        d.show();
        shoot(&d, "15_product_edit_" + theme);
    }
}

// A few manual vouchers beside the invoices' own, for the books' pages.
void seed_journals(orv::Session& session, std::int64_t company_id, std::int64_t fy_id,
                   const orv::Date& start) {
    orv::AccountingService acc(session);
    // Looks up an account by code and dereferences the result, so each code used below must exist
    // in the chart of accounts.
    const auto id = [&](const char* code) {
        return acc.accounts().get_by_code(company_id, code)->id;
    };
    // One line holds a debit and a credit as decimal strings, and one of the two is "0" on each
    // line here.
    const auto line = [](std::int64_t account, const char* debit, const char* credit) {
        return orv::JournalLineInput{.account_id = account,
                                     .debit = orv::Decimal::parse(debit),
                                     .credit = orv::Decimal::parse(credit)};
    };
    // A two-line entry on the year's first day, balanced at 250000 each way.
    acc.post_journal_entry(company_id, fy_id, start, "Journal Entry",
                           {line(id("CASH01"), "250000", "0"), line(id("CAP01"), "0", "250000")},
                           QString("CAP-2025-01"), QString("Capital introduced by the proprietor"));
    // Debits 1250 + 0.75 = 1250.75 equal the single cash credit of 1250.75. This entry has no
    // reference.
    acc.post_journal_entry(company_id, fy_id, start.add_days(30), "Journal Entry",
                           {line(id("DISC_ALL"), "1250", "0"), line(id("ROUND01"), "0.75", "0"),
                            line(id("CASH01"), "0", "1250.75")},
                           std::nullopt, QString("Festival discount and round-off"));
    session.commit();
}

// The accounting and banking pages, the journal voucher and the ledger of Cash.
void shoot_books(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                 std::int64_t fy_id, const orv::Date& start, const QString& theme) {
    window.navigate_to("accounting");
    // Cast without a check, and the tabs are chosen through the page's constants.
    auto* page = static_cast<orv::AccountingPage*>(window.page("accounting"));
    page->tabs->setCurrentIndex(orv::AccountingPage::CHART_TAB);
    shoot(&window, "23_accounting_chart_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::JOURNAL_TAB);
    shoot(&window, "23_accounting_vouchers_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::DAY_BOOK_TAB);
    // The day book runs from the year's start for 90 days, which covers the seeded documents dated
    // up to day 80.
    page->day_from_edit->setDate(QDate(start.year(), start.month(), start.day()));
    page->day_to_edit->setDate(QDate(start.year(), start.month(), start.day()).addDays(90));
    // Clicking the button loads the chosen range, and expanding the second top-level item shows
    // its lines in the shot. This is skipped if the tree has fewer than two items.
    page->day_show_button->click();
    if (auto* item = page->day_book_tree->topLevelItem(1)) item->setExpanded(true);
    shoot(&window, "23_accounting_day_book_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::CHART_TAB);
    {
        // The dialog is told whether the dark theme is on.
        orv::JournalDialog d(session, company_id, fy_id, theme == "dark", &window);
        d.show();
        // One click adds a row, after which rows 0 to 2 are filled below.
        d.add_line_button->click();
        // Selects an account in a row by its displayed text, as "Name (CODE)", and lets the box
        // resolve it.
        const auto pick = [&](int row, const QString& text) {
            d.account_box(row)->setEditText(text);
            d.account_box(row)->settle();
        };
        pick(0, "Cash (CASH01)");
        d.debit_spin(0)->setValue(300);
        pick(1, "Sales Account (SALES01)");
        d.credit_spin(1)->setValue(200);
        pick(2, "Shareholder / Owner Capital (CAP01)");
        d.credit_spin(2)->setValue(50);
        d.reference_edit->setText("JV-2026-001");
        // Debit 300 against credits 200 + 50 = 250, so the totals differ by 50.
        shoot(&d, "24_journal_dialog_unbalanced_" + theme);
        // Raising the third credit to 100 makes the credits 300 and balances the voucher. A note
        // is added to that row as well.
        d.credit_spin(2)->setValue(100);
        d.note_edit(2)->setText("Top-up from the owner");
        shoot(&d, "24_journal_dialog_balanced_" + theme);
    }
    {
        const auto cash =
            orv::AccountingService(session).accounts().get_by_code(company_id, "CASH01")->id;
        orv::AccountLedgerService ledgers(session);
        // year_period gives the working year's first and last days, and the ledger covers that
        // range.
        const auto [from, to] = ledgers.year_period(company_id, fy_id);
        orv::AccountLedgerDialog d(session, company_id, cash, from, to, &window);
        d.show();
        shoot(&d, "25_ledger_cash_" + theme);
        // The PDF does not depend on the theme, so it is written once, in the light pass.
        if (theme == "light") {
            ledgers.print_to_pdf(ledgers.open(company_id, cash, from, to),
                                 out_dir + "/16_ledger_cash.pdf");
        }
    }
    window.navigate_to("banking");
    shoot(&window, "26_banking_" + theme);
    {
        // The bank dialog is filled in and shot, but never accepted.
        orv::NewBankDialog d(session, company_id, &window);
        d.show();
        d.name_edit->setText("ICICI Current Account");
        d.bank_edit->setText("ICICI Bank");
        d.number_edit->setText("002105001234");
        shoot(&d, "26_new_bank_" + theme);
    }
}

// The settings page: each tab, the profile without and with its pictures.
void shoot_settings(orv::MainWindow& window, std::int64_t company_id, const QString& theme) {
    window.navigate_to("settings");
    auto* page = static_cast<orv::SettingsPage*>(window.page("settings"));
    // Returns without any shots if no settings page is registered.
    if (page == nullptr) return;
    page->refresh_data();
    auto* profile = page->profile_tab;
    using Kind = orv::CompanyImageKind;
    for (const auto kind : {Kind::LOGO, Kind::STAMP, Kind::SIGNATURE}) {
        // The three image cards are cleared first. Otherwise the dark pass would start with the
        // pictures kept during the light pass.
        profile->card(kind)->set_path(std::nullopt);
    }
    // Only the profile tab is selected by widget. The loop below assumes it sits at index 0 and
    // takes the other tabs by index.
    page->tabs->setCurrentWidget(profile);
    shoot(&window, "27_settings_profile_no_images_" + theme);
    // Pictures drawn here, kept as a user's chosen files would be.
    const auto picture = [](const QString& name, QSize size, const QString& text, QColor ink) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink, 6));
        painter.setFont(QFont("DejaVu Sans", size.height() / 4, QFont::Bold));
        // The logo is a filled rounded square with white text, and the stamp is an outlined
        // circle. The signature is text alone in the ink colour.
        if (name == "logo") {
            painter.setBrush(ink);
            painter.drawRoundedRect(QRect(QPoint(8, 8), size - QSize(16, 16)), 30, 30);
            painter.setPen(Qt::white);
        } else if (name == "stamp") {
            painter.drawEllipse(QRect(QPoint(8, 8), size - QSize(16, 16)));
        }
        painter.drawText(image.rect(), Qt::AlignCenter, text);
        painter.end();
        const QString path = QDir::temp().filePath("orvessa-shot-" + name + ".png");
        image.save(path);
        return path;
    };
    // Each drawn file is passed through CompanyImages::keep for this company and kind, and the
    // card shows the path that keep returns.
    profile->logo_card->set_path(orv::CompanyImages::keep(
        company_id, Kind::LOGO, picture("logo", {300, 300}, "SG", QColor(0x0d, 0x94, 0x88))));
    profile->stamp_card->set_path(orv::CompanyImages::keep(
        company_id, Kind::STAMP, picture("stamp", {300, 300}, "SEAL", QColor(0x1d, 0x4e, 0xd8))));
    profile->signature_card->set_path(orv::CompanyImages::keep(
        company_id, Kind::SIGNATURE,
        picture("signature", {400, 160}, "R. Patil", QColor(0x1e, 0x29, 0x3b))));
    shoot(&window, "27_settings_profile_images_" + theme);
    profile->gstin_edit->setText("27AAPFU0939F1ZW");
    // setText does not emit editingFinished, so it is emitted here to run the check that follows a
    // finished edit.
    emit profile->gstin_edit->editingFinished();
    shoot(&window, "27_settings_profile_gstin_refused_" + theme);
    // Reloads the tab so the value typed above does not carry into the later shots.
    profile->refresh_data();
    // Starts at 1 because index 0 is the profile tab already shot. Each tab is named by its index.
    for (int i = 1; i < page->tabs->count(); ++i) {
        page->tabs->setCurrentIndex(i);
        shoot(&window, QStringLiteral("27_settings_tab%1_%2").arg(i).arg(theme));
    }
    // Back on the first tab, so the next pass starts from the same place.
    page->tabs->setCurrentIndex(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Without an output directory the program prints usage and exits with 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const auto base = std::filesystem::temp_directory_path() / "orvessa-screenshots";
    // The base directory is wiped at each start, so every run begins on a fresh database. This
    // run's files stay until the next run removes them.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    // These variables are set before the application object exists, so anything that reads them
    // during start-up sees them. The Argon2 settings are low, which makes each password hash
    // cheaper during setup and sign-in.
    setenv("BASE_DIR", base.c_str(), 1);
    setenv("ARGON2_TIME_COST", "1", 1);
    setenv("ARGON2_MEMORY_KIB", "256", 1);
    setenv("ARGON2_PARALLELISM", "1", 1);

    orv::Application app(argc, argv);
    // The output path is made absolute and created, so the names that shoot() builds work from any
    // directory.
    out_dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out_dir);
    orv::setup_logging(orv::get_settings().LOG_DIR());
    orv::install_interface_fonts();
    // The light theme and an application-wide font are set before any window is built.
    use_theme("light");
    QFont font("Segoe UI", 10);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    // Installed before any window exists, so every prompt during the run goes to SilentPrompts.
    orv::Prompts::set(std::make_shared<SilentPrompts>());

    // A new splash is built in each theme, so its appearance matches the style sheet active when
    // it was created.
    for (const char* theme : THEMES) {
        use_theme(theme);
        orv::SplashScreen splash;
        splash.show();
        splash.set_progress(
            "Loading Accounting & Inventory Engines...", 55,
            "Step 3/5: Initializing GST Invoicing, Stock Ledgers & AES-256 Security Vault...");
        shoot(&splash, QStringLiteral("01_splash_") + theme);
    }

    // The database is set up only after the splash shots and before the wizard.
    orv::init_db();
    orv::Session& session = orv::ScopedSession::current();

    {
        orv::SetupWizard wizard(session);
        wizard.show();
        // Each wizard state is shot in both themes. shoot_both leaves the dark theme current, and
        // the wizard's state is unchanged between the two shots.
        shoot_both(&wizard, "02_wizard_1_company_empty");
        wizard.company_name_edit->setText("Shree Ganesh Hardware & Tools");
        wizard.gstin_edit->setText("27AAPFU0939F1ZW");
        // Two identifiers differing in the last character. The shot names mark the first as
        // refused and the second as accepted, so only the second is left when next() moves on.
        shoot_both(&wizard, "02_wizard_1_company_gstin_refused");
        wizard.gstin_edit->setText("27AAPFU0939F1ZV");
        shoot_both(&wizard, "02_wizard_1_company");
        wizard.next();
        shoot_both(&wizard, "02_wizard_2_address_empty");
        wizard.address_edit->setText("Shop 4, Laxmi Road");
        wizard.city_edit->setText("Pune");
        wizard.postal_code_edit->setText("411030");
        shoot_both(&wizard, "02_wizard_2_address");
        wizard.next();
        shoot_both(&wizard, "02_wizard_3_year");
        const QDate start = wizard.fy_start_edit->date();
        // An end date one day before the start is the refused case. The end is then reset to one
        // year from the start less a day, the last day of a full year.
        wizard.fy_end_edit->setDate(start.addDays(-1));
        shoot_both(&wizard, "02_wizard_3_year_refused");
        wizard.fy_end_edit->setDate(start.addYears(1).addDays(-1));
        wizard.next();
        wizard.admin_username_edit->setText("admin");
        wizard.admin_email_edit->setText("owner@sgtools.example");
        // A five-character password for the short-password shot, replaced by the one used again
        // for sign-in below.
        wizard.admin_password_edit->setText("admin");
        shoot_both(&wizard, "02_wizard_4_admin_short_password");
        wizard.admin_password_edit->setText("admin123");
        shoot_both(&wizard, "02_wizard_4_admin");
        wizard.next();
        shoot_both(&wizard, "02_wizard_5_stores_empty");
        // An account number and an IFSC that the shot name marks as refused, then a different IFSC
        // along with the bank's name and branch.
        wizard.bank_account_number_edit->setText("50200012345678");
        wizard.bank_ifsc_edit->setText("HDFC1000123");
        shoot_both(&wizard, "02_wizard_5_stores_refused");
        wizard.bank_name_edit->setText("HDFC Bank");
        wizard.bank_ifsc_edit->setText("HDFC0000123");
        wizard.bank_branch_edit->setText("Laxmi Road, Pune");
        shoot_both(&wizard, "02_wizard_5_stores");
        // The wizard is finished with accept(). The sign-in with these details and the company
        // lookup below rely on it having stored them.
        wizard.accept();
    }

    std::optional<orv::User> user;
    QString token;
    // shoot_both left the dark theme current, and it is set here explicitly before the dark login
    // shot.
    use_theme("dark");
    {
        orv::LoginDialog login(session);
        login.show();
        shoot(&login, "03_login_dark");
    }
    use_theme("light");
    {
        orv::LoginDialog login(session);
        login.show();
        shoot(&login, "03_login");
        login.password_edit()->setText("wrong");
        // A wrong password is tried first for the error shot.
        login.sign_in_button()->click();
        shoot(&login, "03_login_wrong_password");
        // A failed sign-in makes the next one wait: let the countdown run out.
        QElapsedTimer waited;
        waited.start();
        // Polls in 50 ms slices until the button is enabled again, giving up after 5 seconds. If
        // the wait runs out, the click below may not sign in.
        while (!login.sign_in_button()->isEnabled() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        login.password_edit()->setText("admin123");
        login.sign_in_button()->click();
        // The user and token are read from the dialog after the click. A missing token becomes an
        // empty string.
        user = login.authenticated_user;
        token = login.session_token.value_or(QString());
    }
    // Without a signed-in user nothing else can run, so the program exits with 1.
    if (!user) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    // Both results are dereferenced directly. The wizard's company and its year must exist.
    const auto company = orv::CompanyRepository(session).get_first_active();
    const auto fy = orv::FinancialYearRepository(session).get_current_fy(company->id);

    // The pages the program itself shows, on the trading book seeded below.
    const orv::PageRegistry registry = orv::PageRegistry::standard();
    {
        // A new book: every figure nil, the ring chart empty.
        orv::MainWindow window(session, *user, *company, *fy, token, registry);
        // The first window is shown before any data is seeded and is destroyed at the end of this
        // block. The window built after the seeding then loads the filled book.
        window.show();
        for (const char* theme : THEMES) {
            window.apply_theme(theme);
            window.navigate_to("dashboard");
            shoot(&window, QStringLiteral("04_dashboard_new_book_") + theme);
        }
    }
    // The order matters: purchases look up the products made by the sales seeding, and payments
    // look up its customers.
    seed_sales(session, company->id, fy->id);
    seed_purchases(session, company->id, fy->id);
    seed_payments(session, company->id, fy->id);
    seed_journals(session, company->id, fy->id, fy->start_date);
    {
        orv::MainWindow window(session, *user, *company, *fy, token, registry);
        window.show();
        window.apply_theme("light");
        window.navigate_to("dashboard");
        shoot(&window, "04_main_light");
        // The toast shot is taken while the toast is still on screen, since shoot() waits only
        // about 100 ms.
        orv::show_toast(&window, "Financial Year '2026-27' created & activated!", "success");
        shoot(&window, "04_main_light_toast_selection");
        window.apply_theme("dark");
        shoot(&window, "05_main_dark");
        // Several at once stack instead of covering each other.
        orv::show_toast(&window, "Switched to Dark Theme", "info");
        orv::show_toast(&window, "Invoice INV-0004 saved", "success");
        orv::show_toast(&window, "Stock of Wireless Mouse is low", "warning");
        shoot(&window, "05_main_dark_toast");
        // All toasts are closed before the tour of pages, so none covers a later shot.
        for (auto* toast : window.findChildren<orv::ToastNotification*>()) toast->close();
        // Every page the sidebar offers, in both themes.
        for (const char* theme : THEMES) {
            window.apply_theme(theme);
            for (const QString& name : window.sidebar_pages()) {
                // Pages offered in the sidebar but not built in this window are skipped.
                if (window.page(name) == nullptr) continue;
                window.navigate_to(name);
                shoot(&window, QStringLiteral("14_page_%1_%2").arg(name, theme));
            }
        }

        // Every dialog in this loop is local to one iteration, so each theme pass builds them anew
        // in that theme.
        for (const char* theme : {"light", "dark"}) {
            window.apply_theme(theme);
            const QString t = theme;
            orv::NewFinancialYearDialog fy_dialog(session, company->id, &window);
            fy_dialog.show();
            shoot(&fy_dialog, "06_new_fy_" + t);
            // Index 1 of the profile dialog's tabs is the one the next shot calls password.
            orv::UserProfileDialog profile(session, *user, t == "dark", &window);
            profile.show();
            shoot(&profile, "07_profile_details_" + t);
            profile.tabs->setCurrentIndex(1);
            shoot(&profile, "07_profile_password_" + t);
            // std::nullopt creates a new user. Passing the signed-in user twice edits that user,
            // acting as themselves.
            orv::UserDialog create(session, std::nullopt, *user, &window);
            create.show();
            shoot(&create, "08_user_create_" + t);
            orv::UserDialog edit(session, *user, *user, &window);
            edit.show();
            shoot(&edit, "08_user_edit_" + t);
            // The master dialogs with their checks showing beside the fields.
            orv::PartyDialog party(session, company->id, QStringLiteral("Customer"), &window);
            party.show();
            party.name_edit->setText("Mehta Stores");
            // The shot name marks this identifier as refused in the party dialog.
            party.tax_edit->setText("27AAPFU0939F1ZW");
            shoot(&party, "18_party_dialog_gstin_refused_" + t);
            orv::ProductDialog product(session, company->id, fy->id, std::nullopt, &window);
            product.show();
            product.name_edit->setText("Cordless Drill Machine 18V");
            product.hsn_edit->setText("84672");
            // editingFinished is emitted by hand because setText does not emit it. A negative
            // opening stock is set for the refused shot.
            emit product.hsn_edit->editingFinished();
            product.opening_stock_spin->setValue(-5);
            shoot(&product, "19_product_dialog_refused_" + t);
            shoot_party_and_product_dialogs(window, session, company->id, fy->id, t);
            orv::GlobalSearchDialog search(session, company->id, t == "dark", &window);
            search.show();
            search.input()->setText("sharma");
            // The text is set first and the search is then run directly, so the results are there
            // before the shot.
            search.run_search();
            shoot(&search, "16_search_" + t);
        }
        // The page helpers visit the pages in this order within each theme. Each helper leaves the
        // window on its last page.
        for (const char* theme : {"light", "dark"}) {
            window.apply_theme(theme);
            shoot_sales(window, session, company->id, fy->id, theme);
            shoot_purchases(window, session, company->id, fy->id, theme);
            shoot_payments(window, session, company->id, fy->id, theme);
            shoot_books(window, session, company->id, fy->id, fy->start_date, theme);
            for (const char* name : {"inventory", "customers", "suppliers"}) {
                window.navigate_to(name);
                shoot(&window, QStringLiteral("13_%1_%2").arg(name, theme));
            }
            shoot_report_pages(window, session, company->id, theme);
            shoot_settings(window, company->id, theme);
        }
        // The extra years are added only after every shot above, so those shots show the single
        // working year.
        seed_years(session, company->id, *fy);
        for (const char* theme : THEMES) {
            window.apply_theme(theme);
            shoot_settings_tabs(window, session, company->id, theme);
        }
        for (const char* theme : THEMES) {
            window.apply_theme(theme);
            shoot_backup_dialog(window, company->id, theme);
        }
        for (const char* theme : THEMES) {
            window.apply_theme(theme);
            // A login dialog built with a known user is the lock screen shown over the window, not
            // the first sign-in.
            orv::LoginDialog relock(session, *user, &window);
            relock.show();
            shoot(&relock, QStringLiteral("09_session_locked_") + theme);
        }
        window.close();
    }
    // The session is removed and logging shut down before the normal exit code 0.
    orv::ScopedSession::remove();
    orv::shutdown_logging();
    return 0;
}
