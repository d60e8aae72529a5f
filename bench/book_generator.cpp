#include "book_generator.h"

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <openssl/rand.h>

#include "app/database/database_setup.h"
#include "app/database/scoped_session.h"
#include "app/services/company_provisioning.h"
#include "app/services/company_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

QString random_password() {
    unsigned char bytes[12];
    RAND_bytes(bytes, sizeof bytes);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

struct Year {
    std::int64_t id;
    Date start, end;
};

}  // namespace

NewSalesInvoice random_sales_invoice(std::mt19937& rng, const std::vector<std::int64_t>& products,
                                     const std::vector<std::int64_t>& customers,
                                     std::int64_t financial_year_id, std::int64_t warehouse_id,
                                     const Date& date) {
    auto pick = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::int64_t>(0, std::int64_t(n) - 1)(rng);
    };
    std::vector<LineInput> items;
    for (int k = 0; k < 3; ++k) {
        items.push_back({.product_id = products[pick(products.size())],
                         .quantity = Decimal(1 + pick(5)),
                         .discount_percent = Decimal(pick(4) == 0 ? 5 : 0)});
    }
    const auto customer = customers[pick(customers.size())];
    return {.financial_year_id = financial_year_id,
            .customer_id = customer,
            .warehouse_id = warehouse_id,
            .invoice_date = date,
            .items = items,
            .is_interstate = customer % 5 >= 3};
}

