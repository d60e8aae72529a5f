// The summary return (GSTR-3B): the set-off of credit against tax, its figures
// on a small fixed book, and both returns tied to the ledger's tax accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <zip.h>

#include "app/services/accounting_service.h"
#include "app/services/gst_return_service.h"
#include "app/services/gst_set_off.h"
#include "app/services/gstr3b_export.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/purchase_service.h"
#include "app/services/sales_service.h"
#include "app/utils/clock.h"
#include "support/provisioned_book.h"
#include "support/trading_test.h"

namespace orv {
namespace {

using enum TaxHead;

HeadAmounts heads(const char* igst, const char* cgst, const char* sgst, const char* cess) {
    HeadAmounts h;
    h[IGST] = Decimal::parse(igst);
    h[CGST] = Decimal::parse(cgst);
    h[SGST] = Decimal::parse(sgst);
    h[CESS] = Decimal::parse(cess);
    return h;
}

std::string text(const HeadAmounts& h) {
    std::string out;
    for (TaxHead t : TAX_HEADS) {
        out += (out.empty() ? "" : " ") + h[t].quantize(2).to_qstring().toStdString();
    }
    return out;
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

TEST(GstSetOff, CreditIsSetOffAsTheLawOrdersWithTheLeastCash) {
    struct Use {
        TaxHead from;
        TaxHead to;
        const char* amount;
    };
    struct Case {
        const char* what;
        HeadAmounts liability;
        HeadAmounts credit;
        std::vector<Use> used;  // every other pair uses nothing
        const char* cash;       // IGST CGST SGST Cess
        const char* carried;
    };
    const Case cases[] = {
        {"IGST credit pays IGST, then part of CGST and SGST",
         heads("100", "50", "50", "0"),
         heads("160", "0", "0", "0"),
         {{IGST, IGST, "100"}, {IGST, CGST, "50"}, {IGST, SGST, "10"}},
         "0.00 0.00 40.00 0.00",
         "0.00 0.00 0.00 0.00"},
        {"IGST credit left over after every head",
         heads("10", "20", "20", "0"),
         heads("100", "0", "0", "0"),
         {{IGST, IGST, "10"}, {IGST, CGST, "20"}, {IGST, SGST, "20"}},
         "0.00 0.00 0.00 0.00",
         "50.00 0.00 0.00 0.00"},
        {"IGST credit first where own credit falls short, then before own credit",
         heads("0", "50", "50", "0"),
         heads("80", "30", "30", "0"),
         {{IGST, CGST, "50"}, {IGST, SGST, "30"}, {SGST, SGST, "20"}},
         "0.00 0.00 0.00 0.00",
         "0.00 30.00 10.00 0.00"},
        {"CGST and SGST credit pay their own head, then IGST, CGST's first",
         heads("100", "20", "20", "0"),
         heads("0", "70", "30", "0"),
         {{CGST, CGST, "20"}, {SGST, SGST, "20"}, {CGST, IGST, "50"}, {SGST, IGST, "10"}},
         "40.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 0.00"},
        {"IGST credit short of IGST: CGST and SGST credit pay the rest",
         heads("100", "10", "10", "0"),
         heads("30", "40", "40", "0"),
         {{IGST, IGST, "30"},
          {CGST, CGST, "10"},
          {SGST, SGST, "10"},
          {CGST, IGST, "30"},
          {SGST, IGST, "30"}},
         "10.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 0.00"},
        {"never CGST credit against SGST",
         heads("0", "0", "100", "0"),
         heads("0", "100", "0", "0"),
         {},
         "0.00 0.00 100.00 0.00",
         "0.00 100.00 0.00 0.00"},
        {"never SGST credit against CGST",
         heads("0", "60", "0", "0"),
         heads("0", "0", "60", "0"),
         {},
         "0.00 60.00 0.00 0.00",
         "0.00 0.00 60.00 0.00"},
        {"cess credit only against cess, and no other credit against cess",
         heads("40", "0", "0", "50"),
         heads("100", "0", "0", "20"),
         {{IGST, IGST, "40"}, {CESS, CESS, "20"}},
         "0.00 0.00 0.00 30.00",
         "60.00 0.00 0.00 0.00"},
        {"cess credit left over pays no other head",
         heads("40", "0", "0", "0"),
         heads("0", "0", "0", "100"),
         {},
         "40.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 100.00"},
        {"nothing owed: all credit carried forward",
         heads("0", "0", "0", "0"),
         heads("5", "6", "7", "8"),
         {},
         "0.00 0.00 0.00 0.00",
         "5.00 6.00 7.00 8.00"},
        {"paise are set off exactly",
         heads("15272.46", "230", "230", "120"),
         heads("540", "97.05", "96.95", "60"),
         {{IGST, IGST, "540"}, {CGST, CGST, "97.05"}, {SGST, SGST, "96.95"}, {CESS, CESS, "60"}},
         "14732.46 132.95 133.05 60.00",
         "0.00 0.00 0.00 0.00"},
        {"a negative figure counts as nothing",
         heads("10", "-5", "0", "0"),
         heads("-3", "0", "0", "0"),
         {},
         "10.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 0.00"},
    };
    for (const auto& c : cases) {
        const TaxSetOff s = set_off_tax(c.liability, c.credit);
        EXPECT_EQ(text(s.cash), c.cash) << c.what;
        EXPECT_EQ(text(s.carried_forward), c.carried) << c.what;
        for (TaxHead from : TAX_HEADS) {
            for (TaxHead to : TAX_HEADS) {
                Decimal expected;
                for (const auto& u : c.used) {
                    if (u.from == from && u.to == to) expected = Decimal::parse(u.amount);
                }
                EXPECT_EQ(s.used_of(from, to), expected)
                    << c.what << ": " << tax_head_name(from).toStdString() << " credit against "
                    << tax_head_name(to).toStdString();
            }
        }
        // What is owed is paid by credit or cash; credit is used or carried.
        for (TaxHead h : TAX_HEADS) {
            Decimal paid = s.cash[h], spent = s.carried_forward[h];
            for (TaxHead other : TAX_HEADS) {
                paid += s.used_of(other, h);
                spent += s.used_of(h, other);
            }
            EXPECT_EQ(paid, s.liability[h]) << c.what;
            EXPECT_EQ(spent, s.credit[h]) << c.what;
        }
    }
}

class GstSummaryReturnTest : public test::TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        const auto& made = *test::provisioned_book();
        scooter = InventoryService(session())
                      .create_product(company_id_, {.financial_year_id = fy_id_,
                                                    .name = "Scooter",
                                                    .unit_id = made.pieces_unit_id,
                                                    .tax_rate_id = cess_rate_,
                                                    .hsn_code = "8711"})
                      .id;
        session().commit();
        PartyService parties(session());
        registered = parties
                         .create_customer(company_id_, {.name = "Sahyadri Stores",
                                                        .tax_number = "27AABCS1234E1ZT",
                                                        .state = "Maharashtra"})
                         .id;
        walk_in_gujarat =
            parties.create_customer(company_id_, {.name = "Sabarmati Walk-in", .state = "Gujarat"})
                .id;
        session().commit();
    }

