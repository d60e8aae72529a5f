#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "app/database/models/company.h"
#include "app/database/models/sales.h"
#include "app/database/repositories/quotation_repository.h"
#include "app/database/repositories/sales_invoice_repository.h"
#include "app/database/session.h"
#include "app/services/document_calculator.h"
#include "app/services/document_support.h"
#include "app/services/numbering_service.h"
#include "app/services/party_service.h"
#include "app/services/taxation_service.h"

namespace orv {

struct NewSalesInvoice {
    std::int64_t financial_year_id = 0;
    std::int64_t customer_id = 0;
    std::int64_t warehouse_id = 0;
    Date invoice_date;
    std::vector<LineInput> items;
    std::optional<Date> due_date;  // absent: the customer's payment terms
    std::optional<QString> reference_number;
    // Followed only while the place of supply or the company's state is not
    // known: otherwise the place of supply decides.
    bool is_interstate = false;
    // Two-digit GST state code; absent: proposed from the customer (see
    // proposed_place_of_supply). A given code must be a state's.
    std::optional<QString> place_of_supply;
    std::optional<QString> notes;
    std::optional<QString> terms_conditions;
    std::optional<std::int64_t> user_id;
};

struct NewQuotation {
    std::int64_t financial_year_id = 0;
    std::int64_t customer_id = 0;
    Date quotation_date;
    std::vector<LineInput> items;
    std::optional<Date> valid_until;  // absent: 30 days on
    bool is_interstate = false;
    QString status = QStringLiteral("Draft");
    std::optional<QString> notes;
    std::optional<QString> terms_conditions;
    std::optional<std::int64_t> user_id;
};

// Sales invoices and quotations. Nothing here commits: the caller's action does.
class SalesService {
public:
    explicit SalesService(Session& session)
        : session_(session),
          invoices_(session),
          quotations_(session),
          parties_(session),
          numbering_(session),
          support_(session) {}

    // Tax on the lines needs the company's GSTIN: without one only an
    // invoice that charges no tax (a bill of supply) is raised.
    SalesInvoice create_sales_invoice(std::int64_t company_id, const NewSalesInvoice& data);
    Quotation create_quotation(std::int64_t company_id, const NewQuotation& data);
    SalesInvoice convert_quotation_to_invoice(std::int64_t company_id, std::int64_t quotation_id,
                                              std::int64_t warehouse_id,
                                              std::optional<Date> invoice_date = std::nullopt,
                                              std::optional<std::int64_t> user_id = std::nullopt);
    // Converts several quotations, each on its own: one that fails leaves
    // nothing behind and does not stop the others.
    struct ConversionResult {
        std::int64_t quotation_id = 0;
        std::optional<SalesInvoice> invoice;
        QString error;
    };
    std::vector<ConversionResult> convert_quotations(
        std::int64_t company_id, const std::vector<std::int64_t>& quotation_ids,
        std::int64_t warehouse_id, std::optional<Date> invoice_date = std::nullopt,
        std::optional<std::int64_t> user_id = std::nullopt);
    Quotation update_quotation_status(std::int64_t company_id, std::int64_t quotation_id,
                                      const QString& status,
                                      std::optional<std::int64_t> user_id = std::nullopt);
    void delete_quotation(std::int64_t company_id, std::int64_t quotation_id,
                          std::optional<std::int64_t> user_id = std::nullopt);

    // Deleting a posted invoice cancels it: a credit note reverses its voucher,
    // its goods come back into stock, and it leaves the lists. Refused once
    // anything has been received against it.
    void cancel_sales_invoice(std::int64_t company_id, std::int64_t invoice_id,
                              std::optional<std::int64_t> user_id = std::nullopt);

    // Inter-state when both states are given and differ (ignoring case and
    // surrounding blanks).
    static bool is_interstate(const std::optional<QString>& company_state,
                              const std::optional<QString>& customer_state);
    // The supply between these two as an invoice would tax it: its proposed
    // place of supply differs from the company's state code (each from a valid
    // GSTIN, else from the state's name). When the company's code is unknown,
    // the states' texts decide as above.
    static bool is_interstate(const Company& company, const Customer& customer);

    // The lists of the sales page: the company's documents of every year that
    // are not deleted, newest first, each with its customer's name (kept for a
    // customer deleted since).
    template <class Doc>
    struct Listed {
        Doc document;
        QString customer_name;
    };
    std::vector<Listed<SalesInvoice>> list_invoices(std::int64_t company_id);
    std::vector<Listed<Quotation>> list_quotations(std::int64_t company_id);
    // The company's document when it exists and is not deleted.
    std::optional<SalesInvoice> find_invoice(std::int64_t company_id, std::int64_t invoice_id);
    std::optional<Quotation> find_quotation(std::int64_t company_id, std::int64_t quotation_id);
    // The customer's name, deleted or not; empty when there is no such customer.
    QString customer_name(std::int64_t customer_id);

    SalesInvoiceRepository& invoices() { return invoices_; }
    std::vector<QuotationItem> quotation_items(std::int64_t quotation_id);

private:
    // The documents with their customers' names.
    template <class Doc>
    std::vector<Listed<Doc>> list_named(std::int64_t company_id, std::vector<Doc> docs);
    Quotation require_quotation(std::int64_t company_id, std::int64_t quotation_id);
    // Refuses tax on an invoice of a company that has no GSTIN.
    void require_gstin_for_tax(std::int64_t company_id, const Decimal& total_tax);

    Session& session_;
    SalesInvoiceRepository invoices_;
    QuotationRepository quotations_;
    PartyService parties_;
    NumberingService numbering_;
    DocumentSupport support_;
};

}  // namespace orv
