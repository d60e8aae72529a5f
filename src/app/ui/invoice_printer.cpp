#include "app/ui/invoice_printer.h"

#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QUrl>

#include "app/config/local_preferences.h"
#include "app/database/models/company.h"
#include "app/database/models/sales.h"
#include "app/services/company_service.h"
#include "app/services/export_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/prompts.h"

namespace orv {

InvoicePrinter::InvoicePrinter(Session& session, std::int64_t company_id, QString username,
                               QWidget* parent)
    : session_(session), company_id_(company_id), username_(std::move(username)), parent_(parent) {}

QString InvoicePrinter::default_invoice_folder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::home().absoluteFilePath(QStringLiteral("Documents"));
    return QDir(documents).absoluteFilePath(QStringLiteral("Orvessa/Invoices"));
}

QString InvoicePrinter::file_name_part(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Control) {
            c = u'_';
        }
    }
    return out.trimmed().isEmpty() ? QStringLiteral("document") : out;
}

QString InvoicePrinter::file_name(const QString& invoice_number) {
    return QStringLiteral("Invoice_%1.pdf").arg(file_name_part(invoice_number));
}

QString InvoicePrinter::usable_folder(const QString& folder) const {
    if (folder.trimmed().isEmpty()) return {};
    const QString path = QDir::cleanPath(folder);
    if (!QDir().mkpath(path) || !QFileInfo(path).isWritable()) return {};
    return path;
}

QString InvoicePrinter::ask_for_folder(const QString& start) {
    for (;;) {
        const QString chosen = prompts().choose_folder(
            parent_, QStringLiteral("Choose the Folder for Invoice PDFs"), start);
        if (chosen.isEmpty()) return {};
        const QString folder = usable_folder(chosen);
        if (!folder.isEmpty()) {
            LocalPreferences().set_user_value(username_, QString::fromLatin1(FOLDER_KEY), folder);
            return folder;
        }
        prompts().warning(parent_, QStringLiteral("Folder Not Usable"),
                          QStringLiteral("Invoices cannot be saved in %1. Please choose another "
                                         "folder.")
                              .arg(QDir::toNativeSeparators(chosen)));
    }
}

QString InvoicePrinter::invoice_folder() {
    const QString saved = LocalPreferences().user_value(username_, QString::fromLatin1(FOLDER_KEY));
    const QString folder = usable_folder(saved);
    if (!folder.isEmpty()) return folder;
    // The default is made first so that the dialog opens in it.
    const QString start = default_invoice_folder();
    QDir().mkpath(start);
    return ask_for_folder(saved.isEmpty() ? start : saved);
}

QString InvoicePrinter::change_invoice_folder() {
    const QString saved = LocalPreferences().user_value(username_, QString::fromLatin1(FOLDER_KEY));
    return ask_for_folder(usable_folder(saved).isEmpty() ? default_invoice_folder() : saved);
}

QString InvoicePrinter::save_and_open(const SalesInvoice& invoice) {
    std::optional<Company> company;
    if (!guard_action(parent_, &session_, QStringLiteral("Error"), QStringLiteral("%1"),
                      [&] { company = CompanyService(session_).get_company(company_id_); }) ||
        !company) {
        return {};
    }
    const QString folder = invoice_folder();
    if (folder.isEmpty()) return {};
    const QString path = QDir(folder).absoluteFilePath(file_name(invoice.invoice_number));
    // A file that cannot be written is an error box, and nothing is opened.
    if (!guard_action(parent_, &session_, QStringLiteral("PDF Export Failed"),
                      QStringLiteral("The invoice PDF could not be saved: %1"), [&] {
                          ExportService::generate_sales_invoice_pdf(session_, invoice, *company,
                                                                    path);
                      })) {
        return {};
    }
    if (!prompts().open_url(QUrl::fromLocalFile(path))) {
        prompts().information(parent_, QStringLiteral("Invoice Saved"),
                              QStringLiteral("The invoice was saved as %1, but no PDF viewer "
                                             "could be opened for it.")
                                  .arg(QDir::toNativeSeparators(path)));
    }
    return path;
}

bool InvoicePrinter::print(const SalesInvoice& invoice) {
    std::optional<Company> company;
    if (!guard_action(parent_, &session_, QStringLiteral("Error"), QStringLiteral("%1"),
                      [&] { company = CompanyService(session_).get_company(company_id_); }) ||
        !company) {
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The pages are laid out on the whole A4 sheet, margins included.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("Invoice %1").arg(invoice.invoice_number));
    if (!prompts().print_setup(parent_, printer)) return false;
    bool printed = false;
    if (!guard_action(parent_, &session_, QStringLiteral("Printing Failed"),
                      QStringLiteral("The invoice could not be printed: %1"), [&] {
                          printed = ExportService::print_sales_invoice(session_, invoice, *company,
                                                                       printer);
                      })) {
        return false;
    }
    if (!printed) {
        prompts().warning(parent_, QStringLiteral("Printing Failed"),
                          QStringLiteral("The printer could not be started."));
    }
    return printed;
}

}  // namespace orv
