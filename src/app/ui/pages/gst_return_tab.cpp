/*
 * Lets the user pick GSTR-1 or GSTR-3B, monthly or quarterly, and a period, then loads that return
 * through GstReturnService and shows it, either as one table per GSTR-1 section or in the GSTR-3B
 * view with its tie-out to the books. The last results are kept in shown_ and shown_3b_, which the
 * export buttons write to JSON, XLSX or PDF through the single path in export_file. Index 1 of
 * return_kind means GSTR-3B and must match page 1 of views. Combo boxes changed from code are
 * wrapped in QSignalBlocker so their handlers do not reload a second time.
 */
#include "app/ui/pages/gst_return_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/services/gstr1_export.h"
#include "app/services/gstr3b_export.h"
#include "app/ui/action_guard.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/prompts.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/clock.h"
#include "app/utils/formatters.h"

namespace orv {
namespace {

// Thirty-six months and twelve quarters both reach three years back, counting the current period.
constexpr int MONTHS_OFFERED = 36;
constexpr int QUARTERS_OFFERED = 12;

// The test is on the title's ending only, so any column whose title ends in Value or Amount
// counts.
bool is_amount_column(const QString& title) {
    return title.endsWith(QLatin1String("Value")) || title.endsWith(QLatin1String("Amount"));
}

// Only numbers under amount titles are shown as currency; a number in another column, such as a
// count, keeps the plain text form.
QString cell_text(const QString& column, const QVariant& value) {
    if (ExportService::is_number(value) && is_amount_column(column)) {
        return format_currency(Decimal::from_double(value.toDouble()));
    }
    return ExportService::text_form(value);
}

}  // namespace

// An empty may_export is allowed and means exports are permitted (see export_allowed). The
// constructor selects a period but does not load it; loading happens on the first reload, a view
// switch or an export.
GstReturnTab::GstReturnTab(Session& session, std::int64_t company_id,
                           std::function<bool()> may_export, QWidget* parent)
    : QWidget(parent),
      session_(session),
      company_id_(company_id),
      may_export_(std::move(may_export)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* row = new QHBoxLayout();
    // Index 0 is GSTR-1 and index 1 is GSTR-3B. The handlers and showing_summary rely on this
    // order.
    return_kind = new QComboBox();
    return_kind->addItems({QStringLiteral("GSTR-1"), QStringLiteral("GSTR-3B")});
    return_kind->setToolTip(
        QStringLiteral("GSTR-1: the outward supplies invoice by invoice; GSTR-3B: the summary, "
                       "the tax to pay and whether both agree with the books"));
    row->addWidget(return_kind);
    // Index 0 is Month and index 1 is Quarter, as read by fill_periods and choose.
    kind = new QComboBox();
    kind->addItems({QStringLiteral("Month"), QStringLiteral("Quarter")});
    kind->setToolTip(
        QStringLiteral("Monthly filers return each month; quarterly (QRMP) filers "
                       "each quarter of the financial year"));
    row->addWidget(kind);
    period = new QComboBox();
    period->setMinimumWidth(220);
    row->addWidget(period);
    show_button = new QPushButton(QStringLiteral("Show Return"));
    row->addWidget(show_button);
    row->addStretch(1);
    json_button = new QPushButton(QStringLiteral("Export JSON"));
    json_button->setObjectName(QStringLiteral("primaryBtn"));
    json_button->setToolTip(QStringLiteral("The file the GST portal's offline tool opens"));
    row->addWidget(json_button);
    xlsx_button = new QPushButton(QStringLiteral("Export XLSX"));
    xlsx_button->setToolTip(QStringLiteral("One sheet per section, in the offline tool's columns"));
    row->addWidget(xlsx_button);
    pdf_button = new QPushButton(QStringLiteral("Export PDF"));
    pdf_button->setToolTip(QStringLiteral("GSTR-3B and its tie-out to the books, to print"));
    row->addWidget(pdf_button);
    layout->addLayout(row);

    views = new QStackedWidget();
    auto* outward_page = new QWidget();
    auto* outward = new QVBoxLayout(outward_page);
    outward->setContentsMargins(0, 0, 0, 0);
    outward->setSpacing(10);

    summary = new QLabel();
    summary->setObjectName(QStringLiteral("sectionHeader"));
    summary->setTextFormat(Qt::PlainText);
    outward->addWidget(summary);
    not_produced = new QLabel(
        QStringLiteral("Credit and debit notes (CDNR, CDNUR) are not produced yet: add them on "
                       "the portal. Exports, SEZ supplies, reverse charge, e-commerce supplies, "
                       "nil-rated and exempt supplies and amendments are not covered either."));
    not_produced->setObjectName(QStringLiteral("subtitleLabel"));
    not_produced->setWordWrap(true);
    not_produced->setTextFormat(Qt::PlainText);
    outward->addWidget(not_produced);

    warnings = new QListWidget();
    warnings->setMaximumHeight(96);
    warnings->setWordWrap(true);
    warnings->setToolTip(QStringLiteral("Look at these before filing"));
    outward->addWidget(warnings);

    sections = new QTabWidget();
    outward->addWidget(sections, 1);
    views->addWidget(outward_page);
    summary_view = new Gstr3bView();
    // Permission is asked each time the tie-out table exports, so it follows export_allowed at
    // that moment.
    summary_view->tie_out->set_export_permission([this] { return export_allowed(); });
    views->addWidget(summary_view);
    layout->addWidget(views, 1);

    connect(return_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { show_summary_return(index == 1); });
    // Refilling the list makes its first entry, the current month or quarter, the chosen period
    // before the reload.
    connect(kind, &QComboBox::currentIndexChanged, this, [this] {
        fill_periods();
        reload();
    });
    // activated fires only on a user's pick, so choose and fill_periods setting the index from
    // code never trigger this reload.
    connect(period, &QComboBox::activated, this, [this] { reload(); });
    connect(show_button, &QPushButton::clicked, this, &GstReturnTab::reload);
    connect(json_button, &QPushButton::clicked, this, &GstReturnTab::export_json);
    connect(xlsx_button, &QPushButton::clicked, this, &GstReturnTab::export_xlsx);
    connect(pdf_button, &QPushButton::clicked, this, &GstReturnTab::export_pdf);

    update_buttons();
    // The list must be filled before choose, because choose looks the period up by its code among
    // the offered items.
    fill_periods();
    // The month just ended is the one most often filed.
    const Date last_month = Clock::current()->today().add_months(-1);
    // add_months(-1) gives the previous month, which is the second entry of the 36 just filled, so
    // choose finds it.
    choose(ReturnPeriod::month(last_month.year(), int(last_month.month())));
}

void GstReturnTab::fill_periods() {
    // The blocker keeps clear and addItem from emitting signals while the list is rebuilt.
    const QSignalBlocker block(period);
    period->clear();
    const Date today = Clock::current()->today();
    if (kind->currentIndex() == 0) {
        // With i = 0 as the current month, the list runs newest first through the 35 months before
        // it.
        for (int i = 0; i < MONTHS_OFFERED; ++i) {
            const Date d = today.add_months(-i);
            const ReturnPeriod p = ReturnPeriod::month(d.year(), int(d.month()));
            period->addItem(p.label(), p.code());
        }
    } else {
        for (int i = 0; i < QUARTERS_OFFERED; ++i) {
            // Stepping back three months each time lands in the previous quarter, giving twelve
            // consecutive quarters with the current one first.
            const ReturnPeriod p = ReturnPeriod::quarter_of(today.add_months(-3 * i));
            period->addItem(p.label(), p.code());
        }
    }
}

bool GstReturnTab::choose(const ReturnPeriod& p) {
    // A period of another kind switches the kind combo under a blocker, so its reload handler does
    // not run, and then refills the list for that kind.
    const int wanted_kind = p.kind == ReturnPeriod::Kind::MONTH ? 0 : 1;
    if (kind->currentIndex() != wanted_kind) {
        const QSignalBlocker block(kind);
        kind->setCurrentIndex(wanted_kind);
        fill_periods();
    }
    const int index = period->findData(p.code());
    // A period outside the offered range returns false. The kind switch made above stays in place.
    if (index < 0) return false;
    period->setCurrentIndex(index);
    forget();
    return true;
}

ReturnPeriod GstReturnTab::chosen_period() const {
    // When the current item's data does not parse, for example when the list is empty, a fixed
    // month is used.
    return ReturnPeriod::parse(period->currentData().toString())
        .value_or(ReturnPeriod::month(2017, 7));
}

void GstReturnTab::ensure_loaded() {
    // This loads only when the visible return has nothing shown. It does not check whether the
    // period has changed.
    if (showing_summary() ? !shown_3b_ : !shown_) reload();
}

void GstReturnTab::show_summary_return(bool summary_return) {
    if (showing_summary() != summary_return) {
        // The blocker stops the return_kind handler from calling this method again.
        const QSignalBlocker block(return_kind);
        return_kind->setCurrentIndex(summary_return ? 1 : 0);
    }
    views->setCurrentIndex(summary_return ? 1 : 0);
    update_buttons();
    // Picked by the user: the period on screen may differ from what is read.
    if (summary_return ? !shown_3b_ || shown_3b_->ret.period.code() != chosen_period().code()
                       : !shown_ || shown_->period.code() != chosen_period().code()) {
        reload();
    }
}

void GstReturnTab::update_buttons() {
    const bool summary_return = showing_summary();
    const bool allowed = export_allowed();
    // JSON is offered only for GSTR-1 and PDF only for GSTR-3B. XLSX serves both, with a tooltip
    // that matches the return on screen.
    json_button->setVisible(!summary_return);
    pdf_button->setVisible(summary_return);
    json_button->setEnabled(allowed);
    xlsx_button->setEnabled(allowed);
    pdf_button->setEnabled(allowed);
    xlsx_button->setToolTip(summary_return
                                ? QStringLiteral("GSTR-3B and its tie-out to the books as a "
                                                 "workbook")
                                : QStringLiteral("One sheet per section, in the offline tool's "
                                                 "columns"));
}

void GstReturnTab::reload() {
    // guard_action runs each load and reports a failure under the given message. The session is
    // closed after reading, before any widget is updated.
    if (showing_summary()) {
        guard_action(this, &session_, QStringLiteral("Error"),
                     QStringLiteral("Failed to load the GST return: %1"), [this] {
                         GstReturnService service(session_);
                         const Gstr1Return outward = service.gstr1(company_id_, chosen_period());
                         // The summary and the tie-out are both built from the same GSTR-1 result,
                         // so they describe exactly the period that was read.
                         Summary shown{service.gstr3b(company_id_, outward),
                                       service.tie_out(company_id_, outward)};
                         session_.close();
                         summary_view->show_return(shown.ret, shown.tie);
                         shown_3b_ = std::move(shown);
                         update_buttons();
                     });
        return;
    }
    guard_action(this, &session_, QStringLiteral("Error"),
                 QStringLiteral("Failed to load the GST return: %1"), [this] {
                     const Gstr1Return ret =
                         GstReturnService(session_).gstr1(company_id_, chosen_period());
                     session_.close();
                     show_return(ret);
                 });
}

DataTable* GstReturnTab::table_for(const QString& key, const QStringList& columns) {
    // There is one DataTable per section key, reused across reloads. For an existing key the
    // columns argument is ignored, and the table keeps the columns it was created with.
    if (auto it = tables.find(key); it != tables.end()) return it->second;
    // The table has no parent until addTab takes it. removeTab does not delete pages, so cached
    // tables survive the tab rebuild below.
    auto* table = new DataTable(columns, nullptr, 25, false);
    // The tool's sheets have many columns: each as wide as its content, with a
    // scroll bar rather than cut texts.
    stretch_columns(*table, {});
    table->set_export_permission([this] { return export_allowed(); });
    tables.emplace(key, table);
    return table;
}

void GstReturnTab::show_return(const Gstr1Return& ret) {
    shown_ = ret;
    std::int64_t invoices = 0;
    // Invoices are counted across all groups. For example, B2B groups with 3 and 2 invoices plus a
    // B2CL group of 4 give 9. B2CS is counted in rows.
    for (const auto& r : ret.b2b) invoices += std::int64_t(r.invoices.size());
    for (const auto& s : ret.b2cl) invoices += std::int64_t(s.invoices.size());
    summary->setText(QStringLiteral("GSTR-1 for %1 · GSTIN %2 · return period %3 · %4 B2B and "
                                    "B2CL invoices, %5 B2CS rows")
                         .arg(ret.period.label(),
                              ret.gstin.isEmpty() ? QStringLiteral("not entered") : ret.gstin,
                              ret.period.filing_period())
                         .arg(invoices)
                         .arg(ret.b2cs.size()));
    warnings->clear();
    for (const auto& w : ret.warnings) warnings->addItem(w);
    if (ret.warnings.isEmpty()) warnings->addItem(QStringLiteral("No warnings."));

    // The title up to " (" is kept, so a tab like "B2B (12)" reselects as "B2B" even when its
    // count changes.
    const QString current =
        sections->currentIndex() >= 0 ? sections->tabText(sections->currentIndex()) : QString();
    while (sections->count() > 0) sections->removeTab(0);
    for (const auto& t : Gstr1Export::tables(ret)) {
        DataTable* table = table_for(t.key, t.columns);
        QList<Record> records;
        qlonglong id = 0;
        for (const auto& row : t.rows) {
            // Rows have no record id of their own, so each table numbers its rows 1, 2, 3 and so
            // on.
            Record r{{QStringLiteral("id"), ++id}};
            // Only cells with both a column and a value are filled. A short row leaves its last
            // columns out of the record.
            for (qsizetype c = 0; c < t.columns.size() && c < row.size(); ++c) {
                r.insert(t.columns[c], cell_text(t.columns[c], row[c]));
            }
            records << r;
        }
        table->set_data(records);
        const int index =
            sections->addTab(table, QStringLiteral("%1 (%2)").arg(t.title).arg(t.rows.size()));
        if (sections->tabText(index).section(QLatin1String(" ("), 0, 0) ==
            current.section(QLatin1String(" ("), 0, 0)) {
            sections->setCurrentIndex(index);
        }
    }
    update_buttons();
}

bool GstReturnTab::export_allowed() {
    // With no permission function set, exporting is always allowed.
    return !may_export_ || may_export_();
}

void GstReturnTab::export_json() {
    // The portal's JSON is GSTR-1's alone.
    if (showing_summary()) show_summary_return(false);
    export_file(
        QStringLiteral("Export GSTR-1 JSON"), QStringLiteral("json"),
        QStringLiteral("JSON Files (*.json)"),
        [this](const QString& path) { Gstr1Export::write_json(*shown_, path); },
        QStringLiteral("Failed to export the JSON file: %1"),
        QStringLiteral("GSTR-1 JSON saved for the offline tool!"));
}

void GstReturnTab::export_xlsx() {
    if (showing_summary()) {
        export_summary(QStringLiteral("Export GSTR-3B Workbook"), QStringLiteral("xlsx"),
                       QStringLiteral("Excel Files (*.xlsx)"), &Gstr3bExport::write_xlsx,
                       QStringLiteral("Failed to export Excel file: %1"),
                       QStringLiteral("GSTR-3B exported to Excel!"));
        return;
    }
    export_file(
        QStringLiteral("Export GSTR-1 Workbook"), QStringLiteral("xlsx"),
        QStringLiteral("Excel Files (*.xlsx)"),
        [this](const QString& path) { Gstr1Export::write_xlsx(*shown_, path); },
        QStringLiteral("Failed to export Excel file: %1"),
        QStringLiteral("GSTR-1 exported to Excel!"));
}

void GstReturnTab::export_pdf() {
    export_summary(QStringLiteral("Export GSTR-3B PDF"), QStringLiteral("pdf"),
                   QStringLiteral("PDF Files (*.pdf)"), &Gstr3bExport::write_pdf,
                   QStringLiteral("Failed to export the PDF file: %1"),
                   QStringLiteral("GSTR-3B saved as PDF!"));
}

void GstReturnTab::export_summary(const QString& title, const QString& extension,
                                  const QString& filter,
                                  QString (*write)(const Gstr3bReturn&, const GstTieOut*,
                                                   const QString&),
                                  const QString& failure, const QString& success) {
    // Switching to the GSTR-3B view here can trigger a reload, so export_file then uses the
    // summary and tie-out of the chosen period.
    if (!showing_summary()) show_summary_return(true);
    export_file(
        title, extension, filter,
        [this, write](const QString& path) { write(shown_3b_->ret, &shown_3b_->tie, path); },
        failure, success);
}

// One save dialog, one write, one message: the same for every form of each return.
void GstReturnTab::export_file(const QString& title, const QString& extension,
                               const QString& filter,
                               const std::function<void(const QString&)>& write,
                               const QString& failure, const QString& success) {
    // The permission check comes before any loading or dialog, so a denied user triggers no
    // database read.
    if (!export_allowed()) {
        prompts().warning(this, QStringLiteral("Access Denied"),
                          QStringLiteral("Your role does not allow exporting reports."));
        return;
    }
    ensure_loaded();
    // When nothing is shown even after loading, the export stops without opening a dialog.
    if (showing_summary() ? !shown_3b_ : !shown_) return;
    const QString name = showing_summary() ? Gstr3bExport::file_name(shown_3b_->ret, extension)
                                           : Gstr1Export::file_name(*shown_, extension);
    const QString path = prompts().save_file_name(this, title, name, filter);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    try {
        write(path);
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Export Error"),
                           failure.arg(QString::fromUtf8(e.what())));
        return;
    }
    show_toast(window(), success, QStringLiteral("success"));
}

}  // namespace orv
