#include "app/services/document_fonts.h"

#include <mutex>
#include <optional>

#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>

#include "app/utils/logger.h"

namespace orv {
namespace {

constexpr char32_t RUPEE_SIGN = 0x20B9;

struct FontState {
    std::mutex mutex;
    std::vector<DocumentFontFiles> candidates = DocumentFontRegistry::standard_candidates();
    std::optional<DocumentFonts> chosen;
};

FontState& state() {
    static FontState s;
    return s;
}

// The family name the file declares, or empty when it does not register.
QString register_font(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        return {};
    }
    return families.first();
}

bool has_rupee_sign(const QString& path) {
    const QRawFont raw(path, 10);
    return raw.isValid() && raw.supportsCharacter(RUPEE_SIGN);
}

DocumentFonts choose(const std::vector<DocumentFontFiles>& candidates) {
    for (const auto& pair : candidates) {
        if (!QFileInfo(pair.regular_path).isFile() || !QFileInfo(pair.bold_path).isFile()) continue;
        const QString regular = register_font(pair.regular_path);
        const QString bold = regular.isEmpty() ? QString() : register_font(pair.bold_path);
        if (regular.isEmpty() || bold.isEmpty()) {
            ORV_LOG_WARNING("Document font {} could not be registered", pair.regular_name);
            continue;
        }
        DocumentFonts fonts;
        fonts.regular_family = regular;
        fonts.bold_family = bold;
        fonts.rupee_printable = has_rupee_sign(pair.regular_path) && has_rupee_sign(pair.bold_path);
        return fonts;
    }
    return DocumentFonts{};
}

}  // namespace

QString DocumentFonts::column_currency() const {
    return rupee_printable ? QStringLiteral("₹") : QStringLiteral("Rs.");
}

QString DocumentFonts::summary_symbol(const QString& company_symbol) const {
    if (rupee_printable) return company_symbol;
    if (company_symbol.isEmpty() || company_symbol == QStringLiteral("₹"))
        return QStringLiteral("Rs.");
    return company_symbol;
}

std::vector<DocumentFontFiles> DocumentFontRegistry::standard_candidates() {
    return {
        {"SegoeUI", "SegoeUI-Bold", "C:/Windows/Fonts/segoeui.ttf",
         "C:/Windows/Fonts/segoeuib.ttf"},
        {"ArialUnicode", "ArialUnicode-Bold", "C:/Windows/Fonts/arial.ttf",
         "C:/Windows/Fonts/arialbd.ttf"},
        {"DejaVuSans", "DejaVuSans-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    };
}

DocumentFonts DocumentFontRegistry::current() {
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.chosen) s.chosen = choose(s.candidates);
    return *s.chosen;
}

void DocumentFontRegistry::use_candidates(std::vector<DocumentFontFiles> candidates) {
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    s.candidates = std::move(candidates);
    s.chosen.reset();
}

}  // namespace orv
