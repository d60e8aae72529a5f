/*
 * Builds and runs the backup manager dialog. One tab covers Google Drive: the account, the
 * automatic schedule, key export and import, and a list of cloud backups. The other tab lists
 * local backups and can restore or export one. refresh_all reads the Drive config and connection
 * state from services_ and fills the badge, the schedule controls and both tables, and each
 * finished operation calls it again so the view follows the stored state. Sign-in, backups and
 * restores run on worker threads kept in oauth_worker_, backup_worker_ and restore_worker_; one
 * backup runs at a time, further requests wait in waiting_, and a running restore blocks both
 * closing and writes.
 */
#include "app/ui/dialogs/backup_dialog.h"

#include <filesystem>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/database/scoped_session.h"
#include "app/services/backup_service.h"
#include "app/services/google_drive_backup_service.h"
#include "app/services/security_vault.h"
#include "app/services/task_scheduler.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/widgets/toast_notification.h"
#include "app/ui/workers/running_operations.h"
#include "app/utils/formatters.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The user name passed to each backup and restore worker this dialog creates.
const QString CURRENT_USER = QStringLiteral("Current_User");
// Shared by refuse_while_busy and the restore-running notices, so every busy message carries the
// same title.
const QString BUSY_TITLE = QStringLiteral("Operation Running");
const QString BUSY_TEXT = QStringLiteral(
    "A backup or restore is still running. Please start the restore when it has finished.");

// The object name lets the stylesheet draw the frame as a panel. With no parent, the frame is
// reparented when it is added to a layout.
QFrame* card(QWidget* parent = nullptr) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    return frame;
}

// The sectionHeader object name gives the stylesheet a selector for it. The label has no parent
// until a layout takes it.
QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("sectionHeader"));
    return label;
}

