#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/database/mixins.h"
#include "app/database/table_def.h"
#include "app/utils/decimal.h"

namespace orv {

// A GST slab: a total rate with its central, state, integrated and cess parts.
struct TaxRate : TimestampMixin, CompanyScopedMixin {
    static constexpr const char* TABLE = "tax_rates";

    std::int64_t id = 0;
    QString name;
    QString tax_type = QStringLiteral("GST");
    Decimal rate_percent;
    Decimal cgst_percent;
    Decimal sgst_percent;
    Decimal igst_percent;
    Decimal cess_percent;
    bool is_active = true;
    bool is_default = false;

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        visit_company(v);
        v(name, Col("name", "VARCHAR(100)"));
        v(tax_type, Col("tax_type", "VARCHAR(50)"));
        v(rate_percent, Col("rate_percent", "NUMERIC(6, 3)"));
        v(cgst_percent, Col("cgst_percent", "NUMERIC(6, 3)"));
        v(sgst_percent, Col("sgst_percent", "NUMERIC(6, 3)"));
        v(igst_percent, Col("igst_percent", "NUMERIC(6, 3)"));
        v(cess_percent, Col("cess_percent", "NUMERIC(6, 3)"));
        v(is_active, Col("is_active"));
        v(is_default, Col("is_default"));
        visit_timestamps(v);
    }
    static void constraints(TableDef& t) {
        t.uniques.push_back({"uq_tax_company_name", {"company_id", "name"}});
    }
};

struct HSNCode : TimestampMixin {
    static constexpr const char* TABLE = "hsn_codes";

    std::int64_t id = 0;
    QString code;
    std::optional<QString> description;
    QString type = QStringLiteral("HSN");
    Decimal default_gst_rate = Decimal(18);

    template <class V>
    void visit(V& v) {
        v(id, Col("id").primary_key());
        v(code, Col("code", "VARCHAR(20)").index().unique());
        v(description, Col("description", "VARCHAR(255)"));
        v(type, Col("type", "VARCHAR(10)"));
        v(default_gst_rate, Col("default_gst_rate", "NUMERIC(6, 3)"));
        visit_timestamps(v);
    }
};

}  // namespace orv