    static LineInput line(std::int64_t product_id, const char* qty, const char* price) {
        return {.product_id = product_id,
                .quantity = Decimal::parse(qty),
                .unit_price = Decimal::parse(price)};
    }

    SalesInvoice sale(std::int64_t customer, const Date& day, const char* pos,
                      std::vector<LineInput> items) {
        const auto inv = SalesService(session()).create_sales_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .customer_id = customer,
                          .warehouse_id = warehouse_,
                          .invoice_date = day,
                          .items = std::move(items),
                          .is_interstate = QString(pos) != QLatin1String("27"),
                          .place_of_supply = QString(pos)});
        session().commit();
        return inv;
    }

    PurchaseInvoice bill(const Date& day, bool interstate, std::vector<LineInput> items) {
        const auto b = PurchaseService(session()).create_purchase_invoice(
            company_id_, {.financial_year_id = fy_id_,
                          .supplier_id = supplier_,
                          .warehouse_id = warehouse_,
                          .bill_date = day,
                          .items = std::move(items),
                          .is_interstate = interstate});
        session().commit();
        return b;
    }

    // A voucher posted by hand: `amount` debited to `debit`, credited to `credit`.
    JournalEntry journal(const Date& day, const char* debit, const char* credit,
                         const char* amount) {
        AccountingService accounting(session());
        const auto account = [&](const char* code) {
            return accounting.accounts().get_by_code(company_id_, code)->id;
        };
        const auto entry = accounting.post_journal_entry(
            company_id_, fy_id_, day, "Journal",
            {{.account_id = account(debit), .debit = Decimal::parse(amount)},
             {.account_id = account(credit), .credit = Decimal::parse(amount)}});
        session().commit();
        return entry;
    }

    // November 2026, with October's invoice and bill that November may cancel.
    void make_book() {
        october_sale = sale(local_customer_, Date(2026, 10, 28), "27", {line(pen_, "1", "100")});
        october_bill = bill(Date(2026, 10, 29), false, {line(pen_, "2", "50")});
        // Registered, within the state; the untaxed bags are nil-rated.
        sale(registered, Date(2026, 11, 2), "27", {line(pen_, "10", "100"), line(bag_, "2", "50")});
        // Unregistered, inter-state: above the B2CL limit, and a small one.
        sale(outstation_customer_, Date(2026, 11, 6), "29", {line(pen_, "1", "84747")});
        sale(walk_in_gujarat, Date(2026, 11, 10), "24", {line(pen_, "2", "50")});
        sale(local_customer_, Date(2026, 11, 11), "27", {line(scooter, "1", "1000")});
        const auto cancelled_sale =
            sale(local_customer_, Date(2026, 11, 12), "27", {line(pen_, "1", "100")});
        bill(Date(2026, 11, 3), false, {line(pen_, "10", "30")});
        bill(Date(2026, 11, 5), true, {line(pen_, "100", "30")});
        bill(Date(2026, 11, 8), false, {line(scooter, "1", "500")});
        const auto cancelled_bill = bill(Date(2026, 11, 9), false, {line(pen_, "1", "30")});
        SalesService(session()).cancel_sales_invoice(company_id_, cancelled_sale.id);
        PurchaseService(session()).cancel_purchase_invoice(company_id_, cancelled_bill.id);
        session().commit();
    }

    GstTieOut tie_out(const char* period) {
        const GstTieOut t =
            GstReturnService(session()).tie_out(company_id_, *ReturnPeriod::parse(period));
        // Every difference between the books and the returns is accounted for.
        HeadAmounts out_items, in_items;
        for (const auto* list : {&t.reconciling, &t.errors}) {
            for (const auto& item : *list) {
                (item.side == TieOutSide::OUTPUT ? out_items : in_items)[item.head] += item.amount;
            }
        }
        for (TaxHead h : TAX_HEADS) {
            EXPECT_EQ(t.output_ledger[h] - t.output_return[h], out_items[h])
                << period << " output " << tax_head_name(h).toStdString();
            EXPECT_EQ(t.input_ledger[h] - t.input_return[h], in_items[h])
                << period << " input " << tax_head_name(h).toStdString();
        }
        return t;
    }

    static std::string items(const std::vector<TieOutItem>& list) {
        std::string out;
        for (const auto& i : list) {
            out += QStringLiteral("%1 %2 %3 %4 %5 %6 | %7\n")
                       .arg(i.side == TieOutSide::OUTPUT ? "out" : "in", i.document,
                            i.date.to_qstring(), i.voucher, tax_head_name(i.head),
                            i.amount.quantize(2).to_qstring(), i.reason)
                       .toStdString();
        }
        return out;
    }

    std::int64_t scooter = 0, registered = 0, walk_in_gujarat = 0;
    SalesInvoice october_sale;
    PurchaseInvoice october_bill;
};