// Makes a read-only table that selects one whole row at a time. It starts with zero rows and the
// fill methods insert them. The column count comes from the labels, so five labels give five
// columns.
QTableWidget* make_table(const QStringList& columns) {
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    // Starts at 1 because column 0 stretches instead: it takes the width the sized columns leave
    // over, which keeps the file name readable.
    for (int c = 1; c < columns.size(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(44);  // room for the row buttons
    table->setAlternatingRowColors(true);
    // Keeps the table usable when the scroll area squeezes the tab, since the tab content scrolls
    // rather than shrinking the list away.
    table->setMinimumHeight(220);
    return table;
}

// The item has no owner until setItem hands it to the table, which deletes it when rows are
// cleared with setRowCount(0).
QTableWidgetItem* cell(const QString& text) {
    return new QTableWidgetItem(text);
}

// With widgetResizable on, the content stretches to the area's width and only scrolls vertically
// once it is taller than the tab.
QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

// Drive gives its creation time in UTC ("2026-12-15T02:44:10.123Z"); the
// table shows it as every other time of the program, in local time.
QString drive_time(const QString& created) {
    // Tries the form with milliseconds first and then plain ISO, so both shapes Drive may send are
    // parsed as real times.
    QDateTime t = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(created, Qt::ISODate);
    // For text neither parse accepts, the T is turned into a space and the rest cut to 19
    // characters. For example, "2026-12-15T02:44:10.123Z" becomes "2026-12-15 02:44:10".
    if (!t.isValid()) return QString(created).replace(QLatin1Char('T'), QLatin1Char(' ')).left(19);
    // The value is rendered without zone or fraction, so format_datetime gets the same kind of
    // text it receives for the local table's times.
    return format_datetime(t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

// Qt stylesheets do not re-evaluate property selectors when a dynamic property changes.
// Unpolishing and polishing again makes the new "connected" value change the badge's look.
void restyle(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// Forwards to BackupService, so the dialog and the service derive the code the same way.
QString BackupDialog::company_code_for(std::int64_t company_id) {
    return BackupService::company_code_for(company_id);
}

// The choice is made at compile time, so each build shows only its own platform's text.
QString BackupDialog::vault_note_text() {
    // The store QtKeychain uses on this system, named as its user knows it.
#if defined(Q_OS_WIN)
    return QStringLiteral("🔒 Vault: Windows Credential Manager Active (Keyring)");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("🔒 Vault: macOS Keychain Active (Keyring)");
#else
    return QStringLiteral("🔒 Vault: Secret Service / KWallet (System Keyring)");
#endif
}

// Needs build() before refresh_all(), because refresh_all writes into widgets that build creates.
BackupDialog::BackupDialog(QWidget* parent, const QString& company_code, std::int64_t company_id,
                           std::optional<bool> is_dark)
    : QDialog(parent),
      company_code_(company_code),
      company_id_(company_id),
      services_(make_backup_services()),
      // A saved schedule takes effect at once in the process's scheduler.
      on_schedule_saved_([] { task_scheduler().reconfigure_backup_schedule(); }) {
    // Theme order: an explicit argument wins, then the parent window's current_theme property
    // ("dark" means dark), then the global theme setting.
    if (is_dark) {
        is_dark_ = *is_dark;
    } else if (parent != nullptr && parent->window()->property("current_theme").isValid()) {
        is_dark_ = parent->window()->property("current_theme").toString() == "dark";
    } else {
        is_dark_ = theme::current_is_dark();
    }
    setWindowTitle(QStringLiteral("Cloud & Local Database Backup Manager (Google Drive)"));
    resize(960, 720);
    setMinimumSize(800, 540);
    // Widgets first, then the first fill. The badge shows "Checking..." only until refresh_all
    // replaces it a moment later.
    build();
    refresh_all();
}

BackupDialog::~BackupDialog() = default;

// ---- layout ---------------------------------------------------------------------

void BackupDialog::build() {
    // Passing this installs the layout on the dialog itself, and every widget added to it becomes
    // the dialog's child.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(12);

    auto* header = card(this);
    auto* header_row = new QHBoxLayout(header);
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("☁️ Google Drive Cloud Backup & Safe Restore"));
    title->setObjectName(QStringLiteral("titleLabel"));
    auto* subtitle = new QLabel(QStringLiteral(
        "100% Customer-Controlled • Client-Side AES Encryption • Zero Developer Intermediary"));
    subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header_row->addLayout(titles, 1);
    // Shown only until the constructor's refresh_all sets Connected or Not Connected.
    badge = new QLabel(QStringLiteral("● Checking..."));
    badge->setObjectName(QStringLiteral("connectionBadge"));
    header_row->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(header);

    // Stays hidden until show_strip; hide_strip takes it away again when a worker reports its end.
    progress_strip = card(this);
    progress_strip->setObjectName(QStringLiteral("progressStrip"));
    auto* strip = new QVBoxLayout(progress_strip);
    progress_label = new QLabel(QStringLiteral("Processing backup operation..."));
    progress_label->setWordWrap(true);
    progress_bar = new QProgressBar();
    // 0 to 100 because show_strip and the workers' progress signals pass percentages straight to
    // setValue.
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    strip->addWidget(progress_label);
    strip->addWidget(progress_bar);
    progress_strip->hide();
    layout->addWidget(progress_strip);

    tabs = new QTabWidget(this);
    tabs->addTab(build_cloud_tab(), QStringLiteral("☁️ Google Drive Cloud Backup"));
    tabs->addTab(build_local_tab(), QStringLiteral("💾 Local Backups"));
    layout->addWidget(tabs, 1);

    auto* bottom = new QHBoxLayout();
    vault_note = new QLabel(vault_note_text());
    vault_note->setObjectName(QStringLiteral("vaultNote"));
    vault_note->setToolTip(QStringLiteral(
        "The backup encryption key and the Google Drive sign-in are kept in the system's "
        "credential store, never in the database or a file."));
    bottom->addWidget(vault_note, 1);
    close_button = new QPushButton(QStringLiteral("Close"));
    close_button->setToolTip(QStringLiteral("Close (Esc)"));
    // close() goes through closeEvent, where may_close can refuse while a restore runs.
    connect(close_button, &QPushButton::clicked, this, &BackupDialog::close);
    bottom->addWidget(close_button);
    layout->addLayout(bottom);
    // Enter in a field must never press a button here (Connect, Disconnect...).
    for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
}

// Every button on this tab is created here, so build's setAutoDefault loop reaches them. The
// per-row buttons made later in fill_cloud_table are not reached.
QWidget* BackupDialog::build_cloud_tab() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(12);

    auto* account = card();
    auto* account_layout = new QHBoxLayout(account);
    auto* account_text = new QVBoxLayout();
    account_text->addWidget(heading(QStringLiteral("Google Drive Account")));
    account_label = new QLabel(QStringLiteral("Not Connected"));
    // Plain text, so an email or file name read from the config is shown literally and never
    // interpreted as rich text.
    account_label->setTextFormat(Qt::PlainText);
    last_backup_label = new QLabel(QStringLiteral("Last Cloud Backup: Never"));
    last_backup_label->setTextFormat(Qt::PlainText);
    last_backup_label->setObjectName(QStringLiteral("subtitleLabel"));
    // Long archive names wrap instead of widening the tab past the window.
    account_label->setWordWrap(true);
    last_backup_label->setWordWrap(true);
    account_text->addWidget(account_label);
    account_text->addWidget(last_backup_label);
    account_layout->addLayout(account_text, 1);
    connect_button = new QPushButton(QStringLiteral("🔗 Connect Drive"));
    connect_button->setObjectName(QStringLiteral("primaryBtn"));
    connect_button->setToolTip(QStringLiteral("Sign in to your Google account in the browser"));
    test_button = new QPushButton(QStringLiteral("🔌 Test"));
    test_button->setToolTip(QStringLiteral("Check that Google Drive answers"));
    disconnect_button = new QPushButton(QStringLiteral("Disconnect"));
    disconnect_button->setObjectName(QStringLiteral("dangerBtn"));
    disconnect_button->setToolTip(
        QStringLiteral("Forget the Google sign-in; cloud and local backups stay"));
    connect(connect_button, &QPushButton::clicked, this, &BackupDialog::connect_drive);
    connect(test_button, &QPushButton::clicked, this, &BackupDialog::test_drive);
    connect(disconnect_button, &QPushButton::clicked, this, &BackupDialog::disconnect_drive);
    account_layout->addWidget(connect_button);
    account_layout->addWidget(test_button);
    account_layout->addWidget(disconnect_button);
    layout->addWidget(account);

    auto* schedule = card();
    auto* schedule_layout = new QVBoxLayout(schedule);
    schedule_layout->addWidget(heading(QStringLiteral("Automatic Backup & Retention")));
    auto_backup_check = new QCheckBox(QStringLiteral("Enable Automatic Scheduled Backups"));
    schedule_layout->addWidget(auto_backup_check);
    auto* schedule_row = new QHBoxLayout();
    schedule_row->addWidget(new QLabel(QStringLiteral("Frequency:")));
    frequency_combo = new QComboBox();
    frequency_combo->addItems(
        {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Manual Only")});
    schedule_row->addWidget(frequency_combo);
    schedule_row->addSpacing(12);
    schedule_row->addWidget(new QLabel(QStringLiteral("Preferred Time:")));
    // 2:00 is the default, and load_schedule falls back to it too when the stored time does not
    // parse.
    time_edit = new QTimeEdit(QTime(2, 0));
    // Shown in 12-hour form, but save_schedule stores 24-hour "HH:mm", so 2:00 PM is saved as
    // "14:00".
    time_edit->setDisplayFormat(QStringLiteral("hh:mm AP"));
    schedule_row->addWidget(time_edit);
    schedule_row->addSpacing(12);
    schedule_row->addWidget(new QLabel(QStringLiteral("Keep Backups:")));
    retention_combo = new QComboBox();
    // Fixed choices. load_schedule adds an entry for any other stored count, so a value such as 45
    // can still be shown.
    for (int n : {7, 15, 30, 60, 90}) retention_combo->addItem(QStringLiteral("%1 Backups").arg(n));
    // Selects 30 before any config is read; the same 30 is the fallback in load_schedule and
    // save_schedule.
    retention_combo->setCurrentText(QStringLiteral("30 Backups"));
    schedule_row->addWidget(retention_combo);
    schedule_row->addStretch(1);
    save_schedule_button = new QPushButton(QStringLiteral("💾 Save Schedule Settings"));
    save_schedule_button->setObjectName(QStringLiteral("primaryBtn"));
    connect(save_schedule_button, &QPushButton::clicked, this, &BackupDialog::save_schedule);
    schedule_row->addWidget(save_schedule_button);
    schedule_layout->addLayout(schedule_row);
    layout->addWidget(schedule);

    auto* actions = card();
    auto* actions_layout = new QHBoxLayout(actions);
    export_key_button = new QPushButton(QStringLiteral("🔑 Export Key"));
    export_key_button->setToolTip(
        QStringLiteral("Export customer-controlled encryption key for disaster recovery"));
    import_key_button = new QPushButton(QStringLiteral("📥 Import Key"));
    import_key_button->setToolTip(
        QStringLiteral("Import customer encryption key from another installation"));
    cloud_backup_button =
        new QPushButton(QStringLiteral("⚡ + Backup Database to Google Drive Now"));
    cloud_backup_button->setObjectName(QStringLiteral("successBtn"));
    cloud_backup_button->setToolTip(
        QStringLiteral("Make an encrypted backup now and upload it to Google Drive"));
    connect(export_key_button, &QPushButton::clicked, this, &BackupDialog::export_key);
    connect(import_key_button, &QPushButton::clicked, this, &BackupDialog::import_key);
    // The flag asks for a cloud upload. The local tab's button passes false for the same backup
    // path.
    connect(cloud_backup_button, &QPushButton::clicked, this, [this] { backup_now(true); });
    actions_layout->addWidget(export_key_button);
    actions_layout->addWidget(import_key_button);
    actions_layout->addStretch(1);
    actions_layout->addWidget(cloud_backup_button);
    layout->addWidget(actions);

    auto* list_row = new QHBoxLayout();
    list_row->addWidget(heading(QStringLiteral("Customer Google Drive Cloud Backups:")), 1);
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh List"));
    refresh_button->setToolTip(QStringLiteral("Read the list of cloud backups again"));
    connect(refresh_button, &QPushButton::clicked, this, &BackupDialog::refresh_list);
    list_row->addWidget(refresh_button);
    layout->addLayout(list_row);
    // Columns 3 and 4 hold the Restore and Delete buttons that fill_cloud_table places in each
    // row.
    cloud_table = make_table({QStringLiteral("Cloud File Name"), QStringLiteral("Size"),
                              QStringLiteral("Created Date & Time"), QStringLiteral("Restore"),
                              QStringLiteral("Delete")});
    // The row buttons are widgets, which ResizeToContents does not measure.
    for (int c : {3, 4}) {
        cloud_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        // A fixed width of 132 gives the emoji labels of the row buttons room without relying on
        // content sizing.
        cloud_table->setColumnWidth(c, 132);
    }
    layout->addWidget(cloud_table, 1);
    return scrolling(content);
}

// No per-row buttons here: restore and export act on the row selected in local_table.
QWidget* BackupDialog::build_local_tab() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    auto* top = new QHBoxLayout();
    top->addWidget(heading(QStringLiteral("Local Database Hot Backups:")), 1);
    local_backup_button = new QPushButton(QStringLiteral("⚡ + Create Local Hot Backup"));
    local_backup_button->setObjectName(QStringLiteral("primaryBtn"));
    local_backup_button->setToolTip(
        QStringLiteral("Make an encrypted backup in the local backup folder only"));
    connect(local_backup_button, &QPushButton::clicked, this, [this] { backup_now(false); });
    top->addWidget(local_backup_button);
    layout->addLayout(top);
    local_table = make_table({QStringLiteral("Backup File"), QStringLiteral("Size"),
                              QStringLiteral("Created Date & Time")});
    layout->addWidget(local_table, 1);
    auto* bottom = new QHBoxLayout();
    restore_local_button = new QPushButton(QStringLiteral("⚠️ Restore Selected Local Backup"));
    restore_local_button->setObjectName(QStringLiteral("dangerBtn"));
    export_local_button = new QPushButton(QStringLiteral("📁 Export to External / USB Drive..."));
    connect(restore_local_button, &QPushButton::clicked, this, &BackupDialog::restore_local);
    connect(export_local_button, &QPushButton::clicked, this, &BackupDialog::export_local);
    bottom->addWidget(restore_local_button);
    bottom->addStretch(1);
    bottom->addWidget(export_local_button);
    layout->addLayout(bottom);
    return scrolling(content);
}

// ---- refreshing -----------------------------------------------------------------

void BackupDialog::refresh_all() {
    // If get_config throws, config stays empty and connected false. The badge then shows Not
    // Connected, the last backup shows Never (None), and the schedule controls reset to their
    // defaults.
    QJsonObject config;
    bool connected = false;
    try {
        config = services_.drive->get_config();
        connected = services_.drive->is_connected();
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Google Drive connection check failed: {}", e.what());
        connected = false;
    }
    // Order matters only in that each step reads the same config snapshot. The cloud table is
    // filled last because it makes a network listing call.
    show_connected(connected, config);
    load_schedule(config);
    fill_local_table();
    fill_cloud_table(connected);
}

void BackupDialog::show_connected(bool connected, const QJsonObject& config) {
    // The text and the "connected" property change together, and restyle makes the stylesheet pick
    // up the property.
    badge->setText(connected ? QStringLiteral("● Connected") : QStringLiteral("● Not Connected"));
    badge->setProperty("connected", connected);
    restyle(badge);
    if (connected) {
        QString email;
        // The live account's email comes first, then the email saved in the config, and then a
        // generic label, so a connected state never shows an empty name.
        if (const auto account = services_.drive->get_connected_account()) email = account->email;
        if (email.isEmpty()) email = config.value("connected_account_email").toString();
        if (email.isEmpty()) email = QStringLiteral("Connected Account");
        account_label->setText(QStringLiteral("✓ ") + email);
        connect_button->setText(QStringLiteral("🔄 Change Account"));
    } else {
        account_label->setText(QStringLiteral("Not Connected"));
        connect_button->setText(QStringLiteral("🔗 Connect Drive"));
    }
    // Disconnect and Test need a sign-in. Connect stays enabled and offers to change the account.
    disconnect_button->setEnabled(connected);
    test_button->setEnabled(connected);
    // An empty or missing time shows "Never", and an empty file name shows "None". For example, a
    // config with neither gives "Last Cloud Backup: Never (None)".
    QString last_time = config.value("last_backup_time").toString();
    QString last_file = config.value("last_backup_file").toString();
    if (last_time.isEmpty()) {
        last_time = QStringLiteral("Never");
    } else {
        last_time = format_datetime(last_time);
    }
    if (last_file.isEmpty()) last_file = QStringLiteral("None");
    last_backup_label->setText(
        QStringLiteral("Last Cloud Backup: %1 (%2)").arg(last_time, last_file));
}

void BackupDialog::load_schedule(const QJsonObject& config) {
    // A missing key counts as enabled, so a fresh config shows automatic backups switched on.
    auto_backup_check->setChecked(config.value("auto_backup_enabled").toBool(true));
    const QString frequency = config.value("frequency").toString(QStringLiteral("Daily"));
    const int index = frequency_combo->findText(frequency);
    // An unknown frequency string falls back to index 0, which is Daily.
    frequency_combo->setCurrentIndex(index >= 0 ? index : 0);
    // "H:m" accepts one- or two-digit fields, so both the saved "14:00" and a shorter "9:5" parse.
    QTime time =
        QTime::fromString(config.value("preferred_time").toString(), QStringLiteral("H:m"));
    time_edit->setTime(time.isValid() ? time : QTime(2, 0));
    const QJsonValue keep = config.value("keep_backups");
    // keep_backups may be a number or a string. For a number, toInt gives 30 unless it is whole
    // (7.5 gives 30). A string is parsed, and "abc" gives 0.
    const int kept = keep.isDouble() ? keep.toInt(30) : keep.toString().toInt();
    // Zero or negative counts become 30. For example, a stored 0 selects "30 Backups".
    const QString retention = QStringLiteral("%1 Backups").arg(kept > 0 ? kept : 30);
    // A count not among 7/15/30/60/90 gets its own entry, so setCurrentText below has a match and
    // the stored value is shown rather than lost.
    if (retention_combo->findText(retention) < 0) retention_combo->addItem(retention);
    retention_combo->setCurrentText(retention);
}

void BackupDialog::fill_local_table() {
    // Clears the old rows first, so the list is rebuilt from scratch on every refresh.
    local_table->setRowCount(0);
    auto backups = services_.backup->list_local_backups();
    // The comparison is reversed (b before a), so the newest backups come first.
    std::sort(backups.begin(), backups.end(),
              [](const auto& a, const auto& b) { return b.created_at < a.created_at; });
    for (const auto& b : backups) {
        const int row = local_table->rowCount();
        local_table->insertRow(row);
        auto* name = cell(b.file_name);
        // The full path kept under UserRole is what restore_local and export_local read. The
        // visible text is only the file name.
        name->setData(Qt::UserRole, b.path);
        name->setToolTip(b.path);
        local_table->setItem(row, 0, name);
        local_table->setItem(row, 1, cell(format_file_size(b.size_bytes)));
        local_table->setItem(row, 2, cell(format_datetime(b.created_at)));
    }
}

void BackupDialog::fill_cloud_table(bool connected) {
    // Cleared even when disconnected, so rows from a previous account or session do not linger.
    cloud_table->setRowCount(0);
    if (!connected) return;
    std::vector<GoogleDriveBackupService::CloudBackup> backups;
    try {
        backups = services_.drive->list_backups(company_code_);
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Failed to fetch cloud backups from Google Drive: {}", e.what());
        // A listing failure is only logged and leaves the table empty. refresh_list therefore sees
        // zero rows in this case.
        return;
    }
    for (const auto& b : backups) {
        const int row = cloud_table->rowCount();
        cloud_table->insertRow(row);
        auto* name = cell(b.file_name);
        // UserRole holds the Drive file id, which restore_cloud and delete_cloud pass to the
        // service. The name column only shows the file name.
        name->setData(Qt::UserRole, b.id);
        cloud_table->setItem(row, 0, name);
        cloud_table->setItem(row, 1, cell(format_file_size(b.size_bytes)));
        cloud_table->setItem(row, 2, cell(drive_time(b.created_at)));
        auto* restore = new QPushButton(QStringLiteral("⬇️ Restore"));
        restore->setObjectName(QStringLiteral("primaryBtn"));
        restore->setToolTip(QStringLiteral("Download this backup and restore the books from it"));
        auto* remove = new QPushButton(QStringLiteral("🗑️ Delete"));
        remove->setObjectName(QStringLiteral("dangerBtn"));
        remove->setToolTip(QStringLiteral("Delete this backup from Google Drive"));
        // The row is looked up when clicked: deleting one renumbers the others.
        connect(restore, &QPushButton::clicked, this, [this, name] { restore_cloud(name->row()); });
        connect(remove, &QPushButton::clicked, this, [this, name] { delete_cloud(name->row()); });
        // These buttons are created after build's setAutoDefault loop, so they need it set here to
        // keep Enter from pressing them.
        restore->setAutoDefault(false);
        remove->setAutoDefault(false);
        // The table owns cell widgets and deletes them with their rows on the next setRowCount(0).
        cloud_table->setCellWidget(row, 3, restore);
        cloud_table->setCellWidget(row, 4, remove);
    }
}

void BackupDialog::refresh_list() {
    // Disabled and relabelled for the length of the synchronous calls below, and restored at the
    // end whichever branch ran.
    refresh_button->setEnabled(false);
    refresh_button->setText(QStringLiteral("🔄 Refreshing..."));
    try {
        const QJsonObject config = services_.drive->get_config();
        // Unlike refresh_all, this path tells the user about a missing connection with a toast and
        // a dialog instead of failing quietly.
        if (!services_.drive->is_connected()) {
            cloud_table->setRowCount(0);
            show_connected(false, config);
            show_toast(this,
                       QStringLiteral(
                           "Google Drive is not connected. Please click 'Connect Drive' first."),
                       QStringLiteral("warning"));
            prompts().information(
                this, QStringLiteral("Google Drive Not Connected"),
                QStringLiteral("Google Drive is not currently connected.\n\nPlease click the '🔗 "
                               "Connect Drive' button above to authenticate with your Google "
                               "account."));
        } else {
            show_connected(true, config);
            fill_cloud_table(true);
            // Counted after the fill, so the toast reports the rows actually shown. For example,
            // three listed backups give "3 backup(s) found".
            const int found = cloud_table->rowCount();
            if (found > 0) {
                show_toast(
                    this,
                    QStringLiteral("Cloud backup list refreshed (%1 backup(s) found).").arg(found),
                    QStringLiteral("success"));
            } else {
                show_toast(this,
                           QStringLiteral(
                               "Connected to Google Drive: No cloud backups found in folder yet."),
                           QStringLiteral("info"));
            }
        }
    } catch (const std::exception& e) {
        // Exceptions from get_config, is_connected or show_connected land here. fill_cloud_table
        // catches its own listing errors.
        const QString error = QString::fromUtf8(e.what());
        show_toast(this, QStringLiteral("Failed to refresh list: ") + error,
                   QStringLiteral("error"));
        prompts().warning(this, QStringLiteral("Refresh Error"),
                          QStringLiteral("Could not refresh cloud backups list:\n\n") + error);
    }
    // Reached after both branches and after the catch, so the button is always usable again.
    refresh_button->setText(QStringLiteral("🔄 Refresh List"));
    refresh_button->setEnabled(true);
}

// ---- the progress strip ---------------------------------------------------------

void BackupDialog::show_strip(int percent, const QString& text) {
    // Sets the text and value before showing, so the strip never appears with stale numbers from
    // the last operation.
    progress_label->setText(text);
    progress_bar->setValue(percent);
    progress_strip->show();
}

void BackupDialog::hide_strip() {
    progress_strip->hide();
}

// True while any worker is tracked or a backup is queued. This is the same set of conditions
// refuse_while_busy checks.
bool BackupDialog::busy() const {
    return !oauth_worker_.isNull() || !backup_worker_.isNull() || !restore_worker_.isNull() ||
           !waiting_.empty();
}

// ---- the connection -------------------------------------------------------------

// While a restore replaces the books, nothing here may write to them (the
// Drive actions record themselves in the audit log).
bool BackupDialog::refuse_during_restore() {
    // Only a restore blocks these actions. Backups and sign-in may run alongside them.
    if (!restore_worker_) return false;
    prompts().warning(this, BUSY_TITLE,
                      QStringLiteral("A restore is running. Please wait until it has finished."));
    return true;
}

void BackupDialog::connect_drive() {
    if (refuse_during_restore()) return;
    // A second click while a sign-in runs does nothing at all, not even a message.
    if (oauth_worker_) return;  // one sign-in at a time: its browser page is open
    // A fixed 20% is shown, because the sign-in worker's connection here reports no progress.
    show_strip(20, QStringLiteral("Opening default browser for Google Drive authentication..."));
    auto* worker = new OAuthConnectWorker();
    oauth_worker_ = worker;
    // The worker deletes itself once its thread ends, so the dialog never deletes it directly.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &OAuthConnectWorker::operation_finished, this,
            [this](bool success, const QString& message) {
                hide_strip();
                // Refreshed before the message, so the dialog behind the prompt already shows the
                // new account and list.
                refresh_all();
                if (success) {
                    prompts().information(
                        this, QStringLiteral("Google Drive Connected"),
                        QStringLiteral("Google Drive connected successfully!\n\n") + message);
                    show_toast(this, QStringLiteral("Google Drive connected successfully!"),
                               QStringLiteral("success"));
                } else {
                    prompts().warning(
                        this, QStringLiteral("Authentication Failed"),
                        QStringLiteral("Could not connect to Google Drive:\n\n") + message);
                }
            });
    worker->start();
    // Registered with the process-wide RunningOperations list under this label, after start.
    RunningOperations::instance().track(worker, QStringLiteral("Connecting Google Drive..."));
}

void BackupDialog::disconnect_drive() {
    if (refuse_during_restore()) return;
    if (!prompts().question(this, QStringLiteral("Disconnect Google Drive"),
                            QStringLiteral("Are you sure you want to disconnect Google Drive?\n\n"
                                           "Local database and local backups will remain "
                                           "untouched."))) {
        return;
    }
    // Only the sign-in is dropped; the prompt above promises that local data and backups stay.
    services_.drive->disconnect(false);
    // Refreshed so the badge, buttons and cloud table show the disconnected state at once.
    refresh_all();
    show_toast(this, QStringLiteral("Google Drive disconnected."), QStringLiteral("info"));
}

void BackupDialog::test_drive() {
    // Runs on the interface thread and blocks until Drive answers. The outcome's message is shown
    // in either case.
    const auto outcome = services_.drive->test_connection();
    if (outcome.success) {
        prompts().information(
            this, QStringLiteral("Connection Verified"),
            QStringLiteral("Google Drive API Connection Verified!\n\n") + outcome.message);
    } else {
        prompts().warning(this, QStringLiteral("Connection Test Failed"),
                          QStringLiteral("Failed to reach Google Drive:\n\n") + outcome.message);
    }
}

bool BackupDialog::check_connected() {
    try {
        // Treats a failed check as not connected, so callers get a plain bool instead of an
        // exception.
        return services_.drive->is_connected();
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Google Drive connection check failed: {}", e.what());
        return false;
    }
}

// ---- the schedule ---------------------------------------------------------------

void BackupDialog::save_schedule() {
    // Starts from the stored config, so keys this form does not edit, such as the last backup and
    // the account email, are kept.
    QJsonObject config = services_.drive->get_config();
    config.insert("auto_backup_enabled", auto_backup_check->isChecked());
    config.insert("frequency", frequency_combo->currentText());
    // Saved in 24-hour form. For example, 2:00 AM becomes "02:00", which load_schedule's "H:m"
    // reads back.
    config.insert("preferred_time", time_edit->time().toString(QStringLiteral("HH:mm")));
    bool ok = false;
    // Takes the number before the first space. For example, "60 Backups" gives 60; anything
    // unparseable or below 1 is saved as 30.
    const int keep = retention_combo->currentText().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    config.insert("keep_backups", ok && keep > 0 ? keep : 30);
    try {
        services_.drive->save_config(config);
    } catch (const std::exception& e) {
        // On failure nothing else happens: the scheduler is not reconfigured and no success toast
        // is shown.
        prompts().critical(this, QStringLiteral("Save Failed"),
                           QStringLiteral("Could not save the backup settings:\n\n") +
                               QString::fromUtf8(e.what()));
        return;
    }
    // The callback set in the constructor makes the process scheduler take up the new settings.
    if (on_schedule_saved_) on_schedule_saved_();
    show_toast(this, QStringLiteral("Backup settings saved and schedule updated!"),
               QStringLiteral("success"));
}

// ---- backups --------------------------------------------------------------------

void BackupDialog::backup_now(bool sync_to_cloud) {
    // The cloud connection is checked before the restore and queue checks, so a disconnected cloud
    // request is refused rather than queued.
    if (sync_to_cloud && !check_connected()) {
        prompts().warning(this, QStringLiteral("Not Connected"),
                          QStringLiteral("Please connect your Google Drive account first."));
        return;
    }
    // A restore blocks new backups entirely, including queueing them.
    if (refuse_during_restore()) return;
    if (backup_worker_) {
        // Never two at once: this one starts when the running one has finished.
        waiting_.push_back(sync_to_cloud);
        // Keeps only the first line of the current text and appends a fresh count. For example,
        // "Uploading...\n...(1 waiting)." becomes "Uploading...\n...(2 waiting)." on a second
        // click.
        progress_label->setText(
            QStringLiteral("%1\nAnother backup is waiting and starts when this one has "
                           "finished (%2 waiting).")
                .arg(progress_label->text().section(QLatin1Char('\n'), 0, 0))
                .arg(waiting_.size()));
        return;
    }
    start_backup(sync_to_cloud);
}

void BackupDialog::start_backup(bool sync_to_cloud) {
    // A fixed 5% marks the start until the worker's first progress signal.
    show_strip(5, QStringLiteral("Starting hot consistent SQLite backup..."));
    auto* worker = new CloudBackupWorker(company_code_, company_id_, CURRENT_USER, sync_to_cloud);
    // Set before start, so busy() and backup_now see the backup as running from this point on.
    backup_worker_ = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &CloudBackupWorker::progress, this,
            [this, worker](int percent, const QString& message) {
                progress_bar->setValue(percent);
                QString text = message;
                if (!waiting_.empty()) {
                    text += QStringLiteral(
                                "\nAnother backup is waiting and starts when this one has "
                                "finished (%1 waiting).")
                                .arg(waiting_.size());
                }
                progress_label->setText(text);
                RunningOperations::instance().set_progress(worker, message);
            });
    connect(worker, &CloudBackupWorker::operation_finished, this,
            &BackupDialog::on_backup_finished);
    worker->start();
    RunningOperations::instance().track(worker, QStringLiteral("Backing up the books..."));
}

void BackupDialog::on_backup_finished(bool success, const QString& path, const QString& message) {
    // Cleared first, so refresh_all, busy() and the queue check below see no backup running.
    backup_worker_.clear();
    hide_strip();
    // Refreshed before the result prompt, so the new backup already appears in the lists behind
    // it.
    refresh_all();
    if (success) {
        QString text =
            QStringLiteral("Database backup completed successfully!\n\nSaved at: ") + path;
        if (!message.isEmpty()) text += QStringLiteral("\n\nNote: ") + message;
        prompts().information(this, QStringLiteral("Backup Completed"), text);
        show_toast(this, QStringLiteral("Backup created successfully!"), QStringLiteral("success"));
    } else {
        prompts().critical(this, QStringLiteral("Backup Failed"),
                           QStringLiteral("Failed to complete backup:\n\n") + message);
    }
    // The queue runs oldest first, one at a time. Each finished backup starts only the next one,
    // which in turn starts its successor.
    if (!waiting_.empty() && !backup_worker_) {
        const bool next = waiting_.front();
        waiting_.pop_front();
        start_backup(next);
    }
}

// ---- restores -------------------------------------------------------------------

bool BackupDialog::refuse_while_busy() {
    // A restore needs everything idle: no backup, queued backup, restore or sign-in.
    if (!backup_worker_ && !restore_worker_ && !oauth_worker_ && waiting_.empty()) return false;
    prompts().warning(this, BUSY_TITLE, BUSY_TEXT);
    return true;
}

void BackupDialog::restore_cloud(int row) {
    // The row comes from the button's item at click time. A negative row or a missing item ends
    // here silently.
    auto* item = row >= 0 ? cloud_table->item(row, 0) : nullptr;
    if (item == nullptr) return;
    if (refuse_while_busy()) return;
    const QString file_name = item->text();
    if (!prompts().question(
            this, QStringLiteral("Confirm Database Restore"),
            QStringLiteral("WARNING: Restoring will download and restore database from:\n\n%1\n\n"
                           "A safety snapshot of your current database will be saved before "
                           "restore.\nIf any integrity issues are detected, the system will "
                           "automatically roll back.\n\nDo you wish to proceed?")
                .arg(file_name))) {
        return;
    }
    // A cloud restore passes the Drive file id in the second place and leaves the first empty.
    // restore_local passes its path in the first place instead.
    start_restore(new CloudRestoreWorker(std::nullopt, item->data(Qt::UserRole).toString(),
                                         company_code_, std::nullopt, CURRENT_USER),
                  10, QStringLiteral("Initiating cloud restore pipeline..."));
}

void BackupDialog::restore_local() {
    // SingleSelection on the table means at most one row comes back, and the first one is used.
    const auto selected = local_table->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        prompts().warning(
            this, QStringLiteral("Selection Required"),
            QStringLiteral("Please select a backup file from the local list to restore."));
        return;
    }
    if (refuse_while_busy()) return;
    // Column 0 carries the file name text and the path under UserRole.
    auto* item = local_table->item(selected.front().row(), 0);
    if (!prompts().question(
            this, QStringLiteral("Confirm Local Restore"),
            QStringLiteral("WARNING: Restoring will overwrite the current live database with "
                           "snapshot from:\n\n%1\n\nA safety snapshot of your live database will "
                           "be created before proceeding.\n\nDo you wish to continue?")
                .arg(item->text()))) {
        return;
    }
    // The local path from UserRole goes in the first place and the Drive id is left empty, the
    // mirror of restore_cloud.
    start_restore(new CloudRestoreWorker(item->data(Qt::UserRole).toString(), std::nullopt,
                                         company_code_, std::nullopt, CURRENT_USER),
                  10, QStringLiteral("Starting local database restore..."));
}

void BackupDialog::start_restore(CloudRestoreWorker* worker, int percent, const QString& text) {
    // The restore needs the file to itself: the interface thread's session
    // lets go of its connection, and its owner holds back until the end.
    emit restore_starting();
    // Closed after restore_starting is emitted and before the worker starts, so the worker begins
    // with no interface-thread connection open.
    if (ScopedSession::has_current()) ScopedSession::current().close();
    show_strip(percent, text);
    // Set before start. From here refuse_during_restore, refuse_while_busy and may_close all
    // refuse.
    restore_worker_ = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // No waiting note here, since refuse_while_busy keeps a restore from starting while backups
    // are queued.
    connect(worker, &CloudRestoreWorker::progress, this,
            [this, worker](int p, const QString& message) {
                progress_bar->setValue(p);
                progress_label->setText(message);
                RunningOperations::instance().set_progress(worker, message);
            });
    connect(worker, &CloudRestoreWorker::operation_finished, this,
            &BackupDialog::on_restore_finished);
    worker->start();
    RunningOperations::instance().track(worker, QStringLiteral("Restoring the books..."));
}

void BackupDialog::on_restore_finished(bool success, const QString& error) {
    // Cleared first, so refresh_all, may_close and the refuse checks no longer treat a restore as
    // running.
    restore_worker_.clear();
    // Whatever a failed restore left, no session may stay on a file it may have touched.
    if (ScopedSession::has_current()) ScopedSession::current().close();
    // Sticky: once any restore has succeeded in this dialog, a later failure does not reset it.
    books_replaced_ = books_replaced_ || success;
    // Emitted after the session is closed, so whoever resumes work on restore_ended reopens the
    // books themselves.
    emit restore_ended(success);
    hide_strip();
    refresh_all();
    if (success) {
        prompts().information(
            this, QStringLiteral("Restore Completed"),
            QStringLiteral("Database restored successfully and verified!\n\nPlease restart or "
                           "refresh the application for all restored data to take effect."));
        // Closes the dialog as accepted after a successful restore. A failed restore leaves it
        // open to try again.
        accept();
    } else {
        prompts().critical(this, QStringLiteral("Restore Failed"),
                           QStringLiteral("Failed to restore database:\n\n") + error);
    }
}

// ---- cloud deletion and local export --------------------------------------------

void BackupDialog::delete_cloud(int row) {
    // Checks the row before the restore guard, so a stale row does nothing at all. Deletion is
    // allowed while backups run.
    auto* item = row >= 0 ? cloud_table->item(row, 0) : nullptr;
    if (item == nullptr || refuse_during_restore()) return;
    if (!prompts().question(
            this, QStringLiteral("Delete Cloud Backup"),
            QStringLiteral("Are you sure you want to delete this backup from Google Drive?\n\n") +
                item->text())) {
        return;
    }
    // Runs synchronously with the Drive id kept under UserRole.
    const auto result = services_.drive->delete_backup(item->data(Qt::UserRole).toString());
    if (result.success) {
        show_toast(this, QStringLiteral("Backup deleted from Google Drive."),
                   QStringLiteral("success"));
        // Re-checks the connection, so a failed check leaves an empty table rather than stale
        // rows.
        fill_cloud_table(check_connected());
    } else {
        prompts().critical(
            this, QStringLiteral("Delete Failed"),
            QStringLiteral("Could not delete backup: ") + result.error.value_or(QString()));
    }
}

void BackupDialog::export_local() {
    const auto selected = local_table->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        prompts().warning(
            this, QStringLiteral("Selection Required"),
            QStringLiteral("Please select a backup file from the local list to export."));
        return;
    }
    auto* item = local_table->item(selected.front().row(), 0);
    // The source is the full path kept under UserRole, not the shown name.
    const QString source = item->data(Qt::UserRole).toString();
    const QString dest =
        prompts().save_file_name(this, QStringLiteral("Export Database Backup"), item->text(),
                                 QStringLiteral("Backup Archive (*.orvbackup *.db)"));
    // An empty path means the save dialog was cancelled.
    if (dest.isEmpty()) return;
    // Copied with its times, so the copy still sorts as the backup it is.
    fs::copy_file(source.toStdString(), dest.toStdString(), fs::copy_options::overwrite_existing);
    fs::last_write_time(dest.toStdString(), fs::last_write_time(source.toStdString()));
    show_toast(this, QStringLiteral("Backup exported to: ") + dest, QStringLiteral("success"));
}

