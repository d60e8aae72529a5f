#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

class QPagedPaintDevice;

namespace orv {

struct DocumentPrintData;
struct DocumentFonts;

// The tax invoice or the quotation, as the data's kind says, painted on A4
// pages in the given type: the PDF file's bytes. Reads nothing but the data
// and the company's pictures. Text is painted, so a QGuiApplication must exist
// (std::runtime_error otherwise).
QByteArray render_document_pdf(const DocumentPrintData& data, const DocumentFonts& fonts);

// The same pages painted on a printer (or any paged device), set to A4 first.
// False when the device cannot be painted on.
bool print_document(const DocumentPrintData& data, const DocumentFonts& fonts,
                    QPagedPaintDevice& device);

// Writes a document whole or not at all; a path that cannot be written throws
// std::runtime_error with the reason and leaves no file behind.
void write_document_file(const QString& path, const QByteArray& bytes);

// A company picture (logo, stamp, signature) sized for its box on a printed document.
struct FittedImage {
    QImage image;
    double width = 0;   // points
    double height = 0;  // points
};

// Reads the picture at `path` and sizes it to touch a box of at most
// max_width x max_height points on one side, keeping its proportions; a
// picture whose size cannot be read first is drawn as the whole box. None when
// there is no path, no file or nothing readable there: the document is then
// printed without it.
std::optional<FittedImage> fit_document_image(const std::optional<QString>& path, double max_width,
                                              double max_height);

}  // namespace orv
