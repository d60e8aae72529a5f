#pragma once

#include <optional>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/database/models/company.h"
#include "app/database/models/user.h"

namespace orv {

class Session;

// Checks a user name and password before the workspace opens. With a fixed
// user it asks only for that user's password (after an idle session).
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(Session& session, QWidget* parent = nullptr);
    LoginDialog(Session& session, const User& fixed_user, QWidget* parent = nullptr);

    std::optional<User> authenticated_user;
    std::optional<QString> session_token;
    std::optional<Company> company;

    QLineEdit* username_edit() const { return username_edit_; }
    QLineEdit* password_edit() const { return password_edit_; }
    QPushButton* sign_in_button() const { return sign_in_button_; }
    QLabel* error_label() const { return error_label_; }
    QLabel* company_name_label() const { return company_name_label_; }
    QLabel* company_details_label() const { return company_details_label_; }
    QLabel* security_note_label() const { return security_note_label_; }

    // "GSTIN: …  •  City, State  •  Ph: …", or the fallback line.
    static QString company_details(const std::optional<Company>& company);

signals:
    void login_successful(const orv::User& user, const QString& token);

private:
    void build(const std::optional<User>& fixed_user);
    void sign_in();
    // Keeps "Sign In" disabled for `seconds`, counting down on the button.
    void wait_before_retry(int seconds);
    void count_down();

    Session& session_;
    QLineEdit* username_edit_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
    QPushButton* sign_in_button_ = nullptr;
    QLabel* error_label_ = nullptr;
    QLabel* company_name_label_ = nullptr;
    QLabel* company_details_label_ = nullptr;
    QLabel* security_note_label_ = nullptr;
    QTimer* wait_timer_ = nullptr;
    QString sign_in_text_;
    int wait_left_ = 0;
};

}  // namespace orv
