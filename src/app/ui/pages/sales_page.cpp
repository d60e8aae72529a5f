/*
 * Lists the company's sales invoices and quotations on two tabs and runs every action on them.
 * refresh_data reads both lists from one SalesService into Records keyed by the column headers
 * plus a hidden id, then reapplies the role's rights to the buttons. The header buttons open the
 * invoice and quotation dialogs, a double-click opens an action box for the row, and bulk actions
 * cancel invoices, delete quotations or convert quotations to invoices. PDFs go either to a file
 * the user picks through save_pdf or to the invoice folder through InvoicePrinter. Reads are
 * wrapped by read, so a failure becomes an error box.
 */
#include "app/ui/pages/sales_page.h"

#include <exception>
#include <map>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/company_service.h"
#include "app/services/export_service.h"
#include "app/services/inventory_service.h"
#include "app/services/sales_service.h"
#include "app/services/validation_error.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/new_quotation_dialog.h"
#include "app/ui/dialogs/new_sales_invoice_dialog.h"
#include "app/ui/invoice_printer.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Column headers and Record keys at once. refresh_data fills rows by these texts, and the
// constructor looks up Customer and Status by name, so a rename must be made in all three places.
const QStringList INVOICE_HEADERS = {
    QStringLiteral("Invoice #"), QStringLiteral("Date"),        QStringLiteral("Customer"),
    QStringLiteral("Taxable"),   QStringLiteral("Tax Amount"),  QStringLiteral("Total (₹)"),
    QStringLiteral("Paid"),      QStringLiteral("Balance Due"), QStringLiteral("Status")};
// Headers and keys of the quotations table. Both lists contain Customer and Status, which the
// shared column setup in the constructor relies on.
const QStringList QUOTATION_HEADERS = {QStringLiteral("Quotation #"),  QStringLiteral("Quote Date"),
                                       QStringLiteral("Valid Until"),  QStringLiteral("Customer"),
                                       QStringLiteral("Subtotal (₹)"), QStringLiteral("Tax (₹)"),
                                       QStringLiteral("Total (₹)"),    QStringLiteral("Status")};

// "₹ 1,18,000.00": Indian grouping, as every amount the interface shows.
QString plain_total(const Decimal& amount) {
    // Used for the totals shown in message boxes; the rich-text quotation box escapes the result
    // before inserting it.
    return format_currency(amount);
}

// Keeps the order of the records and skips any without a valid id, so an empty result means no row
// had one. Duplicates are not removed.
QList<qint64> ids_of(const QList<Record>& records) {
    QList<qint64> ids;
    for (const auto& r : records) {
        const QVariant id = r.value(QStringLiteral("id"));
        if (id.isValid()) ids << id.toLongLong();
    }
    return ids;
}

}  // namespace

