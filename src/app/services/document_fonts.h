#pragma once

#include <vector>

#include <QString>

namespace orv {

// A regular and a bold TrueType file tried together as the printed documents' type.
struct DocumentFontFiles {
    QString regular_name;
    QString bold_name;
    QString regular_path;
    QString bold_path;
};

// The type the printed documents use, and whether it can print the rupee sign.
struct DocumentFonts {
    QString regular_family = QStringLiteral("Helvetica");
    QString bold_family = QStringLiteral("Helvetica");
    bool rupee_printable = false;

    // "₹" in column headers, or "Rs." when the sign cannot be printed.
    QString column_currency() const;
    // The sign before summary amounts: the company's own symbol when the
    // rupee sign prints; otherwise "Rs." in place of "₹" (or of no symbol).
    QString summary_symbol(const QString& company_symbol) const;
};

// Chooses the documents' type once per process: the first pair of candidate
// files that both exist and register; the PDF standard Helvetica when none
// does. A pair is taken even when it lacks the rupee sign, which then prints
// as "Rs.". Safe to call from any thread once a QGuiApplication exists.
class DocumentFontRegistry {
public:
    // Segoe UI and Arial from the Windows font folder, then DejaVu Sans.
    static std::vector<DocumentFontFiles> standard_candidates();
    // The chosen type, choosing it on the first call.
    static DocumentFonts current();
    // Replaces the candidate list; the next current() chooses again (tests, and
    // machines with their own font folders).
    static void use_candidates(std::vector<DocumentFontFiles> candidates);
};

}  // namespace orv
