#pragma once

#include <cstdint>

#include <QString>

class QWidget;

namespace orv {

class Session;
struct SalesInvoice;

// Prints a sales invoice in one step: as a PDF written to the user's invoice
// folder and opened in the system's viewer, or straight to a printer through
// the print dialog. Errors and questions go through the Prompts seam.
class InvoicePrinter {
public:
    // `username` is whose folder is used: each user keeps their own.
    InvoicePrinter(Session& session, std::int64_t company_id, QString username, QWidget* parent);

    // The folder chosen before; the first time (or when it can no longer be
    // made) the user is asked once, starting at the default, and the choice is
    // remembered. Empty when the user cancels.
    QString invoice_folder();
    // Asks for another folder, starting at the current one; empty when cancelled.
    QString change_invoice_folder();

    // Writes the invoice's PDF into the invoice folder and opens it. The path
    // written; empty when nothing was written (cancelled, or an error shown).
    QString save_and_open(const SalesInvoice& invoice);
    // Prints through the system print dialog; true when the pages went to the printer.
    bool print(const SalesInvoice& invoice);

    // Documents/Orvessa/Invoices in the user's home.
    static QString default_invoice_folder();
    // The invoice's file name: "Invoice_<number>.pdf", characters that a file
    // name cannot hold made "_".
    static QString file_name(const QString& invoice_number);
    // A document number as part of a file name.
    static QString file_name_part(const QString& text);

    static constexpr const char* FOLDER_KEY = "invoice_folder";

private:
    // The remembered folder, made when it is missing; empty when there is
    // none or it cannot be made.
    QString usable_folder(const QString& folder) const;
    QString ask_for_folder(const QString& start);

    Session& session_;
    std::int64_t company_id_;
    QString username_;
    QWidget* parent_;
};

}  // namespace orv
