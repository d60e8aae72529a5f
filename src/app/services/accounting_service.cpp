#include "app/services/accounting_service.h"

#include <unordered_map>

#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/repositories/financial_year_repository.h"
#include "app/services/audit_trail.h"
#include "app/services/financial_year_rules.h"
#include "app/services/unbalanced_journal_error.h"
#include "app/services/validation_error.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

struct GroupDef {
    const char* name;
    const char* nature;
    const char* sub_type;
    const char* parent;
};

const GroupDef STANDARD_GROUPS[] = {
    {"Assets", "Asset", "Current Asset", nullptr},
    {"Current Assets", "Asset", "Current Asset", "Assets"},
    {"Fixed Assets", "Asset", "Fixed Asset", "Assets"},
    {"Bank Accounts", "Asset", "Bank", "Current Assets"},
    {"Cash-in-Hand", "Asset", "Cash", "Current Assets"},
    {"Sundry Debtors (Receivables)", "Asset", "Accounts Receivable", "Current Assets"},
    {"Stock-in-Hand", "Asset", "Inventory", "Current Assets"},
    {"Liabilities", "Liability", "Current Liability", nullptr},
    {"Current Liabilities", "Liability", "Current Liability", "Liabilities"},
    {"Sundry Creditors (Payables)", "Liability", "Accounts Payable", "Current Liabilities"},
    {"Duties & Taxes", "Liability", "Taxes Payable", "Current Liabilities"},
    {"Equity / Capital", "Equity", "Capital", nullptr},
    {"Owner Capital", "Equity", "Capital", "Equity / Capital"},
    {"Retained Earnings", "Equity", "Retained Earnings", "Equity / Capital"},
    {"Income", "Income", "Sales Income", nullptr},
    {"Direct Income", "Income", "Sales Income", "Income"},
    {"Indirect Income", "Income", "Indirect Income", "Income"},
    {"Expenses", "Expense", "Purchase Expense", nullptr},
    {"Direct Expenses (COGS)", "Expense", "Purchase Expense", "Expenses"},
    {"Indirect / Operating Expenses", "Expense", "Operating Expense", "Expenses"},
};

struct AccountDef {
    const char* code;
    const char* name;
    const char* group;
};

const AccountDef STANDARD_ACCOUNTS[] = {
    {"CASH01", "Cash", "Cash-in-Hand"},
    {"SALES01", "Sales Account", "Direct Income"},
    {"PUR01", "Purchase Account", "Direct Expenses (COGS)"},
    {"DISC_REC", "Discount Received", "Indirect Income"},
    {"DISC_ALL", "Discount Allowed", "Indirect / Operating Expenses"},
    {"ROUND01", "Round Off", "Indirect / Operating Expenses"},
    {"STOCK01", "Opening Stock", "Stock-in-Hand"},
    {"CGST_OUT", "Output CGST", "Duties & Taxes"},
    {"SGST_OUT", "Output SGST", "Duties & Taxes"},
    {"IGST_OUT", "Output IGST", "Duties & Taxes"},
    {"CGST_IN", "Input CGST", "Duties & Taxes"},
    {"SGST_IN", "Input SGST", "Duties & Taxes"},
    {"IGST_IN", "Input IGST", "Duties & Taxes"},
    {"CAP01", "Shareholder / Owner Capital", "Owner Capital"},
    {"RET_EARN", "Retained Earnings", "Retained Earnings"},
};

}  // namespace

void AccountingService::init_standard_chart_of_accounts(std::int64_t company_id) {
    WriteUnit unit(session_);
    for (const auto& g : STANDARD_GROUPS) {
        std::optional<std::int64_t> parent;
        if (g.parent) parent = groups_.get_by_name(company_id, g.parent)->id;
        _get_or_create_group(company_id, g.name, g.nature, QString(g.sub_type), parent);
    }
    for (const auto& a : STANDARD_ACCOUNTS) {
        const auto group = groups_.get_by_name(company_id, a.group);
        _get_or_create_account(company_id, a.code, a.name, group->id, true);
    }
    unit.commit();
}

