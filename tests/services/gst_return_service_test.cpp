// The outward-supply return (GSTR-1) of a small fixed book: which invoice goes
// to which section, the sums, the portal's JSON and the workbook.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include <zip.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/services/company_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gstr1_export.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"
#include "support/provisioned_book.h"
#include "support/trading_test.h"

namespace orv {
namespace {

const char* const REGISTERED_MH = "27AABCS1234E1ZT";
const char* const REGISTERED_KA = "29AAGCK5678F1Z2";

// Differences between two JSON values, each named by its path ("b2b[0].inv[0].val").
void diff_json(const QJsonValue& expected, const QJsonValue& actual, const QString& path,
               QStringList& out) {
    if (expected.type() != actual.type()) {
        out << QStringLiteral("%1: expected %2, got %3")
                   .arg(path,
                        QString::fromUtf8(
                            QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact)),
                        QString::fromUtf8(
                            QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact)));
        return;
    }
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject(), a = actual.toObject();
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (!a.contains(it.key())) {
                out << QStringLiteral("%1.%2: missing").arg(path, it.key());
            } else {
                diff_json(it.value(), a.value(it.key()), path + QLatin1Char('.') + it.key(), out);
            }
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!e.contains(it.key()))
                out << QStringLiteral("%1.%2: not expected").arg(path, it.key());
        }
    } else if (expected.isArray()) {
        const QJsonArray e = expected.toArray(), a = actual.toArray();
        if (e.size() != a.size()) {
            out << QStringLiteral("%1: %2 entries expected, %3 found")
                       .arg(path)
                       .arg(e.size())
                       .arg(a.size());
        }
        for (qsizetype i = 0; i < std::min(e.size(), a.size()); ++i) {
            diff_json(e[i], a[i], QStringLiteral("%1[%2]").arg(path).arg(i), out);
        }
    } else if (expected != actual) {
        out << QStringLiteral("%1: expected %2, got %3")
                   .arg(path, expected.toVariant().toString(), actual.toVariant().toString());
    }
}

std::string zip_member(const std::filesystem::path& file, const std::string& member) {
    int err = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (archive == nullptr) return {};
    std::string out;
    if (zip_file_t* f = zip_fopen(archive, member.c_str(), 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
        zip_fclose(f);
    }
    zip_close(archive);
    return out;
}

class GstReturnTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        const auto& made = *test::provisioned_book();
        InventoryService inv(session());
        const std::int64_t tray_unit = inv.create_unit(company_id_, "Tray", "TRY").id;
        session().commit();
        pen = product("Pen", gst18_, made.pieces_unit_id, "9608");
        rice = product("Rice", gst5_, made.kilograms_unit_id, "1006");
        scooter = product("Scooter", cess_rate_, made.pieces_unit_id, "8711");
        tray = product("Tray", gst18_, tray_unit, "3924");
        repair = product("Repair", gst18_, made.pieces_unit_id, "998729", true);
        PartyService parties(session());
        sahyadri = parties
                       .create_customer(company_id_, {.name = "Sahyadri Stores",
                                                      .tax_number = QString(REGISTERED_MH),
                                                      .state = "Maharashtra"})
                       .id;
        kaveri = parties
                     .create_customer(company_id_, {.name = "Kaveri Traders",
                                                    .tax_number = QString(REGISTERED_KA),
                                                    .state = "Karnataka"})
                     .id;
        walk_in_gujarat =
            parties.create_customer(company_id_, {.name = "Sabarmati Walk-in", .state = "Gujarat"})
                .id;
        session().commit();
    }

    std::int64_t product(const QString& name, std::int64_t rate, std::int64_t unit,
                         const QString& hsn, bool service = false) {
        const auto id = InventoryService(session())
                            .create_product(company_id_, {.financial_year_id = fy_id_,
                                                          .name = name,
                                                          .unit_id = unit,
                                                          .tax_rate_id = rate,
                                                          .is_service = service,
                                                          .hsn_code = hsn})
                            .id;
        session().commit();
        return id;
    }

    static LineInput line(std::int64_t product_id, const char* qty, const char* price) {
        return {.product_id = product_id,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price)};
    }

    // An invoice whose place of supply is `pos`; inter-state when it is not Maharashtra.
    SalesInvoice sale(std::int64_t year, std::int64_t customer, const Date& day, const char* pos,
                      std::vector<LineInput> items) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = year,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = std::move(items),
                          .is_interstate = QString(pos) != QLatin1String("27"),
                          .place_of_supply = QString(pos)});
        session().commit();
        return inv;
    }

    void cancel(std::int64_t invoice_id) {
        SalesService(session()).cancel_sales_invoice(company_id_, invoice_id);
        session().commit();
    }

    Gstr1Return gstr1(const char* period) {
        return GstReturnService(session()).gstr1(company_id_, *ReturnPeriod::parse(period));
    }

    // The November 2026 book: every section, a service, a cess line, a unit
    // without a GST code, a cancellation inside the month and one of October's
    // invoices cancelled in November.
    void make_november() {
        october = sale(fy_id_, local_customer_, Date(2026, 10, 28), "27", {line(pen, "1", "100")});
        sale(fy_id_, sahyadri, Date(2026, 11, 2), "27",
             {line(pen, "10", "100"), line(rice, "5", "40")});
        sale(fy_id_, kaveri, Date(2026, 11, 4), "29",
             {line(pen, "2", "250"), line(scooter, "1", "1000")});
        sale(fy_id_, outstation_customer_, Date(2026, 11, 6), "29", {line(pen, "1", "84747")});
        sale(fy_id_, outstation_customer_, Date(2026, 11, 7), "29", {line(pen, "1", "84746")});
        sale(fy_id_, local_customer_, Date(2026, 11, 9), "27",
             {line(pen, "3", "100"), line(repair, "1", "500"), line(rice, "2", "40")});
        sale(fy_id_, walk_in_gujarat, Date(2026, 11, 10), "24", {line(tray, "4", "50")});
        const auto cancelled =
            sale(fy_id_, sahyadri, Date(2026, 11, 12), "27", {line(pen, "1", "100")});
        cancel(cancelled.id);
        cancel(october.id);
    }

    std::int64_t pen = 0, rice = 0, scooter = 0, tray = 0, repair = 0;
    std::int64_t sahyadri = 0, kaveri = 0, walk_in_gujarat = 0;
    SalesInvoice october;
};

