/*
 * Builds the frameless search pop-up and its result rows, and runs searches through SearchService.
 * Each text change restarts a single-shot timer. When the timer fires, run_search queries the
 * company's records of the permitted kinds and fills the list with one SearchResultWidget per
 * result, each list item holding its index into results_. A hint row, which has no index and
 * cannot be selected, stands in whenever there is nothing to open. Key presses on the input and on
 * the list pass through eventFilter, so Escape, Enter, Up and Down act on the dialog whichever of
 * the two receives them.
 */
#include "app/ui/widgets/global_search_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/ui/action_guard.h"
#include "app/ui/theme/palette.h"

namespace orv {
namespace {

// Hint rows never get this role, which is how open_item tells them apart from results.
constexpr int RESULT_ROLE = Qt::UserRole + 1;  // index into results_

// Plain text, so a title or subtitle containing markup characters is shown as typed.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

namespace {

// Each kind of record has its colour in the palette.
const char* kind_role(SearchKind kind) {
    switch (kind) {
        case SearchKind::PRODUCT:
            return "search_product";
        case SearchKind::CUSTOMER:
            return "search_customer";
        case SearchKind::SUPPLIER:
            return "search_supplier";
        case SearchKind::SALES_INVOICE:
            return "search_invoice";
        case SearchKind::PURCHASE_BILL:
            return "search_purchase";
        case SearchKind::ACCOUNT:
            return "search_account";
    }
    // Reached only for a value outside the listed kinds; such a record takes the invoice colour.
    return "search_invoice";
}

}  // namespace

SearchResultWidget::SearchResultWidget(const SearchResult& item, bool is_dark, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    // A result with no icon or no badge gets a magnifier or "ITEM" instead, so every row has the
    // same three parts.
    auto* icon = plain(item.icon.isEmpty() ? QStringLiteral("🔍") : item.icon, this);
    icon->setStyleSheet(QStringLiteral("font-size: 18px; background: transparent;"));
    row->addWidget(icon);
    auto* text = new QVBoxLayout();
    text->setSpacing(1);
    title_ = plain(item.title, this);
    title_->setStyleSheet(theme::fill(QStringLiteral("font-size: 13px; font-weight: 700; "
                                                     "color: ${text}; background: transparent;"),
                                      is_dark));
    subtitle_ = plain(item.subtitle, this);
    subtitle_->setStyleSheet(theme::fill(
        QStringLiteral("font-size: 11px; color: ${text_muted}; background: transparent;"),
        is_dark));
    text->addWidget(title_);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);
    badge_ = plain(item.badge.isEmpty() ? QStringLiteral("ITEM") : item.badge, this);
    badge_->setStyleSheet(QStringLiteral("background-color: %1; color: %2; font-size: 10px; "
                                         "font-weight: 800; padding: 3px 8px; border-radius: 4px;")
                              .arg(theme::color(kind_role(item.kind()), is_dark),
                                   theme::color("on_accent", is_dark)));
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    // Clicks reach the list entry underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// kinds_ is fixed here and passed to every search, so results never include kinds outside it.
GlobalSearchDialog::GlobalSearchDialog(Session& session, std::int64_t company_id, bool is_dark,
                                       QWidget* parent, std::vector<SearchKind> kinds)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      session_(session),
      company_id_(company_id),
      dark_(is_dark),
      kinds_(std::move(kinds)) {
    setWindowTitle(QStringLiteral("Global Instant Search"));
    setModal(true);
    setFixedSize(650, 480);
    // The rounded frame below is the visible window.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("globalSearchFrame"));
    outer->addWidget(frame);
    frame->setStyleSheet(theme::fill(
        QStringLiteral(
            "QFrame#globalSearchFrame { background-color: ${chrome_bg}; border: 2px solid "
            "${accent_frame}; border-radius: 12px; }"
            "QFrame#searchBox { background-color: ${surface_alt}; border: 1px solid "
            "${border_strong}; border-radius: 8px; padding: 2px 10px; }"
            "QLineEdit { background: transparent; border: none; color: ${text}; font-size: 14px; "
            "font-weight: 600; }"
            "QListWidget { background-color: ${chrome_bg}; border: 1px solid ${border_strong}; "
            "border-radius: 8px; padding: 4px; outline: none; }"
            "QListWidget::item { border-radius: 6px; margin-bottom: 2px; color: ${text_muted}; }"
            "QListWidget::item:hover { background-color: ${button_hover_bg_soft}; }"
            "QListWidget::item:selected { background-color: ${search_selected_bg}; }"),
        is_dark));

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    auto* box = new QFrame(frame);
    box->setObjectName(QStringLiteral("searchBox"));
    auto* box_row = new QHBoxLayout(box);
    box_row->setContentsMargins(0, 0, 0, 0);
    auto* glass = plain(QStringLiteral("🔍"), box);
    glass->setStyleSheet(QStringLiteral("font-size: 16px; background: transparent; border: none;"));
    box_row->addWidget(glass);
    input_ = new QLineEdit(box);
    input_->setPlaceholderText(
        QStringLiteral("Search products, customers, suppliers, sales invoices, bills, ledgers..."));
    input_->setMinimumHeight(36);
    box_row->addWidget(input_, 1);
    layout->addWidget(box);

    list_ = new QListWidget(frame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list never takes focus, so typing always goes to the input while Up and Down still move
    // the list's selection through the event filter.
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list_, 1);

    auto* footer =
        new QLabel(QStringLiteral("⌨️ <b>ESC</b>: Close  •  <b>↑ / ↓</b>: Navigate  • "
                                  " <b>ENTER</b> or Double "
                                  "Click: Open Record"),
                   frame);
    footer->setTextFormat(Qt::RichText);
    footer->setStyleSheet(theme::fill(QStringLiteral("font-size: 11px; color: ${text_muted}; "
                                                     "background: transparent; border: none;"),
                                      is_dark));
    layout->addWidget(footer);

    // A fast typist's keys arrive closer together than this; only the pause searches.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(DEBOUNCE_MS);
    connect(debounce_, &QTimer::timeout, this, &GlobalSearchDialog::run_search);
    connect(input_, &QLineEdit::textChanged, this, &GlobalSearchDialog::on_text_changed);
    connect(list_, &QListWidget::itemDoubleClicked, this, &GlobalSearchDialog::open_item);
    input_->installEventFilter(this);
    list_->installEventFilter(this);

    show_hint(QStringLiteral(
        "Type keywords above to instantly search across the entire accounting suite..."));
    input_->setFocus();
}

void GlobalSearchDialog::show_hint(const QString& text) {
    results_.clear();
    list_->clear();
    // The hint is the list's only entry and carries no index, so Enter and double clicks on it do
    // nothing, and results() is empty while it shows.
    auto* item = new QListWidgetItem(text, list_);
    item->setFlags(Qt::NoItemFlags);
}

void GlobalSearchDialog::on_text_changed(const QString& text) {
    // Clearing the text cancels a pending search, so a late timer cannot refill the list.
    if (text.trimmed().isEmpty()) {
        debounce_->stop();
        show_hint(QStringLiteral(
            "Type keywords above to instantly search across the entire accounting suite..."));
        return;
    }
    // start() on a running single-shot timer restarts it, so keys typed within DEBOUNCE_MS (180
    // ms) of each other lead to one search after the last of them.
    debounce_->start();
}

void GlobalSearchDialog::run_search() {
    // Stopped first because open_selected may call this while the timer is still pending;
    // otherwise the same search would run again when it fires.
    debounce_->stop();
    const QString query = input_->text().trimmed();
    if (query.isEmpty()) {
        // Text of only spaces is handled as cleared text: the hint is shown and no search is
        // counted.
        on_text_changed(query);
        return;
    }
    std::vector<SearchResult> found;
    // When guard_action returns false the search did not complete, and the list keeps whatever it
    // showed before; searches_run_ does not rise.
    if (!guard_action(
            this, &session_, QStringLiteral("Error"), QStringLiteral("Search failed: %1"), [&] {
                found =
                    SearchService(session_).global_search(company_id_, query, RESULT_LIMIT, kinds_);
            })) {
        return;
    }
    // Counted whether or not anything was found.
    ++searches_run_;
    if (found.empty()) {
        show_hint(QStringLiteral("No records found matching '%1'").arg(query));
        return;
    }
    list_->clear();
    // results_ is replaced only here and in show_hint, so the indices stored below always match
    // it.
    results_ = std::move(found);
    for (int i = 0; i < int(results_.size()); ++i) {
        auto* item = new QListWidgetItem(list_);
        item->setData(RESULT_ROLE, i);
        auto* row = new SearchResultWidget(results_[size_t(i)], dark_, list_);
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    // The first result is selected so Enter opens it without any arrow key.
    list_->setCurrentRow(0);
}

void GlobalSearchDialog::move_selection(int step) {
    if (results_.empty()) return;
    // Clamped at both ends: with three results, Down on row 2 stays on row 2 and Up on row 0 stays
    // on 0.
    const int row = std::clamp(list_->currentRow() + step, 0, list_->count() - 1);
    list_->setCurrentRow(row);
}

void GlobalSearchDialog::open_selected() {
    // Enter right after typing opens what the text finds, not the stale list.
    if (debounce_->isActive()) run_search();
    open_item(list_->currentItem());
}

void GlobalSearchDialog::open_item(QListWidgetItem* item) {
    if (item == nullptr) return;
    const QVariant index = item->data(RESULT_ROLE);
    // Turns away items without an index, such as the hint, and indices out of step with results_.
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= int(results_.size())) return;
    // Stored before the signal and accept(), so chosen() already holds the record when
    // item_selected reaches its receivers.
    chosen_ = results_[size_t(index.toInt())];
    emit item_selected(chosen_->module, chosen_->id);
    accept();
}

bool GlobalSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
                reject();
                // Handled keys return true, so neither the line edit nor QDialog's own key
                // handling sees them, and Enter cannot trigger a default button.
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                open_selected();
                return true;
            case Qt::Key_Down:
                move_selection(1);
                return true;
            case Qt::Key_Up:
                move_selection(-1);
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orv
