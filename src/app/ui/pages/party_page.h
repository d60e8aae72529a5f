#pragma once

#include <cstdint>
#include <optional>

#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/pages/page.h"
#include "app/ui/widgets/data_table.h"

namespace orv {

// What the customers and suppliers pages share: the header with its two
// buttons, the directory table, and creating, editing and deleting parties
// through the party dialog. Every action needs party.manage.
class PartyPage : public Page {
    Q_OBJECT
public:
    // "Customer" or "Supplier".
    const QString& party_type() const { return party_type_; }

    void open_new_party();
    bool new_record() override;
    void edit_party(std::int64_t party_id);
    void delete_parties(const QList<Record>& records);
    // The payment dialog for the selected party ("Receive Payment" / "Make Payment").
    void open_payment();
    // The selected party's ledger account, for the financial year.
    void open_party_ledger();

    QPushButton* ledger_button = nullptr;
    QPushButton* payment_button = nullptr;
    QPushButton* new_button = nullptr;
    DataTable* directory_table = nullptr;

protected:
    PartyPage(const PageContext& context, const QString& party_type, QWidget* parent);

    // The page's layout with its header row (title and subtitle on the left,
    // the payment and new buttons on the right); the caller adds the rest.
    QVBoxLayout* build_frame(const QString& title, const QString& subtitle,
                             const QString& payment_label, const QString& new_label);
    // The directory table with its actions wired up.
    DataTable* make_directory_table(const QStringList& headers);
    void update_permissions();
    // The text, or "-" when there is none.
    static QString or_dash(const std::optional<QString>& text);
    // refresh_data() behind the error guard, after an action.
    void reload();

private:
    bool may_manage() const;
    // sales.create for a customer's receipt, purchase.create for a supplier payment.
    QString payment_permission() const;

    QString party_type_;
};

}  // namespace orv