TEST_F(GstReturnTest, PeriodsAreMonthsOrQuartersOfTheFinancialYear) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* fp;
        const char* label;
    };
    const Case cases[] = {
        {"2026-11", "2026-11-01", "2026-11-30", "112026", "November 2026"},
        {"2024-02", "2024-02-01", "2024-02-29", "022024", "February 2024"},
        {"2026-Q1", "2026-04-01", "2026-06-30", "062026", "Q1 2026-27 (Apr-Jun 2026)"},
        {"2026-Q3", "2026-10-01", "2026-12-31", "122026", "Q3 2026-27 (Oct-Dec 2026)"},
        {"2026-q4", "2027-01-01", "2027-03-31", "032027", "Q4 2026-27 (Jan-Mar 2027)"},
        {" 2099-Q2 ", "2099-07-01", "2099-09-30", "092099", "Q2 2099-00 (Jul-Sep 2099)"},
    };
    for (const auto& c : cases) {
        const auto p = ReturnPeriod::parse(c.text);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->from.to_qstring(), c.from) << c.text;
        EXPECT_EQ(p->to.to_qstring(), c.to) << c.text;
        EXPECT_EQ(p->filing_period(), c.fp) << c.text;
        EXPECT_EQ(p->label(), c.label) << c.text;
        EXPECT_EQ(ReturnPeriod::parse(p->code())->from, p->from) << c.text;
    }
    for (const char* bad : {"2026-13", "2026-00", "2026-Q5", "2026-Q0", "26-11", "2026-1",
                            "2026/11", "", "November", "2016-12"}) {
        EXPECT_FALSE(ReturnPeriod::parse(bad)) << bad;
    }
    EXPECT_EQ(ReturnPeriod::quarter_of(Date(2027, 2, 10)).code(), "2026-Q4");
    EXPECT_EQ(ReturnPeriod::quarter_of(Date(2026, 4, 1)).code(), "2026-Q1");
}

TEST_F(GstReturnTest, UnitsMapToTheGstUnitCodes) {
    struct Case {
        const char* symbol;
        const char* name;
        const char* uqc;  // "" for none
    };
    const Case cases[] = {
        {"PCS", "Pieces", "PCS"}, {"KG", "Kilograms", "KGS"},
        {"BOX", "Box", "BOX"},    {"ltr", "", "LTR"},
        {"", "Metre", "MTR"},     {"Nos", "Numbers", "NOS"},
        {"TRY", "Tray", ""},      {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uqc_for_unit(c.symbol, c.name).value_or(QString()), c.uqc) << c.symbol << c.name;
    }
}