// Builds the header, both tabs, their columns and the Print shortcut, then loads the data last so
// that update_permissions finds every button already created.
SalesPage::SalesPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Sales & Commercial Management"));
    title->setObjectName(QStringLiteral("titleLabel"));
    titles->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral(
        "Manage customer sales invoices, price estimates, quotations, and tax billing."));
    subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch();
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh"));
    // The refresh is wrapped so that a load failure shows an error box instead of escaping the
    // click handler.
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        guard_action(this, &session, QStringLiteral("Error"),
                     QStringLiteral("Failed to load sales documents: %1"),
                     [this] { refresh_data(); });
    });
    header->addWidget(refresh_button);
    new_quotation_button = new QPushButton(QStringLiteral("📑 + New Quotation"));
    new_quotation_button->setObjectName(QStringLiteral("quotationBtn"));
    connect(new_quotation_button, &QPushButton::clicked, this, &SalesPage::open_new_quotation);
    header->addWidget(new_quotation_button);
    new_invoice_button = new QPushButton(QStringLiteral("📄 + New Sales Invoice"));
    new_invoice_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_invoice_button, &QPushButton::clicked, this, &SalesPage::open_new_invoice);
    header->addWidget(new_invoice_button);
    layout->addLayout(header);

    tabs = new QTabWidget();
    tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { font-weight: 700; font-size: 13pt; min-width: 150px; }"));

    // Invoices are cancelled rather than erased: their own bulk action asks
    // with a text that says so.
    invoices_table = new DataTable(INVOICE_HEADERS, nullptr, 25, false);
    // The last argument is a callable that checks sales.delete through access() each time the
    // table calls it.
    cancel_invoices_button = invoices_table->add_bulk_action(
        QStringLiteral("Cancel Selected Invoices"),
        [this](const QList<Record>& records) { cancel_invoices(records); },
        QStringLiteral("🗑️"), QStringLiteral("action_danger"),
        [this] { return access().can(QStringLiteral("sales.delete")); });
    connect(invoices_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { show_invoice_actions(id); });
    auto* invoices_tab = new QWidget();
    auto* invoices_layout = new QVBoxLayout(invoices_tab);
    invoices_layout->setContentsMargins(12, 12, 12, 12);
    auto* printing = new QHBoxLayout();
    // Saves straight into the invoice folder, unlike the save-as dialog reached by double-clicking
    // a row.
    print_pdf_button = new QPushButton(QStringLiteral("🖨️ Print / PDF"));
    print_pdf_button->setToolTip(
        QStringLiteral("Save the selected invoice as a PDF in your invoice folder and open it "
                       "(Ctrl+P)"));
    connect(print_pdf_button, &QPushButton::clicked, this, &SalesPage::print_selected_invoice_pdf);
    printing->addWidget(print_pdf_button);
    print_button = new QPushButton(QStringLiteral("Print on Paper…"));
    print_button->setToolTip(QStringLiteral("Print the selected invoice on a printer"));
    connect(print_button, &QPushButton::clicked, this, &SalesPage::print_selected_invoice);
    printing->addWidget(print_button);
    invoice_folder_button = new QPushButton(QStringLiteral("📁 Invoice Folder…"));
    invoice_folder_button->setToolTip(
        QStringLiteral("Choose the folder where invoice PDFs are saved"));
    connect(invoice_folder_button, &QPushButton::clicked, this, &SalesPage::change_invoice_folder);
    printing->addWidget(invoice_folder_button);
    printing->addStretch();
    invoices_layout->addLayout(printing);
    invoices_layout->addWidget(invoices_table);
    // The order of addTab fixes the tab indices, invoices first and quotations second, and
    // INVOICES_TAB and QUOTATIONS_TAB must match it.
    tabs->addTab(invoices_tab, QStringLiteral("📄 Tax Invoices"));

    quotations_table = new DataTable(QUOTATION_HEADERS);
    // Converting is allowed under sales.create, the same right that creating the resulting
    // invoices needs.
    convert_button = quotations_table->add_bulk_action(
        QStringLiteral("Convert to Invoice"),
        [this](const QList<Record>& records) { convert_quotations(records); }, QStringLiteral("⚡"),
        QStringLiteral("action_new"),
        [this] { return access().can(QStringLiteral("sales.create")); });
    // Unlike invoices, quotations use the table's own bulk delete, which emits
    // bulk_delete_requested, connected to delete_quotations below.
    quotations_table->set_bulk_delete_permission(
        [this] { return access().can(QStringLiteral("sales.delete")); });
    connect(quotations_table, &DataTable::row_double_clicked, this,
            [this](qint64 id) { show_quotation_actions(id); });
    connect(quotations_table, &DataTable::bulk_delete_requested, this,
            &SalesPage::delete_quotations);
    auto* quotations_tab = new QWidget();
    auto* quotations_layout = new QVBoxLayout(quotations_tab);
    quotations_layout->setContentsMargins(12, 12, 12, 12);
    quotations_layout->addWidget(quotations_table);
    tabs->addTab(quotations_tab, QStringLiteral("📑 Quotations && Estimates"));

    for (DataTable* t : {invoices_table, quotations_table}) {
        t->set_export_permission([this] { return access().can(QStringLiteral("reports.export")); });
        // Figures, dates and badges take the width they need; the customer's
        // name takes the rest.
        QHeaderView* h = t->table()->horizontalHeader();
        // The whole-header mode is set first, and the per-section calls after it override it for
        // Customer and then for Status, so the order of these calls matters.
        h->setSectionResizeMode(QHeaderView::ResizeToContents);
        h->setSectionResizeMode(int(t->headers().indexOf(QStringLiteral("Customer"))),
                                QHeaderView::Stretch);
        h->setMinimumSectionSize(90);
        // Badges are cell widgets, which the contents size does not count.
        const int status = int(t->headers().indexOf(QStringLiteral("Status")));
        h->setSectionResizeMode(status, QHeaderView::Fixed);
        t->table()->setColumnWidth(status, 132);
    }
    layout->addWidget(tabs, 1);

    // The platform's Print keys save the selected invoice as a PDF, and only while focus is inside
    // this page.
    auto* print_key = new QShortcut(QKeySequence::Print, this);
    print_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(print_key, &QShortcut::activated, this, &SalesPage::print_selected_invoice_pdf);

    refresh_data();
}

