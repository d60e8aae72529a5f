// Takes a picture of every screen of the desktop shell, in light and dark,
// on a throw-away database:  orv_screenshots <output directory>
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
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config/settings.h"
#include "app/config/styles.h"
#include "app/database/database_setup.h"
#include "app/database/models/company.h"
#include "app/database/repositories/company_repository.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/database/repositories/warehouse_repository.h"
#include "app/database/scoped_session.h"
#include "app/services/account_ledger_service.h"
#include "app/services/accounting_service.h"
#include "app/services/auth_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/ui/application.h"
#include "app/ui/dialogs/account_ledger_dialog.h"
#include "app/ui/dialogs/journal_dialog.h"
#include "app/ui/dialogs/login_dialog.h"
#include "app/ui/dialogs/new_bank_dialog.h"
#include "app/ui/dialogs/new_financial_year_dialog.h"
#include "app/ui/dialogs/new_quotation_dialog.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "app/ui/dialogs/setup_wizard.h"
#include "app/ui/dialogs/user_dialog.h"
#include "app/ui/dialogs/user_profile_dialog.h"
#include "app/ui/interface_fonts.h"
#include "app/ui/pages/accounting_page.h"
#include "app/ui/pages/page_registry.h"
#include "app/ui/pages/sales_page.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/splash_screen.h"
#include "app/ui/widgets/stat_card.h"
#include "app/ui/widgets/status_badge.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/ui/windows/main_window.h"
#include "app/utils/logger.h"

namespace {

QString out_dir;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void shoot(QWidget* w, const QString& name) {
    settle();
    const QString path = out_dir + "/" + name + ".png";
    if (!w->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Message boxes answered silently: the screenshots show the windows themselves.
class SilentPrompts : public orv::Prompts {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString& t, const QString& x) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(x));
    }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString open_file_name(QWidget*, const QString&, const QString&) override { return {}; }
};

// A trading book to fill the sales screens: customers within and outside the
// state, goods and a service at different rates, invoices and quotations.
void seed_sales(orv::Session& session, std::int64_t company_id, std::int64_t fy_id) {
    using orv::Decimal;
    orv::TaxationService tax(session);
    std::map<QString, std::int64_t> rates;
    for (const auto& r : tax.get_tax_rates(company_id)) rates[r.name] = r.id;
    const auto warehouse = orv::WarehouseRepository(session).get_default_warehouse(company_id)->id;
    orv::InventoryService inventory(session);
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
    const auto amc = product("Annual Maintenance Contract", "GST 18%", "12000", "0", "0", true);
    orv::PartyService parties(session);
    const auto sharma = parties
                            .create_customer(company_id, {.name = "Sharma Traders",
                                                          .phone = QString("+91 98200 11223"),
                                                          .tax_number = QString("27AAKFS1234M1Z2"),
                                                          .city = QString("Pune"),
                                                          .state = QString("Maharashtra")})
                            .id;
    const auto iyer = parties
                          .create_customer(company_id, {.name = "Iyer Textiles Pvt Ltd",
                                                        .tax_number = QString("33AACCI5678K1Z9"),
                                                        .city = QString("Chennai"),
                                                        .state = QString("Tamil Nadu")})
                          .id;
    const auto kapoor = parties
                            .create_customer(company_id, {.name = "Kapoor Hardware",
                                                          .city = QString("New Delhi"),
                                                          .state = QString("Delhi")})
                            .id;
    session.commit();

    orv::SalesService sales(session);
    const auto line = [](std::int64_t id, const char* qty, const char* discount = "0") {
        return orv::LineInput{.product_id = id,
                              .quantity = Decimal::parse(qty),
                              .discount_percent = Decimal::parse(discount)};
    };
    const orv::Date start(2025, 4, 1);
    sales.create_sales_invoice(company_id, {.financial_year_id = fy_id,
                                            .customer_id = sharma,
                                            .warehouse_id = warehouse,
                                            .invoice_date = start.add_days(20),
                                            .items = {line(laptop, "2", "5"), line(mouse, "2")}});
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
    sales.convert_quotation_to_invoice(company_id, q1.id, warehouse, start.add_days(80));
    session.commit();
}

