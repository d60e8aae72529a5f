#pragma once

#include <cstdint>
#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/database/models/party.h"

namespace orv {

class AccessControl;
class Session;

// Creates a customer or supplier, or edits one. Commits on success and closes
// with Accepted; on a failure the session is rolled back and it stays open.
class PartyDialog : public QDialog {
    Q_OBJECT
public:
    // A new party; `party_type` is "Customer" or "Supplier". With `access`,
    // saving asks it again for party.manage.
    PartyDialog(Session& session, std::int64_t company_id,
                const QString& party_type = QStringLiteral("Customer"), QWidget* parent = nullptr,
                const AccessControl* access = nullptr);
    // Edits that customer or supplier.
    PartyDialog(Session& session, std::int64_t company_id, const Customer& customer,
                QWidget* parent = nullptr, const AccessControl* access = nullptr);
    PartyDialog(Session& session, std::int64_t company_id, const Supplier& supplier,
                QWidget* parent = nullptr, const AccessControl* access = nullptr);

    const QString& party_type() const { return party_type_; }
    bool is_customer() const { return party_type_ == QLatin1String("Customer"); }
    bool is_edit_mode() const { return party_id_.has_value(); }
    // The id of the party created or edited, once saved.
    std::optional<std::int64_t> saved_id() const { return saved_id_; }

    QLineEdit* code_edit = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* tax_edit = nullptr;
    QLabel* tax_error_label = nullptr;  // what is wrong with a GSTIN, under its field
    QLineEdit* state_edit = nullptr;
    QPlainTextEdit* address_edit = nullptr;
    QDoubleSpinBox* credit_limit_spin = nullptr;  // customers only
    QSpinBox* terms_spin = nullptr;
    QDoubleSpinBox* opening_balance_spin = nullptr;  // new parties only
    QCheckBox* active_check = nullptr;               // existing parties only
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

private:
    PartyDialog(Session& session, std::int64_t company_id, const QString& party_type,
                std::optional<std::int64_t> party_id, QWidget* parent, const AccessControl* access);
    void build();
    void save();

    Session& session_;
    std::int64_t company_id_;
    QString party_type_;
    std::optional<std::int64_t> party_id_;
    const AccessControl* access_;
    std::optional<std::int64_t> saved_id_;
};

}  // namespace orv
