#include "app/ui/dialogs/user_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"

namespace orv {

UserDialog::UserDialog(Session& session, const std::optional<User>& user,
                       const std::optional<User>& current_admin, QWidget* parent)
    : QDialog(parent), session_(session), user_(user), current_admin_(current_admin) {
    setWindowTitle(is_edit_mode() ? QStringLiteral("Edit User Profile")
                                  : QStringLiteral("Create New User"));
    setFixedSize(460, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);

    username_edit = new QLineEdit();
    username_edit->setPlaceholderText(QStringLiteral("Unique login username"));
    form->addRow(QStringLiteral("Username *:"), username_edit);
    full_name_edit = new QLineEdit();
    full_name_edit->setPlaceholderText(QStringLiteral("Employee / User Full Name"));
    form->addRow(QStringLiteral("Full Name *:"), full_name_edit);
    email_edit = new QLineEdit();
    email_edit->setPlaceholderText(QStringLiteral("name@mycompany.in"));
    form->addRow(QStringLiteral("Email Address *:"), email_edit);
    phone_edit = new QLineEdit();
    phone_edit->setPlaceholderText(QStringLiteral("+91 ..."));
    form->addRow(QStringLiteral("Phone Number:"), phone_edit);
    limit_to_column(username_edit, User::TABLE, "username");
    limit_to_column(full_name_edit, User::TABLE, "full_name");
    limit_to_column(email_edit, User::TABLE, "email");
    limit_to_column(phone_edit, User::TABLE, "phone");
    password_edit = new QLineEdit();
    password_edit->setEchoMode(QLineEdit::Password);
    password_edit->setPlaceholderText(
        QStringLiteral("Required on create, leave blank to keep current"));
    password_edit->setToolTip(password_edit->placeholderText());
    form->addRow(is_edit_mode() ? QStringLiteral("New Password:") : QStringLiteral("Password *:"),
                 password_edit);
    role_combo = new QComboBox();
    AuthService auth(session_);
    for (const auto& role : auth.list_roles()) {
        const QString description = role.description && !role.description->isEmpty()
                                        ? *role.description
                                        : QStringLiteral("Role");
        role_combo->addItem(QStringLiteral("%1 (%2)").arg(role.name, description),
                            QVariant::fromValue<qlonglong>(role.id));
    }
    form->addRow(QStringLiteral("Primary Role / Profile *:"), role_combo);
    superuser_check = new QCheckBox(QStringLiteral("Grant Superuser / Administrator Full Access"));
    active_check = new QCheckBox(QStringLiteral("Account is Active && Allowed to Log in"));
    active_check->setChecked(true);
    // The two texts are wider than the field column: they get the whole row.
    form->addRow(new QLabel(QStringLiteral("Permissions:")));
    form->addRow(superuser_check);
    form->addRow(active_check);
    layout->addLayout(form);
    layout->addStretch();

    if (user_) {
        username_edit->setText(user_->username);
        username_edit->setEnabled(false);
        full_name_edit->setText(user_->full_name);
        email_edit->setText(user_->email);
        phone_edit->setText(user_->phone.value_or(QString()));
        superuser_check->setChecked(user_->is_superuser);
        active_check->setChecked(user_->is_active);
        const QStringList names = auth.role_names(user_->id);
        if (!names.isEmpty()) {
            for (int i = 0; i < role_combo->count(); ++i) {
                if (role_combo->itemText(i).startsWith(names.front() + QStringLiteral(" ("))) {
                    role_combo->setCurrentIndex(i);
                    break;
                }
            }
        }
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save_button = new QPushButton(is_edit_mode() ? QStringLiteral("Update User")
                                                 : QStringLiteral("Create User"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setDefault(true);
    connect(save_button, &QPushButton::clicked, this, &UserDialog::save);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    install_dialog_keys(this, save_button);
}

void UserDialog::save() {
    const QString username = username_edit->text().trimmed();
    const QString full_name = full_name_edit->text().trimmed();
    const QString email = email_edit->text().trimmed();
    const QString phone_text = phone_edit->text().trimmed();
    const std::optional<QString> phone =
        phone_text.isEmpty() ? std::nullopt : std::optional<QString>(phone_text);
    const QString password = password_edit->text();
    std::vector<std::int64_t> role_ids;
    if (role_combo->currentIndex() >= 0) role_ids.push_back(role_combo->currentData().toLongLong());
    const QString acting =
        current_admin_ ? current_admin_->username : QStringLiteral("Super Admin");

    if (full_name.isEmpty() || email.isEmpty() || (!is_edit_mode() && username.isEmpty())) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please fill in all required fields (*)."));
        return;
    }
    if (!is_edit_mode() && password.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please enter a password for the new user."));
        return;
    }
    if (current_admin_ && !AccessControl(session_, *current_admin_).require(this, "users.manage")) {
        return;
    }
    const bool ok = guard_action(this, &session_, QStringLiteral("Error"),
                                 QStringLiteral("Failed to save user: %1"), [&] {
                                     WriteUnit unit(session_);
                                     AuthService auth(session_);
                                     if (is_edit_mode()) {
                                         UserChanges changes;
                                         changes.full_name = full_name;
                                         changes.email = email;
                                         changes.phone = phone;
                                         changes.role_ids = role_ids;
                                         changes.is_superuser = superuser_check->isChecked();
                                         changes.is_active = active_check->isChecked();
                                         if (!password.isEmpty()) changes.new_password = password;
                                         auth.update_user(user_->id, changes, acting);
                                     } else {
                                         NewUser data;
                                         data.username = username;
                                         data.email = email;
                                         data.password = password;
                                         data.full_name = full_name;
                                         data.phone = phone;
                                         data.role_ids = role_ids;
                                         data.is_superuser = superuser_check->isChecked();
                                         data.is_active = active_check->isChecked();
                                         auth.create_user(data, acting);
                                     }
                                     unit.commit();
                                 });
    if (ok) accept();
}

}  // namespace orv
