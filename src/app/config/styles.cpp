#include "app/config/styles.h"

#include <map>

#include "app/config/asset_path.h"

namespace orv {
namespace {

// Both sheets share one set of rules; only the colours differ. Every ${role}
// in the template is replaced by the palette's colour for that role.
const char* const SHEET_TEMPLATE = R"QSS(
* {
    font-family: "Segoe UI", "Inter", "Noto Sans", "DejaVu Sans", sans-serif;
    font-size: 13px;
    selection-background-color: ${selection_bg};
    selection-color: ${selection_text};
}
QWidget { background-color: ${widget_bg}; color: ${widget_text}; }
QMainWindow { background-color: ${window_bg}; }
QDialog { background-color: ${dialog_bg}; }
QLabel { background: transparent; }

#sidebar {
    background-color: ${sidebar_bg};
    min-width: 220px; max-width: 240px;
    border: none; border-right: 1px solid ${chrome_border};
}
#sidebar QPushButton {
    text-align: left; padding: 10px 16px; border-radius: 8px; border: none;
    font-weight: 500; font-size: 13px; background: transparent;
    color: ${sidebar_text}; margin: 2px 8px;
}
#sidebar QPushButton:hover { background-color: ${sidebar_hover_bg}; color: ${sidebar_hover_text}; }
#sidebar QPushButton:checked, #sidebar QPushButton[active="true"] {
    background-color: ${sidebar_active_bg}; color: #ffffff; font-weight: 600;
}
#sidebar QPushButton:disabled { color: ${disabled_text}; background: transparent; }

#topHeader {
    background-color: ${header_bg};
    min-height: 52px; max-height: 56px; padding: 0px 16px;
    border: none; border-bottom: 1px solid ${chrome_border};
}

.QFrame, QFrame[frameShape="1"], QFrame[frameShape="Box"], #card {
    background-color: ${card_bg}; border: 1px solid ${card_border}; border-radius: 10px;
}
#cardElevated {
    background-color: ${card_bg}; border: 1px solid ${elevated_border}; border-radius: 10px;
}

QPushButton {
    background-color: ${button_bg}; color: ${button_text};
    border: 1px solid ${button_border}; border-radius: 6px;
    padding: 8px 16px; font-weight: 500;
}
QPushButton:hover { background-color: ${button_hover_bg}; border-color: ${button_hover_border}; }
QPushButton:pressed { background-color: ${button_pressed_bg}; }
QPushButton:disabled {
    background-color: ${button_disabled_bg}; color: ${button_disabled_text};
    border-color: ${button_disabled_border};
}
QPushButton#primaryBtn, QPushButton[primary="true"] {
    background-color: ${primary_bg}; color: #ffffff; font-weight: 600;
    border: 1px solid ${primary_border};
}
QPushButton#primaryBtn:hover, QPushButton[primary="true"]:hover {
    background-color: ${primary_hover_bg}; border-color: ${primary_hover_border};
}
QPushButton#primaryBtn:pressed, QPushButton[primary="true"]:pressed { background-color: ${primary_pressed_bg}; }
QPushButton#successBtn {
    background-color: ${success_bg}; color: #ffffff; font-weight: 600; border: 1px solid ${success_border};
}
QPushButton#successBtn:hover { background-color: ${success_hover}; }
QPushButton#dangerBtn {
    background-color: ${danger_bg}; color: #ffffff; font-weight: 600; border: 1px solid ${danger_border};
}
QPushButton#dangerBtn:hover { background-color: ${danger_hover}; }
QPushButton#primaryBtn:disabled, QPushButton[primary="true"]:disabled,
QPushButton#successBtn:disabled, QPushButton#dangerBtn:disabled {
    background-color: ${button_disabled_bg}; color: ${button_disabled_text};
    border-color: ${button_disabled_border};
}

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
    background-color: ${input_bg}; color: ${input_text};
    border: 1px solid ${input_border}; border-radius: 6px; padding: 7px 12px;
    selection-background-color: ${input_selection_bg}; selection-color: #ffffff;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus, QComboBox:focus {
    border: 1px solid ${input_focus_border}; background-color: ${input_focus_bg};
}
QLineEdit:disabled, QComboBox:disabled, QDateEdit:disabled {
    background-color: ${input_disabled_bg}; color: ${input_disabled_text};
    border-color: ${input_disabled_border};
}
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: top right; width: 24px;
    border-left: 1px solid ${combo_dropdown_border};
    border-top-right-radius: 6px; border-bottom-right-radius: 6px;
}
QComboBox::down-arrow { image: url(${combo_arrow}); width: 12px; height: 12px; }
QCheckBox::indicator {
    width: 16px; height: 16px; border: 1px solid ${input_border}; border-radius: 4px;
    background-color: ${input_bg};
}
QCheckBox::indicator:checked {
    background-color: #2563eb; border-color: #2563eb; image: url(${check_image});
}
QComboBox QAbstractItemView {
    background-color: ${popup_bg}; color: ${popup_text};
    border: 1px solid ${popup_border}; border-radius: 6px; padding: 4px;
    selection-background-color: #2563eb; selection-color: #ffffff;
}