TEST_F(GstSummaryReturnTest, AMonthsSummaryReturnOnAFixedBook) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_book();

    const Gstr3bReturn r =
        GstReturnService(session()).gstr3b(company_id_, *ReturnPeriod::parse("2026-11"));
    // 3.1(a): pens 1000 + 84747 + 100 and the scooter 1000; the cancelled sale is out.
    EXPECT_EQ(r.outward_taxable.taxable_value.to_qstring(), "86847.00");
    EXPECT_EQ(r.outward_taxable.igst.to_qstring(), "15272.46");  // 15254.46 + 18
    EXPECT_EQ(r.outward_taxable.cgst.to_qstring(), "230.00");    // 90 + 140
    EXPECT_EQ(r.outward_taxable.sgst.to_qstring(), "230.00");
    EXPECT_EQ(r.outward_taxable.cess.to_qstring(), "120.00");
    // 3.1(c): the untaxed bags.
    EXPECT_EQ(r.nil_exempt.taxable_value.to_qstring(), "100.00");
    EXPECT_TRUE(r.nil_exempt.tax().is_zero());
    // 3.2: inter-state to unregistered buyers, by place of supply.
    ASSERT_EQ(r.unregistered_interstate.size(), 2u);
    EXPECT_EQ(r.unregistered_interstate[0].place_of_supply, "24");
    EXPECT_EQ(r.unregistered_interstate[0].taxable_value.to_qstring(), "100.00");
    EXPECT_EQ(r.unregistered_interstate[0].igst.to_qstring(), "18.00");
    EXPECT_EQ(r.unregistered_interstate[1].place_of_supply, "29");
    EXPECT_EQ(r.unregistered_interstate[1].taxable_value.to_qstring(), "84747.00");
    EXPECT_EQ(r.unregistered_interstate[1].igst.to_qstring(), "15254.46");
    // 4(A)(5) and 4(C): three bills; the cancelled one is out.
    EXPECT_EQ(r.bills, 3);
    EXPECT_EQ(text(r.net_itc), "540.00 97.00 97.00 60.00");
    EXPECT_EQ(r.itc_other.taxable_value.to_qstring(), "3800.00");
    // The tax to pay.
    EXPECT_EQ(text(r.set_off.cash), "14732.46 133.00 133.00 60.00");
    EXPECT_EQ(text(r.set_off.carried_forward), "0.00 0.00 0.00 0.00");
    EXPECT_EQ(r.set_off.used_of(IGST, IGST).to_qstring(), "540.00");
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('\n').toStdString();

    // October: only its own documents, none cancelled by then.
    const Gstr3bReturn october =
        GstReturnService(session()).gstr3b(company_id_, *ReturnPeriod::parse("2026-10"));
    EXPECT_EQ(text(october.set_off.liability), "0.00 9.00 9.00 0.00");
    EXPECT_EQ(text(october.net_itc), "0.00 9.00 9.00 0.00");
    EXPECT_EQ(text(october.set_off.cash), "0.00 0.00 0.00 0.00");
}