// Each tooltip is cleared when creating is allowed and then replaced with its shortcut hint, so
// the hint shows only to roles that may create.
void SalesPage::update_permissions() {
    const bool can_create = access().can(QStringLiteral("sales.create"));
    for (QPushButton* b : {new_quotation_button, new_invoice_button}) {
        b->setEnabled(can_create);
        b->setToolTip(can_create
                          ? QString()
                          : QStringLiteral("Your role does not allow creating sales documents."));
    }
    if (can_create) {
        new_invoice_button->setToolTip(QStringLiteral("New Sales Invoice (Ctrl+N)"));
        new_quotation_button->setToolTip(
            QStringLiteral("New Quotation (Ctrl+N on the Quotations tab)"));
    }
}

// Opens the form that matches the visible tab: quotations on the Quotations tab, invoices
// otherwise. The result is true in every case.
bool SalesPage::new_record() {
    if (tabs->currentIndex() == QUOTATIONS_TAB) {
        open_new_quotation();
    } else {
        open_new_invoice();
    }
    return true;
}

// Both lists come from one SalesService, and a quotation without valid_until shows "-".
// update_permissions runs last, so each refresh reads the role's rights again.
void SalesPage::refresh_data() {
    SalesService sales(session);
    QList<Record> invoices;
    for (const auto& [inv, customer] : sales.list_invoices(company_id)) {
        invoices << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(inv.id)},
                           {QStringLiteral("Invoice #"), inv.invoice_number},
                           {QStringLiteral("Date"), format_date(inv.invoice_date)},
                           {QStringLiteral("Customer"), customer},
                           {QStringLiteral("Taxable"), format_currency(inv.taxable_amount)},
                           {QStringLiteral("Tax Amount"), format_currency(inv.total_tax)},
                           {QStringLiteral("Total (₹)"), format_currency(inv.total_amount)},
                           {QStringLiteral("Paid"), format_currency(inv.paid_amount)},
                           {QStringLiteral("Balance Due"), format_currency(inv.balance_due)},
                           {QStringLiteral("Status"), inv.status}};
    }
    QList<Record> quotations;
    for (const auto& [q, customer] : sales.list_quotations(company_id)) {
        quotations << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(q.id)},
                             {QStringLiteral("Quotation #"), q.quotation_number},
                             {QStringLiteral("Quote Date"), format_date(q.quotation_date)},
                             {QStringLiteral("Valid Until"),
                              q.valid_until ? format_date(*q.valid_until) : QStringLiteral("-")},
                             {QStringLiteral("Customer"), customer},
                             {QStringLiteral("Subtotal (₹)"), format_currency(q.subtotal)},
                             {QStringLiteral("Tax (₹)"), format_currency(q.tax_amount)},
                             {QStringLiteral("Total (₹)"), format_currency(q.total_amount)},
                             {QStringLiteral("Status"), q.status}};
    }
    invoices_table->set_data(invoices);
    quotations_table->set_data(quotations);
    update_permissions();
}

