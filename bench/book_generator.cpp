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
#include "app/services/identifier_checks.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/payment_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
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

// A GSTIN that passes every check: the state's code, a PAN made from `n` (the
// fourth letter says what kind of holder: C company, F firm, P person), the
// first registration, "Z" and the check character.
QString gstin_for(const char* state_code, std::int64_t n) {
    static const char kinds[] = {'C', 'F', 'P'};
    const QString pan = QStringLiteral("AA%1%2%3%4%5")
                            .arg(QChar('A' + int(n / 26 % 26)))
                            .arg(QChar(kinds[n % 3]))
                            .arg(QChar('A' + int(n / 676 % 26)))
                            .arg(n % 10000, 4, 10, QLatin1Char('0'))
                            .arg(QChar('A' + int(n % 26)));
    const QString first = QString::fromLatin1(state_code) + pan + QStringLiteral("1Z");
    return first + *gstin_check_character(first);
}

// The customers' kinds, in a cycle of ten: most trade customers are registered
// (in the company's state and in several others), walk-in buyers are not, and
// a few unregistered buyers are in other states.
enum class Buyer { REGISTERED_LOCAL, REGISTERED_OUTSIDE, WALK_IN, UNREGISTERED_OUTSIDE };
constexpr Buyer BUYER_CYCLE[10] = {
    Buyer::REGISTERED_LOCAL, Buyer::UNREGISTERED_OUTSIDE, Buyer::REGISTERED_OUTSIDE,
    Buyer::WALK_IN,          Buyer::REGISTERED_LOCAL,     Buyer::REGISTERED_OUTSIDE,
    Buyer::WALK_IN,          Buyer::REGISTERED_LOCAL,     Buyer::REGISTERED_OUTSIDE,
    Buyer::WALK_IN};

struct OtherState {
    const char* name;
    const char* code;
};
constexpr OtherState OTHER_STATES[] = {
    {"Gujarat", "24"},   {"Karnataka", "29"},      {"Tamil Nadu", "33"}, {"Delhi", "07"},
    {"Telangana", "36"}, {"Madhya Pradesh", "23"}, {"Goa", "30"},        {"West Bengal", "19"},
    {"Rajasthan", "08"}, {"Uttar Pradesh", "09"},
};