BookGenerator::Result BookGenerator::generate() {
    Result r;
    const double s = options_.scale;
    const auto scaled = [s](double n) {
        return std::max<std::int64_t>(1, std::int64_t(n * s + 0.5));
    };
    const std::int64_t n_products = scaled(20000), n_customers = scaled(5000),
                       n_suppliers = scaled(500), n_invoices = scaled(200000),
                       n_bills = scaled(50000), n_payments = scaled(100000);
    auto say = [this](const std::string& text) {
        if (options_.progress) options_.progress(text);
    };
    std::mt19937 rng(options_.seed);
    auto pick = [&rng](std::int64_t n) {
        return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng);
    };

    init_db();
    Session& session = ScopedSession::current();
    const auto masters_started = Clock::now();

    // The company as the first-run wizard sets it up, in its current year,
    // with the four years before it added afterwards.
    const Date today = orv::Clock::current()->today();
    const int last_start_year = today.month() >= 4 ? today.year() : today.year() - 1;
    const auto year_name = [](int y) {
        return QStringLiteral("%1-%2").arg(y).arg((y + 1) % 100, 2, 10, QLatin1Char('0'));
    };
    // The masters are written in units of a few hundred rows, as one import would.
    std::optional<WriteUnit> batch(std::in_place, session);
    r.admin_password =
        options_.admin_password.isEmpty() ? random_password() : options_.admin_password;
    ProvisioningAnswers answers;
    answers.company = {.name = "Benchmark Traders Pvt Ltd",
                       .tax_identifier = "27AABCB9999B1ZC",
                       .state = "Maharashtra"};
    answers.financial_year = {.name = year_name(last_start_year),
                              .start_date = Date(last_start_year, 4, 1),
                              .end_date = Date(last_start_year + 1, 3, 31)};
    answers.administrator = {.username = "admin",
                             .email = "admin@benchmark.example",
                             .password = r.admin_password,
                             .full_name = "Administrator"};
    answers.warehouse_name = "Main Warehouse";
    answers.bank = {.account_name = "Current Account",
                    .bank_name = "State Bank",
                    .account_number = "30012345678",
                    .opening_balance = Decimal(500000)};
    const ProvisionedCompany made = CompanyProvisioning(session).provision(answers);
    r.company_id = made.company_id;
    CompanyService companies(session);
    std::vector<Year> years;
    for (int y = last_start_year - 4; y < last_start_year; ++y) {
        const auto fy = companies.create_financial_year(r.company_id, year_name(y), Date(y, 4, 1),
                                                        Date(y + 1, 3, 31), false);
        years.push_back({fy.id, fy.start_date, fy.end_date});
    }
    years.push_back({made.financial_year_id, answers.financial_year.start_date,
                     answers.financial_year.end_date});
    const std::int64_t rates[] = {made.gst18_rate_id, made.gst12_rate_id, made.gst5_rate_id};
    InventoryService inventory(session);
    const auto warehouse = made.warehouse_id;
    const auto unit = made.pieces_unit_id;
    const auto bank = made.bank_account_id;
    batch->commit();
    batch.emplace(session);

    std::vector<std::int64_t> products, customers, suppliers;
    {
        // The shop took its opening stock when its first year began, as a shop
        // that has kept its books here for five years did.
        orv::ClockOverride opening_day(
            std::make_shared<orv::FixedClock>(DateTime(years.front().start, 4)));
        for (std::int64_t i = 0; i < n_products; ++i) {
            const int price = 10 + int(pick(990));
            products.push_back(
                inventory
                    .create_product(r.company_id, {.financial_year_id = years.front().id,
                                                   .name = QStringLiteral("Product %1").arg(i + 1),
                                                   .unit_id = unit,
                                                   .tax_rate_id = rates[pick(3)],
                                                   .purchase_price = Decimal(price * 7 / 10),
                                                   .selling_price = Decimal(price),
                                                   .reorder_level = Decimal(5),
                                                   .opening_quantity = Decimal(50),
                                                   .opening_rate = Decimal(price * 7 / 10),
                                                   .warehouse_id = warehouse})
                    .id);
            if (i % 500 == 499) {
                batch->commit();
                batch.emplace(session);
            }
        }
        batch->commit();
        batch.emplace(session);
    }
    PartyService parties(session);
    static const char* const states[] = {"Maharashtra", "Maharashtra", "Maharashtra", "Gujarat",
                                         "Karnataka"};
    for (std::int64_t i = 0; i < n_customers; ++i) {
        customers.push_back(
            parties
                .create_customer(r.company_id, {.name = QStringLiteral("Customer %1").arg(i + 1),
                                                .phone = QStringLiteral("98%1").arg(10000000 + i),
                                                .state = states[i % 5],
                                                .payment_terms_days = 30})
                .id);
        if (i % 500 == 499) {
            batch->commit();
            batch.emplace(session);
        }
    }
    for (std::int64_t i = 0; i < n_suppliers; ++i) {
        suppliers.push_back(
            parties
                .create_supplier(r.company_id, {.name = QStringLiteral("Supplier %1").arg(i + 1),
                                                .state = "Maharashtra"})
                .id);
    }
    batch->commit();
    batch.reset();
    r.products = n_products;
    r.customers = n_customers;
    r.suppliers = n_suppliers;
    r.master_seconds = since(masters_started);
    say("masters ready");

    // Documents spread over the five years, in date order, each committed on its own.
    const Date first_day = years.front().start;
    const long long span = first_day.days_until(today) + 1;
    auto year_of = [&years](const Date& d) {
        for (const auto& y : years) {
            if (d >= y.start && d <= y.end) return y.id;
        }
        return years.back().id;
    };
    auto day_for = [&](std::int64_t i, std::int64_t n) { return first_day.add_days(span * i / n); };

    SalesService sales(session);
    PurchaseService purchases(session);
    PaymentService payment_service(session);
    const std::int64_t total = n_invoices + n_bills + n_payments;
    std::int64_t done = 0, next_report = total / 20 + 1;
    std::int64_t i_inv = 0, i_bill = 0, i_pay = 0;
    while (i_inv < n_invoices || i_bill < n_bills || i_pay < n_payments) {
        // The document kind whose next date is earliest goes first.
        const Date d_inv = i_inv < n_invoices ? day_for(i_inv, n_invoices) : Date(9999, 1, 1);
        const Date d_bill = i_bill < n_bills ? day_for(i_bill, n_bills) : Date(9999, 1, 1);
        const Date d_pay = i_pay < n_payments ? day_for(i_pay, n_payments) : Date(9999, 1, 1);
        const auto t0 = Clock::now();
        if (d_bill <= d_inv && d_bill <= d_pay) {
            std::vector<LineInput> items;
            for (int k = 0; k < 3; ++k) {
                items.push_back({.product_id = products[pick(products.size())],
                                 .quantity = Decimal(5 + pick(10))});
            }
            purchases.create_purchase_invoice(r.company_id,
                                              {.financial_year_id = year_of(d_bill),
                                               .supplier_id = suppliers[pick(suppliers.size())],
                                               .warehouse_id = warehouse,
                                               .bill_date = d_bill,
                                               .items = items});
            r.bill_seconds += since(t0);
            ++i_bill;
        } else if (d_inv <= d_pay) {
            sales.create_sales_invoice(
                r.company_id,
                random_sales_invoice(rng, products, customers, year_of(d_inv), warehouse, d_inv));
            r.invoice_seconds += since(t0);
            ++i_inv;
        } else {
            // Parties settle what they owe from time to time (now and then only part
            // of it), so that, as in a going business, most documents are paid and
            // the open ones are the recent few. A fifth of the receipts are in cash;
            // suppliers are paid from the bank.
            const bool receipt = i_pay % 2 == 0;
            const bool cash = receipt && i_pay % 10 == 0;
            const std::int64_t party =
                receipt ? customers[pick(customers.size())] : suppliers[pick(suppliers.size())];
            const Decimal owed = receipt
                                     ? parties.calculate_customer_outstanding(r.company_id, party)
                                     : parties.calculate_supplier_outstanding(r.company_id, party);
            Decimal amount =
                (i_pay % 4 == 1 ? owed * Decimal::parse("0.6") : owed).quantize(0, Rounding::DOWN);
            if (amount.sign() <= 0) amount = Decimal(500 + pick(5000));  // an advance
            const NewPayment p{
                .financial_year_id = year_of(d_pay),
                .party_id = party,
                .payment_date = d_pay,
                .amount = amount,
                .payment_method = cash ? QStringLiteral("Cash") : QStringLiteral("Bank Transfer"),
                .bank_account_id = cash ? std::nullopt : std::optional<std::int64_t>(bank)};
            if (receipt) {
                payment_service.receive_customer_payment(r.company_id, p);
            } else {
                payment_service.make_supplier_payment(r.company_id, p);
            }
            r.payment_seconds += since(t0);
            ++i_pay;
        }
        if (++done >= next_report) {
            say(std::to_string(done * 100 / total) + "% of documents posted");
            next_report += total / 20 + 1;
        }
    }
    r.invoices = n_invoices;
    r.bills = n_bills;
    r.receipts = (n_payments + 1) / 2;
    r.payments = n_payments / 2;
    return r;
}

}  // namespace orv::bench