TEST_F(GstReturnTest, AMonthsJsonIsWhatThePortalRulesGive) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_november();

    const Gstr1Return ret = gstr1("2026-11");
    const QByteArray json = Gstr1Export::portal_json(ret);
    QFile file(QStringLiteral(ORV_TEST_FIXTURES_DIR "/gstr1/november_2026.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument expected = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonDocument actual = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    QStringList differences;
    diff_json(expected.object(), actual.object(), QStringLiteral("$"), differences);
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString() << "\n"
                                       << json.toStdString();

    // Amounts as numbers with two decimals; rates as they are.
    EXPECT_TRUE(json.contains("\"val\": 1390.00,")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"qty\": 0.00,"));
    EXPECT_TRUE(json.contains("\"rt\": 18,"));

    EXPECT_EQ(ret.warnings,
              QStringList{QStringLiteral("The unit \"Tray\" has no GST unit quantity code: its "
                                         "quantities are reported under OTH.")});
}

TEST_F(GstReturnTest, AnInvoiceCancelledAfterItsPeriodStaysInItWithAWarning) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_november();

    const Gstr1Return ret = gstr1("2026-10");
    ASSERT_EQ(ret.b2cs.size(), 1u);
    EXPECT_EQ(ret.b2cs[0].place_of_supply, "27");
    EXPECT_EQ(ret.b2cs[0].supply_type, "INTRA");
    EXPECT_EQ(ret.b2cs[0].amounts.taxable_value.to_qstring(), "100.00");
    EXPECT_EQ(ret.b2cs[0].amounts.cgst.to_qstring(), "9.00");
    ASSERT_EQ(ret.documents.size(), 1u);
    EXPECT_EQ(ret.documents[0].from, october.invoice_number);
    EXPECT_EQ(ret.documents[0].total, 1);
    EXPECT_EQ(ret.documents[0].cancelled, 0);
    EXPECT_FALSE(ret.hsn_b2c.empty());
    EXPECT_EQ(ret.warnings,
              QStringList{QStringLiteral("Invoice INV-00001 of 28-10-2026 was cancelled on "
                                         "20-11-2026, after its period ended: it stays in this "
                                         "return; report it through an amendment or a credit "
                                         "note.")});

    // The quarter holds both months: the cancellation falls inside it.
    const Gstr1Return quarter = gstr1("2026-Q3");
    EXPECT_EQ(quarter.period.filing_period(), "122026");
    EXPECT_EQ(quarter.documents[0].total, 8);
    EXPECT_EQ(quarter.documents[0].cancelled, 2);
    EXPECT_EQ(quarter.b2b.size(), 2u);
    EXPECT_EQ(quarter.b2cs.size(), 4u);
}

