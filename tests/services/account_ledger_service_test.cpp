/*
 * Tests the account ledger service on a test company's books. open builds a ledger for one account
 * and period, and its opening and closing are checked against the trial balance. page reads the
 * ledger's lines in slices, with the caller carrying the cursor and the running balance from one
 * page to the next. vouchers lists whole vouchers newest first by a date-and-id cursor. The
 * exports are checked by reading them back: the XLSX through libzip and regular expressions, the
 * CSV as text, and the PDF through the pdftotext tool.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <zip.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "app/database/models/account.h"
#include "app/database/record_mapping.h"
#include "app/services/account_ledger_service.h"
#include "app/services/accounting_service.h"
#include "app/services/report_service.h"
#include "app/services/validation_error.h"
#include "app/utils/clock.h"
#include "support/books_test.h"

namespace orv {
namespace {

// The books of a company with vouchers on CASH01 spread over several months
// (month ends, mid-month days, one day with several vouchers), an opening
// balance on the cash account and a deleted voucher that no report counts.
class AccountLedgerTest : public test::BooksTest {
protected:
    // The opening debit of 1000 on CASH01 is set directly in the table, and every balance worked
    // out below starts from it.
    void SetUp() override {
        BooksTest::SetUp();
        cash_ = account_id("CASH01");
        capital_ = account_id("CAP01");
        WriteUnit unit(session());
        session().execute("UPDATE accounts SET opening_debit = 1000 WHERE id = ?", {cash_});
        unit.commit();
    }

    // Each voucher is posted and committed in its own unit of work; the returned id lets a caller
    // reach the voucher afterwards, as post_spread does for the one it deletes.
    std::int64_t post(const Date& date, std::vector<JournalLineInput> lines,
                      const char* narration = nullptr) {
        WriteUnit unit(session());
        const auto e = AccountingService(session()).post_journal_entry(
            company_id_, fy_id_, date, "Journal Entry", lines, std::nullopt,
            narration ? std::optional<QString>(narration) : std::nullopt);
        unit.commit();
        return e.id;
    }
    // The credit side is left at its default Decimal, so each line carries an amount on one side
    // only.
    JournalLineInput dr(std::int64_t account, const char* amount) {
        return {.account_id = account, .debit = Decimal::parse(amount)};
    }
    JournalLineInput cr(std::int64_t account, const char* amount) {
        return {.account_id = account, .credit = Decimal::parse(amount)};
    }
    // A spread of vouchers on the cash account.
    void post_spread() {
        const auto sales = account_id("SALES01");
        // In posting order the live vouchers are numbered JV-00001 to JV-00007, so the 17 May pair
        // are JV-00004 (300.00) and JV-00005 (0.10); later tests rely on these numbers.
        post(Date(2026, 4, 1), {dr(cash_, "500.00"), cr(capital_, "500.00")}, "Capital brought in");
        post(Date(2026, 4, 30), {dr(cash_, "120.25"), cr(sales, "120.25")});
        post(Date(2026, 5, 1), {dr(sales, "20.00"), cr(cash_, "20.00")});
        post(Date(2026, 5, 17), {dr(cash_, "300.00"), cr(sales, "200.00"), cr(capital_, "100.00")});
        post(Date(2026, 5, 17), {dr(cash_, "0.10"), cr(sales, "0.10")});
        post(Date(2026, 5, 31), {dr(capital_, "75.50"), cr(cash_, "75.50")});
        post(Date(2026, 7, 9), {dr(cash_, "999.99"), cr(capital_, "999.99")});
        // Posted last and then marked deleted in the table, so it takes an id and a number, yet
        // its 5000 must show in no ledger, voucher list or trial balance figure.
        const auto gone = post(Date(2026, 5, 20), {dr(cash_, "5000"), cr(capital_, "5000")});
        WriteUnit unit(session());
        session().execute("UPDATE journal_entries SET is_deleted = 1 WHERE id = ?", {gone});
        unit.commit();
    }
    // Debit minus credit of the account in the trial balance at `date`.
    Decimal trial_balance_figure(std::int64_t account, const Date& date) {
        for (const auto& row : ReportService(session()).get_trial_balance(company_id_, date).rows) {
            if (row.account_id == account) return row.debit - row.credit;
        }
        return Decimal();
    }
    // Every row of the ledger read in pages of `size`.
    std::vector<AccountLedgerRow> read_all(AccountLedgerService& service,
                                           const AccountLedger& ledger, int size) {
        std::vector<AccountLedgerRow> rows;
        std::optional<AccountLedgerCursor> cursor;
        Decimal balance = ledger.opening;
        // Each page starts from the balance the previous one ended on, so running balances
        // continue across pages; a page with no next cursor is the last.
        do {
            auto page = service.page(ledger, cursor, balance, size);
            EXPECT_LE(int(page.rows.size()), size);
            rows.insert(rows.end(), page.rows.begin(), page.rows.end());
            balance = page.balance_after;
            cursor = page.next;
        } while (cursor);
        return rows;
    }
    // The account's live line ids in ledger order, straight from the tables.
    std::vector<std::int64_t> expected_line_ids(std::int64_t account, const Date& from,
                                                const Date& to) {
        std::vector<std::int64_t> ids;
        // This is the order the ledger must follow: entry date, then voucher id, then line id.
        // Deleted vouchers are left out and both ends of the period are included.
        for (const auto& r : session().query(
                 "SELECT l.id FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id "
                 "WHERE l.account_id = ? AND e.is_deleted = 0 AND e.entry_date BETWEEN ? AND ? "
                 "ORDER BY e.entry_date, e.id, l.id",
                 {account, from.to_qstring(), to.to_qstring()})) {
            ids.push_back(r.int_at(0));
        }
        return ids;
    }

    std::int64_t cash_ = 0, capital_ = 0;
};

TEST_F(AccountLedgerTest, OpeningPlusLinesIsClosingIsTheTrialBalanceFigure) {
    post_spread();
    AccountLedgerService service(session());
    struct Case {
        Date from, to;
        int lines;
    };
    // Whole months, ragged ends on both sides, a single day, and a period with no lines.
    const Case cases[] = {
        {Date(2026, 4, 1), Date(2027, 3, 31), 7}, {Date(2026, 4, 1), Date(2026, 4, 30), 2},
        {Date(2026, 4, 2), Date(2026, 5, 17), 4}, {Date(2026, 5, 17), Date(2026, 5, 17), 2},
        {Date(2026, 5, 18), Date(2026, 7, 8), 1}, {Date(2026, 6, 1), Date(2026, 6, 30), 0},
        {Date(2026, 5, 2), Date(2026, 8, 31), 4},
    };
    // Line counts by case: 2 April to 17 May holds 30 April, 1 May and the two of 17 May, so 4. 18
    // May to 8 July holds only 31 May, because the deleted voucher of 20 May drops out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.to_iso() + " to " + c.to.to_iso());
        const auto ledger = service.open(company_id_, cash_, c.from, c.to);
        // The opening is the trial balance figure on the day before the period starts, so for a
        // period from 1 April it is the 1000 set in SetUp.
        EXPECT_EQ(ledger.opening, trial_balance_figure(cash_, c.from.add_days(-1)));
        EXPECT_EQ(ledger.closing, trial_balance_figure(cash_, c.to));
        // Pages of three split the whole year's seven lines into 3, 3 and 1, so each case also
        // tests that the balance carries across pages.
        const auto rows = read_all(service, ledger, 3);
        ASSERT_EQ(int(rows.size()), c.lines);
        Decimal balance = ledger.opening, debit, credit;
        for (const auto& r : rows) {
            balance += r.line.debit - r.line.credit;
            debit += r.line.debit;
            credit += r.line.credit;
            EXPECT_EQ(r.balance, balance);
        }
        EXPECT_EQ(debit, ledger.period_debit);
        EXPECT_EQ(credit, ledger.period_credit);
        EXPECT_EQ(balance, ledger.closing);
    }
    // The whole year: 1000 opening + 500 + 120.25 - 20 + 300 + 0.10 - 75.50 + 999.99.
    EXPECT_EQ(service.open(company_id_, cash_, Date(2026, 4, 1), Date(2027, 3, 31)).closing,
              Decimal::parse("2824.84"));
}

TEST_F(AccountLedgerTest, LinesNameTheOtherSideAndCarryTheirNarration) {
    post_spread();
    AccountLedgerService service(session());
    const auto ledger = service.open(company_id_, cash_, Date(2026, 4, 1), Date(2026, 5, 17));
    // With no cursor and no size given, the first page holds all five lines from 1 April to 17
    // May.
    const auto rows = service.page(ledger, std::nullopt, ledger.opening).rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].line.other_account, "Shareholder / Owner Capital");
    EXPECT_EQ(rows[0].line.narration, "Capital brought in");
    EXPECT_EQ(rows[0].line.entry_number, "JV-00001");
    EXPECT_EQ(rows[0].line.voucher_type, "Journal Entry");
    // rows[2] is the 1 May voucher, in which cash is credited, so its other side is the debited
    // sales account.
    EXPECT_EQ(rows[2].line.other_account, "Sales Account");
    // Two accounts on the credit side: the larger one first.
    EXPECT_EQ(rows[3].line.other_account, "Sales Account (+1 more)");
    // balance_text shows a positive balance as Dr, a negative one by its size as Cr, and zero with
    // no side. The first row's 1,500.00 is the 1000 opening plus the 500 brought in.
    EXPECT_EQ(AccountLedgerService::balance_text(rows[0].balance), "₹ 1,500.00 Dr");
    EXPECT_EQ(AccountLedgerService::balance_text(Decimal::parse("-20")), "₹ 20.00 Cr");
    EXPECT_EQ(AccountLedgerService::balance_text(Decimal()), "₹ 0.00");
}

TEST_F(AccountLedgerTest, RefusesAnotherCompanysAccountAndABackwardPeriod) {
    const auto other = make_other_company();
    const auto foreign = account_id("CASH01", other);
    AccountLedgerService service(session());
    // Three refusals: an account of another company, a period whose start comes after its end, and
    // a voucher of this company requested under the other one.
    EXPECT_THROW(service.open(company_id_, foreign, Date(2026, 4, 1), Date(2026, 5, 1)),
                 ValidationError);
    EXPECT_THROW(service.open(company_id_, cash_, Date(2026, 5, 2), Date(2026, 5, 1)),
                 ValidationError);
    EXPECT_THROW(
        service.voucher(other, post(Date(2026, 4, 2), {dr(cash_, "1"), cr(capital_, "1")})),
        ValidationError);
}

// A busy account is read through the vouchers' date index; a quiet one through
// its own lines. Both must give every line once, in order, whatever the page size.
TEST_F(AccountLedgerTest, PagingGivesEveryLineOnceInOrderForBusyAndQuietAccounts) {
    // The day offset (i * 7) % 120 visits every offset from 0 to 119, that is 1 April to 29 July,
    // before repeating. Sales is debited 2100 times, and the quiet account is credited only when i
    // is a multiple of 150, 14 times in all.
    const auto sales = account_id("SALES01");
    const auto quiet = account_id("PUR01");
    {
        WriteUnit unit(session());
        AccountingService acc(session());
        for (int i = 0; i < 2100; ++i) {
            // Several vouchers a day over four months, some days with none, and
            // the quiet account in every 150th.
            const Date day = Date(2026, 4, 1).add_days((i * 7) % 120);
            const auto other = i % 150 == 0 ? quiet : capital_;
            acc.post_journal_entry(company_id_, fy_id_, day, "Journal Entry",
                                   {dr(sales, "1.01"), cr(other, "1.01")});
        }
        unit.commit();
    }
    AccountLedgerService service(session());
    for (const auto account : {sales, quiet}) {
        // The quiet account's lines fall on offsets 0, 90, 60 and 30 in turn: 1 April, 30 June, 31
        // May and 1 May. The 9 May to 20 June period therefore holds three lines, all on 31 May.
        for (const auto& [from, to] : {std::pair{Date(2026, 4, 1), Date(2027, 3, 31)},
                                       std::pair{Date(2026, 5, 9), Date(2026, 6, 20)}}) {
            const auto ledger = service.open(company_id_, account, from, to);
            const auto expected = expected_line_ids(account, from, to);
            for (const int size : {1, 7, 200, 5000}) {
                // Page size 1 is skipped wherever more than 100 lines are expected, as for sales,
                // but still runs for the quiet account.
                if (size == 1 && expected.size() > 100) continue;
                SCOPED_TRACE(std::to_string(account) + " page " + std::to_string(size));
                const auto rows = read_all(service, ledger, size);
                std::vector<std::int64_t> ids;
                for (const auto& r : rows) ids.push_back(r.line.line_id);
                EXPECT_EQ(ids, expected);
                ASSERT_FALSE(rows.empty());
                // The last row's running balance must reach the ledger's closing figure, whatever
                // the page size.
                EXPECT_EQ(rows.back().balance, ledger.closing);
            }
        }
    }
}

TEST_F(AccountLedgerTest, VouchersComeNewestFirstInPagesWithinTheRange) {
    post_spread();
    AccountLedgerService service(session());
    std::vector<QString> numbers;
    std::optional<VoucherCursor> cursor;
    // Pages of two are read until one comes back short. The cursor is the date and id of the last
    // voucher shown, so the next page starts after it; here five vouchers give pages of 2, 2 and
    // 1.
    for (;;) {
        const auto page =
            service.vouchers(company_id_, Date(2026, 4, 30), Date(2026, 5, 31), cursor, 2);
        for (const auto& v : page) numbers.push_back(v.entry_number);
        if (page.size() < 2) break;
        cursor = VoucherCursor{page.back().entry_date, page.back().id};
    }
    // The deleted voucher of 20 May is left out; the two of 17 May, higher id first.
    EXPECT_EQ(numbers,
              (std::vector<QString>{"JV-00006", "JV-00005", "JV-00004", "JV-00003", "JV-00002"}));
    // Newest first puts the lower-id voucher of 17 May last, so back() is JV-00004: cash debited
    // 300.00 against sales 200.00 and capital 100.00, with cash's line first.
    const auto view = service.voucher(
        company_id_,
        service.vouchers(company_id_, Date(2026, 5, 17), Date(2026, 5, 17), std::nullopt, 10)
            .back()
            .id);
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.lines[0].account_code, "CASH01");
    EXPECT_EQ(view.lines[0].debit, Decimal::parse("300"));
    EXPECT_EQ(view.voucher.total_credit, Decimal::parse("300"));
}

// Members of an XLSX as text.
std::string zip_member(const QString& file, const char* member) {
    // Reads one archive member whole, in 4096-byte chunks. An archive that will not open, or a
    // missing member, gives an empty string.
    int err = 0;
    zip_t* archive = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &err);
    if (archive == nullptr) return {};
    std::string out;
    if (zip_file_t* f = zip_fopen(archive, member, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
        zip_fclose(f);
    }
    zip_close(archive);
    return out;
}

// The cells of sheet1 row by row, shared strings resolved.
std::vector<std::vector<std::string>> sheet_rows(const QString& file) {
    const std::string shared = zip_member(file, "xl/sharedStrings.xml");
    std::vector<std::string> strings;
    // A cell of type s holds an index into this list, so strings are kept in document order. The
    // regex dot does not cross line breaks, so a string element spread over lines is not matched.
    const std::regex si("<si>.*?<t[^>]*>(.*?)</t>.*?</si>");
    for (std::sregex_iterator it(shared.begin(), shared.end(), si), end; it != end; ++it)
        strings.push_back((*it)[1]);
    const std::string sheet = zip_member(file, "xl/worksheets/sheet1.xml");
    std::vector<std::vector<std::string>> rows;
    const std::regex row_re("<row [^>]*>(.*?)</row>");
    const std::regex cell_re("<c r=\"([A-Z]+)[0-9]+\"([^>]*)>(?:<v>(.*?)</v>)?</c>");
    for (std::sregex_iterator r(sheet.begin(), sheet.end(), row_re), end; r != end; ++r) {
        const std::string body = (*r)[1];
        std::vector<std::string> cells(9);
        for (std::sregex_iterator c(body.begin(), body.end(), cell_re); c != end; ++c) {
            const int col = (*c)[1].str()[0] - 'A';
            std::string v = (*c)[3];
            if ((*c)[2].str().find("t=\"s\"") != std::string::npos) v = strings.at(std::stoi(v));
            if (col < 9) cells[col] = v;
        }
        rows.push_back(cells);
    }
    return rows;
}

QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    // Waits up to 60000 ms and returns only standard output; if the tool cannot start, the text is
    // empty and the checks on it fail.
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(AccountLedgerTest, ExportAndPrintReadBackWithOpeningLinesAndClosing) {
    post_spread();
    AccountLedgerService service(session());
    // May alone has an opening of 1620.25 (1000 + 500 + 120.25). JV-00003 to JV-00006 bring debits
    // of 300.00 and 0.10 and credits of 20.00 and 75.50, so the totals are 300.10 and 95.50 and
    // the closing is 1620.25 + 300.10 - 95.50 = 1824.85.
    const auto ledger = service.open(company_id_, cash_, Date(2026, 5, 1), Date(2026, 5, 31));
    const auto dir = std::filesystem::current_path() / "ledger-export";
    std::filesystem::create_directories(dir);
    const QString xlsx = QString::fromStdString((dir / "cash.xlsx").string());
    service.export_to_excel(ledger, xlsx);
    // Columns by index: 0 date, 1 voucher number, 3 the opening or closing label, 4 other account,
    // 5 debit, 6 credit, 7 balance, 8 side. Numbers appear in their shortest written form, such as
    // 20 and 300.1.
    const auto rows = sheet_rows(xlsx);
    ASSERT_EQ(rows.size(), 7u);  // header, opening, four lines, closing
    EXPECT_EQ(rows[0][0], "Date");
    EXPECT_EQ(rows[0][7], "Balance (₹)");
    EXPECT_EQ(rows[1][3], "Opening Balance");
    EXPECT_EQ(rows[1][7], "1620.25");  // 1000 + 500 + 120.25
    EXPECT_EQ(rows[1][8], "Dr");
    EXPECT_EQ(rows[2][1], "JV-00003");
    EXPECT_EQ(rows[2][6], "20");
    EXPECT_EQ(rows[3][4], "Sales Account (+1 more)");
    EXPECT_EQ(rows[6][3], "Closing Balance");
    EXPECT_EQ(rows[6][5], "300.1");
    EXPECT_EQ(rows[6][6], "95.5");
    EXPECT_EQ(rows[6][7], "1824.85");

    const QString csv = QString::fromStdString((dir / "cash.csv").string());
    service.export_to_csv(ledger, csv);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CR LF; the closing line carries the period's last day in day-month-year form.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[6].startsWith("31-05-2026,,,Closing Balance,,300.1,95.5,1824.85,Dr"))
        << lines[6].toStdString();

    const QString pdf = QString::fromStdString((dir / "cash.pdf").string());
    service.print_to_pdf(ledger, pdf);
    const QString text = run_tool("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    EXPECT_TRUE(text.contains("Acme Traders")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ledger Account: Cash (CASH01)"));
    EXPECT_TRUE(text.contains("Period: 01-05-2026 to 31-05-2026"));
    EXPECT_TRUE(text.contains(QRegularExpression("Opening Balance\\s+1,620.25 Dr")));
    // In the printout, amounts have thousands separators and two places: JV-00004's row ends on
    // 1,900.25, which is 1620.25 - 20 + 300.
    EXPECT_TRUE(text.contains(QRegularExpression("JV-00004.*300.00\\s+1,900.25 Dr")));
    EXPECT_TRUE(
        text.contains(QRegularExpression("Closing Balance\\s+300.10\\s+95.50\\s+1,824.85 Dr")));
}

TEST_F(AccountLedgerTest, APrintedLedgerOfManyLinesNumbersItsPages) {
    {
        WriteUnit unit(session());
        AccountingService acc(session());
        // 150 vouchers of 10 each, one a day from 1 April, are enough lines to need several
        // printed pages. Being the only vouchers posted, they run from JV-00001 to JV-00150.
        for (int i = 0; i < 150; ++i) {
            acc.post_journal_entry(company_id_, fy_id_, Date(2026, 4, 1).add_days(i),
                                   "Journal Entry", {dr(cash_, "10"), cr(capital_, "10")});
        }
        unit.commit();
    }
    AccountLedgerService service(session());
    const auto ledger = service.open(company_id_, cash_, Date(2026, 4, 1), Date(2027, 3, 31));
    const auto dir = std::filesystem::current_path() / "ledger-export";
    std::filesystem::create_directories(dir);
    const QString pdf = QString::fromStdString((dir / "long.pdf").string());
    service.print_to_pdf(ledger, pdf);
    const QString text = run_tool("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    EXPECT_TRUE(text.contains("Page 1 of ")) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains("JV-00150"));
    // Debits of 150 × 10 = 1,500.00 on top of the 1000 opening give a closing of 2,500.00 Dr.
    EXPECT_TRUE(
        text.contains(QRegularExpression("Closing Balance\\s+1,500.00\\s+0.00\\s+2,500.00 Dr")));
}

}  // namespace
}  // namespace orv