QTableWidget, QTableView, QTreeWidget, QTreeView {
    background-color: ${table_bg}; alternate-background-color: ${table_alt_bg};
    color: ${table_text}; border: 1px solid ${table_border}; border-radius: 8px;
    gridline-color: ${table_border};
    selection-background-color: ${table_selection_bg}; selection-color: ${table_selection_text};
}
QTableWidget::item, QTableView::item, QTreeWidget::item, QTreeView::item {
    padding: 6px 10px; border-bottom: 1px solid ${table_item_line};
}
QTableWidget::item:selected, QTableView::item:selected,
QTreeWidget::item:selected, QTreeView::item:selected {
    background-color: ${table_selection_bg}; color: ${table_selection_text};
}
QHeaderView::section {
    background-color: ${header_section_bg}; color: ${header_section_text};
    padding: 8px 12px; border: none; border-bottom: 2px solid ${header_section_line};
    font-weight: 600; font-size: 12px; text-transform: uppercase;
}

QScrollBar:vertical, QScrollBar:horizontal {
    background: ${scroll_groove}; border: none; margin: 0px;
}
QScrollBar:vertical { width: 8px; }
QScrollBar:horizontal { height: 8px; }
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background: ${scroll_handle}; border-radius: 4px;
}
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:vertical:hover { background: ${scroll_handle_hover}; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QTabWidget::pane {
    border: 1px solid ${tab_pane_border}; border-radius: 8px; background-color: ${tab_pane_bg};
}
QTabBar::tab {
    background-color: ${tab_bg}; color: ${tab_text};
    padding: 8px 20px; border-top-left-radius: 6px; border-top-right-radius: 6px;
    margin-right: 2px; font-weight: 500;
}
QTabBar::tab:selected {
    background-color: ${tab_selected_bg}; color: ${tab_selected_text}; font-weight: 600;
    border-bottom: 2px solid ${tab_selected_text};
}
QTabBar::tab:hover:!selected { background-color: ${tab_hover_bg}; color: ${tab_hover_text}; }

QGroupBox {
    border: 1px solid ${group_border}; border-radius: 8px; margin-top: 24px;
    padding: 16px 12px 12px 12px; font-weight: 600;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; left: 12px;
    padding: 0px 6px; color: ${group_title}; background-color: ${group_title_bg};
}

QLabel#titleLabel { font-size: 20px; font-weight: 700; color: ${title_text}; }
QLabel#subtitleLabel { font-size: 13px; color: ${subtitle_text}; }
QLabel#sectionHeader { font-size: 15px; font-weight: 600; color: ${section_text}; }
QLabel#balanceLabel { font-weight: 600; }
QLabel#balanceLabel[balanced="true"] { color: ${success_bg}; }
QLabel#balanceLabel[balanced="false"] { color: ${danger_bg}; }
)QSS";

using Palette = std::map<QString, QString>;