// Switches to the tab that holds the record before selecting it. An unknown record type leaves the
// tabs as they are and returns false.
bool SalesPage::select_record(const QString& record_type, std::int64_t record_id) {
    DataTable* table = nullptr;
    int tab = 0;
    if (record_type == QLatin1String("sales_invoice")) {
        table = invoices_table;
        tab = INVOICES_TAB;
    } else if (record_type == QLatin1String("quotation")) {
        table = quotations_table;
        tab = QUOTATIONS_TAB;
    } else {
        return false;
    }
    tabs->setCurrentIndex(tab);
    if (show_record_in_table(*table, record_id)) return true;
    // A record made since the last refresh.
    refresh_data();
    return show_record_in_table(*table, record_id);
}

void SalesPage::open_new_invoice() {
    if (!access().require(this, QStringLiteral("sales.create"))) return;
    // Built inside guard_action, so a form that cannot load shows an error and returns. unique_ptr
    // destroys the dialog on every return path.
    std::unique_ptr<NewSalesInvoiceDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the invoice form: %1"), [&] {
                          dialog = std::make_unique<NewSalesInvoiceDialog>(
                              session, company_id, financial_year_id, context().access, this);
                      })) {
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    // The result of the refresh is ignored. The invoice is already saved, so the toast and the
    // optional print follow even if reloading fails.
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    tabs->setCurrentIndex(INVOICES_TAB);
    if (dialog->created_invoice())
        show_record_in_table(*invoices_table, dialog->created_invoice()->id);
    show_toast(window(), QStringLiteral("Sales Invoice created and posted successfully!"),
               QStringLiteral("success"));
    // Printing comes last, after the list shows the new row, and only when the dialog asked for it
    // and reported the invoice.
    if (dialog->print_requested() && dialog->created_invoice()) {
        print_invoice_pdf(dialog->created_invoice()->id);
    }
}

void SalesPage::open_new_quotation() {
    if (!access().require(this, QStringLiteral("sales.create"))) return;
    std::unique_ptr<NewQuotationDialog> dialog;
    if (!guard_action(this, &session, QStringLiteral("Error"),
                      QStringLiteral("Failed to open the quotation form: %1"), [&] {
                          dialog = std::make_unique<NewQuotationDialog>(
                              session, company_id, financial_year_id, context().access, this);
                      })) {
        return;
    }
    // Accepted without a created quotation is treated like a cancel, because the new row and its
    // number are needed below.
    if (dialog->exec() != QDialog::Accepted || !dialog->created_quotation()) return;
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    tabs->setCurrentIndex(QUOTATIONS_TAB);
    show_record_in_table(*quotations_table, dialog->created_quotation()->id);
    show_toast(window(),
               QStringLiteral("Quotation '%1' generated successfully!")
                   .arg(dialog->created_quotation()->quotation_number),
               QStringLiteral("success"));
}

void SalesPage::show_invoice_actions(std::int64_t invoice_id) {
    std::optional<SalesInvoice> invoice;
    QString customer;
    // One read fetches the invoice and, only when it is found, its customer's name. A failed read
    // or a missing invoice returns silently after any error box.
    if (!read([&] {
            SalesService sales(session);
            invoice = sales.find_invoice(company_id, invoice_id);
            if (invoice) customer = sales.customer_name(invoice->customer_id);
        }) ||
        !invoice) {
        return;
    }
    const QString text =
        QStringLiteral(
            "Invoice: %1\nCustomer: %2\nTotal: %3\n\n"
            "Would you like to generate and export this Tax Invoice to PDF?")
            .arg(invoice->invoice_number, customer, plain_total(invoice->total_amount));
    // Yes leads to the save-as dialog of export_invoice_pdf, not to the invoice folder.
    if (prompts().question(this, QStringLiteral("Invoice Actions"), text)) {
        export_invoice_pdf(invoice_id);
    }
}

// With the format "%1", the error box titled Error shows the error text alone.
bool SalesPage::read(const std::function<void()>& reads) {
    return guard_action(this, &session, QStringLiteral("Error"), QStringLiteral("%1"), reads);
}