AccountGroup AccountingService::_get_or_create_group(std::int64_t company_id, const QString& name,
                                                     const QString& nature,
                                                     const std::optional<QString>& sub_type,
                                                     std::optional<std::int64_t> parent_id) {
    if (auto existing = groups_.get_by_name(company_id, name)) return *existing;
    AccountGroup g;
    g.company_id = company_id;
    g.name = name;
    g.nature = nature;
    g.sub_type = sub_type;
    g.parent_id = parent_id;
    g.is_system = true;
    groups_.add(g);
    return g;
}

Account AccountingService::_get_or_create_account(std::int64_t company_id, const QString& code,
                                                  const QString& name, std::int64_t group_id,
                                                  bool is_system) {
    if (auto existing = accounts_.get_by_code(company_id, code)) return *existing;
    Account a;
    a.company_id = company_id;
    a.code = code;
    a.name = name;
    a.group_id = group_id;
    a.is_system = is_system;
    a.is_active = true;
    accounts_.add(a);
    return a;
}

Account AccountingService::owner_ledger_account(std::int64_t company_id, const QString& code,
                                                const QString& name, std::int64_t group_id,
                                                const Decimal& opening_debit,
                                                const Decimal& opening_credit) {
    WriteUnit unit(session_);
    for (int n = 1;; ++n) {
        const QString want_code = n == 1 ? code : QStringLiteral("%1-%2").arg(code).arg(n);
        const auto existing = accounts_.get_by_code(company_id, want_code);
        if (!existing) {
            Account a;
            a.company_id = company_id;
            a.code = want_code;
            a.name = name;
            // Names are unique per company too: another account may carry this one already.
            for (int k = 2; accounts_.get_by_name(company_id, a.name); ++k) {
                a.name = QStringLiteral("%1 #%2").arg(name).arg(k);
            }
            a.group_id = group_id;
            a.opening_debit = opening_debit.quantize(4);
            a.opening_credit = opening_credit.quantize(4);
            a.is_system = false;
            a.is_active = true;
            accounts_.add(a);
            unit.commit();
            return a;
        }
        if (accounts_.count_owners(existing->id) == 0) {
            unit.commit();
            return *existing;  // nobody's yet: reuse it as it is
        }
    }
}

Decimal AccountingService::net_balance(const Account& account) {
    return net_balance(account, accounts_.nature_of(account));
}

Decimal AccountingService::net_balance(const Account& account,
                                       const std::optional<QString>& group_nature) {
    const QString nature = group_nature.value_or(QStringLiteral("asset")).toLower();
    const Decimal debit = account.opening_debit + account.current_debit;
    const Decimal credit = account.opening_credit + account.current_credit;
    if (nature == QLatin1String("asset") || nature == QLatin1String("expense"))
        return debit - credit;
    return credit - debit;
}

Account AccountingService::require_account(std::int64_t company_id, std::int64_t account_id) {
    const auto row = accounts_.get_including_deleted(account_id);
    if (!row || row->company_id != company_id) {
        throw ValidationError(
            QStringLiteral("Account #%1 does not exist in this company.").arg(account_id));
    }
    if (row->is_deleted) {
        throw ValidationError(QStringLiteral("Account '%1' has been deleted.").arg(row->code));
    }
    return *row;
}

void AccountingService::check_accounts_postable(std::int64_t company_id,
                                                const std::vector<JournalLineInput>& lines) {
    // One read for all the voucher's accounts; the checks then go line by line,
    // as require_account would.
    std::vector<std::int64_t> ids;
    ids.reserve(lines.size());
    for (const auto& line : lines) ids.push_back(line.account_id);
    std::unordered_map<std::int64_t, AccountRepository::PostingState> found;
    for (auto& state : accounts_.posting_states(ids)) found[state.id] = std::move(state);
    for (const auto& line : lines) {
        const auto it = found.find(line.account_id);
        if (it == found.end() || it->second.company_id != company_id) {
            throw ValidationError(
                QStringLiteral("Account #%1 does not exist in this company.").arg(line.account_id));
        }
        if (it->second.is_deleted) {
            throw ValidationError(
                QStringLiteral("Account '%1' has been deleted.").arg(it->second.code));
        }
        if (!it->second.is_active) {
            throw ValidationError(QStringLiteral("Account '%1' is inactive.").arg(it->second.code));
        }
    }
}

