#include "app/ui/pages/page.h"

#include <QVariant>

namespace orv {

Page::Page(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      session(*context.session),
      company_id(context.company_id),
      financial_year_id(context.financial_year_id),
      context_(context) {}

QString Page::current_theme() const {
    const QVariant theme = window()->property("current_theme");
    return theme.isValid() ? theme.toString() : QStringLiteral("light");
}

}  // namespace orv
