#include "app/ui/interface_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace orv {

void install_interface_fonts() {
    const QStringList fallbacks = {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                                   QStringLiteral("Noto Color Emoji")};
    for (const char* wanted : {"Segoe UI", "Inter"}) {
        const QString family = QString::fromLatin1(wanted);
        if (!QFontDatabase::hasFamily(family)) QFont::insertSubstitutions(family, fallbacks);
    }
}

}  // namespace orv
