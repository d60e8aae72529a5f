#include "app/ui/dialogs/user_profile_dialog.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/database/session.h"
#include "app/services/auth_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/dialog_keys.h"
#include "app/ui/prompts.h"
#include "app/ui/theme/palette.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

QLineEdit* password_field(const QString& placeholder) {
    auto* edit = new QLineEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(placeholder);
    return edit;
}

}  // namespace

UserProfileDialog::UserProfileDialog(Session& session, const User& user, bool is_dark,
                                     QWidget* parent)
    : QDialog(parent), session_(session), user_(user), photo_path_(user.avatar_path) {
    setWindowTitle(QStringLiteral("My Profile & Security Settings"));
    setFixedSize(620, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    // Header card.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("profileHeader"));
    header->setStyleSheet(theme::fill(
        QStringLiteral("QFrame#profileHeader { background-color: ${surface_sunken_alt}; "
                       "border: 1px solid ${border}; border-radius: 10px; }"),
        is_dark));
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(16, 12, 16, 12);
    head->setSpacing(14);
    photo_label = new QLabel(header);
    head->addWidget(photo_label);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    header_name_label = new QLabel(header);
    header_name_label->setTextFormat(Qt::PlainText);
    header_name_label->setStyleSheet(
        QStringLiteral("QLabel { font-size: 18px; font-weight: 800; }"));
    names->addWidget(header_name_label);
    QString role;
    if (user_.is_superuser) {
        role = QStringLiteral("Super Administrator");
    } else {
        const QStringList roles = AuthService(session_).role_names(user_.id);
        role = roles.isEmpty() ? QStringLiteral("Standard User") : roles.front();
    }
    header_role_label = new QLabel(QStringLiteral("@%1 • %2").arg(user_.username, role), header);
    header_role_label->setTextFormat(Qt::PlainText);
    header_role_label->setStyleSheet(
        theme::fill(QStringLiteral("QLabel { color: ${text_muted}; font-size: 12px; }"), is_dark));
    names->addWidget(header_role_label);
    head->addLayout(names, 1);
    layout->addWidget(header);

    tabs = new QTabWidget(this);

    // Personal details.
    auto* details = new QWidget();
    auto* details_form = new QFormLayout(details);
    details_form->setContentsMargins(16, 14, 16, 14);
    details_form->setVerticalSpacing(10);
    username_edit = new QLineEdit(user_.username);
    username_edit->setReadOnly(true);
    details_form->addRow(QStringLiteral("Username (System ID):"), username_edit);
    full_name_edit = new QLineEdit(user_.full_name);
    details_form->addRow(QStringLiteral("Full Name *:"), full_name_edit);
    email_edit = new QLineEdit(user_.email);
    details_form->addRow(QStringLiteral("Email Address *:"), email_edit);
    phone_edit = new QLineEdit(user_.phone.value_or(QString()));
    phone_edit->setPlaceholderText(QStringLiteral("Optional e.g. +91 9876543210"));
    details_form->addRow(QStringLiteral("Phone Number:"), phone_edit);
    limit_to_column(full_name_edit, User::TABLE, "full_name");
    limit_to_column(email_edit, User::TABLE, "email");
    limit_to_column(phone_edit, User::TABLE, "phone");
    auto* photo_row = new QHBoxLayout();
    upload_button = new QPushButton(QStringLiteral("📁 Upload New Photo..."));
    remove_photo_button = new QPushButton(QStringLiteral("🗑️ Remove Photo"));
    photo_row->addWidget(upload_button);
    photo_row->addWidget(remove_photo_button);
    photo_row->addStretch();
    details_form->addRow(QStringLiteral("Profile Photo:"), photo_row);
    save_details_button = new QPushButton(QStringLiteral("💾 Update Profile Details"));
    save_details_button->setObjectName(QStringLiteral("primaryBtn"));
    details_form->addRow(QString(), save_details_button);
    tabs->addTab(details, QStringLiteral("👤 Personal Details"));

    // Password.
    auto* security = new QWidget();
    auto* security_form = new QFormLayout(security);
    security_form->setContentsMargins(16, 14, 16, 14);
    security_form->setVerticalSpacing(10);
    current_password_edit = password_field(QStringLiteral("Enter current password to verify"));
    security_form->addRow(QStringLiteral("Current Password *:"), current_password_edit);
    new_password_edit = password_field(password_rule_text());
    security_form->addRow(QStringLiteral("New Password *:"), new_password_edit);
    confirm_password_edit = password_field(QStringLiteral("Re-type new password"));
    security_form->addRow(QStringLiteral("Confirm Password *:"), confirm_password_edit);
    change_password_button = new QPushButton(QStringLiteral("🔒 Update Password"));
    change_password_button->setObjectName(QStringLiteral("primaryBtn"));
    security_form->addRow(QString(), change_password_button);
    tabs->addTab(security, QStringLiteral("🔑 Change Password"));
    layout->addWidget(tabs, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    auto* close_button = new QPushButton(QStringLiteral("Close"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close_button);
    layout->addLayout(bottom);

    connect(upload_button, &QPushButton::clicked, this, [this] {
        const QString path = prompts().open_file_name(
            this, QStringLiteral("Select Profile Photo"),
            QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.ico)"));
        if (path.isEmpty()) return;
        photo_path_ = path;
        redraw_photo();
        show_toast(this, QStringLiteral("Photo selected! Click 'Update Profile Details' to save."),
                   QStringLiteral("info"));
    });
    connect(remove_photo_button, &QPushButton::clicked, this, [this] {
        photo_path_.reset();
        redraw_photo();
        show_toast(this, QStringLiteral("Photo removed. Save changes to confirm."),
                   QStringLiteral("info"));
    });
    connect(save_details_button, &QPushButton::clicked, this, &UserProfileDialog::save_details);
    connect(change_password_button, &QPushButton::clicked, this,
            &UserProfileDialog::change_password);

    redraw_photo();
    install_dialog_keys(this);
}

void UserProfileDialog::redraw_photo() {
    paint_avatar(photo_label, user_, photo_path_, 64, 20);
    header_name_label->setText(user_.full_name.isEmpty() ? user_.username : user_.full_name);
}

void UserProfileDialog::save_details() {
    const QString full_name = full_name_edit->text().trimmed();
    const QString email = email_edit->text().trimmed();
    if (full_name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Full name is required."));
        return;
    }
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        prompts().warning(this, QStringLiteral("Validation Error"),
                          QStringLiteral("Please provide a valid email address."));
        return;
    }
    std::optional<User> updated;
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Update Failed"), QStringLiteral("%1"), [&] {
            WriteUnit unit(session_);
            updated = AuthService(session_).update_my_profile(
                user_.id, full_name, email, phone_edit->text().trimmed(), photo_path_);
            unit.commit();
        });
    if (!ok) return;
    user_ = *updated;
    redraw_photo();
    emit profile_updated();
    show_toast(this, QStringLiteral("Profile details updated successfully!"),
               QStringLiteral("success"));
}

void UserProfileDialog::change_password() {
    const QString current = current_password_edit->text();
    const QString fresh = new_password_edit->text();
    const QString confirm = confirm_password_edit->text();
    const auto refuse = [this](const QString& text) {
        prompts().warning(this, QStringLiteral("Validation Error"), text);
    };
    if (current.isEmpty()) return refuse(QStringLiteral("Please enter your current password."));
    if (fresh.isEmpty()) return refuse(QStringLiteral("Please enter a new password."));
    if (const QString problem = password_rule_problem(fresh, QStringLiteral("New password"));
        !problem.isEmpty()) {
        return refuse(problem);
    }
    if (fresh != confirm)
        return refuse(QStringLiteral("New password and Confirm password do not match."));
    const bool ok =
        guard_action(this, &session_, QStringLiteral("Error"), QStringLiteral("%1"), [&] {
            WriteUnit unit(session_);
            AuthService(session_).change_my_password(user_.id, current, fresh);
            unit.commit();
        });
    if (!ok) return;
    current_password_edit->clear();
    new_password_edit->clear();
    confirm_password_edit->clear();
    prompts().information(this, QStringLiteral("Success"),
                          QStringLiteral("Password updated successfully!"));
}

}  // namespace orv