TEST_F(GstSummaryReturnTest, BothReturnsTieOutToTheTaxAccounts) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_book();

    // The month's documents and their cancellations only: equal, nothing to explain.
    const GstTieOut equal = tie_out("2026-11");
    EXPECT_TRUE(equal.agrees()) << items(equal.errors);
    EXPECT_TRUE(equal.reconciling.empty()) << items(equal.reconciling);
    EXPECT_EQ(text(equal.output_ledger), "15272.46 230.00 230.00 120.00");
    EXPECT_EQ(text(equal.output_return), text(equal.output_ledger));
    EXPECT_EQ(text(equal.input_ledger), "540.00 97.00 97.00 60.00");
    EXPECT_EQ(text(equal.input_return), text(equal.input_ledger));

    // Last month's invoice and bill cancelled this month: reconciling items of
    // November, listed by document; October's returns keep them.
    SalesService(session()).cancel_sales_invoice(company_id_, october_sale.id);
    PurchaseService(session()).cancel_purchase_invoice(company_id_, october_bill.id);
    session().commit();
    const GstTieOut november = tie_out("2026-11");
    EXPECT_TRUE(november.agrees()) << items(november.errors);
    ASSERT_EQ(november.reconciling.size(), 4u) << items(november.reconciling);
    struct Expected {
        TieOutSide side;
        QString document;
        TaxHead head;
        const char* amount;
    };
    const Expected expected[] = {
        {TieOutSide::OUTPUT, october_sale.invoice_number, CGST, "-9.00"},
        {TieOutSide::OUTPUT, october_sale.invoice_number, SGST, "-9.00"},
        {TieOutSide::INPUT, october_bill.bill_number, CGST, "-9.00"},
        {TieOutSide::INPUT, october_bill.bill_number, SGST, "-9.00"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TieOutItem& item = november.reconciling[i];
        EXPECT_EQ(item.side, expected[i].side) << i;
        EXPECT_EQ(item.document, expected[i].document) << i;
        EXPECT_EQ(item.head, expected[i].head) << i;
        EXPECT_EQ(item.amount.quantize(2).to_qstring(), expected[i].amount) << i;
        EXPECT_FALSE(item.voucher.isEmpty()) << i;
    }
    EXPECT_EQ(november.reconciling[0].date, Date(2026, 10, 28));
    EXPECT_EQ(november.reconciling[2].date, Date(2026, 10, 29));
    EXPECT_TRUE(november.reconciling[0].reason.startsWith(
        QStringLiteral("Invoice %1 of 28-10-2026, of another period, was cancelled by credit "
                       "note %2 on 20-11-2026")
            .arg(october_sale.invoice_number, november.reconciling[0].voucher)))
        << november.reconciling[0].reason.toStdString();
    const GstTieOut october = tie_out("2026-10");
    EXPECT_TRUE(october.agrees()) << items(october.errors);
    EXPECT_TRUE(october.reconciling.empty()) << items(october.reconciling);
    EXPECT_EQ(text(october.output_return), "0.00 9.00 9.00 0.00");

    // Vouchers posted by hand to the tax accounts: errors, named by number.
    const JournalEntry output_fix = journal(Date(2026, 11, 15), "SALES01", "CGST_OUT", "50");
    const JournalEntry input_fix = journal(Date(2026, 11, 16), "SGST_IN", "SALES01", "12.5");
    const GstTieOut wrong = tie_out("2026-11");
    EXPECT_FALSE(wrong.agrees());
    ASSERT_EQ(wrong.errors.size(), 2u) << items(wrong.errors);
    EXPECT_EQ(wrong.errors[0].side, TieOutSide::OUTPUT);
    EXPECT_EQ(wrong.errors[0].voucher, output_fix.entry_number);
    EXPECT_EQ(wrong.errors[0].head, CGST);
    EXPECT_EQ(wrong.errors[0].amount.quantize(2).to_qstring(), "50.00");
    EXPECT_EQ(wrong.errors[0].reason,
              QStringLiteral("Journal %1 of 15-11-2026 posts ₹ 50.00 to CGST_OUT: it is no "
                             "invoice of the period nor its cancellation.")
                  .arg(output_fix.entry_number));
    EXPECT_EQ(wrong.errors[1].side, TieOutSide::INPUT);
    EXPECT_EQ(wrong.errors[1].voucher, input_fix.entry_number);
    EXPECT_EQ(wrong.errors[1].head, SGST);
    EXPECT_EQ(wrong.errors[1].amount.quantize(2).to_qstring(), "12.50");
    EXPECT_EQ(wrong.reconciling.size(), 4u);
    // Another month is not touched by them.
    EXPECT_TRUE(tie_out("2026-10").agrees());
}

