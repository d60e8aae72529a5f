/*
 * Builds the sign-in window and checks the typed credentials through the authentication service.
 * Both constructors call build. build reads the company once into the public company field, lays
 * out the header, the company card, the form card, a message line and the footer, and routes Enter
 * and the button to sign_in. sign_in validates the fields and runs the authentication inside
 * guard_action. On success it stores the user and token, emits login_successful and accepts; on a
 * refusal it shows the message, clears the password and may start a countdown. wait_before_retry
 * and count_down share wait_left_ and the timer to keep the button disabled until the wait ends.
 */
#include "app/ui/dialogs/login_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/config/settings.h"
#include "app/services/auth_service.h"
#include "app/services/company_service.h"
#include "app/ui/action_guard.h"
#include "app/ui/theme/palette.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/splash_screen.h"
#include "app/utils/assets.h"
#include "app/utils/logger.h"

namespace orv {
namespace {

// Style sheet with ${name} placeholders that theme::fill fills in before it is applied. The object
// names that build sets (compCard, formCard, footerFrame, primaryBtn) select the matching rules,
// so renaming one of them loses its styling.
const char* const LOGIN_STYLE = R"QSS(
QDialog { background-color: ${dialog_bg}; color: ${text};
          font-family: "Segoe UI", "Inter", "Noto Sans", sans-serif; }
QLabel { background: transparent; color: ${text}; }
QFrame#compCard { background-color: ${surface}; border: 1px solid ${border}; border-radius: 10px; }
QFrame#formCard { background-color: ${surface}; border: 1px solid ${border}; border-radius: 12px; }
QFrame#footerFrame { background: transparent; border: none; border-top: 1px solid ${border}; }
QLineEdit { background-color: ${login_field_bg}; color: ${text}; border: 1px solid ${border_strong};
            border-radius: 7px; padding: 0px 12px; font-size: 13px; }
QLineEdit:focus { background-color: ${input_focus_bg}; border: 1.5px solid ${login_focus_border}; }
QLineEdit:disabled { background-color: ${input_disabled_bg}; color: ${header_section_text}; }
QPushButton#primaryBtn {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${primary_from}, stop:1 ${primary_bg});
    color: ${on_accent}; font-size: 13.5px; font-weight: 700; border-radius: 7px; border: none; }
QPushButton#primaryBtn:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${primary_from_hover},
                stop:1 ${primary_hover_bg}); }
QPushButton#primaryBtn:pressed { background: ${primary_pressed_bg}; }
)QSS";

// The label shows its text as plain text, so a company name holding markup is never read as rich
// text. The style fragment is wrapped in a QLabel rule and may itself use ${...} placeholders,
// which theme::fill resolves.
QLabel* styled_label(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(theme::fill(QStringLiteral("QLabel { %1 }").arg(style)));
    return label;
}