// Reads the company first because the writer needs it, and an empty path ends here with no
// message. what names the document in both messages and is lowercased in the error, so Invoice
// gives "The invoice PDF could not be saved: " followed by the reason.
void SalesPage::save_pdf(const QString& caption, const QString& default_name, const QString& what,
                         const std::function<void(const Company&, const QString&)>& write) {
    std::optional<Company> company;
    if (!read([&] { company = CompanyService(session).get_company(company_id); }) || !company) {
        return;
    }
    const QString path =
        prompts().save_file_name(this, caption, default_name, QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty()) return;
    // A file that cannot be written is an error box, never the success toast.
    if (guard_action(this, &session, QStringLiteral("PDF Export Failed"),
                     QStringLiteral("The %1 PDF could not be saved: %2").arg(what.toLower()),
                     [&] { write(*company, path); })) {
        show_toast(window(),
                   QStringLiteral("%1 PDF saved to %2").arg(what, QFileInfo(path).fileName()),
                   QStringLiteral("success"));
    }
}

void SalesPage::export_invoice_pdf(std::int64_t invoice_id) {
    std::optional<SalesInvoice> invoice;
    if (!read([&] { invoice = SalesService(session).find_invoice(company_id, invoice_id); }) ||
        !invoice) {
        return;
    }
    // The default file name is Invoice_ followed by the invoice number as file_name_part returns
    // it.
    save_pdf(QStringLiteral("Save Tax Invoice PDF"),
             QStringLiteral("Invoice_%1.pdf")
                 .arg(InvoicePrinter::file_name_part(invoice->invoice_number)),
             QStringLiteral("Invoice"), [&](const Company& company, const QString& path) {
                 // The lambda captures invoice by reference; save_pdf calls it before this
                 // function returns.
                 ExportService::generate_sales_invoice_pdf(session, *invoice, company, path);
             });
}

// Returns nothing both when the read fails, after its error box, and when no such invoice exists;
// callers cannot tell these apart.
std::optional<SalesInvoice> SalesPage::invoice_by_id(std::int64_t invoice_id) {
    std::optional<SalesInvoice> invoice;
    if (!read([&] { invoice = SalesService(session).find_invoice(company_id, invoice_id); })) {
        return std::nullopt;
    }
    return invoice;
}

std::optional<SalesInvoice> SalesPage::selected_invoice() {
    // Shows the invoices tab first, so the selection read below and any message refer to the table
    // the user sees.
    tabs->setCurrentIndex(INVOICES_TAB);
    const auto record = invoices_table->get_selected_item();
    // A selected row without a valid id counts as no selection.
    if (!record || !record->value(QStringLiteral("id")).isValid()) {
        prompts().information(this, QStringLiteral("No Invoice Selected"),
                              QStringLiteral("Please select an invoice to print."));
        return std::nullopt;
    }
    return invoice_by_id(record->value(QStringLiteral("id")).toLongLong());
}

void SalesPage::print_invoice_pdf(std::int64_t invoice_id) {
    const auto invoice = invoice_by_id(invoice_id);
    if (!invoice) return;
    const QString path =
        InvoicePrinter(session, company_id, access().user().username, this).save_and_open(*invoice);
    // The toast names only the file, through QFileInfo::fileName, not its folder; an empty path
    // gets no toast.
    if (!path.isEmpty()) {
        show_toast(window(),
                   QStringLiteral("Invoice PDF saved to %1").arg(QFileInfo(path).fileName()),
                   QStringLiteral("success"));
    }
}

void SalesPage::print_invoice(std::int64_t invoice_id) {
    const auto invoice = invoice_by_id(invoice_id);
    if (!invoice) return;
    // A false result from print shows nothing here.
    if (InvoicePrinter(session, company_id, access().user().username, this).print(*invoice)) {
        show_toast(window(),
                   QStringLiteral("Invoice %1 sent to the printer").arg(invoice->invoice_number),
                   QStringLiteral("success"));
    }
}