TEST_F(GstSummaryReturnTest, ADocumentsVoucherThatDisagreesWithItsLinesIsAnError) {
    const auto inv = sale(registered, Date(2026, 11, 2), "27", {line(pen_, "10", "100")});
    const auto b = bill(Date(2026, 11, 3), true, {line(pen_, "10", "30")});
    // Someone changed the posted tax behind the program's back.
    const auto set_line = [&](std::int64_t entry, const char* code, const char* column,
                              const char* amount) {
        session().execute("UPDATE journal_lines SET " + std::string(column) +
                              " = ? WHERE entry_id = ? AND account_id = (SELECT id FROM accounts "
                              "WHERE company_id = ? AND code = ?)",
                          {QString(amount), entry, company_id_, QString(code)});
        session().commit();
    };
    set_line(*inv.journal_entry_id, "CGST_OUT", "credit", "95");
    set_line(*b.journal_entry_id, "IGST_IN", "debit", "0");
    const GstTieOut t = tie_out("2026-11");
    ASSERT_EQ(t.errors.size(), 2u) << items(t.errors);
    EXPECT_EQ(t.errors[0].document, inv.invoice_number);
    EXPECT_EQ(t.errors[0].voucher, inv.invoice_number);  // the voucher takes the invoice's number
    EXPECT_EQ(t.errors[0].head, CGST);
    EXPECT_EQ(t.errors[0].amount.quantize(2).to_qstring(), "5.00");
    EXPECT_EQ(t.errors[0].reason,
              QStringLiteral("Voucher %1 of invoice %1 posts ₹ 95.00 of CGST; its lines carry "
                             "₹ 90.00.")
                  .arg(inv.invoice_number));
    EXPECT_EQ(t.errors[1].side, TieOutSide::INPUT);
    EXPECT_EQ(t.errors[1].document, b.bill_number);
    EXPECT_EQ(t.errors[1].head, IGST);
    EXPECT_EQ(t.errors[1].amount.quantize(2).to_qstring(), "-54.00");

    // Put back, so that the books' own check passes.
    set_line(*inv.journal_entry_id, "CGST_OUT", "credit", "90");
    set_line(*b.journal_entry_id, "IGST_IN", "debit", "54");
    EXPECT_TRUE(tie_out("2026-11").agrees());
}

