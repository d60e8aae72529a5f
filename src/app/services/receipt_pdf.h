#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

namespace orv {

class Session;
struct ReceiptPrintData;
struct DocumentFonts;

// A customer's receipt voucher on an A4 page, in the printed documents' style:
// the PDF file's bytes. Reads nothing but the data; a QGuiApplication must
// exist (std::runtime_error otherwise).
QByteArray render_receipt_pdf(const ReceiptPrintData& data, const DocumentFonts& fonts);

// Reads the receipt, paints it and writes it to `output_path` whole or not at
// all; returns the path.
QString generate_receipt_pdf(Session& session, std::int64_t company_id, std::int64_t payment_id,
                             const QString& output_path);

}  // namespace orv