void SalesPage::print_selected_invoice_pdf() {
    if (const auto invoice = selected_invoice()) print_invoice_pdf(invoice->id);
}

void SalesPage::print_selected_invoice() {
    if (const auto invoice = selected_invoice()) print_invoice(invoice->id);
}

void SalesPage::change_invoice_folder() {
    const QString folder =
        InvoicePrinter(session, company_id, access().user().username, this).change_invoice_folder();
    // Nothing is announced when the returned folder is empty.
    if (!folder.isEmpty()) {
        show_toast(window(), QStringLiteral("Invoices will be saved in %1").arg(folder),
                   QStringLiteral("success"));
    }
}

void SalesPage::export_quotation_pdf(std::int64_t quotation_id) {
    std::optional<Quotation> quotation;
    if (!read(
            [&] { quotation = SalesService(session).find_quotation(company_id, quotation_id); }) ||
        !quotation) {
        return;
    }
    // Follows the invoice path: the default name is Quotation_ plus the number through
    // file_name_part, then save_pdf's prompt and messages.
    save_pdf(QStringLiteral("Save Quotation PDF"),
             QStringLiteral("Quotation_%1.pdf")
                 .arg(InvoicePrinter::file_name_part(quotation->quotation_number)),
             QStringLiteral("Quotation"), [&](const Company& company, const QString& path) {
                 ExportService::generate_quotation_pdf(session, *quotation, company, path);
             });
}