// The sales page in both tabs and its two dialogs filled in as a user would.
void shoot_sales(orv::MainWindow& window, orv::Session& session, std::int64_t company_id,
                 std::int64_t fy_id, const QString& theme) {
    window.navigate_to("sales");
    auto* page = static_cast<orv::SalesPage*>(window.page("sales"));
    page->tabs->setCurrentIndex(orv::SalesPage::INVOICES_TAB);
    shoot(&window, "10_sales_invoices_" + theme);
    page->tabs->setCurrentIndex(orv::SalesPage::QUOTATIONS_TAB);
    shoot(&window, "10_sales_quotations_" + theme);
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
        choose(t->product_box(t->add_line()), "annual");
        t->focus_cell(1, orv::DocumentLineTable::QUANTITY);
        shoot(&d, "11_invoice_dialog_" + theme);
    }
    {
        orv::NewQuotationDialog d(session, company_id, fy_id, nullptr, &window);
        d.show();
        choose(d.customer_combo, "sharma");
        auto* t = d.line_table;
        choose(t->product_box(0), "copier");
        t->quantity_box(0)->setValue(250);
        t->discount_box(0)->setValue(2.5);
        choose(t->product_box(t->add_line()), "annual");
        d.notes_edit->setPlainText("Supply and on-site support for the Pune office.");
        shoot(&d, "12_quotation_dialog_" + theme);
    }
}