TEST_F(GstSummaryReturnTest, AnInvoiceCancelledBeforeItsOwnMonthIsReconciledInBoth) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    // Raised ahead for December and cancelled in November: each month's books
    // hold one half, and neither return lists the invoice.
    const auto ahead = sale(local_customer_, Date(2026, 12, 5), "27", {line(pen_, "1", "100")});
    SalesService(session()).cancel_sales_invoice(company_id_, ahead.id);
    session().commit();
    struct Case {
        const char* period;
        const char* amount;
        const char* reason_start;
    };
    const Case cases[] = {
        {"2026-11", "-9.00",
         "Invoice INV-00001 of 05-12-2026, of another period, was cancelled by credit note "},
        {"2026-12", "9.00",
         "Invoice INV-00001 of 05-12-2026 was cancelled on 20-11-2026, before its period: its "
         "return leaves out ₹ 9.00 of CGST."},
    };
    for (const auto& c : cases) {
        const GstTieOut t = tie_out(c.period);
        EXPECT_TRUE(t.agrees()) << c.period << "\n" << items(t.errors);
        EXPECT_TRUE(t.output_return.is_zero()) << c.period;
        ASSERT_EQ(t.reconciling.size(), 2u) << c.period << "\n" << items(t.reconciling);
        EXPECT_EQ(t.reconciling[0].document, ahead.invoice_number) << c.period;
        EXPECT_EQ(t.reconciling[0].head, CGST) << c.period;
        EXPECT_EQ(t.reconciling[0].amount.quantize(2).to_qstring(), c.amount) << c.period;
        EXPECT_TRUE(t.reconciling[0].reason.startsWith(c.reason_start))
            << t.reconciling[0].reason.toStdString();
    }
}

TEST_F(GstSummaryReturnTest, RoundingToThePaisaIsAReconcilingItem) {
    // 18% of 10.005 is 0.9005 of each of CGST and SGST in the books; the
    // return reports 0.90.
    sale(local_customer_, Date(2026, 11, 2), "27", {line(pen_, "1", "10.005")});
    const GstTieOut t = tie_out("2026-11");
    EXPECT_TRUE(t.agrees()) << items(t.errors);
    ASSERT_EQ(t.reconciling.size(), 2u) << items(t.reconciling);
    EXPECT_EQ(t.reconciling[0].head, CGST);
    EXPECT_EQ(t.reconciling[0].amount, Decimal::parse("0.0005"));
    EXPECT_EQ(t.output_return[CGST].to_qstring(), "0.90");
}

