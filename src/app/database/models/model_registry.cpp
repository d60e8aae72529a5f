#include "app/database/schema_registry.h"

#include "app/database/numbering_sources.h"

#include "app/database/models/account.h"
#include "app/database/models/attachment.h"
#include "app/database/models/audit_log.h"
#include "app/database/models/backup.h"
#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/models/ledger_summaries.h"
#include "app/database/models/notification.h"
#include "app/database/models/number_scan_marks.h"
#include "app/database/models/party.h"
#include "app/database/models/payment.h"
#include "app/database/models/purchase.h"
#include "app/database/models/sales.h"
#include "app/database/models/search_index.h"
#include "app/database/models/taxation.h"
#include "app/database/models/user.h"

namespace orv {

void register_all_tables() {
    auto& r = SchemaRegistry::instance();
    r.add<Company>();
    r.add<FinancialYear>();
    r.add<NumberSequence>();
    r.add<User>();
    r.add<Permission>();
    r.add<Role>();
    r.add<RolePermission>();
    r.add<UserRole>();
    r.add<UserSession>();
    r.add<LoginFailure>();
    r.add<AccountGroup>();
    r.add<Account>();
    r.add<JournalEntry>();
    r.add<JournalLine>();
    r.add<TaxRate>();
    r.add<HSNCode>();
    r.add<Customer>();
    r.add<Supplier>();
    r.add<BankAccount>();
    r.add<ProductCategory>();
    r.add<Unit>();
    r.add<Warehouse>();
    r.add<Product>();
    r.add<StockLedger>();
    r.add<StockAdjustment>();
    r.add<StockAdjustmentItem>();
    r.add<Quotation>();
    r.add<QuotationItem>();
    r.add<SalesOrder>();
    r.add<SalesOrderItem>();
    r.add<SalesInvoice>();
    r.add<SalesInvoiceItem>();
    r.add<SalesReturn>();
    r.add<SalesReturnItem>();
    r.add<PurchaseOrder>();
    r.add<PurchaseOrderItem>();
    r.add<PurchaseInvoice>();
    r.add<PurchaseInvoiceItem>();
    r.add<PurchaseReturn>();
    r.add<PurchaseReturnItem>();
    r.add<Payment>();
    r.add<PaymentAllocation>();
    r.add<AuditLog>();
    r.add<Attachment>();
    r.add<CloudBackup>();
    r.add<Notification>();

    register_ledger_summaries();
    register_search_index();

    // Where each series finds the codes already stored, so it never issues them again.
    auto& n = NumberingSourceRegistry::instance();
    n.add({{"journal entry", "journal", "credit note", "debit note"},
           "journal_entries",
           "entry_number",
           "",
           {},
           true});
    n.add({{"customer"}, "customers", "customer_code", "", {}, false});
    n.add({{"supplier"}, "suppliers", "supplier_code", "", {}, false});
    n.add({{"product", "sku"}, "products", "sku", "", {}, false});
    // Documents are only soft-deleted and keep their numbers: scanned incrementally.
    n.add({{"sales invoice"}, "sales_invoices", "invoice_number", "", {}, true});
    n.add({{"quotation"}, "quotations", "quotation_number", "", {}, true});
    n.add(
        {{"purchase invoice", "purchase bill"}, "purchase_invoices", "bill_number", "", {}, true});
    n.add({{"payment receipt", "receipt"},
           "payments",
           "payment_number",
           "payment_type = ?",
           {QStringLiteral("Receipt")},
           true});
    n.add({{"supplier payment", "payment"},
           "payments",
           "payment_number",
           "payment_type = ?",
           {QStringLiteral("Payment")},
           true});
    // Other programs number a document's voucher from the document's own
    // series (the invoice INV-00001, its voucher INV-00002): those series also
    // draw past the voucher numbers, which are unique per company.
    n.add_secondary({{"sales invoice", "purchase invoice", "purchase bill", "payment receipt",
                      "receipt", "supplier payment", "payment"},
                     "journal_entries",
                     "entry_number",
                     "",
                     {},
                     true});
    register_number_scan_marks();
}

}  // namespace orv