const Palette& light_palette() {
    static const Palette p = {
        {"widget_bg", "#f8fafc"},
        {"widget_text", "#0f172a"},
        {"selection_bg", "#2563eb"},
        {"selection_text", "#ffffff"},
        {"window_bg", "#f1f5f9"},
        {"sidebar_bg", "#ffffff"},
        {"chrome_border", "#e2e8f0"},
        {"sidebar_text", "#64748b"},
        {"sidebar_hover_bg", "#f1f5f9"},
        {"sidebar_hover_text", "#0f172a"},
        {"sidebar_active_bg", "#2563eb"},
        {"header_bg", "#ffffff"},
        {"card_bg", "#ffffff"},
        {"card_border", "#e2e8f0"},
        {"elevated_border", "#2563eb"},
        {"button_bg", "#ffffff"},
        {"button_text", "#0f172a"},
        {"button_border", "#cbd5e1"},
        {"button_hover_bg", "#f1f5f9"},
        {"button_hover_border", "#94a3b8"},
        {"button_pressed_bg", "#e2e8f0"},
        {"button_disabled_bg", "#f8fafc"},
        {"button_disabled_text", "#94a3b8"},
        {"button_disabled_border", "#e2e8f0"},
        {"disabled_text", "#a8b3c4"},
        {"primary_bg", "#2563eb"},
        {"primary_border", "#1d4ed8"},
        {"primary_hover_bg", "#1d4ed8"},
        {"primary_hover_border", "#1d4ed8"},
        {"primary_pressed_bg", "#1e40af"},
        {"success_bg", "#10b981"},
        {"success_border", "#059669"},
        {"success_hover", "#059669"},
        {"danger_bg", "#ef4444"},
        {"danger_border", "#dc2626"},
        {"danger_hover", "#dc2626"},
        {"input_bg", "#ffffff"},
        {"input_text", "#0f172a"},
        {"input_border", "#cbd5e1"},
        {"input_selection_bg", "#2563eb"},
        {"input_focus_border", "#2563eb"},
        {"input_focus_bg", "#ffffff"},
        {"input_disabled_bg", "#f1f5f9"},
        {"input_disabled_text", "#94a3b8"},
        {"input_disabled_border", "#e2e8f0"},
        {"combo_dropdown_border", "#cbd5e1"},
        {"combo_arrow", "@chevron_down_light.svg"},
        {"check_image", "@check_white.svg"},
        {"popup_bg", "#ffffff"},
        {"popup_text", "#0f172a"},
        {"popup_border", "#cbd5e1"},
        {"table_bg", "#ffffff"},
        {"table_alt_bg", "#f8fafc"},
        {"table_text", "#0f172a"},
        {"table_border", "#e2e8f0"},
        {"table_selection_bg", "#dbeafe"},
        {"table_selection_text", "#1e40af"},
        {"header_section_bg", "#f8fafc"},
        {"header_section_text", "#475569"},
        {"header_section_line", "#e2e8f0"},
        {"table_item_line", "#f1f5f9"},
        {"scroll_groove", "#f8fafc"},
        {"scroll_handle", "#cbd5e1"},
        {"scroll_handle_hover", "#94a3b8"},
        {"tab_pane_border", "#e2e8f0"},
        {"tab_pane_bg", "#ffffff"},
        {"tab_bg", "#f1f5f9"},
        {"tab_text", "#64748b"},
        {"tab_selected_bg", "#ffffff"},
        {"tab_selected_text", "#2563eb"},
        {"tab_hover_bg", "#e2e8f0"},
        {"tab_hover_text", "#0f172a"},
        {"group_border", "#cbd5e1"},
        {"group_title", "#2563eb"},
        {"group_title_bg", "#f8fafc"},
        {"dialog_bg", "#f8fafc"},
        {"title_text", "#0f172a"},
        {"subtitle_text", "#64748b"},
        {"section_text", "#2563eb"},
    };
    return p;
}

