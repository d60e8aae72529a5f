#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QString>

#include "app/services/sales_service.h"

namespace orv::bench {

// Builds a realistic company book through the real services, each document its
// own committed unit of work, in the BASE_DIR the process was started with.
// At scale 1.0: 5 financial years, 200,000 sales invoices of 3 lines, 50,000
// purchase bills, 100,000 receipts and payments, 20,000 products, 5,000 customers.
// The sales make a full GST return: registered customers of several states,
// walk-in buyers, large inter-state sales to unregistered buyers, services under
// SAC codes, cess goods and a few invoices cancelled in most months.
class BookGenerator {
public:
    struct Options {
        double scale = 1.0;
        QString admin_password;  // empty: a random one, reported in the result
        std::uint32_t seed = 20261214;
        std::function<void(const std::string&)> progress;
    };
    struct Result {
        std::int64_t company_id = 0;
        QString admin_password;
        std::int64_t invoices = 0, bills = 0, receipts = 0, payments = 0;
        std::int64_t cancelled = 0;  // of the invoices
        std::int64_t products = 0, customers = 0, suppliers = 0;
        double invoice_seconds = 0, bill_seconds = 0, payment_seconds = 0, master_seconds = 0;
    };

    explicit BookGenerator(Options options) : options_(std::move(options)) {}
    Result generate();

private:
    Options options_;
};

// A sales invoice of three random lines (quantities 1 to 5, a quarter of the
// lines at 5% discount) to a random customer, as the generated book holds them;
// its place of supply is left to the customer's state.
NewSalesInvoice random_sales_invoice(std::mt19937& rng, const std::vector<std::int64_t>& products,
                                     const std::vector<std::int64_t>& customers,
                                     std::int64_t financial_year_id, std::int64_t warehouse_id,
                                     const Date& date);

}  // namespace orv::bench