JournalTotals journal_totals(const std::vector<JournalLineInput>& lines) {
    JournalTotals t{Decimal::parse("0.0000"), Decimal::parse("0.0000")};
    for (const auto& line : lines) {
        t.debit += line.debit.quantize(4, Rounding::HALF_UP);
        t.credit += line.credit.quantize(4, Rounding::HALF_UP);
    }
    return t;
}

JournalEntry AccountingService::post_journal_entry(
    std::int64_t company_id, std::int64_t financial_year_id, const Date& entry_date,
    const QString& voucher_type, const std::vector<JournalLineInput>& lines,
    const std::optional<QString>& reference_number, const std::optional<QString>& narration,
    const std::optional<QString>& entry_number) {
    if (lines.size() < 2) {
        throw ValidationError("A journal entry must contain at least two lines.");
    }
    std::vector<std::pair<Decimal, Decimal>> amounts;
    amounts.reserve(lines.size());
    for (const auto& line : lines) {
        amounts.emplace_back(line.debit.quantize(4, Rounding::HALF_UP),
                             line.credit.quantize(4, Rounding::HALF_UP));
    }
    const JournalTotals totals = journal_totals(lines);
    const Decimal total_debit = totals.debit;
    const Decimal total_credit = totals.credit;
    if (!totals.balanced()) {
        throw UnbalancedJournalError(
            QStringLiteral("Double-entry accounting error: Total Debit (%1) does not equal Total "
                           "Credit (%2). Difference: %3")
                .arg(total_debit.to_qstring(), total_credit.to_qstring(),
                     (total_debit - total_credit).to_qstring()));
    }

    // Everything is checked before the first write.
    WriteUnit unit(session_);
    const auto fy = FinancialYearRepository(session_).get_by_id(financial_year_id);
    if (!fy || fy->company_id != company_id) {
        throw ValidationError("The financial year does not belong to this company.");
    }
    if (entry_date < fy->start_date || entry_date > fy->end_date) {
        throw ValidationError(
            QStringLiteral("The date %1 is outside the financial year '%2' (%3 to %4).")
                .arg(format_date(entry_date), fy->name, format_date(fy->start_date),
                     format_date(fy->end_date)));
    }
    require_open_year(*fy, entry_date);
    check_accounts_postable(company_id, lines);

    JournalEntry entry;
    entry.company_id = company_id;
    entry.financial_year_id = financial_year_id;
    entry.entry_number =
        (entry_number && !entry_number->isEmpty())
            ? *entry_number
            : numbering_.get_next_number(company_id, voucher_type, financial_year_id);
    entry.entry_date = entry_date;
    entry.voucher_type = voucher_type;
    entry.reference_number = reference_number;
    entry.narration = narration;
    entry.total_debit = total_debit;
    entry.total_credit = total_credit;
    entry.is_posted = true;
    entries_.add(entry);

    for (size_t i = 0; i < lines.size(); ++i) {
        JournalLine jl;
        jl.entry_id = entry.id;
        jl.account_id = lines[i].account_id;
        jl.debit = amounts[i].first;
        jl.credit = amounts[i].second;
        jl.narration = lines[i].narration;
        jl.party_type = lines[i].party_type;
        jl.party_id = lines[i].party_id;
        insert_record(session_, jl);
        accounts_.add_to_totals(jl.account_id, jl.debit, jl.credit);
    }
    log_audit(session_,
              {.action = "Create",
               .module = "Accounting",
               .record_id = QString::number(entry.id),
               .details = QStringLiteral("Posted %1 #%2 (Amount: %3)")
                              .arg(voucher_type, entry.entry_number, total_debit.to_qstring()),
               .user = QStringLiteral("System")});
    unit.commit();
    return entry;
}

}  // namespace orv