const Palette& dark_palette() {
    static const Palette p = {
        {"widget_bg", "#0f172a"},
        {"widget_text", "#f1f5f9"},
        {"selection_bg", "#3b82f6"},
        {"selection_text", "#ffffff"},
        {"window_bg", "#0b0f19"},
        {"sidebar_bg", "#0f172a"},
        {"chrome_border", "#1e293b"},
        {"sidebar_text", "#94a3b8"},
        {"sidebar_hover_bg", "#1e293b"},
        {"sidebar_hover_text", "#f8fafc"},
        {"sidebar_active_bg", "#2563eb"},
        {"header_bg", "#0f172a"},
        {"card_bg", "#1e293b"},
        {"card_border", "#334155"},
        {"elevated_border", "#3b82f6"},
        {"button_bg", "#1e293b"},
        {"button_text", "#f1f5f9"},
        {"button_border", "#334155"},
        {"button_hover_bg", "#334155"},
        {"button_hover_border", "#475569"},
        {"button_pressed_bg", "#0f172a"},
        {"button_disabled_bg", "#1e293b"},
        {"button_disabled_text", "#64748b"},
        {"button_disabled_border", "#334155"},
        {"disabled_text", "#475569"},
        {"primary_bg", "#2563eb"},
        {"primary_border", "#1d4ed8"},
        {"primary_hover_bg", "#1d4ed8"},
        {"primary_hover_border", "#1e40af"},
        {"primary_pressed_bg", "#1e40af"},
        {"success_bg", "#059669"},
        {"success_border", "#047857"},
        {"success_hover", "#047857"},
        {"danger_bg", "#dc2626"},
        {"danger_border", "#b91c1c"},
        {"danger_hover", "#b91c1c"},
        {"input_bg", "#0f172a"},
        {"input_text", "#f8fafc"},
        {"input_border", "#334155"},
        {"input_selection_bg", "#2563eb"},
        {"input_focus_border", "#3b82f6"},
        {"input_focus_bg", "#0b1120"},
        {"input_disabled_bg", "#1e293b"},
        {"input_disabled_text", "#64748b"},
        {"input_disabled_border", "#334155"},
        {"combo_dropdown_border", "#334155"},
        {"combo_arrow", "@chevron_down_dark.svg"},
        {"check_image", "@check_white.svg"},
        {"popup_bg", "#1e293b"},
        {"popup_text", "#f8fafc"},
        {"popup_border", "#334155"},
        {"table_bg", "#0f172a"},
        {"table_alt_bg", "#131d31"},
        {"table_text", "#f8fafc"},
        {"table_border", "#1e293b"},
        {"table_selection_bg", "#1e3a8a"},
        {"table_selection_text", "#ffffff"},
        {"header_section_bg", "#1e293b"},
        {"header_section_text", "#94a3b8"},
        {"header_section_line", "#334155"},
        {"table_item_line", "#1e293b"},
        {"scroll_groove", "#0f172a"},
        {"scroll_handle", "#334155"},
        {"scroll_handle_hover", "#475569"},
        {"tab_pane_border", "#1e293b"},
        {"tab_pane_bg", "#0f172a"},
        {"tab_bg", "#1e293b"},
        {"tab_text", "#94a3b8"},
        {"tab_selected_bg", "#0f172a"},
        {"tab_selected_text", "#38bdf8"},
        {"tab_hover_bg", "#334155"},
        {"tab_hover_text", "#f8fafc"},
        {"group_border", "#334155"},
        {"group_title", "#38bdf8"},
        {"group_title_bg", "#0f172a"},
        {"dialog_bg", "#0f172a"},
        {"title_text", "#f8fafc"},
        {"subtitle_text", "#94a3b8"},
        {"section_text", "#38bdf8"},
    };
    return p;
}

QString render(const Palette& palette) {
    QString sheet = QString::fromUtf8(SHEET_TEMPLATE);
    for (const auto& [role, value] : palette) {
        // "@name" stands for the asset file of that name.
        const QString text =
            value.startsWith(QLatin1Char('@'))
                ? QString::fromStdString(get_asset_path(value.mid(1)).generic_string())
                : value;
        sheet.replace(QStringLiteral("${") + role + QLatin1Char('}'), text);
    }
    return sheet;
}

}  // namespace

QString get_theme_stylesheet(const QString& theme_name) {
    static const QString light = render(light_palette());
    static const QString dark = render(dark_palette());
    return theme_name.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0 ? light : dark;
}

}  // namespace orv
