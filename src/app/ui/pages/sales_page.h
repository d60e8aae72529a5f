#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/database/models/company.h"
#include "app/database/models/inventory.h"
#include "app/database/models/sales.h"
#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// The register of tax invoices and quotations: lists both, raises new ones,
// prints them, converts quotations into invoices (one or many), deletes
// quotations and cancels invoices.
class SalesPage : public Page {
    Q_OBJECT
public:
    SalesPage(const PageContext& context, QWidget* parent = nullptr);

    void refresh_data() override;
    bool select_record(const QString& record_type, std::int64_t record_id) override;

    // The user's actions (each checks its right again).
    void open_new_invoice();
    void open_new_quotation();
    // Ctrl+N: a new quotation on the quotations tab, else a new invoice.
    bool new_record() override;
    void show_invoice_actions(std::int64_t invoice_id);
    void show_quotation_actions(std::int64_t quotation_id);
    void convert_quotation(std::int64_t quotation_id);
    void convert_quotations(const QList<Record>& records);
    void delete_quotations(const QList<Record>& records);
    void cancel_invoices(const QList<Record>& records);
    void export_invoice_pdf(std::int64_t invoice_id);
    void export_quotation_pdf(std::int64_t quotation_id);
    // One-step printing: the PDF in the user's invoice folder, opened in the
    // system's viewer; or the print dialog. The selected invoice, else a word
    // that one should be selected.
    void print_invoice_pdf(std::int64_t invoice_id);
    void print_invoice(std::int64_t invoice_id);
    void print_selected_invoice_pdf();
    void print_selected_invoice();
    void change_invoice_folder();

    QTabWidget* tabs = nullptr;
    DataTable* invoices_table = nullptr;
    DataTable* quotations_table = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* new_quotation_button = nullptr;
    QPushButton* new_invoice_button = nullptr;
    QPushButton* convert_button = nullptr;          // in the quotations' bulk bar
    QPushButton* cancel_invoices_button = nullptr;  // in the invoices' bulk bar
    QPushButton* print_pdf_button = nullptr;        // "Print / PDF", Ctrl+P
    QPushButton* print_button = nullptr;            // through the print dialog
    QPushButton* invoice_folder_button = nullptr;

    static constexpr int INVOICES_TAB = 0;
    static constexpr int QUOTATIONS_TAB = 1;

private:
    void update_permissions();
    // Runs reads for an action; an error is shown and gives false.
    bool read(const std::function<void()>& reads);
    // Asks where to save the company's document `what` ("Invoice") and
    // writes it there with `write`.
    void save_pdf(const QString& caption, const QString& default_name, const QString& what,
                  const std::function<void(const Company&, const QString&)>& write);
    // The warehouse conversions dispatch from; warns and gives none when the
    // company has no warehouse.
    std::optional<Warehouse> dispatch_warehouse();
    // The invoice selected in the list; none (after saying so) without one.
    std::optional<SalesInvoice> selected_invoice();
    std::optional<SalesInvoice> invoice_by_id(std::int64_t invoice_id);
};

}  // namespace orv