TEST_F(GstReturnTest, LargeInvoicesToUnregisteredBuyersFollowTheLimitOfTheirDate) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2024, 10, 15), 6));
    ClockOverride fixed(clock);
    const std::int64_t fy_2024 =
        CompanyService(session())
            .create_financial_year(company_id_, "2024-25", Date(2024, 4, 1), Date(2025, 3, 31),
                                   false)
            .id;
    session().commit();
    // Pens at 18%: the price is the taxable value, the total is rounded to the rupee.
    struct Case {
        const char* what;
        Date day;
        const char* pos;
        const char* price;
        const char* total;
        bool large;
    };
    const Case cases[] = {
        {"a rupee above 2.5 lakh in July", Date(2024, 7, 31), "29", "211865", "250001.00", true},
        {"exactly 2.5 lakh in July", Date(2024, 7, 30), "29", "211864", "250000.00", false},
        {"below 2.5 lakh in July", Date(2024, 7, 29), "29", "211863", "249998.00", false},
        {"above 1 lakh in July: the old limit", Date(2024, 7, 28), "29", "84747", "100001.00",
         false},
        {"a rupee above 1 lakh from 1 August", Date(2024, 8, 1), "29", "84747", "100001.00", true},
        {"exactly 1 lakh in August", Date(2024, 8, 2), "29", "84746", "100000.00", false},
        {"below 1 lakh in August", Date(2024, 8, 3), "29", "84745", "99999.00", false},
        {"within the state: never large", Date(2024, 8, 5), "27", "211865", "250001.00", false},
    };
    std::vector<QString> numbers;
    for (const auto& c : cases) {
        const auto customer =
            QString(c.pos) == QLatin1String("27") ? local_customer_ : outstation_customer_;
        const auto inv = sale(fy_2024, customer, c.day, c.pos, {line(pen, "1", c.price)});
        EXPECT_EQ(inv.total_amount.quantize(2).to_qstring(), c.total) << c.what;
        numbers.push_back(inv.invoice_number);
    }

    const Gstr1Return ret = gstr1("2024-Q2");
    std::set<QString> large;
    for (const auto& s : ret.b2cl) {
        EXPECT_EQ(s.place_of_supply, "29");
        for (const auto& inv : s.invoices) large.insert(inv.number);
    }
    Decimal small_taxable;
    for (const auto& r : ret.b2cs) small_taxable += r.amounts.taxable_value;
    Decimal expected_small;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(large.count(numbers[i]) == 1, cases[i].large) << cases[i].what;
        if (!cases[i].large) expected_small += Decimal::parse(cases[i].price);
    }
    EXPECT_EQ(small_taxable, expected_small);
    // Before May 2025 the HSN summary is one list.
    EXPECT_FALSE(ret.hsn_split);
    EXPECT_TRUE(ret.hsn_b2c.empty());
    ASSERT_EQ(ret.hsn_b2b.size(), 1u);
    EXPECT_EQ(ret.hsn_b2b[0].quantity.to_qstring(), "8.00");
    const QByteArray json = Gstr1Export::portal_json(ret);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.value("fp").toString(), "092024");
    EXPECT_TRUE(root.value("hsn").toObject().contains("data")) << json.toStdString();
    EXPECT_FALSE(root.contains("b2b"));
}

TEST_F(GstReturnTest, OldInvoicesWithoutAPlaceOfSupplyTakeTheCustomersState) {
    const auto inv =
        SalesService(session()).create_sales_invoice(company_id_, {.financial_year_id = fy_id_,
                                                                   .customer_id = kaveri,
                                                                   .warehouse_id = warehouse_,
                                                                   .invoice_date = Date(2026, 9, 3),
                                                                   .items = {line(pen, "1", "100")},
                                                                   .is_interstate = true});
    session().commit();
    session().execute("UPDATE sales_invoices SET place_of_supply = NULL WHERE id = ?", {inv.id});
    session().commit();
    const Gstr1Return ret = gstr1("2026-09");
    ASSERT_EQ(ret.b2b.size(), 1u);
    EXPECT_EQ(ret.b2b[0].invoices[0].place_of_supply, "29");
    EXPECT_TRUE(ret.warnings.isEmpty()) << ret.warnings.join('\n').toStdString();

    // Taxed as inter-state (as a build before the place of supply was kept
    // could), while the customer's state makes it the company's own: five are
    // named, the others counted.
    for (int day = 1; day <= 7; ++day) {
        const auto id =
            SalesService(session())
                .create_sales_invoice(company_id_, {.financial_year_id = fy_id_,
                                                    .customer_id = local_customer_,
                                                    .warehouse_id = warehouse_,
                                                    .invoice_date = Date(2026, 8, unsigned(day)),
                                                    .items = {line(pen, "1", "100")},
                                                    .place_of_supply = "29"})
                .id;
        session().commit();
        session().execute("UPDATE sales_invoices SET place_of_supply = NULL WHERE id = ?", {id});
        session().commit();
    }
    const Gstr1Return august = gstr1("2026-08");
    ASSERT_EQ(august.warnings.size(), 6);
    EXPECT_EQ(august.warnings[0],
              "Invoice INV-00002 was taxed as an inter-state sale, but its place of supply (27) "
              "makes it intra-state: check it before filing.");
    EXPECT_EQ(august.warnings[5],
              "2 more invoices were taxed otherwise than their place of supply makes them: check "
              "them before filing.");
    // The place of supply decides the supply type.
    ASSERT_EQ(august.b2cs.size(), 1u);
    EXPECT_EQ(august.b2cs[0].supply_type, "INTRA");
}

