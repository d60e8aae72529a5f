#pragma once

#include <array>
#include <string_view>

namespace orv {

struct PermissionDef {
    std::string_view code;
    std::string_view description;
    std::string_view group;
};

// Every permission of the system, in the order the permission table is seeded.
inline constexpr std::array<PermissionDef, 23> ALL_PERMISSIONS{{
    {"sales.view", "View sales records and invoices", "Sales"},
    {"sales.create", "Create quotations, orders, and invoices", "Sales"},
    {"sales.edit", "Edit draft and confirmed sales invoices", "Sales"},
    {"sales.delete", "Cancel/Delete sales invoices", "Sales"},
    {"purchase.view", "View purchase orders and bills", "Purchases"},
    {"purchase.create", "Create purchase orders and bills", "Purchases"},
    {"purchase.edit", "Edit purchase records", "Purchases"},
    {"purchase.delete", "Cancel/Delete purchase records", "Purchases"},
    {"inventory.view", "View product catalog and stock levels", "Inventory"},
    {"inventory.manage", "Create/Edit products, categories, warehouses", "Inventory"},
    {"inventory.adjust", "Perform stock adjustments and transfers", "Inventory"},
    {"accounting.view", "View Chart of Accounts and Ledgers", "Accounting"},
    {"accounting.journal.create", "Post manual journal vouchers and contra", "Accounting"},
    {"accounting.journal.edit", "Edit accounting entries", "Accounting"},
    {"accounting.period.lock", "Lock/Unlock financial years and periods", "Accounting"},
    {"party.manage", "Create and edit Customers and Suppliers", "Parties"},
    {"banking.manage", "Manage bank accounts and reconciliation", "Banking"},
    {"reports.view", "View standard financial reports and dashboards", "Reports"},
    {"reports.export", "Export reports to PDF, Excel, CSV", "Reports"},
    {"settings.manage", "Modify company, tax, and numbering settings", "Settings"},
    {"users.manage", "Create, edit, and deactivate user accounts", "Users"},
    {"backup.manage", "Create, restore, and verify database backups", "Backup"},
    {"audit.view", "View audit trail and activity logs", "Audit"},
}};

}  // namespace orv