void SalesPage::show_quotation_actions(std::int64_t quotation_id) {
    std::optional<Quotation> quotation;
    QString customer;
    if (!read([&] {
            SalesService sales(session);
            quotation = sales.find_quotation(company_id, quotation_id);
            if (quotation) customer = sales.customer_name(quotation->customer_id);
        }) ||
        !quotation) {
        return;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Quotation: %1").arg(quotation->quotation_number));
    // Rich text is needed for the bold labels and the line breaks.
    box.setTextFormat(Qt::RichText);
    // Record texts are escaped: a name never turns into markup.
    box.setText(QStringLiteral("<b>Quotation:</b> %1<br><b>Customer:</b> %2<br>"
                               "<b>Total Value:</b> %3<br><b>Status:</b> %4<br><br>"
                               "Choose an action for this Quotation:")
                    .arg(quotation->quotation_number.toHtmlEscaped(), customer.toHtmlEscaped(),
                         plain_total(quotation->total_amount).toHtmlEscaped(),
                         quotation->status.toHtmlEscaped()));
    QPushButton* pdf =
        box.addButton(QStringLiteral("📄 Export Quotation PDF"), QMessageBox::ActionRole);
    QPushButton* convert =
        box.addButton(QStringLiteral("⚡ Convert to Sales Invoice"), QMessageBox::ActionRole);
    // Convert is disabled without sales.create, and convert_quotation checks that right again
    // anyway.
    convert->setEnabled(access().can(QStringLiteral("sales.create")));
    QPushButton* close = box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    // Close is the default button, so Enter neither exports nor converts.
    box.setDefaultButton(close);
    box.exec();
    // Comparing the clicked button tells the choices apart; Close, or any other way of closing the
    // box, does nothing.
    if (box.clickedButton() == pdf) {
        export_quotation_pdf(quotation_id);
    } else if (box.clickedButton() == convert) {
        convert_quotation(quotation_id);
    }
}

std::optional<Warehouse> SalesPage::dispatch_warehouse() {
    // The company's default warehouse, else its first one.
    auto warehouse = InventoryService(session).get_default_warehouse(company_id);
    // Without a warehouse, a warning is shown here and the empty result makes the callers stop.
    if (!warehouse) {
        prompts().warning(
            this, QStringLiteral("No Warehouse"),
            QStringLiteral(
                "Please configure at least one warehouse before converting to invoice."));
    }
    return warehouse;
}

void SalesPage::convert_quotation(std::int64_t quotation_id) {
    if (!access().require(this, QStringLiteral("sales.create"))) return;
    std::optional<Quotation> quotation;
    std::optional<Warehouse> warehouse;
    // Each step has its own guard_action titled Conversion Failed: reading the quotation, finding
    // a warehouse, then converting.
    if (!guard_action(
            this, &session, QStringLiteral("Conversion Failed"), QStringLiteral("%1"),
            [&] { quotation = SalesService(session).find_quotation(company_id, quotation_id); }) ||
        !quotation) {
        return;
    }
    // The status must equal the text Converted exactly. A converted quotation stops here, before
    // any warehouse lookup or question.
    if (quotation->status == QLatin1String("Converted")) {
        prompts().information(
            this, QStringLiteral("Already Converted"),
            QStringLiteral("Quotation '%1' has already been converted to an invoice.")
                .arg(quotation->quotation_number));
        return;
    }
    // The warehouse is found before the question, so the user is never asked to confirm a
    // conversion that cannot run.
    if (!guard_action(this, &session, QStringLiteral("Conversion Failed"), QStringLiteral("%1"),
                      [&] { warehouse = dispatch_warehouse(); }) ||
        !warehouse) {
        return;
    }
    if (!prompts().question(
            this, QStringLiteral("Confirm Conversion"),
            QStringLiteral("Are you sure you want to convert Quotation '%1' into a confirmed Sales "
                           "Invoice?\n\nThis will automatically deduct inventory stock and "
                           "generate double-entry ledger entries.")
                .arg(quotation->quotation_number))) {
        return;
    }
    const auto user = access().user().id;
    std::optional<SalesInvoice> invoice;
    // commit is reached only if convert_quotation_to_invoice returns. After a throw the error box
    // shows and the list is not refreshed.
    if (!guard_action(this, &session, QStringLiteral("Conversion Failed"), QStringLiteral("%1"),
                      [&] {
                          WriteUnit unit(session);
                          invoice = SalesService(session).convert_quotation_to_invoice(
                              company_id, quotation_id, warehouse->id, std::nullopt, user);
                          unit.commit();
                      })) {
        return;
    }
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    tabs->setCurrentIndex(INVOICES_TAB);
    show_record_in_table(*invoices_table, invoice->id);
    show_toast(window(),
               QStringLiteral("Quotation converted to Invoice '%1' successfully!")
                   .arg(invoice->invoice_number),
               QStringLiteral("success"));
}

void SalesPage::convert_quotations(const QList<Record>& records) {
    if (!access().require(this, QStringLiteral("sales.create"))) return;
    const QList<qint64> ids = ids_of(records);
    if (ids.isEmpty()) return;
    std::optional<Warehouse> warehouse;
    std::vector<std::int64_t> to_convert;
    // Keeps each quotation's number by id, so failures can be named after the batch runs.
    std::map<std::int64_t, QString> numbers;
    if (!guard_action(this, &session, QStringLiteral("Conversion Failed"), QStringLiteral("%1"),
                      [&] {
                          // The warehouse and the statuses are read in one guarded step. With no
                          // warehouse the lambda returns early, and the check below stops with the
                          // warning already shown.
                          warehouse = dispatch_warehouse();
                          if (!warehouse) return;
                          SalesService sales(session);
                          for (const qint64 id : ids) {
                              const auto q = sales.find_quotation(company_id, id);
                              // Converted ones are passed over without a word.
                              if (!q || q->status == QLatin1String("Converted")) continue;
                              to_convert.push_back(id);
                              numbers[id] = q->quotation_number;
                          }
                      }) ||
        !warehouse || to_convert.empty()) {
        return;
    }
    const auto user = access().user().id;
    std::vector<SalesService::ConversionResult> results;
    // Each conversion is its own savepoint: one that fails leaves nothing behind.
    // The batch is one unit of the service's, which commits it (or reports its loss).
    const bool ran =
        run_with_error_toast(this, session, QStringLiteral("Conversion failed: "), [&] {
            // Each result carries its quotation_id and either an invoice or an error text, which
            // the loop below reads.
            results = SalesService(session).convert_quotations(company_id, to_convert,
                                                               warehouse->id, std::nullopt, user);
        });
    // false means the batch itself failed, and its error has already been shown.
    if (!ran) return;
    int converted = 0;
    QStringList failures;
    // Example: three quotations sent, two converted and one refused give converted = 2 and one
    // failure line, the refused quotation's number, a colon, then the service's error.
    for (const auto& r : results) {
        if (r.invoice) {
            ++converted;
        } else {
            failures << QStringLiteral("%1: %2").arg(numbers[r.quotation_id], r.error);
        }
    }
    // With nothing converted there is no success to report. The first result's error is thrown as
    // a ValidationError inside run_with_error_toast, so it is shown like any other conversion
    // failure.
    if (converted == 0) {
        const QString error = results.front().error;
        run_with_error_toast(this, session, QStringLiteral("Conversion failed: "),
                             [&] { throw ValidationError(error); });
        return;
    }
    // A refresh failure is shown but does not stop the toast, since the conversions have already
    // been committed.
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    tabs->setCurrentIndex(INVOICES_TAB);
    show_toast(
        window(),
        QStringLiteral("Successfully converted %1 quotation(s) to Sales Invoices!").arg(converted),
        QStringLiteral("success"));
    if (!failures.isEmpty()) {
        // The ones that failed are not hidden behind the success.
        prompts().warning(this, QStringLiteral("Some Quotations Were Not Converted"),
                          QStringLiteral("These quotations were left unchanged:\n\n%1")
                              .arg(failures.join(QLatin1Char('\n'))));
    }
}

void SalesPage::delete_quotations(const QList<Record>& records) {
    // Deletes with no question of its own. All deletes share one WriteUnit and commit only after
    // the last one returns, so a throw leaves the commit unreached.
    if (!access().require(this, QStringLiteral("sales.delete"))) return;
    const QList<qint64> ids = ids_of(records);
    if (ids.isEmpty()) return;
    const auto user = access().user().id;
    if (!run_with_error_toast(this, session, QStringLiteral("Bulk quotation deletion failed: "),
                              [&] {
                                  WriteUnit unit(session);
                                  SalesService sales(session);
                                  for (const qint64 id : ids)
                                      sales.delete_quotation(company_id, id, user);
                                  unit.commit();
                              })) {
        return;
    }
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    // The toast counts every id sent, which matches what was deleted because any failure has
    // already returned above.
    show_toast(window(), QStringLiteral("Successfully deleted %1 quotation(s)!").arg(ids.size()),
               QStringLiteral("success"));
}

void SalesPage::cancel_invoices(const QList<Record>& records) {
    if (!access().require(this, QStringLiteral("sales.delete"))) return;
    const QList<qint64> ids = ids_of(records);
    if (ids.isEmpty()) return;
    // The question states the all-or-nothing rule. The single write unit below commits only when
    // every cancel_sales_invoice has returned.
    const QString question =
        QStringLiteral(
            "Delete %1 selected invoice(s)?\n\n"
            "Posted invoices are cancelled, not erased: for each one a credit note dated today "
            "reverses its journal entry, its goods return to the warehouse's stock, and it "
            "leaves this list.\n\n"
            "An invoice against which any payment has been received cannot be cancelled; if "
            "one of the selected invoices is such an invoice, none is changed.")
            .arg(ids.size());
    if (!prompts().question(this, QStringLiteral("Confirm Invoice Cancellation"), question)) {
        return;
    }
    const auto user = access().user().id;
    if (!run_with_error_toast(this, session, QStringLiteral("Bulk invoice deletion failed: "), [&] {
            WriteUnit unit(session);
            SalesService sales(session);
            for (const qint64 id : ids) sales.cancel_sales_invoice(company_id, id, user);
            unit.commit();
        })) {
        return;
    }
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load sales documents: %1"), [this] { refresh_data(); });
    // As in the deletion of quotations, the count is every id sent, since any failure has already
    // returned.
    show_toast(
        window(),
        QStringLiteral("Successfully cancelled %1 invoice(s) with credit notes!").arg(ids.size()),
        QStringLiteral("success"));
}

}  // namespace orv