// What the shop sells: goods under their HSN codes in the units the return
// reports them in, services under SAC codes, and goods that bear cess.
enum class Rate { GST18, GST12, GST5, CESS };
enum class UnitKind { PCS, NOS, BOX, KGS, MTR, LTR };
struct Line {
    const char* name;
    const char* hsn;
    UnitKind unit;
    Rate rate;
    bool service;
};
constexpr Line GOODS[] = {
    {"Office Chair", "94013000", UnitKind::NOS, Rate::GST18, false},
    {"LED Bulb", "8539", UnitKind::PCS, Rate::GST12, false},
    {"Copper Cable", "854449", UnitKind::MTR, Rate::GST18, false},
    {"Basmati Rice", "1006", UnitKind::KGS, Rate::GST5, false},
    {"Assam Tea", "0902", UnitKind::KGS, Rate::GST5, false},
    {"Bath Soap", "3401", UnitKind::BOX, Rate::GST18, false},
    {"Engine Oil", "2710", UnitKind::LTR, Rate::GST18, false},
    {"Cotton T-Shirt", "6109", UnitKind::PCS, Rate::GST5, false},
    {"Exercise Notebook", "4820", UnitKind::NOS, Rate::GST12, false},
    {"Steel Screws", "7318", UnitKind::KGS, Rate::GST18, false},
    {"Ceramic Tiles", "6907", UnitKind::BOX, Rate::GST18, false},
    {"Ayurvedic Tablets", "3004", UnitKind::BOX, Rate::GST12, false},
};
constexpr Line SERVICES[] = {
    {"Annual Maintenance", "998719", UnitKind::NOS, Rate::GST18, true},
    {"Installation Service", "995461", UnitKind::NOS, Rate::GST18, true},
    {"Transport Charges", "996511", UnitKind::NOS, Rate::GST12, true},
    {"IT Consulting", "998313", UnitKind::NOS, Rate::GST18, true},
};
constexpr Line CESS_GOODS[] = {
    {"Aerated Drink Crate", "2202", UnitKind::BOX, Rate::CESS, false},
    {"Motor Scooter Spares", "8714", UnitKind::NOS, Rate::CESS, false},
};
// The dearest goods: an invoice of a few of them is a large one.
constexpr Line MACHINES[] = {
    {"Diesel Generator", "8502", UnitKind::NOS, Rate::GST18, false},
    {"CNC Lathe", "8458", UnitKind::NOS, Rate::GST18, false},
    {"Industrial Air Compressor", "8414", UnitKind::NOS, Rate::GST18, false},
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
    // The place of supply, and with it the tax split, follows the customer.
    return {.financial_year_id = financial_year_id,
            .customer_id = customers[pick(customers.size())],
            .warehouse_id = warehouse_id,
            .invoice_date = date,
            .items = items};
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
    InventoryService inventory(session);
    const std::int64_t cess_rate =
        TaxationService(session)
            .create_tax_rate(r.company_id, "GST 28% + Cess 12%", Decimal(28), Decimal(14),
                             Decimal(14), Decimal(28), Decimal(12))
            .id;
    const auto rate_id = [&](Rate rate) {
        switch (rate) {
            case Rate::GST18:
                return made.gst18_rate_id;
            case Rate::GST12:
                return made.gst12_rate_id;
            case Rate::GST5:
                return made.gst5_rate_id;
            case Rate::CESS:
                break;
        }
        return cess_rate;
    };
    const std::int64_t numbers = inventory.create_unit(r.company_id, "Numbers", "NOS").id;
    const std::int64_t metres = inventory.create_unit(r.company_id, "Metres", "MTR", true).id;
    const std::int64_t litres = inventory.create_unit(r.company_id, "Litres", "LTR", true).id;
    const auto unit_id = [&](UnitKind kind) {
        switch (kind) {
            case UnitKind::PCS:
                return made.pieces_unit_id;
            case UnitKind::NOS:
                return numbers;
            case UnitKind::BOX:
                return made.box_unit_id;
            case UnitKind::KGS:
                return made.kilograms_unit_id;
            case UnitKind::MTR:
                return metres;
            case UnitKind::LTR:
                break;
        }
        return litres;
    };
    const auto warehouse = made.warehouse_id;
    const auto bank = made.bank_account_id;
    batch->commit();
    batch.emplace(session);

    // `products` are what everyday invoices draw from (goods, services and a
    // few cess goods); `machines` go on the few large invoices only.
    std::vector<std::int64_t> products, machines, customers, suppliers;
    {
        // The shop took its opening stock when its first year began, as a shop
        // that has kept its books here for five years did.
        orv::ClockOverride opening_day(
            std::make_shared<orv::FixedClock>(DateTime(years.front().start, 4)));
        // At least one everyday product stays, however small the book.
        const std::int64_t n_machines = std::min<std::int64_t>(std::size(MACHINES), n_products - 1);
        for (std::int64_t i = 0; i < n_products; ++i) {
            // One product in twenty is a service and one in a hundred bears cess.
            const bool machine = i >= n_products - n_machines;
            const Line& kind = machine        ? MACHINES[n_products - 1 - i]
                               : i % 100 == 5 ? CESS_GOODS[(i / 100) % std::size(CESS_GOODS)]
                               : i % 20 == 3  ? SERVICES[(i / 20) % std::size(SERVICES)]
                                              : GOODS[i % std::size(GOODS)];
            const int price = machine ? 80000 + int(pick(160)) * 1000 : 10 + int(pick(990));
            const Decimal opening = kind.service ? Decimal() : Decimal(machine ? 200 : 50);
            const std::int64_t id =
                inventory
                    .create_product(
                        r.company_id,
                        {.financial_year_id = years.front().id,
                         .name =
                             QStringLiteral("%1 %2").arg(QString::fromLatin1(kind.name)).arg(i + 1),
                         .unit_id = unit_id(kind.unit),
                         .tax_rate_id = rate_id(kind.rate),
                         .purchase_price = Decimal(price * 7 / 10),
                         .selling_price = Decimal(price),
                         .reorder_level = kind.service ? Decimal() : Decimal(5),
                         .opening_quantity = opening,
                         .opening_rate = opening.is_zero() ? Decimal() : Decimal(price * 7 / 10),
                         .warehouse_id = warehouse,
                         .is_service = kind.service,
                         .hsn_code = QString::fromLatin1(kind.hsn)})
                    .id;
            (machine ? machines : products).push_back(id);
            if (i % 500 == 499) {
                batch->commit();
                batch.emplace(session);
            }
        }
        batch->commit();
        batch.emplace(session);
    }
    PartyService parties(session);
    // Buyers in other states without a GSTIN: the large inter-state sales go to them.
    std::vector<std::int64_t> outside_buyers;
    for (std::int64_t i = 0; i < n_customers; ++i) {
        const Buyer kind = BUYER_CYCLE[i % 10];
        const OtherState& other = OTHER_STATES[(i / 10 + i) % std::size(OTHER_STATES)];
        const bool outside =
            kind == Buyer::REGISTERED_OUTSIDE || kind == Buyer::UNREGISTERED_OUTSIDE;
        NewCustomer c{.name = QStringLiteral("Customer %1").arg(i + 1),
                      .phone = QStringLiteral("98%1").arg(10000000 + i),
                      .state = QString::fromLatin1(outside ? other.name : "Maharashtra"),
                      .payment_terms_days = 30};
        if (kind == Buyer::REGISTERED_LOCAL) c.tax_number = gstin_for("27", i);
        if (kind == Buyer::REGISTERED_OUTSIDE) c.tax_number = gstin_for(other.code, i);
        customers.push_back(parties.create_customer(r.company_id, c).id);
        if (kind == Buyer::UNREGISTERED_OUTSIDE) outside_buyers.push_back(customers.back());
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

    // A few large inter-state sales to unregistered buyers and a few cancelled
    // invoices in most months, at any scale.
    const std::int64_t per_month = std::max<std::int64_t>(1, n_invoices * 30 / span);
    const std::int64_t large_every = std::max<std::int64_t>(10, per_month / 2);
    const std::int64_t cancel_every = std::max<std::int64_t>(12, per_month / 3);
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
            NewSalesInvoice data =
                random_sales_invoice(rng, products, customers, year_of(d_inv), warehouse, d_inv);
            if (i_inv % large_every == large_every / 2 && !machines.empty() &&
                !outside_buyers.empty()) {
                // A large sale to an unregistered buyer in another state: one to
                // three machines, from under a lakh to a few lakhs with tax.
                data.customer_id = outside_buyers[pick(outside_buyers.size())];
                data.items = {{.product_id = machines[pick(machines.size())],
                               .quantity = Decimal(1 + pick(3))}};
            }
            const SalesInvoice inv = sales.create_sales_invoice(r.company_id, data);
            if (i_inv % cancel_every == cancel_every / 3) {
                // Raised in error and cancelled the same day, before anything was received.
                orv::ClockOverride same_day(std::make_shared<orv::FixedClock>(DateTime(d_inv, 12)));
                sales.cancel_sales_invoice(r.company_id, inv.id);
                ++r.cancelled;
            }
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
