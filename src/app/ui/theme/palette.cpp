#include "app/ui/theme/palette.h"

#include <algorithm>
#include <array>
#include <atomic>

#include <QRegularExpression>

#include "app/utils/logger.h"

namespace orv::theme {
namespace {

struct Role {
    std::string_view name;
    const char* light;
    const char* dark;
};

// In any order: sorted once by name, then found by bisection.
constexpr Role ROLES[] = {
    {"accent", "#2563eb", "#38bdf8"},
    {"accent_frame", "#2563eb", "#38bdf8"},
    {"alert_critical", "#dc2626", "#dc2626"},
    {"alert_warning", "#d97706", "#d97706"},
    {"button_hover_bg_soft", "#f1f5f9", "#1e293b"},
    {"search_account", "#0d9488", "#0d9488"},
    {"search_customer", "#16a34a", "#16a34a"},
    {"search_invoice", "#2563eb", "#2563eb"},
    {"search_product", "#0284c7", "#0284c7"},
    {"search_purchase", "#9333ea", "#9333ea"},
    {"search_selected_bg", "#dbeafe", "#0369a1"},
    {"search_supplier", "#d97706", "#d97706"},
    {"action_danger", "#991b1b", "#991b1b"},
    {"action_export", "#166534", "#166534"},
    {"action_import", "#1e3a8a", "#1e3a8a"},
    {"action_new", "#10b981", "#10b981"},
    {"action_neutral", "#334155", "#334155"},
    {"action_off_bg", "#94a3b8", "#475569"},
    {"action_off_text", "#f1f5f9", "#94a3b8"},
    {"action_primary", "#2563eb", "#2563eb"},
    {"avatar_bg", "#0284c7", "#0284c7"},
    {"avatar_ring", "#38bdf8", "#38bdf8"},
    {"background", "#f8fafc", "#0f172a"},
    {"badge_blue_bg", "#dbeafe", "#1e3a8a"},
    {"badge_blue_border", "#bfdbfe", "#2563eb"},
    {"badge_blue_text", "#1e40af", "#93c5fd"},
    {"badge_green_bg", "#d1fae5", "#064e3b"},
    {"badge_green_border", "#a7f3d0", "#059669"},
    {"badge_green_text", "#065f46", "#34d399"},
    {"badge_muted_bg", "#f1f5f9", "#1e293b"},
    {"badge_muted_border", "#cbd5e1", "#475569"},
    {"badge_muted_text", "#64748b", "#94a3b8"},
    {"badge_neutral_text", "#475569", "#94a3b8"},
    {"badge_red_bg", "#fee2e2", "#7f1d1d"},
    {"badge_red_border", "#fecaca", "#dc2626"},
    {"badge_red_text", "#991b1b", "#fca5a5"},
    {"badge_rose_bg", "#ffe4e6", "#4c0519"},
    {"badge_rose_border", "#fecdd3", "#e11d48"},
    {"badge_rose_text", "#9f1239", "#fda4af"},
    {"badge_slate_bg", "#f1f5f9", "#1e293b"},
    {"badge_slate_border", "#cbd5e1", "#475569"},
    {"badge_slate_text", "#334155", "#cbd5e1"},
    {"badge_amber_bg", "#fef3c7", "#78350f"},
    {"badge_amber_border", "#fde68a", "#d97706"},
    {"badge_amber_text", "#92400e", "#fde68a"},
    {"border", "#e2e8f0", "#334155"},
    {"border_strong", "#cbd5e1", "#334155"},
    {"brand", "#0284c7", "#38bdf8"},
    {"bulk_bg", "#f1f5f9", "#1e293b"},
    {"bulk_border", "#cbd5e1", "#334155"},
    {"bulk_button_bg", "#ffffff", "#334155"},
    {"bulk_button_border", "#cbd5e1", "#475569"},
    {"bulk_button_hover", "#e2e8f0", "#475569"},
    {"bulk_button_text", "#0f172a", "#f1f5f9"},
    {"button_bg", "#ffffff", "#1e293b"},
    {"button_border", "#cbd5e1", "#334155"},
    {"button_disabled_bg", "#f8fafc", "#1e293b"},
    {"button_disabled_border", "#e2e8f0", "#334155"},
    {"button_disabled_text", "#94a3b8", "#64748b"},
    {"button_hover_bg", "#f1f5f9", "#334155"},
    {"button_hover_border", "#94a3b8", "#475569"},
    {"button_pressed_bg", "#e2e8f0", "#0f172a"},
    {"button_text", "#0f172a", "#f1f5f9"},
    {"card_bg", "#ffffff", "#1e293b"},
    {"card_border", "#e2e8f0", "#334155"},
    {"card_hover_bg", "#f8fafc", "#243248"},
    {"check_bg", "#2563eb", "#2563eb"},
    {"chip_bg", "#eff6ff", "#0f172a"},
    {"chip_border", "#bfdbfe", "#0284c7"},
    {"chip_text", "#0284c7", "#38bdf8"},
    {"chrome_bg", "#ffffff", "#0f172a"},
    {"chrome_border", "#e2e8f0", "#1e293b"},
    {"combo_dropdown_border", "#cbd5e1", "#334155"},
    {"company_card_border", "#93c5fd", "#0284c7"},
    {"company_card_from", "#eff6ff", "#1e293b"},
    {"company_card_hover", "#2563eb", "#38bdf8"},
    {"company_card_to", "#ffffff", "#0f172a"},
    {"company_name", "#1d4ed8", "#38bdf8"},
    {"danger_bg", "#ef4444", "#dc2626"},
    {"danger_border", "#dc2626", "#b91c1c"},
    {"danger_hover", "#dc2626", "#b91c1c"},
    {"danger_text", "#dc2626", "#f87171"},
    {"dialog_bg", "#f8fafc", "#0f172a"},
    {"disabled_text", "#a8b3c4", "#475569"},
    {"elevated_border", "#2563eb", "#3b82f6"},
    {"empty_ring", "#e2e8f0", "#334155"},
    {"fy_text", "#047857", "#34d399"},
    {"gradient_to", "#f1f5f9", "#0f172a"},
    {"group_border", "#cbd5e1", "#334155"},
    {"group_title", "#2563eb", "#38bdf8"},
    {"group_title_bg", "#f8fafc", "#0f172a"},
    {"header_bg", "#ffffff", "#0f172a"},
    {"header_section_bg", "#f8fafc", "#1e293b"},
    {"header_section_line", "#e2e8f0", "#334155"},
    {"header_section_text", "#475569", "#94a3b8"},
    {"highlight_text", "#0ea5e9", "#38bdf8"},
    {"image_preview_border", "#cbd5e1", "#64748b"},
    {"input_bg", "#ffffff", "#0f172a"},
    {"input_border", "#cbd5e1", "#334155"},
    {"input_disabled_bg", "#f1f5f9", "#1e293b"},
    {"input_disabled_border", "#e2e8f0", "#334155"},
    {"input_disabled_text", "#94a3b8", "#64748b"},
    {"input_focus_bg", "#ffffff", "#0b1120"},
    {"input_focus_border", "#2563eb", "#3b82f6"},
    {"input_selection_bg", "#2563eb", "#2563eb"},
    {"input_text", "#0f172a", "#f8fafc"},
    {"link", "#0284c7", "#38bdf8"},
    {"login_field_bg", "#f8fafc", "#0f172a"},
    {"login_focus_border", "#0284c7", "#38bdf8"},
    {"on_accent", "#ffffff", "#ffffff"},
    {"ok_bg", "#ecfdf5", "#064e3b"},
    {"ok_border", "#a7f3d0", "#059669"},
    {"ok_text", "#059669", "#34d399"},
    {"panel_hover_bg", "#eff6ff", "#1e293b"},
    {"popup_bg", "#ffffff", "#1e293b"},
    {"popup_border", "#cbd5e1", "#334155"},
    {"popup_text", "#0f172a", "#f8fafc"},
    {"primary_bg", "#2563eb", "#2563eb"},
    {"primary_border", "#1d4ed8", "#1d4ed8"},
    {"primary_deep", "#1e40af", "#1e40af"},
    {"primary_from", "#0284c7", "#0284c7"},
    {"primary_from_hover", "#0369a1", "#0369a1"},
    {"primary_hover_bg", "#1d4ed8", "#1d4ed8"},
    {"primary_hover_border", "#1d4ed8", "#1e40af"},
    {"primary_pressed_bg", "#1e40af", "#1e40af"},
    {"quick_primary", "#2563eb", "#0284c7"},
    {"quick_primary_hover", "#1d4ed8", "#0369a1"},
    {"quick_teal", "#0d9488", "#0f766e"},
    {"quick_teal_hover", "#0f766e", "#115e59"},
    {"quotation_bg", "#0ea5e9", "#0ea5e9"},
    {"quotation_border", "#0284c7", "#0284c7"},
    {"scroll_groove", "#f8fafc", "#0f172a"},
    {"scroll_handle", "#cbd5e1", "#334155"},
    {"scroll_handle_hover", "#94a3b8", "#475569"},
    {"search_hover_text", "#0369a1", "#dbeafe"},
    {"section_text", "#2563eb", "#38bdf8"},
    {"selection_bg", "#2563eb", "#3b82f6"},
    {"selection_text", "#ffffff", "#ffffff"},
    {"series_cash", "#14b8a6", "#14b8a6"},
    {"series_payable", "#f43f5e", "#f43f5e"},
    {"series_profit", "#34d399", "#34d399"},
    {"series_purchases", "#fbbf24", "#fbbf24"},
    {"series_purchases_deep", "#d97706", "#d97706"},
    {"series_receivable", "#f59e0b", "#f59e0b"},
    {"series_sales", "#38bdf8", "#38bdf8"},
    {"series_sales_deep", "#0284c7", "#0284c7"},
    {"series_stock", "#a855f7", "#a855f7"},
    {"shadow", "#a0000000", "#a0000000"},
    {"sidebar_active_bg", "#2563eb", "#2563eb"},
    {"sidebar_bg", "#ffffff", "#0f172a"},
    {"sidebar_hover_bg", "#f1f5f9", "#1e293b"},
    {"sidebar_hover_text", "#0f172a", "#f8fafc"},
    {"sidebar_text", "#64748b", "#94a3b8"},
    {"splash_bg", "#ffffff", "#1e293b"},
    {"splash_logo_from", "#eff6ff", "#1e293b"},
    {"splash_logo_to", "#dbeafe", "#0f172a"},
    {"splash_mid", "#f8fafc", "#172033"},
    {"splash_progress_mid", "#2563eb", "#2563eb"},
    {"status_bar_bg", "#f1f5f9", "#0f172a"},
    {"status_text", "#475569", "#64748b"},
    {"subtitle_text", "#64748b", "#94a3b8"},
    {"success_bg", "#10b981", "#059669"},
    {"success_border", "#059669", "#047857"},
    {"success_hover", "#059669", "#047857"},
    {"surface", "#ffffff", "#1e293b"},
    {"surface_alt", "#f8fafc", "#1e293b"},
    {"surface_sunken", "#f1f5f9", "#0f172a"},
    {"surface_sunken_alt", "#f1f5f9", "#1e293b"},
    {"tab_bg", "#f1f5f9", "#1e293b"},
    {"tab_hover_bg", "#e2e8f0", "#334155"},
    {"tab_hover_text", "#0f172a", "#f8fafc"},
    {"tab_pane_bg", "#ffffff", "#0f172a"},
    {"tab_pane_border", "#e2e8f0", "#1e293b"},
    {"tab_selected_bg", "#ffffff", "#0f172a"},
    {"tab_selected_text", "#2563eb", "#38bdf8"},
    {"tab_text", "#64748b", "#94a3b8"},
    {"table_alt_bg", "#f8fafc", "#131d31"},
    {"table_bg", "#ffffff", "#0f172a"},
    {"table_border", "#e2e8f0", "#1e293b"},
    {"table_item_line", "#f1f5f9", "#1e293b"},
    {"table_selection_bg", "#dbeafe", "#1e3a8a"},
    {"table_selection_text", "#1e40af", "#ffffff"},
    {"table_text", "#0f172a", "#f8fafc"},
    {"text", "#0f172a", "#f8fafc"},
    {"text_body", "#334155", "#cbd5e1"},
    {"text_faint", "#94a3b8", "#64748b"},
    {"text_muted", "#64748b", "#94a3b8"},
    {"text_soft", "#8592a6", "#8592a6"},
    {"text_strong", "#1e293b", "#e2e8f0"},
    {"title_text", "#0f172a", "#f8fafc"},
    {"toast_bg", "#0f172a", "#1e293b"},
    {"toast_close", "#94a3b8", "#94a3b8"},
    {"toast_close_hover", "#334155", "#475569"},
    {"toast_error", "#ef4444", "#ef4444"},
    {"toast_error_deep", "#b91c1c", "#b91c1c"},
    {"toast_info", "#38bdf8", "#38bdf8"},
    {"toast_info_deep", "#1d4ed8", "#1d4ed8"},
    {"toast_success", "#10b981", "#10b981"},
    {"toast_success_deep", "#047857", "#047857"},
    {"toast_text", "#ffffff", "#ffffff"},
    {"toast_warning", "#f59e0b", "#f59e0b"},
    {"toast_warning_deep", "#b45309", "#b45309"},
    {"transparent", "#00000000", "#00000000"},
    {"trend_down_bg", "#fee2e2", "#7f1d1d"},
    {"trend_down_text", "#b91c1c", "#f87171"},
    {"trend_up_bg", "#d1fae5", "#064e3b"},
    {"trend_up_text", "#047857", "#34d399"},
    {"widget_bg", "#f8fafc", "#0f172a"},
    {"widget_text", "#0f172a", "#f1f5f9"},
    {"window_bg", "#f1f5f9", "#0b0f19"},
};

const std::array<Role, std::size(ROLES)>& sorted_roles() {
    static const auto sorted = [] {
        std::array<Role, std::size(ROLES)> rows{};
        std::copy(std::begin(ROLES), std::end(ROLES), rows.begin());
        std::sort(rows.begin(), rows.end(),
                  [](const Role& a, const Role& b) { return a.name < b.name; });
        return rows;
    }();
    return sorted;
}

const Role* find(std::string_view name) {
    const auto& rows = sorted_roles();
    const auto it = std::lower_bound(rows.begin(), rows.end(), name,
                                     [](const Role& r, std::string_view n) { return r.name < n; });
    return it != rows.end() && it->name == name ? &*it : nullptr;
}

std::atomic<bool> current_dark{false};

const QRegularExpression& role_reference() {
    static const QRegularExpression re(QStringLiteral(R"(\$\{([a-z_0-9]+)\})"));
    return re;
}

}  // namespace

QString normalised(const QString& theme_name) {
    return is_dark(theme_name) ? QStringLiteral("dark") : QStringLiteral("light");
}

bool is_dark(const QString& theme_name) {
    return theme_name.compare(QLatin1String("light"), Qt::CaseInsensitive) != 0;
}

void set_current(const QString& theme_name) {
    current_dark = is_dark(theme_name);
}

QString current() {
    return current_dark ? QStringLiteral("dark") : QStringLiteral("light");
}

bool current_is_dark() {
    return current_dark;
}

bool has_role(std::string_view role) {
    return find(role) != nullptr;
}

QString color(std::string_view role, bool dark) {
    const Role* row = find(role);
    if (row == nullptr) {
        ORV_LOG_WARNING("Theme: no colour for the role '{}'", std::string(role));
        row = find("text");
    }
    return QString::fromLatin1(dark ? row->dark : row->light);
}

QString color(std::string_view role) {
    return color(role, current_dark);
}

QColor qcolor(std::string_view role, bool dark) {
    return QColor(color(role, dark));
}

QColor qcolor(std::string_view role) {
    return qcolor(role, current_dark);
}

QString fill(const QString& sheet, bool dark) {
    QString out;
    out.reserve(sheet.size());
    qsizetype from = 0;
    auto it = role_reference().globalMatch(sheet);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(sheet).mid(from, match.capturedStart() - from);
        out += color(match.captured(1).toStdString(), dark);
        from = match.capturedEnd();
    }
    out += QStringView(sheet).mid(from);
    return out;
}

QString fill(const QString& sheet) {
    return fill(sheet, current_dark);
}

QStringList unknown_roles(const QString& sheet) {
    QStringList unknown;
    auto it = role_reference().globalMatch(sheet);
    while (it.hasNext()) {
        const QString role = it.next().captured(1);
        if (!has_role(role.toStdString()) && !unknown.contains(role)) unknown << role;
    }
    return unknown;
}

}  // namespace orv::theme
