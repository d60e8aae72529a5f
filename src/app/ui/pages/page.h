#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "app/ui/access_control.h"

namespace orv {

class Session;

// What the main window hands every page it builds.
struct PageContext {
    Session* session = nullptr;
    std::int64_t company_id = 0;
    std::int64_t financial_year_id = 0;
    std::shared_ptr<const AccessControl> access;
    // The window's theme switch, for pages that change the theme (settings).
    std::function<void(const QString& theme_name)> apply_theme;
    // The window's backup dialog (settings); without it the page opens its own.
    std::function<void()> open_backups;
};

// The protocol of the main window's pages:
// - built once, with the window, from a PageContext; the constructor ends by
//   loading its data (calling its own refresh_data);
// - refresh_data() re-reads everything shown through the shared session and
//   never commits;
// - `financial_year_id` is rewritten by the window when the user switches the
//   year (for the pages that work in a year), followed by a refresh;
// - apply_theme() is called on every theme change; current_theme() reads the
//   window's theme;
// - user actions go through guard_action() and commit or roll back themselves,
//   each checked against access() in its handler as well as in the interface.
class Page : public QWidget {
    Q_OBJECT
public:
    Page(const PageContext& context, QWidget* parent = nullptr);

    virtual void refresh_data() = 0;
    virtual void apply_theme(const QString& theme_name) { Q_UNUSED(theme_name); }
    // Opens the page's form for a new record (Ctrl+N anywhere in the window,
    // the page's "new" button); false when the page has no such form.
    virtual bool new_record() { return false; }
    // Brings one record into view and selects it (a search result, a
    // notification): `record_type` is one of "customer", "supplier",
    // "product", "sales_invoice", "quotation", "purchase_invoice", "account".
    // Returns false when the page does not show that kind or the record is
    // not there.
    virtual bool select_record(const QString& record_type, std::int64_t record_id) {
        Q_UNUSED(record_type);
        Q_UNUSED(record_id);
        return false;
    }

    // "light" or "dark": the top-level window's current theme.
    QString current_theme() const;
    const AccessControl& access() const { return *context_.access; }
    const PageContext& context() const { return context_; }

    Session& session;
    const std::int64_t company_id;
    std::int64_t financial_year_id;

signals:
    void navigate_to_page(const QString& page_name);

private:
    PageContext context_;
};

}  // namespace orv