TEST_F(GstReturnTest, ProductsWithoutACodeAreNamedInOneWarning) {
    const auto& made = *test::provisioned_book();
    std::vector<LineInput> items;
    for (const char* name : {"Bolt", "Nut", "Washer", "Rivet", "Screw", "Anchor", "Clamp"}) {
        items.push_back(line(product(name, gst18_, made.pieces_unit_id, ""), "1", "10"));
    }
    sale(fy_id_, local_customer_, Date(2026, 9, 3), "27", items);
    const Gstr1Return ret = gstr1("2026-09");
    EXPECT_EQ(ret.warnings,
              QStringList{QStringLiteral(
                  "7 products have no HSN/SAC code (Anchor, Bolt, Clamp, Nut, Rivet and 2 more): "
                  "enter one on each product; their lines are listed without a code.")});
    // Lines without a code are summed under an empty one.
    ASSERT_EQ(ret.hsn_b2c.size(), 1u);
    EXPECT_EQ(ret.hsn_b2c[0].amounts.taxable_value.to_qstring(), "70.00");
}

TEST_F(GstReturnTest, TheWorkbookHasOneSheetPerSectionInTheToolsColumnOrder) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_november();
    const Gstr1Return ret = gstr1("2026-11");
    const auto dir = std::filesystem::current_path() / "gstr1-tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / "november.xlsx";
    Gstr1Export::write_xlsx(ret, QString::fromStdString(path.string()));

    const std::string workbook = zip_member(path, "xl/workbook.xml");
    std::vector<std::string> sheets;
    const std::regex sheet_name("<sheet name=\"([^\"]+)\"");
    for (std::sregex_iterator it(workbook.begin(), workbook.end(), sheet_name), end; it != end;
         ++it) {
        sheets.push_back((*it)[1]);
    }
    EXPECT_EQ(sheets,
              (std::vector<std::string>{"b2b", "b2cl", "b2cs", "hsn(b2b)", "hsn(b2c)", "docs"}));

    // Sheet 1 (b2b): headers, then one row per invoice and rate.
    const std::string strings = zip_member(path, "xl/sharedStrings.xml");
    std::vector<std::string> shared;
    const std::regex text("<t[^>]*>([^<]*)</t>");
    for (std::sregex_iterator it(strings.begin(), strings.end(), text), end; it != end; ++it) {
        shared.push_back((*it)[1]);
    }
    auto cell = [&](const std::string& sheet, const std::string& ref) -> std::string {
        std::smatch m;
        const std::regex re("<c r=\"" + ref + "\"([^>]*)><v>([^<]*)</v>");
        if (!std::regex_search(sheet, m, re)) return "";
        const bool shared_string = m[1].str().find("t=\"s\"") != std::string::npos;
        return shared_string ? shared.at(std::stoul(m[2])) : m[2].str();
    };
    const std::string b2b = zip_member(path, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(cell(b2b, "A1"), "GSTIN/UIN of Recipient");
    EXPECT_EQ(cell(b2b, "K1"), "Rate");
    EXPECT_EQ(cell(b2b, "M1"), "Cess Amount");
    EXPECT_EQ(cell(b2b, "A2"), REGISTERED_MH);
    EXPECT_EQ(cell(b2b, "D2"), "02-Nov-2026");
    EXPECT_EQ(cell(b2b, "E2"), "1390");
    EXPECT_EQ(cell(b2b, "F2"), "27-Maharashtra");
    EXPECT_EQ(cell(b2b, "K2"), "5");
    EXPECT_EQ(cell(b2b, "A5"), REGISTERED_KA);
    EXPECT_EQ(cell(b2b, "M5"), "120");
    EXPECT_EQ(cell(b2b, "A6"), "");

    const std::string hsn_b2c = zip_member(path, "xl/worksheets/sheet5.xml");
    EXPECT_EQ(cell(hsn_b2c, "C3"), "OTH-OTHERS");
    EXPECT_EQ(cell(hsn_b2c, "E4"), "200355.74");  // 169793 + 30508.74 + 27 + 27
    EXPECT_EQ(cell(hsn_b2c, "C5"), "NA");
    const std::string docs = zip_member(path, "xl/worksheets/sheet6.xml");
    EXPECT_EQ(cell(docs, "A2"), "Invoices for outward supply");
    EXPECT_EQ(cell(docs, "B2"), "INV-00002");
    EXPECT_EQ(cell(docs, "E2"), "1");
}

}  // namespace
}  // namespace orv
