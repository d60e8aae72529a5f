#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include "app/ui/workers/backup_workers.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace orv {

// The one screen for backups: the Google Drive connection, the automatic
// schedule and cloud retention, the backup key, backups made now (to the
// cloud or local only), and the cloud and local lists with restore, delete
// and export. Backups, restores and the sign-in run on workers; the progress
// strip shows their stage while the dialog stays responsive.
//
// One backup or restore at a time: a backup asked for while another runs
// waits in line (the strip says so); a restore is refused while either runs.
// A worker still running when the dialog closes finishes on its own (the
// main window waits for it before the program ends).
class BackupDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupDialog(QWidget* parent = nullptr,
                          const QString& company_code = QStringLiteral("Company-001"),
                          std::int64_t company_id = 1, std::optional<bool> is_dark = std::nullopt);
    ~BackupDialog() override;

    // "Company-" and the id with three digits, as the dialog is opened for it.
    static QString company_code_for(std::int64_t company_id);
    // The note naming where the backup key and the Drive token are kept.
    static QString vault_note_text();

    // Called after "💾 Save Schedule Settings" has stored the schedule, to
    // plan the automatic backup again (the process's scheduler).
    void set_on_schedule_saved(std::function<void()> on_saved) {
        on_schedule_saved_ = std::move(on_saved);
    }

    void refresh_all();
    void refresh_list();
    void connect_drive();
    void disconnect_drive();
    void test_drive();
    void save_schedule();
    void backup_now(bool sync_to_cloud);
    void restore_cloud(int row);
    void delete_cloud(int row);
    void restore_local();
    void export_local();
    void export_key();
    void import_key();

    const QString& company_code() const { return company_code_; }
    std::int64_t company_id() const { return company_id_; }
    bool is_dark() const { return is_dark_; }
    // A backup, restore or sign-in is running, or a backup waits.
    bool busy() const;
    int waiting_backups() const { return static_cast<int>(waiting_.size()); }
    // True once a restore has replaced the books: every session on them must go.
    bool books_replaced() const { return books_replaced_; }

    // The widgets, for the tests and the screenshots.
    QLabel* badge = nullptr;
    QFrame* progress_strip = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* account_label = nullptr;
    QLabel* last_backup_label = nullptr;
    QPushButton* connect_button = nullptr;
    QPushButton* test_button = nullptr;
    QPushButton* disconnect_button = nullptr;
    QCheckBox* auto_backup_check = nullptr;
    QComboBox* frequency_combo = nullptr;
    QTimeEdit* time_edit = nullptr;
    QComboBox* retention_combo = nullptr;
    QPushButton* save_schedule_button = nullptr;
    QPushButton* export_key_button = nullptr;
    QPushButton* import_key_button = nullptr;
    QPushButton* cloud_backup_button = nullptr;
    QPushButton* refresh_button = nullptr;
    QTableWidget* cloud_table = nullptr;
    QPushButton* local_backup_button = nullptr;
    QTableWidget* local_table = nullptr;
    QPushButton* restore_local_button = nullptr;
    QPushButton* export_local_button = nullptr;
    QLabel* vault_note = nullptr;
    QPushButton* close_button = nullptr;

signals:
    // The interface thread must let go of the books now (a restore starts).
    void restore_starting();
    // The restore ended; `replaced` when the books are now the restored ones.
    void restore_ended(bool replaced);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build();
    QWidget* build_cloud_tab();
    QWidget* build_local_tab();
    void show_connected(bool connected, const QJsonObject& config);
    void load_schedule(const QJsonObject& config);
    void fill_cloud_table(bool connected);
    void fill_local_table();
    void show_strip(int percent, const QString& text);
    void hide_strip();
    bool check_connected();
    void start_backup(bool sync_to_cloud);
    void on_backup_finished(bool success, const QString& path, const QString& message);
    void start_restore(CloudRestoreWorker* worker, int percent, const QString& text);
    void on_restore_finished(bool success, const QString& error);
    bool refuse_while_busy();
    bool refuse_during_restore();
    bool may_close();
    void save_key_to_file(const QString& key);

    QString company_code_;
    std::int64_t company_id_;
    bool is_dark_ = false;
    BackupServices services_;
    std::function<void()> on_schedule_saved_;

    QPointer<OAuthConnectWorker> oauth_worker_;
    QPointer<CloudBackupWorker> backup_worker_;
    QPointer<CloudRestoreWorker> restore_worker_;
    std::deque<bool> waiting_;  // backups asked for while one runs (their cloud flag)
    bool books_replaced_ = false;
};

}  // namespace orv
