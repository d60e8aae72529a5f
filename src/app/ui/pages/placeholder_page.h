#pragma once

#include "app/ui/pages/page.h"

namespace orv {

// Stands in the page stack for an entry that is not available: a module not
// in this build, or the workspace of a user who may see no module.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(const PageContext& context, const QString& title, const QString& message,
                    QWidget* parent = nullptr);
    void refresh_data() override {}
};

}  // namespace orv
