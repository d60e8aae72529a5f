#include "app/ui/pages/taxation_page.h"

#include <memory>

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/services/company_service.h"
#include "app/services/statement_sheets.h"
#include "app/services/taxation_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialogs/new_tax_rate_dialog.h"
#include "app/ui/pages/page_support.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/utils/clock.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("settings.manage");

QString percent(const Decimal& value) {
    return value.quantize(3).to_qstring() + QLatin1Char('%');
}

}  // namespace

TaxationPage::TaxationPage(const PageContext& context, QWidget* parent) : Page(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QHBoxLayout* header = make_page_header(
        QStringLiteral("GST & Taxation Engine"),
        QStringLiteral("Tax rate slabs, output tax liabilities (GSTR-1), and input tax credit "
                       "(GSTR-3B)."));
    refresh_button = new QPushButton(QStringLiteral("Refresh"));
    connect(refresh_button, &QPushButton::clicked, this, &TaxationPage::reload);
    header->addWidget(refresh_button);
    new_button = new QPushButton(QStringLiteral("+ New Tax Slab"));
    new_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(new_button, &QPushButton::clicked, this, &TaxationPage::open_new_tax_slab);
    header->addWidget(new_button);
    layout->addLayout(header);

    tabs = new QTabWidget();
    // Tax rates are never deleted from here: no bulk delete.
    slabs_table = new DataTable(
        {"Tax Slab Name", "Total Rate %", "CGST %", "SGST %", "IGST %", "CESS %", "Default"},
        nullptr, 25, false);
    slabs_table->set_export_permission(
        [this] { return access().can(QStringLiteral("reports.export")); });
    stretch_columns(*slabs_table, {QStringLiteral("Tax Slab Name")});
    auto* slabs_tab = new QWidget();
    auto* slabs_layout = new QVBoxLayout(slabs_tab);
    slabs_layout->setContentsMargins(12, 12, 12, 12);
    slabs_layout->addWidget(slabs_table);
    tabs->addTab(slabs_tab, QStringLiteral("Configured Tax Slabs"));

    auto* summary_tab = new QWidget();
    auto* summary_layout = new QVBoxLayout(summary_tab);
    summary_layout->setContentsMargins(12, 12, 12, 0);
    auto* period_row = new QHBoxLayout();
    period = new PeriodPicker();
    period_row->addWidget(period);
    period_row->addStretch(1);
    show_button = new QPushButton(QStringLiteral("Show Summary"));
    connect(show_button, &QPushButton::clicked, this, &TaxationPage::reload);
    period_row->addWidget(show_button);
    summary_layout->addLayout(period_row);
    connect(period, &PeriodPicker::period_chosen, this, &TaxationPage::reload);
    summary = new StatementTab(
        tax_summary_sheet({}).columns,
        {QStringLiteral("Export Tax Liability Summary"), QStringLiteral("GST_Summary.xlsx"),
         QStringLiteral("GST summary exported to Excel!"), QStringLiteral("Print GST Summary"),
         QStringLiteral("GST_Summary.pdf")},
        [this] {
            const auto company = CompanyService(session).get_company(company_id);
            return company ? company->name : QString();
        },
        [this] { return access().can(QStringLiteral("reports.export")); });
    summary_layout->addWidget(summary, 1);
    tabs->addTab(summary_tab, QStringLiteral("Tax Liability Summary"));
    returns = new GstReturnTab(session, company_id,
                               [this] { return access().can(QStringLiteral("reports.export")); });
    tabs->addTab(returns, QStringLiteral("Returns"));
    // The return is read when its tab is first looked at, not with every refresh.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == RETURNS_TAB) returns->ensure_loaded();
    });
    layout->addWidget(tabs, 1);

    auto* new_key = new QShortcut(QKeySequence::New, this);
    new_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(new_key, &QShortcut::activated, this, &TaxationPage::open_new_tax_slab);
    new_button->setToolTip(QStringLiteral("New tax slab (Ctrl+N)"));

    period->choose(PeriodPreset::THIS_MONTH);
    refresh_data();
}

void TaxationPage::update_permissions() {
    const bool allowed = access().can(MANAGE);
    new_button->setEnabled(allowed);
    new_button->setToolTip(allowed
                               ? QStringLiteral("New tax slab (Ctrl+N)")
                               : QStringLiteral("Your role does not allow creating tax slabs."));
}

void TaxationPage::refresh_data() {
    TaxationService taxation(session);
    const DatePeriod p = period->period();
    // Refuses a reversed period before anything on screen changes.
    const TaxLiabilitySummary liability =
        taxation.get_tax_liability_summary(company_id, p.from, p.to);
    QList<Record> slabs;
    for (const auto& r : taxation.get_tax_rates(company_id)) {
        slabs << Record{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(r.id)},
                        {QStringLiteral("Tax Slab Name"), r.name},
                        {QStringLiteral("Total Rate %"), percent(r.rate_percent)},
                        {QStringLiteral("CGST %"), percent(r.cgst_percent)},
                        {QStringLiteral("SGST %"), percent(r.sgst_percent)},
                        {QStringLiteral("IGST %"), percent(r.igst_percent)},
                        {QStringLiteral("CESS %"), percent(r.cess_percent)},
                        {QStringLiteral("Default"),
                         r.is_default ? QStringLiteral("Yes") : QStringLiteral("No")}};
    }
    slabs_table->set_data(slabs);
    summary->show_sheet(tax_summary_sheet(liability));
    returns->forget();
    if (tabs->currentIndex() == RETURNS_TAB) returns->ensure_loaded();
    update_permissions();
}

void TaxationPage::reload() {
    guard_action(this, &session, QStringLiteral("Error"),
                 QStringLiteral("Failed to load taxation data: %1"), [this] { refresh_data(); });
}

void TaxationPage::open_new_tax_slab() {
    if (!access().require(this, MANAGE)) return;
    NewTaxRateDialog dialog(session, company_id, this, &access());
    if (dialog.exec() != QDialog::Accepted) return;
    reload();
    show_toast(window(), QStringLiteral("Tax slab created successfully!"),
               QStringLiteral("success"));
}

}  // namespace orv
