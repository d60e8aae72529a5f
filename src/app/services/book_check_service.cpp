#include "app/services/book_check_service.h"

#include "app/database/column_types.h"

namespace orv {
namespace {

Decimal ten_thousandths(const DbValue& v) {
    return Decimal::from_parts(value_as_int(v).value_or(0), 4);
}

}  // namespace

std::vector<QString> BookCheckService::verify_books(std::int64_t company_id) {
    std::vector<QString> findings;
    check_journal(company_id, findings);
    check_account_totals(company_id, findings);
    return findings;
}

void BookCheckService::check_journal(std::int64_t company_id, std::vector<QString>& findings) {
    const std::string sql =
        "SELECT e.entry_number, e.total_debit, e.total_credit, count(l.id), " +
        exact_sum_sql("l.debit") + ", " + exact_sum_sql("l.credit") +
        " FROM journal_entries e LEFT JOIN journal_lines l ON l.entry_id = e.id "
        "WHERE e.company_id = ? GROUP BY e.id ORDER BY e.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& row) {
        const QString number = row.text_at(0);
        const Decimal total_debit = decimal_from_db(row[1], 4);
        const Decimal total_credit = decimal_from_db(row[2], 4);
        const auto lines = row.int_at(3);
        const Decimal debit = ten_thousandths(row[4]);
        const Decimal credit = ten_thousandths(row[5]);
        if (lines < 2) {
            findings.push_back(QStringLiteral("Journal entry %1 has %2 line(s); a voucher needs "
                                              "at least two.")
                                   .arg(number)
                                   .arg(lines));
        }
        if (debit != credit) {
            findings.push_back(QStringLiteral("Journal entry %1 is unbalanced: debits %2, "
                                              "credits %3.")
                                   .arg(number, debit.to_qstring(), credit.to_qstring()));
        }
        if (total_debit != debit || total_credit != credit) {
            findings.push_back(QStringLiteral("Journal entry %1 states totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(number, total_debit.to_qstring(), total_credit.to_qstring(),
                                        debit.to_qstring(), credit.to_qstring()));
        }
        return true;
    });
}

void BookCheckService::check_account_totals(std::int64_t company_id,
                                            std::vector<QString>& findings) {
    const std::string sql =
        "SELECT a.code, a.current_debit, a.current_credit, "
        "(SELECT " + exact_sum_sql("debit") + " FROM journal_lines WHERE account_id = a.id), "
        "(SELECT " + exact_sum_sql("credit") + " FROM journal_lines WHERE account_id = a.id) "
        "FROM accounts a WHERE a.company_id = ? ORDER BY a.id";
    session_.for_each(sql, {company_id}, [&](const DbRow& row) {
        const Decimal current_debit = decimal_from_db(row[1], 4);
        const Decimal current_credit = decimal_from_db(row[2], 4);
        const Decimal debit = ten_thousandths(row[3]);
        const Decimal credit = ten_thousandths(row[4]);
        if (current_debit != debit || current_credit != credit) {
            findings.push_back(QStringLiteral("Account %1 keeps running totals %2 / %3 but its "
                                              "lines add up to %4 / %5.")
                                   .arg(row.text_at(0), current_debit.to_qstring(),
                                        current_credit.to_qstring(), debit.to_qstring(),
                                        credit.to_qstring()));
        }
        return true;
    });
}

}  // namespace orv
