/*
 * Shared setup for the sales UI tests: trading books pinned to 15 June 2026 with an administrator,
 * a viewer and a cashier, plus helpers that post stock, invoices and quotations through the
 * services and read them back. Each posting helper commits the session, so a page built afterwards
 * loads the new rows. pick drives a SearchableComboBox through its line edit, as typing does. The
 * clock override lives from SetUp to TearDown and is dropped before the base tear-down runs.
 */
#pragma once

#include <memory>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include "app/database/record_mapping.h"
#include "app/database/repositories/product_repository.h"
#include "app/database/repositories/user_repository.h"
#include "app/services/auth_service.h"
#include "app/services/inventory_service.h"
#include "app/services/sales_service.h"
#include "app/ui/access_control.h"
#include "app/ui/widgets/searchable_combo_box.h"
#include "app/utils/clock.h"
#include "support/trading_test.h"

namespace orv::test {

// Types into a search box the way a user does and leaves it.
inline void pick(SearchableComboBox* box, const QString& typed) {
    // Clearing first makes the typed text replace an earlier choice instead of being appended to
    // it.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), typed);
    // The completer popup is hidden so no open list is left over the widgets the caller touches
    // next; settle then runs on the typed text alone.
    if (box->completer() != nullptr) box->completer()->popup()->hide();
    box->settle();
}

// Trading books with an administrator, a viewer and a cashier, on a fixed day.
class SalesFixture : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        // Pins "today" to 15 June 2026, which is after every document date the helpers below use
        // (1, 10 and 12 June).
        clock_ = std::make_unique<ClockOverride>(
            std::make_shared<FixedClock>(DateTime(Date(2026, 6, 15), 6)));
        add_users(session(), "Admin", {"Viewer", "Cashier"});
    }
    void TearDown() override {
        // Reset before the base tear-down, undoing SetUp in reverse order.
        clock_.reset();
        TradingTest::TearDown();
    }

    // The lookup result is dereferenced, so the username must be one of the users added in SetUp.
    std::shared_ptr<AccessControl> access(const QString& username = "admin") {
        return std::make_shared<AccessControl>(
            session(), *UserRepository(session()).get_by_username(username));
    }
    QString sku(std::int64_t product) {
        return ProductRepository(session()).get_by_id(product)->sku;
    }
    // The quantity is a decimal string such as "10". Each call adds a purchase of that many units
    // at rate 300, dated 1 June, to the fixture's warehouse.
    void stock_up(std::int64_t product, const char* quantity) {
        InventoryService(session()).record_stock_movement(company_id_,
                                                          {.financial_year_id = fy_id_,
                                                           .product_id = product,
                                                           .warehouse_id = warehouse_,
                                                           .transaction_date = Date(2026, 6, 1),
                                                           .transaction_type = "Purchase In",
                                                           .voucher_type = "Purchase Invoice",
                                                           .quantity_in = Decimal::parse(quantity),
                                                           .unit_rate = Decimal(300)});
        session().commit();
    }
    // Dated 10 June, with one line. Only product and quantity are passed, so the rate and tax come
    // from the service's own defaults for the product.
    SalesInvoice invoice(std::int64_t customer, std::int64_t product, const char* qty = "1") {
        auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = Date(2026, 6, 10),
                          .items = {{.product_id = product, .quantity = Decimal::parse(qty)}}});
        session().commit();
        return inv;
    }
    // The single line gives no quantity, and there is no warehouse, so both are left to the
    // service.
    Quotation quotation(std::int64_t customer, std::int64_t product) {
        auto q = SalesService(session()).create_quotation(company_id_,
                                                          {.financial_year_id = fy_id_,
                                                           .customer_id = customer,
                                                           .quotation_date = Date(2026, 6, 12),
                                                           .items = {{.product_id = product}}});
        session().commit();
        return q;
    }
    // The filter has no is_deleted condition, so soft-deleted invoices are returned too; the tests
    // read is_deleted from them.
    std::optional<SalesInvoice> invoice_by_id(std::int64_t id) {
        return select_first<SalesInvoice>(session(), "WHERE id = ?", {id});
    }
    std::optional<Quotation> quotation_by_id(std::int64_t id) {
        return select_first<Quotation>(session(), "WHERE id = ?", {id});
    }

    // Held only between SetUp and TearDown.
    std::unique_ptr<ClockOverride> clock_;
};

}  // namespace orv::test
