#pragma once

#include <functional>
#include <map>

#include <QString>

#include "app/ui/pages/page.h"

namespace orv {

using PageFactory = std::function<Page*(const PageContext& context, QWidget* parent)>;

// Which pages exist and how each is built. The main window asks it for each
// of its twelve entries; an entry without a factory is shown disabled.
class PageRegistry {
public:
    void add(const QString& page_name, PageFactory factory) {
        factories_[page_name] = std::move(factory);
    }
    bool has(const QString& page_name) const { return factories_.count(page_name) > 0; }
    Page* create(const QString& page_name, const PageContext& context, QWidget* parent) const {
        const auto it = factories_.find(page_name);
        return it == factories_.end() ? nullptr : it->second(context, parent);
    }

    // The pages of the product.
    static PageRegistry standard();

private:
    std::map<QString, PageFactory> factories_;
};

}  // namespace orv