// Any std::exception from the service is logged as a warning and becomes an empty result. The
// dialog then still opens, showing its fallback name and fallback details line.
std::optional<Company> find_company(Session& session) {
    try {
        return CompanyService(session).get_default_company();
    } catch (const std::exception& e) {
        ORV_LOG_WARNING("Login: could not read the company: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace

// Fresh login: the username field stays editable.
LoginDialog::LoginDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    build(std::nullopt);
}

// Lock screen: the username is fixed to the given user's, and only the password is asked for.
LoginDialog::LoginDialog(Session& session, const User& fixed_user, QWidget* parent)
    : QDialog(parent), session_(session) {
    build(fixed_user);
}

// Joins up to three parts with a bullet separator: the tax identifier, the place and one contact.
// A value counts only if it is present and not blank after trimming. A state is shown only next to
// a city; a state alone is dropped. A phone wins over an email. Example: tax id X, city Pune, no
// state, no phone, email a@b gives "GSTIN: X  •  Pune  •  a@b". No company, or nothing set, gives
// the fallback line.
QString LoginDialog::company_details(const std::optional<Company>& c) {
    QStringList parts;
    if (c) {
        auto set = [](const std::optional<QString>& v) { return v && !v->trimmed().isEmpty(); };
        if (set(c->tax_identifier)) parts << QStringLiteral("GSTIN: ") + *c->tax_identifier;
        if (set(c->city) && set(c->state)) {
            parts << *c->city + QStringLiteral(", ") + *c->state;
        } else if (set(c->city)) {
            parts << *c->city;
        }
        if (set(c->phone)) {
            parts << QStringLiteral("Ph: ") + *c->phone;
        } else if (set(c->email)) {
            parts << *c->email;
        }
    }
    return parts.isEmpty() ? QStringLiteral("Secure Business Accounting Instance")
                           : parts.join(QStringLiteral("  •  "));
}

// fixed_user decides the title, the button caption, the prefilled and disabled username, the idle
// message and which field takes the focus.
void LoginDialog::build(const std::optional<User>& fixed_user) {
    // Read once here. The public field keeps it for the caller and for the company card below.
    company = find_company(session_);
    setWindowTitle(fixed_user ? QStringLiteral("Orvessa ERP — Session Locked")
                              : QStringLiteral("Orvessa ERP — Login"));
    // Only the width is fixed; the height follows the layout, so long labels below must wrap
    // rather than widen the window.
    setFixedWidth(460);
    // CustomizeWindowHint with only the title and close hints leaves out the minimise and maximise
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const QIcon icon = get_app_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    // In the theme in force: the one last used on this computer.
    setStyleSheet(theme::fill(QString::fromUtf8(LOGIN_STYLE)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* logo = new QLabel(this);
    // If no logo image loads, an emoji of about the same size stands in.
    const QPixmap pixmap = load_first_asset({"orvessa_logo.png", "favicon.png"});
    if (!pixmap.isNull()) {
        // Fits within 44×44 while keeping the aspect ratio, so a 200×100 image becomes 44×22.
        logo->setPixmap(pixmap.scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo->setText(QStringLiteral("📊"));
        logo->setStyleSheet(QStringLiteral("QLabel { font-size: 28px; }"));
    }
    header->addWidget(logo);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(styled_label(QStringLiteral("Orvessa ERP"),
                                   "font-size: 20px; font-weight: 800; letter-spacing: -0.3px;",
                                   this));
    titles->addWidget(styled_label(QStringLiteral("Enterprise Accounting & Inventory Suite"),
                                   "font-size: 11px; font-weight: 500; color: ${text_muted};",
                                   this));
    header->addLayout(titles);
    header->addStretch();
    header->addWidget(
        styled_label(
            QStringLiteral("v") + QLatin1String(APP_VERSION_TEXT),
            "background-color: ${chip_bg}; color: ${chip_text}; font-size: 10px; font-weight: 700; "
            "padding: 3px 8px; border-radius: 10px; border: 1px solid ${chip_border};",
            this),
        0, Qt::AlignTop);
    layout->addLayout(header);

    // Company card.
    auto* comp_card = new QFrame(this);
    comp_card->setObjectName(QStringLiteral("compCard"));
    auto* comp = new QVBoxLayout(comp_card);
    comp->setContentsMargins(14, 12, 14, 12);
    comp->setSpacing(4);
    auto* comp_row = new QHBoxLayout();
    comp_row->setSpacing(8);
    auto* comp_logo = new QLabel(comp_card);
    // Only tried when a company was read. A missing or unreadable logo leaves a null pixmap, and
    // the emoji is used.
    const QPixmap company_logo = company ? load_image_file(company->logo_path) : QPixmap();
    if (!company_logo.isNull()) {
        comp_logo->setPixmap(
            company_logo.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        comp_logo->setText(QStringLiteral("🏢"));
        comp_logo->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
    }
    comp_row->addWidget(comp_logo, 0, Qt::AlignTop);
    // An empty company name falls back to the fixed name, the same as a missing company.
    const QString company_name = company && !company->name.isEmpty()
                                     ? company->name
                                     : QStringLiteral("Halvane Enterprise Solutions");
    // Kept as a member, like the details and security labels, so the header's accessors can return
    // it.
    company_name_label_ =
        styled_label(company_name, "font-size: 13px; font-weight: 700;", comp_card);
    // Word wrap with stretch 1 lets a long name wrap instead of pushing the status chip out of the
    // card.
    company_name_label_->setWordWrap(true);
    comp_row->addWidget(company_name_label_, 1);
    comp_row->addWidget(styled_label(QStringLiteral("● Active Ledger"),
                                     "color: ${ok_text}; background-color: ${ok_bg}; "
                                     "border: 1px solid ${ok_border}; border-radius: 8px; "
                                     "font-size: 10px; font-weight: 700; padding: 2px 6px;",
                                     comp_card),
                        0, Qt::AlignTop);
    comp->addLayout(comp_row);
    company_details_label_ = styled_label(company_details(company),
                                          "font-size: 10.5px; color: ${text_muted};", comp_card);
    company_details_label_->setWordWrap(true);
    comp->addWidget(company_details_label_);
    layout->addWidget(comp_card);

    // Form card.
    auto* form_card = new QFrame(this);
    form_card->setObjectName(QStringLiteral("formCard"));
    auto* form = new QVBoxLayout(form_card);
    form->setContentsMargins(20, 18, 20, 18);
    form->setSpacing(10);
    const char* field_label_style = "font-size: 12px; font-weight: 600; color: ${text_body};";
    form->addWidget(
        styled_label(QStringLiteral("Username or Email Address"), field_label_style, form_card));
    username_edit_ = new QLineEdit(form_card);
    username_edit_->setPlaceholderText(QStringLiteral("Enter username (e.g., admin)"));
    // Unlocking shows the locked user's name; a fresh login starts with a default name already
    // typed.
    username_edit_->setText(fixed_user ? fixed_user->username : QStringLiteral("admin"));
    username_edit_->setMinimumHeight(38);
    // Disabled for a fixed user, so only that account can be unlocked. sign_in still reads the
    // name from the disabled field.
    username_edit_->setEnabled(!fixed_user);
    form->addWidget(username_edit_);
    form->addWidget(styled_label(QStringLiteral("Password"), field_label_style, form_card));
    password_edit_ = new QLineEdit(form_card);
    password_edit_->setPlaceholderText(QStringLiteral("Enter account password"));
    password_edit_->setEchoMode(QLineEdit::Password);
    password_edit_->setMinimumHeight(38);
    form->addWidget(password_edit_);
    form->addSpacing(6);
    sign_in_button_ = new QPushButton(
        fixed_user ? QStringLiteral("Unlock Session") : QStringLiteral("Sign In to Account"),
        form_card);
    sign_in_button_->setObjectName(QStringLiteral("primaryBtn"));
    sign_in_button_->setFixedHeight(40);
    sign_in_button_->setCursor(Qt::PointingHandCursor);
    // With autoDefault off the button never becomes the dialog's default. Otherwise one Enter in
    // the password field could reach sign_in twice: through returnPressed and through the default
    // button.
    sign_in_button_->setAutoDefault(false);
    // Saved so count_down can put the caption back after the countdown text has replaced it.
    sign_in_text_ = sign_in_button_->text();
    form->addWidget(sign_in_button_);
    wait_timer_ = new QTimer(this);
    // One tick per second; each tick lowers wait_left_ by one.
    wait_timer_->setInterval(1000);
    // Never early (a coarse timer may fire 5 % early): the button comes back
    // only once the wait the books keep has really passed.
    wait_timer_->setTimerType(Qt::PreciseTimer);
    connect(wait_timer_, &QTimer::timeout, this, &LoginDialog::count_down);
    layout->addWidget(form_card);

    // Enter in the username field moves to the password field and selects its text, so typing
    // replaces any leftover input.
    connect(username_edit_, &QLineEdit::returnPressed, this, [this] {
        password_edit_->setFocus();
        password_edit_->selectAll();
    });
    // Both Enter here and the button click lead to sign_in, which checks the button's enabled
    // state itself.
    connect(password_edit_, &QLineEdit::returnPressed, this, &LoginDialog::sign_in);
    connect(sign_in_button_, &QPushButton::clicked, this, &LoginDialog::sign_in);

    error_label_ = styled_label(
        QString(), "color: ${danger_text}; font-size: 11.5px; font-weight: 600;", this);
    error_label_->setAlignment(Qt::AlignCenter);
    error_label_->setWordWrap(true);
    // The lock message quotes the idle timeout from the settings.
    if (fixed_user) {
        error_label_->setText(
            QStringLiteral("Your session was idle for more than %1 minutes. Please enter your "
                           "password to continue.")
                .arg(get_settings().SESSION_TIMEOUT_MINUTES));
    }
    layout->addWidget(error_label_);

    // Footer.
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("footerFrame"));
    auto* foot = new QVBoxLayout(footer);
    foot->setContentsMargins(4, 10, 4, 0);
    foot->setSpacing(4);
    auto* foot_row = new QHBoxLayout();
    foot_row->addWidget(styled_label(QStringLiteral("Powered by Halvane Software Solutions"),
                                     "font-weight: bold; color: ${text_strong}; font-size: 10.5px;",
                                     footer));
    foot_row->addStretch();
    foot_row->addWidget(styled_label(QStringLiteral("Build v") + QLatin1String(APP_VERSION_TEXT),
                                     "color: ${link}; font-size: 10px; font-weight: 700;", footer));
    foot->addLayout(foot_row);
    // Only what the program does: passwords are kept as Argon2id hashes, the
    // books in a file on this computer (the session itself is not encrypted).
    security_note_label_ = styled_label(
        QStringLiteral("🔒 Passwords stored as Argon2id hashes • Books kept on this computer"),
        "color: ${text_faint}; font-size: 9.5px;", footer);
    security_note_label_->setWordWrap(true);  // the dialog's width must not cut it off
    foot->addWidget(security_note_label_);
    layout->addWidget(footer);

    (fixed_user ? password_edit_ : username_edit_)->setFocus();
}

// Shows the count at once, because the timer's first tick comes only a second later. Example: 3
// shows "Try again in 3 s", the next ticks show 2 and then 1, and the third tick restores the
// button three seconds after the call.
void LoginDialog::wait_before_retry(int seconds) {
    wait_left_ = seconds;
    // While the button is disabled, sign_in also returns early on Enter.
    sign_in_button_->setEnabled(false);
    sign_in_button_->setText(QStringLiteral("Try again in %1 s").arg(wait_left_));
    // start restarts a running timer, so a new wait replaces one still running.
    wait_timer_->start();
}

// Called on each tick. When the count reaches zero, the timer stops and the saved caption and
// enabled state come back.
void LoginDialog::count_down() {
    if (--wait_left_ > 0) {
        sign_in_button_->setText(QStringLiteral("Try again in %1 s").arg(wait_left_));
        return;
    }
    wait_timer_->stop();
    sign_in_button_->setText(sign_in_text_);
    sign_in_button_->setEnabled(true);
}

void LoginDialog::sign_in() {
    if (!sign_in_button_->isEnabled()) return;  // Enter in the password field during a wait
    // The username is trimmed, but the password is taken exactly as typed, so leading or trailing
    // spaces remain part of it.
    const QString username = username_edit_->text().trimmed();
    const QString password = password_edit_->text();
    // A password made only of spaces passes this check, because it is not trimmed.
    if (username.isEmpty() || password.isEmpty()) {
        error_label_->setText(QStringLiteral("Please enter both username and password."));
        return;
    }
    AuthResult result;
    // guard_action reports whether the call ran through. On false nothing more happens here, and
    // the fields, message and button stay as they are.
    const bool ran = guard_action(
        this, &session_, QStringLiteral("Error"), QStringLiteral("Authentication failed: %1"),
        [&] { result = AuthService(session_).authenticate(username, password); });
    if (!ran) return;
    // Success needs all three: the flag, a user and a token. A success flag without a user or
    // token is handled like a refusal.
    if (result.success && result.user && result.token) {
        // Stored before the signal and accept, so a slot on login_successful, or the caller after
        // exec, can read them.
        authenticated_user = result.user;
        session_token = result.token;
        emit login_successful(*result.user, *result.token);
        accept();
        return;
    }
    // The service's own error text is shown if there is one; otherwise the generic refusal is
    // shown.
    error_label_->setText(
        result.error.value_or(QStringLiteral("Authentication failed. Invalid credentials.")));
    // The refused password goes, and the cursor waits for the next try.
    password_edit_->clear();
    password_edit_->setFocus();
    // Only a positive retry_after_seconds starts a countdown; zero leaves the button enabled for
    // another try at once.
    if (result.retry_after_seconds > 0) wait_before_retry(result.retry_after_seconds);
}

}  // namespace orv