TEST_F(GstSummaryReturnTest, TheWorkbookAndThePrintHoldTheReturnAndItsTieOut) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 11, 20), 6));
    ClockOverride fixed(clock);
    make_book();
    // The return is made of documents: a voucher by hand shows only in the tie-out.
    const JournalEntry by_hand = journal(Date(2026, 11, 15), "SALES01", "CGST_OUT", "50");
    GstReturnService service(session());
    const auto period = *ReturnPeriod::parse("2026-11");
    const Gstr3bReturn ret = service.gstr3b(company_id_, period);
    const GstTieOut tie = service.tie_out(company_id_, period);

    const auto dir = std::filesystem::current_path() / "gstr3b-tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / "november.xlsx";
    Gstr3bExport::write_xlsx(ret, &tie, QString::fromStdString(path.string()));
    const std::string workbook = zip_member(path, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheet name=\"GSTR-3B\""), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("<sheet name=\"Tie-out\""), std::string::npos) << workbook;
    const std::string strings = zip_member(path, "xl/sharedStrings.xml");
    std::vector<std::string> shared;
    const std::regex text_re("<t[^>]*>([^<]*)</t>");
    for (std::sregex_iterator it(strings.begin(), strings.end(), text_re), end; it != end; ++it) {
        shared.push_back((*it)[1]);
    }
    // The row that holds a label, and the cells of that row.
    const auto row_cells = [&](const std::string& sheet, const std::string& label) {
        std::vector<std::string> cells;
        const auto at = std::find(shared.begin(), shared.end(), label);
        if (at == shared.end()) return cells;
        const std::string index = std::to_string(at - shared.begin());
        const std::regex row_re("<row[^>]*>(.*?)</row>");
        for (std::sregex_iterator it(sheet.begin(), sheet.end(), row_re), end; it != end; ++it) {
            const std::string row = (*it)[1];
            if (row.find("t=\"s\"><v>" + index + "</v>") == std::string::npos) continue;
            const std::regex cell_re("<c [^>]*?(t=\"s\")?><v>([^<]*)</v>");
            for (std::sregex_iterator c(row.begin(), row.end(), cell_re); c != end; ++c) {
                cells.push_back((*c)[1].matched ? shared.at(std::stoul((*c)[2])) : (*c)[2].str());
            }
        }
        return cells;
    };
    const std::string summary = zip_member(path, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(row_cells(summary, "Tax to pay in cash"),
              (std::vector<std::string>{"Tax to pay in cash", "14732.46", "133", "133", "60"}));
    const std::string tie_sheet = zip_member(path, "xl/worksheets/sheet2.xml");
    const auto error_row = row_cells(tie_sheet, by_hand.entry_number.toStdString());
    ASSERT_GE(error_row.size(), 7u) << tie_sheet;
    EXPECT_EQ(error_row[0], "Error");
    EXPECT_EQ(error_row[5], "CGST");
    EXPECT_EQ(error_row[6], "50");

    // The print: the same lines, the tie-out and what is not covered below.
    const PrintedReport printed = Gstr3bExport::printed(ret, &tie);
    EXPECT_EQ(printed.title, "GSTR-3B");
    EXPECT_EQ(printed.period, "November 2026 · GSTIN 27AAACA1234A1ZK");
    ASSERT_EQ(printed.lines.size(), Gstr3bExport::lines(ret).size());
    const auto cash = std::find_if(printed.lines.begin(), printed.lines.end(), [](const auto& l) {
        return l.cells.value(0) == "Tax to pay in cash";
    });
    ASSERT_NE(cash, printed.lines.end());
    EXPECT_EQ(cash->kind, ReportLineKind::TOTAL);
    EXPECT_EQ(cash->cells, (QStringList{"Tax to pay in cash", "", "₹ 14,732.46", "₹ 133.00",
                                        "₹ 133.00", "₹ 60.00"}));
    ASSERT_FALSE(printed.notes.isEmpty());
    EXPECT_EQ(printed.notes[0], "The returns do not agree with the books: 1 error.");
    EXPECT_TRUE(printed.notes.join('\n').contains(by_hand.entry_number));
    EXPECT_TRUE(printed.notes.last().startsWith("Not covered:"));
    EXPECT_FALSE(render_report_pdf(printed).isEmpty());
}

}  // namespace
}  // namespace orv
