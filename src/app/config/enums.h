#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace orv {

// Closed vocabularies stored in the database as their display texts.
// EnumInfo<E>::items lists each member with its stored text, in order.
template <class E>
struct EnumInfo;

template <class E>
QString to_text(E value) {
    for (const auto& [member, text] : EnumInfo<E>::items) {
        if (member == value) return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return {};
}

template <class E>
std::optional<E> enum_from_text(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view wanted(utf8.constData(), size_t(utf8.size()));
    for (const auto& [member, stored] : EnumInfo<E>::items) {
        if (stored == wanted) return member;
    }
    return std::nullopt;
}

template <class E>
std::vector<E> enum_values() {
    std::vector<E> out;
    for (const auto& item : EnumInfo<E>::items) out.push_back(item.first);
    return out;
}

template <class E>
QStringList enum_texts() {
    QStringList out;
    for (const auto& item : EnumInfo<E>::items) out << to_text(item.first);
    return out;
}

#define ORV_ENUM_INFO(E, N)                                               \
    template <>                                                           \
    struct EnumInfo<E> {                                                  \
        static const std::array<std::pair<E, std::string_view>, N> items; \
    };                                                                    \
    inline const std::array<std::pair<E, std::string_view>, N> EnumInfo<E>::items

enum class AppTheme { LIGHT, DARK, SYSTEM };
ORV_ENUM_INFO(AppTheme, 3){
    {{AppTheme::LIGHT, "light"}, {AppTheme::DARK, "dark"}, {AppTheme::SYSTEM, "system"}}};

enum class UserRoleType {
    SUPER_ADMIN,
    ADMINISTRATOR,
    ACCOUNTANT,
    SALES_MANAGER,
    PURCHASE_MANAGER,
    INVENTORY_MANAGER,
    CASHIER,
    VIEWER
};
ORV_ENUM_INFO(UserRoleType, 8){{{UserRoleType::SUPER_ADMIN, "Super Admin"},
                                {UserRoleType::ADMINISTRATOR, "Administrator"},
                                {UserRoleType::ACCOUNTANT, "Accountant"},
                                {UserRoleType::SALES_MANAGER, "Sales Manager"},
                                {UserRoleType::PURCHASE_MANAGER, "Purchase Manager"},
                                {UserRoleType::INVENTORY_MANAGER, "Inventory Manager"},
                                {UserRoleType::CASHIER, "Cashier"},
                                {UserRoleType::VIEWER, "Viewer"}}};

enum class AccountType { ASSET, LIABILITY, EQUITY, INCOME, EXPENSE };
ORV_ENUM_INFO(AccountType, 5){{{AccountType::ASSET, "Asset"},
                               {AccountType::LIABILITY, "Liability"},
                               {AccountType::EQUITY, "Equity"},
                               {AccountType::INCOME, "Income"},
                               {AccountType::EXPENSE, "Expense"}}};

enum class AccountSubType {
    CURRENT_ASSET,
    FIXED_ASSET,
    CASH,
    BANK,
    ACCOUNTS_RECEIVABLE,
    INVENTORY,
    CURRENT_LIABILITY,
    LONG_TERM_LIABILITY,
    ACCOUNTS_PAYABLE,
    TAXES_PAYABLE,
    CAPITAL,
    RETAINED_EARNINGS,
    DIRECT_INCOME,
    INDIRECT_INCOME,
    SALES_INCOME,
    DIRECT_EXPENSE,
    INDIRECT_EXPENSE,
    PURCHASE_EXPENSE,
    OPERATING_EXPENSE
};
ORV_ENUM_INFO(AccountSubType, 19){{{AccountSubType::CURRENT_ASSET, "Current Asset"},
                                   {AccountSubType::FIXED_ASSET, "Fixed Asset"},
                                   {AccountSubType::CASH, "Cash"},
                                   {AccountSubType::BANK, "Bank"},
                                   {AccountSubType::ACCOUNTS_RECEIVABLE, "Accounts Receivable"},
                                   {AccountSubType::INVENTORY, "Inventory"},
                                   {AccountSubType::CURRENT_LIABILITY, "Current Liability"},
                                   {AccountSubType::LONG_TERM_LIABILITY, "Long Term Liability"},
                                   {AccountSubType::ACCOUNTS_PAYABLE, "Accounts Payable"},
                                   {AccountSubType::TAXES_PAYABLE, "Taxes Payable"},
                                   {AccountSubType::CAPITAL, "Capital"},
                                   {AccountSubType::RETAINED_EARNINGS, "Retained Earnings"},
                                   {AccountSubType::DIRECT_INCOME, "Direct Income"},
                                   {AccountSubType::INDIRECT_INCOME, "Indirect Income"},
                                   {AccountSubType::SALES_INCOME, "Sales Income"},
                                   {AccountSubType::DIRECT_EXPENSE, "Direct Expense"},
                                   {AccountSubType::INDIRECT_EXPENSE, "Indirect Expense"},
                                   {AccountSubType::PURCHASE_EXPENSE, "Purchase Expense"},
                                   {AccountSubType::OPERATING_EXPENSE, "Operating Expense"}}};

enum class VoucherType {
    SALES_INVOICE,
    PURCHASE_INVOICE,
    PAYMENT_RECEIPT,
    SUPPLIER_PAYMENT,
    JOURNAL_ENTRY,
    CONTRA,
    DEBIT_NOTE,
    CREDIT_NOTE,
    STOCK_ADJUSTMENT,
    OPENING_BALANCE
};
ORV_ENUM_INFO(VoucherType, 10){{{VoucherType::SALES_INVOICE, "Sales Invoice"},
                                {VoucherType::PURCHASE_INVOICE, "Purchase Invoice"},
                                {VoucherType::PAYMENT_RECEIPT, "Payment Receipt"},
                                {VoucherType::SUPPLIER_PAYMENT, "Supplier Payment"},
                                {VoucherType::JOURNAL_ENTRY, "Journal Entry"},
                                {VoucherType::CONTRA, "Contra"},
                                {VoucherType::DEBIT_NOTE, "Debit Note"},
                                {VoucherType::CREDIT_NOTE, "Credit Note"},
                                {VoucherType::STOCK_ADJUSTMENT, "Stock Adjustment"},
                                {VoucherType::OPENING_BALANCE, "Opening Balance"}}};

enum class InvoiceStatus { DRAFT, CONFIRMED, PARTIALLY_PAID, PAID, CANCELLED, OVERDUE };
ORV_ENUM_INFO(InvoiceStatus, 6){{{InvoiceStatus::DRAFT, "Draft"},
                                 {InvoiceStatus::CONFIRMED, "Confirmed"},
                                 {InvoiceStatus::PARTIALLY_PAID, "Partially Paid"},
                                 {InvoiceStatus::PAID, "Paid"},
                                 {InvoiceStatus::CANCELLED, "Cancelled"},
                                 {InvoiceStatus::OVERDUE, "Overdue"}}};

enum class OrderStatus { DRAFT, CONFIRMED, PROCESSING, COMPLETED, CANCELLED };
ORV_ENUM_INFO(OrderStatus, 5){{{OrderStatus::DRAFT, "Draft"},
                               {OrderStatus::CONFIRMED, "Confirmed"},
                               {OrderStatus::PROCESSING, "Processing"},
                               {OrderStatus::COMPLETED, "Completed"},
                               {OrderStatus::CANCELLED, "Cancelled"}}};

enum class StockTransactionType {
    PURCHASE_IN,
    PURCHASE_RETURN_OUT,
    SALES_OUT,
    SALES_RETURN_IN,
    TRANSFER_IN,
    TRANSFER_OUT,
    ADJUSTMENT_ADD,
    ADJUSTMENT_SUBTRACT,
    OPENING_STOCK
};
ORV_ENUM_INFO(StockTransactionType,
              9){{{StockTransactionType::PURCHASE_IN, "Purchase In"},
                  {StockTransactionType::PURCHASE_RETURN_OUT, "Purchase Return Out"},
                  {StockTransactionType::SALES_OUT, "Sales Out"},
                  {StockTransactionType::SALES_RETURN_IN, "Sales Return In"},
                  {StockTransactionType::TRANSFER_IN, "Transfer In"},
                  {StockTransactionType::TRANSFER_OUT, "Transfer Out"},
                  {StockTransactionType::ADJUSTMENT_ADD, "Adjustment Add"},
                  {StockTransactionType::ADJUSTMENT_SUBTRACT, "Adjustment Subtract"},
                  {StockTransactionType::OPENING_STOCK, "Opening Stock"}}};

enum class InventoryValuationMethod { WEIGHTED_AVERAGE, FIFO };
ORV_ENUM_INFO(InventoryValuationMethod,
              2){{{InventoryValuationMethod::WEIGHTED_AVERAGE, "Weighted Average"},
                  {InventoryValuationMethod::FIFO, "FIFO"}}};

enum class PaymentMethod { CASH, BANK_TRANSFER, CHEQUE, CARD, UPI, CREDIT, OTHER };
ORV_ENUM_INFO(PaymentMethod, 7){{{PaymentMethod::CASH, "Cash"},
                                 {PaymentMethod::BANK_TRANSFER, "Bank Transfer"},
                                 {PaymentMethod::CHEQUE, "Cheque"},
                                 {PaymentMethod::CARD, "Card"},
                                 {PaymentMethod::UPI, "UPI"},
                                 {PaymentMethod::CREDIT, "Credit"},
                                 {PaymentMethod::OTHER, "Other"}}};

enum class TaxType { GST, VAT, SALES_TAX, EXEMPT, ZERO_RATED };
ORV_ENUM_INFO(TaxType, 5){{{TaxType::GST, "GST"},
                           {TaxType::VAT, "VAT"},
                           {TaxType::SALES_TAX, "Sales Tax"},
                           {TaxType::EXEMPT, "Exempt"},
                           {TaxType::ZERO_RATED, "Zero Rated"}}};

enum class GSTType { CGST_SGST, IGST, EXEMPT, ZERO_RATED };
ORV_ENUM_INFO(GSTType, 4){{{GSTType::CGST_SGST, "CGST+SGST"},
                           {GSTType::IGST, "IGST"},
                           {GSTType::EXEMPT, "Exempt"},
                           {GSTType::ZERO_RATED, "Zero Rated"}}};

enum class AuditAction { CREATE, UPDATE, DELETE, CANCEL, LOGIN, LOGOUT, EXPORT, BACKUP, RESTORE };
ORV_ENUM_INFO(AuditAction, 9){{{AuditAction::CREATE, "Create"},
                               {AuditAction::UPDATE, "Update"},
                               {AuditAction::DELETE, "Delete"},
                               {AuditAction::CANCEL, "Cancel"},
                               {AuditAction::LOGIN, "Login"},
                               {AuditAction::LOGOUT, "Logout"},
                               {AuditAction::EXPORT, "Export"},
                               {AuditAction::BACKUP, "Backup"},
                               {AuditAction::RESTORE, "Restore"}}};

enum class NotificationSeverity { INFO, WARNING, CRITICAL, SUCCESS };
ORV_ENUM_INFO(NotificationSeverity, 4){{{NotificationSeverity::INFO, "Info"},
                                        {NotificationSeverity::WARNING, "Warning"},
                                        {NotificationSeverity::CRITICAL, "Critical"},
                                        {NotificationSeverity::SUCCESS, "Success"}}};

#undef ORV_ENUM_INFO

}  // namespace orv
