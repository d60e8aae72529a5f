/*
 * Builds the application's two style sheets from one shared rule template, so a rule changed there
 * changes both themes and only the palette colours differ. render copies the template, first swaps
 * the two image placeholders for asset file paths, then hands the text to theme::fill, which turns
 * every remaining ${role} into that role's colour in the light or dark theme. get_theme_stylesheet
 * renders both variants on its first call and afterwards only picks one of the two cached strings
 * by theme::is_dark. Several rules select on dynamic properties such as [primary="true"],
 * [invalid="true"], [balanced="false"] or [connected="true"], so widgets choose a variant by
 * setting a property rather than a sheet of their own.
 */
#include "app/ui/theme/style_sheet.h"

#include "app/config/asset_path.h"
#include "app/ui/theme/palette.h"

namespace orv {
namespace {

// Both sheets share one set of rules; only the colours differ. Every ${role}
// in the template is the palette's colour for that role in the theme.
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
    background-color: ${sidebar_active_bg}; color: ${on_accent}; font-weight: 600;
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
    background-color: ${primary_bg}; color: ${on_accent}; font-weight: 600;
    border: 1px solid ${primary_border};
}
QPushButton#primaryBtn:hover, QPushButton[primary="true"]:hover {
    background-color: ${primary_hover_bg}; border-color: ${primary_hover_border};
}
QPushButton#primaryBtn:pressed, QPushButton[primary="true"]:pressed { background-color: ${primary_pressed_bg}; }
QPushButton#successBtn {
    background-color: ${success_bg}; color: ${on_accent}; font-weight: 600; border: 1px solid ${success_border};
}
QPushButton#successBtn:hover { background-color: ${success_hover}; }
QPushButton#dangerBtn {
    background-color: ${danger_bg}; color: ${on_accent}; font-weight: 600; border: 1px solid ${danger_border};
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
    selection-background-color: ${input_selection_bg}; selection-color: ${on_accent};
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
    background-color: ${check_bg}; border-color: ${check_bg}; image: url(${check_image});
}
QComboBox QAbstractItemView {
    background-color: ${popup_bg}; color: ${popup_text};
    border: 1px solid ${popup_border}; border-radius: 6px; padding: 4px;
    selection-background-color: ${check_bg}; selection-color: ${on_accent};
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
QLabel#tieOutVerdict { font-weight: 700; font-size: 14px; }
QLabel#tieOutVerdict[agrees="true"] { color: ${success_bg}; }
QLabel#tieOutVerdict[agrees="false"] { color: ${danger_bg}; }
QLabel#fieldError { color: ${danger_border}; font-size: 11.5px; font-weight: 600; }
QLineEdit[invalid="true"], QAbstractSpinBox[invalid="true"], QComboBox[invalid="true"],
QDateEdit[invalid="true"], QPlainTextEdit[invalid="true"] { border: 1.5px solid ${danger_border}; }
QLabel#lengthNote { color: ${subtitle_text}; font-size: 10.5px; background: transparent; }
QLabel#errorText { color: ${danger_text}; font-weight: 600; }
QLabel#previewTotal { color: ${highlight_text}; font-weight: 700; font-size: 14px; }
QPushButton#quotationBtn {
    background-color: ${quotation_bg}; color: ${on_accent}; font-weight: 700;
    border: 1px solid ${quotation_border};
}
QPushButton#quotationBtn:hover { background-color: ${quotation_border}; }
QPushButton#quotationBtn:disabled {
    background-color: ${action_off_bg}; color: ${action_off_text}; border-color: ${action_off_bg};
}
QFrame#imageCard {
    background-color: ${card_bg}; border: 1px solid ${card_border}; border-radius: 10px;
}
QLabel#imagePreview {
    border: 2px dashed ${image_preview_border}; border-radius: 6px;
    background-color: ${background}; color: ${badge_muted_text}; font-weight: 600;
}
QLabel#restrictedNotice { color: ${alert_warning}; font-size: 15px; font-weight: 700; }
QLabel#connectionBadge {
    border-radius: 11px; padding: 4px 14px; font-weight: 700;
    background-color: ${badge_muted_bg}; color: ${badge_muted_text}; border: 1px solid ${badge_muted_border};
}
QLabel#connectionBadge[connected="true"] {
    background-color: ${badge_green_bg}; color: ${badge_green_text}; border-color: ${badge_green_border};
}
QFrame#progressStrip { border: 1px solid ${primary_border}; }
QFrame#progressStrip QProgressBar {
    border: 1px solid ${border}; border-radius: 6px; background-color: ${surface_sunken};
    color: ${text}; text-align: center; min-height: 18px;
}
QFrame#progressStrip QProgressBar::chunk { background-color: ${primary_bg}; border-radius: 5px; }
QLabel#vaultNote { color: ${text_muted}; font-size: 11.5px; }
QTimeEdit {
    background-color: ${input_bg}; color: ${input_text};
    border: 1px solid ${input_border}; border-radius: 6px; padding: 6px 10px;
}
)QSS";

// Resolves an asset name to its path and returns it in generic form, with '/' as the separator, so
// the path can stand inside url(...) in the sheet without backslashes.
QString asset(const char* name) {
    return QString::fromStdString(get_asset_path(name).generic_string());
}

// Produces one complete sheet for the requested theme. The order matters: the two image
// placeholders are replaced before theme::fill runs, so fill only sees colour roles. Reversed,
// fill would treat combo_arrow and check_image as palette roles, and unless the palette knew them,
// url() would end up holding a colour in place of a file.
QString render(bool dark) {
    // Each call starts from a fresh copy of the template, so rendering the light sheet leaves
    // nothing behind in the dark one.
    QString sheet = QString::fromUtf8(SHEET_TEMPLATE);
    // The images that differ by theme are files, not colours.
    sheet.replace(QStringLiteral("${combo_arrow}"),
                  asset(dark ? "chevron_down_dark.svg" : "chevron_down_light.svg"));
    // The check mark is one white image in both themes; it is drawn on the check_bg colour that
    // QCheckBox::indicator:checked sets as its background.
    sheet.replace(QStringLiteral("${check_image}"), asset("check_white.svg"));
    // dark is passed explicitly rather than taken from theme::current, so either variant can be
    // rendered whichever theme is in force when this runs.
    return theme::fill(sheet, dark);
}

}  // namespace

// Both variants are built on the first call and kept as function-local statics, which C++
// initialises once even when several threads call at the same time; later calls only choose.
// Because they are cached, the asset paths and palette colours are those in effect at that first
// call. The choice follows theme::is_dark: "light" in any letter case gives the light sheet, while
// "Dark", "" or an unknown name such as "blue" give the dark one, as does the header's default
// argument.
QString get_theme_stylesheet(const QString& theme_name) {
    // The light sheet is rendered first; each render reads the template, two asset paths and the
    // colour of every role it names.
    static const QString light = render(false);
    static const QString dark = render(true);
    // Returns a copy of a cached QString; QString shares its data implicitly, so nothing is
    // rendered or deep-copied here.
    return theme::is_dark(theme_name) ? dark : light;
}

}  // namespace orv