// ---- the backup key -------------------------------------------------------------

void BackupDialog::export_key() {
    // The key is shown only after the user confirms the warning, so a mis-click does not reveal
    // it.
    if (!prompts().question(
            this, QStringLiteral("Customer Encryption Key"),
            QStringLiteral("The backup encryption key unlocks every backup of these books: "
                           "whoever has it and a backup file can read all of your data.\n\n"
                           "Show the key now? Make sure nobody else can see your screen."))) {
        return;
    }
    // Read from the system credential store at the moment it is shown.
    const QString key = vault().get_backup_encryption_key();
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Customer Encryption Key"));
    dialog.setLabelText(QStringLiteral(
        "This is your customer-controlled backup encryption key.\nKeep it secure in case you "
        "need to restore your encrypted backups on another computer:"));
    dialog.setTextValue(key);
    dialog.exec();  // shown to be copied; nothing changes whatever the user does
    // Saving to a file is a separate choice, asked only after the key has been shown.
    if (prompts().question(this, QStringLiteral("Save Encryption Key"),
                           QStringLiteral("Save the key to a file that only your user account "
                                          "can read?"))) {
        save_key_to_file(key);
    }
}

void BackupDialog::save_key_to_file(const QString& key) {
    // The suggested file name is only a default; the user's chosen path is what gets written.
    const QString path = prompts().save_file_name(this, QStringLiteral("Save Encryption Key"),
                                                  QStringLiteral("orvessa_backup_key.txt"),
                                                  QStringLiteral("Key File (*.txt *.key)"));
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and renames it over the target only on commit, so a
    // failed write leaves no half-written key.
    QSaveFile file(path);
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
    // Owner-only modes are set on the temporary file before the key is written, so the key never
    // sits in a file others can read.
    bool ok = file.open(QIODevice::WriteOnly) && file.setPermissions(owner_only);
    // write returns -1 on error. Each step runs only if the previous one succeeded, because of the
    // && chain.
    ok = ok && file.write(key.toUtf8() + '\n') >= 0 && file.commit();
    // A file that was there already keeps its modes through the rename: set them again.
    ok = ok && QFile::setPermissions(path, owner_only);
    if (!ok) {
        prompts().critical(
            this, QStringLiteral("Save Failed"),
            QStringLiteral("Could not save the key to %1: %2").arg(path, file.errorString()));
        return;
    }
    show_toast(this, QStringLiteral("Encryption key saved to: ") + path, QStringLiteral("success"));
}