// A few manual vouchers beside the invoices' own, for the books' pages.
void seed_journals(orv::Session& session, std::int64_t company_id, std::int64_t fy_id,
                   const orv::Date& start) {
    orv::AccountingService acc(session);
    const auto id = [&](const char* code) {
        return acc.accounts().get_by_code(company_id, code)->id;
    };
    const auto line = [](std::int64_t account, const char* debit, const char* credit) {
        return orv::JournalLineInput{.account_id = account,
                                     .debit = orv::Decimal::parse(debit),
                                     .credit = orv::Decimal::parse(credit)};
    };
    acc.post_journal_entry(company_id, fy_id, start, "Journal Entry",
                           {line(id("CASH01"), "250000", "0"), line(id("CAP01"), "0", "250000")},
                           QString("CAP-2025-01"), QString("Capital introduced by the proprietor"));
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
    auto* page = static_cast<orv::AccountingPage*>(window.page("accounting"));
    page->tabs->setCurrentIndex(orv::AccountingPage::CHART_TAB);
    shoot(&window, "14_accounting_chart_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::JOURNAL_TAB);
    shoot(&window, "14_accounting_vouchers_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::DAY_BOOK_TAB);
    page->day_from_edit->setDate(QDate(start.year(), start.month(), start.day()));
    page->day_to_edit->setDate(QDate(start.year(), start.month(), start.day()).addDays(90));
    page->day_show_button->click();
    if (auto* item = page->day_book_tree->topLevelItem(1)) item->setExpanded(true);
    shoot(&window, "14_accounting_day_book_" + theme);
    page->tabs->setCurrentIndex(orv::AccountingPage::CHART_TAB);
    {
        orv::JournalDialog d(session, company_id, fy_id, theme == "dark", &window);
        d.show();
        d.add_line_button->click();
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
        shoot(&d, "15_journal_dialog_unbalanced_" + theme);
        d.credit_spin(2)->setValue(100);
        d.note_edit(2)->setText("Top-up from the owner");
        shoot(&d, "15_journal_dialog_balanced_" + theme);
    }
    {
        const auto cash =
            orv::AccountingService(session).accounts().get_by_code(company_id, "CASH01")->id;
        orv::AccountLedgerService ledgers(session);
        const auto [from, to] = ledgers.year_period(company_id, fy_id);
        orv::AccountLedgerDialog d(session, company_id, cash, from, to, &window);
        d.show();
        shoot(&d, "16_ledger_cash_" + theme);
        if (theme == "light") {
            ledgers.print_to_pdf(ledgers.open(company_id, cash, from, to),
                                 out_dir + "/16_ledger_cash.pdf");
        }
    }
    window.navigate_to("banking");
    shoot(&window, "17_banking_" + theme);
    {
        orv::NewBankDialog d(session, company_id, &window);
        d.show();
        d.name_edit->setText("ICICI Current Account");
        d.bank_edit->setText("ICICI Bank");
        d.number_edit->setText("002105001234");
        shoot(&d, "17_new_bank_" + theme);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const auto base = std::filesystem::temp_directory_path() / "orvessa-screenshots";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    setenv("BASE_DIR", base.c_str(), 1);
    setenv("ARGON2_TIME_COST", "1", 1);
    setenv("ARGON2_MEMORY_KIB", "256", 1);
    setenv("ARGON2_PARALLELISM", "1", 1);

    orv::Application app(argc, argv);
    out_dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out_dir);
    orv::setup_logging(orv::get_settings().LOG_DIR());
    orv::install_interface_fonts();
    app.setStyleSheet(orv::get_theme_stylesheet("light"));
    QFont font("Segoe UI", 10);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    orv::Prompts::set(std::make_shared<SilentPrompts>());

    {
        orv::SplashScreen splash;
        splash.show();
        splash.set_progress(
            "Loading Accounting & Inventory Engines...", 55,
            "Step 3/5: Initializing GST Invoicing, Stock Ledgers & AES-256 Security Vault...");
        shoot(&splash, "01_splash");
    }

    orv::init_db();
    orv::Session& session = orv::ScopedSession::current();

    {
        orv::SetupWizard wizard(session);
        wizard.show();
        shoot(&wizard, "02_wizard_1_company");
        wizard.next();
        shoot(&wizard, "02_wizard_2_year");
        wizard.fy_end_edit->setDate(QDate(2025, 3, 31));
        shoot(&wizard, "02_wizard_2_year_refused");
        wizard.fy_end_edit->setDate(QDate(2026, 3, 31));
        wizard.next();
        wizard.admin_password_edit->setText("admin123");
        shoot(&wizard, "02_wizard_3_admin");
        wizard.next();
        shoot(&wizard, "02_wizard_4_stores");
        wizard.accept();
    }

    std::optional<orv::User> user;
    QString token;
    {
        orv::LoginDialog login(session);
        login.show();
        shoot(&login, "03_login");
        login.password_edit()->setText("wrong");
        login.sign_in_button()->click();
        shoot(&login, "03_login_wrong_password");
        // A failed sign-in makes the next one wait: let the countdown run out.
        QElapsedTimer waited;
        waited.start();
        while (!login.sign_in_button()->isEnabled() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        login.password_edit()->setText("admin123");
        login.sign_in_button()->click();
        user = login.authenticated_user;
        token = login.session_token.value_or(QString());
    }
    if (!user) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const auto company = orv::CompanyRepository(session).get_first_active();
    const auto fy = orv::FinancialYearRepository(session).get_current_fy(company->id);

    // The pages the program itself shows, on the trading book seeded below.
    const orv::PageRegistry registry = orv::PageRegistry::standard();
    seed_sales(session, company->id, fy->id);
    seed_journals(session, company->id, fy->id, fy->start_date);
    {
        orv::MainWindow window(session, *user, *company, *fy, token, registry);
        window.show();
        window.navigate_to("dashboard");
        shoot(&window, "04_main_light");
        orv::show_toast(&window, "Financial Year '2026-27' created & activated!", "success");
        shoot(&window, "04_main_light_toast_selection");
        window.apply_theme("dark");
        shoot(&window, "05_main_dark");
        orv::show_toast(&window, "Switched to Dark Theme", "info");
        shoot(&window, "05_main_dark_toast");

        for (const char* theme : {"light", "dark"}) {
            window.apply_theme(theme);
            const QString t = theme;
            orv::NewFinancialYearDialog fy_dialog(session, company->id, &window);
            fy_dialog.show();
            shoot(&fy_dialog, "06_new_fy_" + t);
            orv::UserProfileDialog profile(session, *user, t == "dark", &window);
            profile.show();
            shoot(&profile, "07_profile_details_" + t);
            profile.tabs->setCurrentIndex(1);
            shoot(&profile, "07_profile_password_" + t);
            orv::UserDialog create(session, std::nullopt, *user, &window);
            create.show();
            shoot(&create, "08_user_create_" + t);
            orv::UserDialog edit(session, *user, *user, &window);
            edit.show();
            shoot(&edit, "08_user_edit_" + t);
        }
        for (const char* theme : {"light", "dark"}) {
            window.apply_theme(theme);
            shoot_sales(window, session, company->id, fy->id, theme);
            shoot_books(window, session, company->id, fy->id, fy->start_date, theme);
            for (const char* name : {"inventory", "customers", "suppliers"}) {
                window.navigate_to(name);
                shoot(&window, QStringLiteral("13_%1_%2").arg(name, theme));
            }
        }
        orv::LoginDialog relock(session, *user, &window);
        relock.show();
        shoot(&relock, "09_session_locked");
        window.close();
    }
    orv::ScopedSession::remove();
    orv::shutdown_logging();
    return 0;
}
