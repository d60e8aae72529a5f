#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "app/services/search_service.h"

namespace orv {

class Session;

// The row of one search result: icon, title over subtitle, coloured tag.
class SearchResultWidget : public QWidget {
    Q_OBJECT
public:
    SearchResultWidget(const SearchResult& item, bool is_dark = true, QWidget* parent = nullptr);

    QLabel* title_label() const { return title_; }
    QLabel* subtitle_label() const { return subtitle_; }
    QLabel* badge_label() const { return badge_; }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* badge_ = nullptr;
};

// The frameless search pop-up of the main window (Ctrl+K). Typing searches
// the company's records once the typist pauses; Up and Down move through the
// results, Enter or a double click opens one, Escape closes.
class GlobalSearchDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int RESULT_LIMIT = 25;
    static constexpr int DEBOUNCE_MS = 180;

    // `kinds`: what this user may find (every kind by default).
    GlobalSearchDialog(Session& session, std::int64_t company_id, bool is_dark = true,
                       QWidget* parent = nullptr,
                       std::vector<SearchKind> kinds = SearchService::all_kinds());

    // Runs the search for the current text now (the pause timer does it otherwise).
    void run_search();
    // Opens the selected entry, if it is a result.
    void open_selected();

    // The result that was opened, once one was.
    const std::optional<SearchResult>& chosen() const { return chosen_; }
    // The results on the list, in order.
    const std::vector<SearchResult>& results() const { return results_; }

    QLineEdit* input() const { return input_; }
    QListWidget* list() const { return list_; }
    QTimer* debounce_timer() const { return debounce_; }
    // How many searches ran (one per pause in the typing).
    int searches_run() const { return searches_run_; }

signals:
    void item_selected(const QString& module, qint64 entity_id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_text_changed(const QString& text);
    void show_hint(const QString& text);
    void open_item(QListWidgetItem* item);
    void move_selection(int step);

    Session& session_;
    std::int64_t company_id_;
    bool dark_;
    std::vector<SearchKind> kinds_;
    QLineEdit* input_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* debounce_ = nullptr;
    std::vector<SearchResult> results_;
    std::optional<SearchResult> chosen_;
    int searches_run_ = 0;
};

}  // namespace orv
