#pragma once

#include <optional>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/database/models/user.h"

namespace orv {

class Session;

// The logged-in user's own details, photo and password.
class UserProfileDialog : public QDialog {
    Q_OBJECT
public:
    UserProfileDialog(Session& session, const User& user, bool is_dark = true,
                      QWidget* parent = nullptr);

    const User& user() const { return user_; }
    const std::optional<QString>& pending_photo() const { return photo_path_; }

    QTabWidget* tabs = nullptr;
    QLineEdit* username_edit = nullptr;
    QLineEdit* full_name_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QPushButton* upload_button = nullptr;
    QPushButton* remove_photo_button = nullptr;
    QPushButton* save_details_button = nullptr;
    QLineEdit* current_password_edit = nullptr;
    QLineEdit* new_password_edit = nullptr;
    QLineEdit* confirm_password_edit = nullptr;
    QPushButton* change_password_button = nullptr;
    QLabel* photo_label = nullptr;
    QLabel* header_name_label = nullptr;
    QLabel* header_role_label = nullptr;

signals:
    void profile_updated();

private:
    void redraw_photo();
    void save_details();
    void change_password();

    Session& session_;
    User user_;
    std::optional<QString> photo_path_;
};

}  // namespace orv