void BackupDialog::import_key() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Import Encryption Key"));
    // Starts empty, so an earlier key is never prefilled in the dialog.
    dialog.setLabelText(QStringLiteral("Paste the 32-byte Fernet encryption key below:"));
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted) return;
    // Trimmed, because pasting often brings a line break or spaces with it. A blank result does
    // nothing.
    const QString key = dialog.textValue().trimmed();
    if (key.isEmpty()) return;
    // The vault decides whether the key is acceptable. A false result is reported as an invalid
    // format and the stored key is left unchanged.
    if (vault().set_backup_encryption_key(key)) {
        prompts().information(
            this, QStringLiteral("Key Imported"),
            QStringLiteral("Customer encryption key updated and stored securely in Keyring."));
    } else {
        prompts().critical(this, QStringLiteral("Invalid Key"),
                           QStringLiteral("The provided encryption key format is invalid."));
    }
}

// ---- closing --------------------------------------------------------------------

bool BackupDialog::may_close() {
    // Only a running restore blocks closing. Backups and sign-in are detached in closeEvent and
    // reject instead.
    if (!restore_worker_) return true;
    // Its end decides whether the books are reopened, which this dialog reports.
    prompts().information(this, BUSY_TITLE,
                          QStringLiteral("A restore is running. The window can be closed when "
                                         "it has finished."));
    return false;
}

void BackupDialog::closeEvent(QCloseEvent* event) {
    if (!may_close()) {
        event->ignore();
        return;
    }
    // Backups still running finish by themselves (their threads delete
    // themselves); their results no longer come here.
    waiting_.clear();
    // Disconnected, so the running worker's progress and finished signals no longer reach this
    // dialog's slots.
    if (backup_worker_) disconnect(backup_worker_, nullptr, this, nullptr);
    if (oauth_worker_) disconnect(oauth_worker_, nullptr, this, nullptr);
    QDialog::closeEvent(event);
}

void BackupDialog::reject() {
    // Esc reaches the dialog through reject rather than closeEvent, so the same guard and cleanup
    // are repeated here.
    if (!may_close()) return;
    waiting_.clear();
    // Same detaching as closeEvent, so a backup or sign-in still running reports to this dialog no
    // more.
    if (backup_worker_) disconnect(backup_worker_, nullptr, this, nullptr);
    if (oauth_worker_) disconnect(oauth_worker_, nullptr, this, nullptr);
    QDialog::reject();
}

}  // namespace orv
