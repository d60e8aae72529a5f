#pragma once

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "app/database/models/user.h"

namespace orv {

class Session;

// Creates a user account, or edits one when `user` is given, for an administrator.
class UserDialog : public QDialog {
    Q_OBJECT
public:
    UserDialog(Session& session, const std::optional<User>& user = std::nullopt,
               const std::optional<User>& current_admin = std::nullopt, QWidget* parent = nullptr);

    bool is_edit_mode() const { return user_.has_value(); }

    QLineEdit* username_edit = nullptr;
    QLineEdit* full_name_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QLineEdit* password_edit = nullptr;
    QComboBox* role_combo = nullptr;
    QCheckBox* superuser_check = nullptr;
    QCheckBox* active_check = nullptr;
    QPushButton* save_button = nullptr;

private:
    void save();

    Session& session_;
    std::optional<User> user_;
    std::optional<User> current_admin_;
};

}  // namespace orv
