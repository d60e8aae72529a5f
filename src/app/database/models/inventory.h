#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/date.h"
#include "app/utils/date_time.h"
#include "app/utils/decimal.h"

namespace orv {

struct ProductCategory : TimestampMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "product_categories";

    std::int64_t id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<std::int64_t> parent_id;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(name, Col("name", "VARCHAR(100)"));
        v(description, Col("description", "VARCHAR(255)"));
        v(parent_id, Col("parent_id").references("product_categories", "SET NULL"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_cat_company_name", {"company_id", "name"}});
    }
};

struct Unit : TimestampMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "units";

    std::int64_t id = 0;
    QString name;
    QString symbol;
    bool allow_decimals = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(name, Col("name", "VARCHAR(50)"));
        v(symbol, Col("symbol", "VARCHAR(20)"));
        v(allow_decimals, Col("allow_decimals"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_unit_company_symbol", {"company_id", "symbol"}});
    }
};

struct Warehouse : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "warehouses";

    std::int64_t id = 0;
    QString code;
    QString name;
    std::optional<QString> address;
    std::optional<QString> contact_person;
    std::optional<QString> phone;
    bool is_default = false;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(code, Col("code", "VARCHAR(50)").index());
        v(name, Col("name", "VARCHAR(150)"));
        v(address, Col("address", "TEXT"));
        v(contact_person, Col("contact_person", "VARCHAR(100)"));
        v(phone, Col("phone", "VARCHAR(50)"));
        v(is_default, Col("is_default"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_warehouse_company_code", {"company_id", "code"}});
    }
};

struct Product : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "products";

    std::int64_t id = 0;
    QString sku;
    std::optional<QString> product_code;
    std::optional<QString> barcode;
    QString name;
    std::optional<QString> description;
    std::optional<std::int64_t> category_id;
    std::int64_t unit_id = 1;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<QString> hsn_code;
    Decimal purchase_price;
    Decimal selling_price;
    Decimal mrp;
    Decimal min_stock;
    Decimal max_stock;
    Decimal reorder_level;
    Decimal opening_quantity;
    Decimal opening_rate;
    Decimal opening_value;
    bool is_service = false;
    std::optional<QString> image_path;
    bool is_active = true;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(sku, Col("sku", "VARCHAR(80)").index());
        v(product_code, Col("product_code", "VARCHAR(80)").index());
        v(barcode, Col("barcode", "VARCHAR(80)").index());
        v(name, Col("name", "VARCHAR(200)").index());
        v(description, Col("description", "TEXT"));
        v(category_id, Col("category_id").references("product_categories", "SET NULL"));
        v(unit_id, Col("unit_id").references("units", "RESTRICT"));
        v(tax_rate_id, Col("tax_rate_id").references("tax_rates", "SET NULL"));
        v(hsn_code, Col("hsn_code", "VARCHAR(20)"));
        v(purchase_price, Col("purchase_price"));
        v(selling_price, Col("selling_price"));
        v(mrp, Col("mrp"));
        v(min_stock, Col("min_stock"));
        v(max_stock, Col("max_stock"));
        v(reorder_level, Col("reorder_level"));
        v(opening_quantity, Col("opening_quantity"));
        v(opening_rate, Col("opening_rate"));
        v(opening_value, Col("opening_value"));
        v(is_service, Col("is_service"));
        v(image_path, Col("image_path", "VARCHAR(500)"));
        v(is_active, Col("is_active"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_product_company_sku", {"company_id", "sku"}});
    }
};

// One movement of stock; rows are appended and never changed.
struct StockLedger : CompanyScopedMixin {
    static constexpr const char* TABLE = "stock_ledger";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    std::int64_t product_id = 0;
    std::int64_t warehouse_id = 0;
    Date transaction_date;
    DateTime created_at;
    QString transaction_type;  // a StockTransactionType text
    QString voucher_type;
    std::optional<std::int64_t> voucher_id;
    std::optional<QString> reference_number;
    Decimal quantity_in;
    Decimal quantity_out;
    Decimal unit_rate;
    Decimal total_value;
    std::optional<QString> batch_number;
    std::optional<QString> narration;
    std::optional<std::int64_t> created_by_user_id;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(product_id, Col("product_id").index().references("products", "RESTRICT"));
        v(warehouse_id, Col("warehouse_id").index().references("warehouses", "RESTRICT"));
        v(transaction_date, Col("transaction_date").index());
        v(created_at, Col("created_at"));
        v(transaction_type, Col("transaction_type", "VARCHAR(50)").index());
        v(voucher_type, Col("voucher_type", "VARCHAR(50)"));
        v(voucher_id, Col("voucher_id"));
        v(reference_number, Col("reference_number", "VARCHAR(100)").index());
        v(quantity_in, Col("quantity_in"));
        v(quantity_out, Col("quantity_out"));
        v(unit_rate, Col("unit_rate"));
        v(total_value, Col("total_value"));
        v(batch_number, Col("batch_number", "VARCHAR(50)"));
        v(narration, Col("narration", "VARCHAR(255)"));
        v(created_by_user_id, Col("created_by_user_id").references("users", "SET NULL"));
    }
    static void constraints(TableDef& t) {
        // A product's movements are found through ix_stock_ledger_product_id and
        // sorted by date where needed: a second index on the product would cost
        // every movement another randomly placed page.
        // The company's newest movements first (the inventory page's ledger) without sorting them
        // all.
        t.indexes.push_back(
            {"ix_stock_ledger_company_date", {"company_id", "transaction_date", "id"}});
    }
};

struct StockAdjustment : TimestampMixin, SoftDeleteMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "stock_adjustments";

    std::int64_t id = 0;
    std::int64_t financial_year_id = 0;
    QString adjustment_number;
    Date adjustment_date;
    std::int64_t warehouse_id = 0;
    std::optional<QString> reason;
    std::optional<QString> narration;
    std::optional<std::int64_t> created_by_user_id;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(financial_year_id,
          Col("financial_year_id").index().references("financial_years", "RESTRICT"));
        v(adjustment_number, Col("adjustment_number", "VARCHAR(50)").index());
        v(adjustment_date, Col("adjustment_date"));
        v(warehouse_id, Col("warehouse_id").references("warehouses", "RESTRICT"));
        v(reason, Col("reason", "VARCHAR(255)"));
        v(narration, Col("narration", "TEXT"));
        v(created_by_user_id, Col("created_by_user_id").references("users", "SET NULL"));
        visit_timestamps(v);
        visit_soft_delete(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_adj_company_number", {"company_id", "adjustment_number"}});
    }
};

struct StockAdjustmentItem {
    static constexpr const char* TABLE = "stock_adjustment_items";

    std::int64_t id = 0;
    std::int64_t adjustment_id = 0;
    std::int64_t product_id = 0;
    Decimal current_quantity;
    Decimal physical_quantity;
    Decimal difference_quantity;
    Decimal unit_cost;
    Decimal total_value;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(adjustment_id, Col("adjustment_id").index().references("stock_adjustments", "CASCADE"));
        v(product_id, Col("product_id").references("products", "RESTRICT"));
        v(current_quantity, Col("current_quantity"));
        v(physical_quantity, Col("physical_quantity"));
        v(difference_quantity, Col("difference_quantity"));
        v(unit_cost, Col("unit_cost"));
        v(total_value, Col("total_value"));
    }
};

}  // namespace orv
