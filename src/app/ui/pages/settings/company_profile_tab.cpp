#include "app/ui/pages/settings/company_profile_tab.h"

#include <string_view>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/database/models/company.h"
#include "app/services/company_service.h"
#include "app/services/gst_state_codes.h"
#include "app/services/identifier_checks.h"
#include "app/ui/access_control.h"
#include "app/ui/action_guard.h"
#include "app/ui/prompts.h"
#include "app/ui/ui_helpers.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

const QString MANAGE = QStringLiteral("settings.manage");
const QString IMAGE_FILTER = QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.ico)");

struct ImageTexts {
    const char* dialog_title;
    const char* selected;
    const char* removed;
};

ImageTexts texts_of(CompanyImageKind kind) {
    switch (kind) {
        case CompanyImageKind::LOGO:
            return {"Select Company Logo",
                    "Logo selected! Click 'Save Company Profile...' to apply.",
                    "Logo removed. Save changes to confirm."};
        case CompanyImageKind::STAMP:
            return {"Select Company Rubber Stamp / Seal",
                    "Rubber Stamp selected! Click 'Save Company Profile...' to apply.",
                    "Rubber Stamp removed. Save changes to confirm."};
        case CompanyImageKind::SIGNATURE:
            break;
    }
    return {"Select Authorized Signatory Signature",
            "Digital Signature selected! Click 'Save Company Profile...' to apply.",
            "Digital Signature removed. Save changes to confirm."};
}

QLineEdit* add_field(QFormLayout* form, const QString& label, std::string_view column,
                     const QString& placeholder = {}) {
    auto* edit = new QLineEdit();
    edit->setMinimumHeight(30);
    if (!placeholder.isEmpty()) edit->setPlaceholderText(placeholder);
    limit_to_column(edit, Company::TABLE, column);
    form->addRow(label, edit);
    return edit;
}

QString text_of(const std::optional<QString>& value) {
    return value.value_or(QString());
}

}  // namespace

CompanyProfileTab::CompanyProfileTab(Session& session, std::int64_t company_id,
                                     const AccessControl& access, QWidget* parent)
    : QScrollArea(parent), session_(session), company_id_(company_id), access_(access) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(14);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(16);
    auto* identification = new QGroupBox(QStringLiteral("🏢 Business Identification"));
    auto* left = new QFormLayout(identification);
    name_edit = add_field(left, QStringLiteral("Legal Name *:"), "name");
    trade_name_edit = add_field(left, QStringLiteral("Trade / Brand:"), "trade_name");
    gstin_edit = add_field(left, QStringLiteral("GSTIN / Tax ID:"), "tax_identifier");
    gstin_error_label = make_field_error_label();
    left->addRow(QString(), gstin_error_label);
    currency_edit = add_field(left, QStringLiteral("Currency Symbol:"), "currency_symbol");
    signatory_edit =
        add_field(left, QStringLiteral("Authorized Signatory:"), "authorized_signatory",
                  QStringLiteral("e.g., Director / Authorized Signatory Name"));
    columns->addWidget(identification, 1);

    auto* contact = new QGroupBox(QStringLiteral("📍 Contact && Location"));
    auto* right = new QFormLayout(contact);
    phone_edit = add_field(right, QStringLiteral("Phone Number:"), "phone");
    email_edit = add_field(right, QStringLiteral("Email Address:"), "email");
    address_edit = add_field(right, QStringLiteral("Street Address:"), "address_line1");
    city_edit = add_field(right, QStringLiteral("City:"), "city");
    state_combo = new QComboBox();
    state_combo->setMinimumHeight(30);
    state_combo->setPlaceholderText(QStringLiteral("Choose the state of registration"));
    for (const auto& state : gst_states()) {
        state_combo->addItem(QStringLiteral("%1 (%2)").arg(state.name, state.code), state.name);
    }
    right->addRow(QStringLiteral("State / Region:"), state_combo);
    columns->addWidget(contact, 1);
    layout->addLayout(columns);

    connect(gstin_edit, &QLineEdit::textChanged, this, [this] { on_gstin_edited(false); });
    connect(gstin_edit, &QLineEdit::editingFinished, this, [this] { on_gstin_edited(true); });

    logo_card = new CompanyImageCard(
        {.title = QStringLiteral("🖼️ Company Brand & Invoice Logo"),
         .placeholder = QStringLiteral("No Logo"),
         .browse = QStringLiteral("📁 Browse Logo Image..."),
         .remove = QStringLiteral("🗑️ Remove Logo"),
         .hint = QStringLiteral("Recommended: Transparent PNG or high-resolution JPG (appears on "
                                "header of invoices and reports).")},
        QSize(110, 110), QSize(100, 100));
    layout->addWidget(logo_card);
    auto* seals = new QHBoxLayout();
    seals->setSpacing(16);
    stamp_card = new CompanyImageCard(
        {.title = QStringLiteral("🔘 Company Rubber Stamp / Seal"),
         .placeholder = QStringLiteral("No Stamp"),
         .browse = QStringLiteral("📁 Browse Stamp..."),
         .remove = QStringLiteral("🗑️ Remove"),
         .hint =
             QStringLiteral("Official company seal/stamp (placed in invoice authorization box).")},
        QSize(100, 100), QSize(100, 100));
    seals->addWidget(stamp_card, 1);
    signature_card = new CompanyImageCard(
        {.title = QStringLiteral("✍️ Authorized Signatory Signature"),
         .placeholder = QStringLiteral("No Signature"),
         .browse = QStringLiteral("📁 Browse Signature..."),
         .remove = QStringLiteral("🗑️ Remove"),
         .hint = QStringLiteral("Digital signature image (transparent PNG recommended).")},
        QSize(120, 80), QSize(130, 70));
    seals->addWidget(signature_card, 1);
    layout->addLayout(seals);
    for (const auto kind :
         {CompanyImageKind::LOGO, CompanyImageKind::STAMP, CompanyImageKind::SIGNATURE}) {
        connect(card(kind), &CompanyImageCard::browse_requested, this,
                [this, kind] { browse_image(kind); });
        connect(card(kind), &CompanyImageCard::remove_requested, this,
                [this, kind] { remove_image(kind); });
    }

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    save_button = new QPushButton(QStringLiteral("💾 Save Company Profile, Logo, Stamp && Sign"));
    save_button->setObjectName(QStringLiteral("primaryBtn"));
    save_button->setMinimumHeight(36);
    connect(save_button, &QPushButton::clicked, this, &CompanyProfileTab::save);
    footer->addWidget(save_button);
    layout->addLayout(footer);
    layout->addStretch();
    setWidget(body);
}

CompanyImageCard* CompanyProfileTab::card(CompanyImageKind kind) const {
    switch (kind) {
        case CompanyImageKind::LOGO:
            return logo_card;
        case CompanyImageKind::STAMP:
            return stamp_card;
        case CompanyImageKind::SIGNATURE:
            break;
    }
    return signature_card;
}

void CompanyProfileTab::refresh_data() {
    const auto company = CompanyService(session_).get_company(company_id_);
    if (!company) return;
    name_edit->setText(company->name);
    trade_name_edit->setText(text_of(company->trade_name));
    gstin_edit->setText(text_of(company->tax_identifier));
    show_field_problem(gstin_edit, gstin_error_label, QString());
    currency_edit->setText(company->currency_symbol);
    signatory_edit->setText(text_of(company->authorized_signatory));
    phone_edit->setText(text_of(company->phone));
    email_edit->setText(text_of(company->email));
    address_edit->setText(text_of(company->address_line1));
    city_edit->setText(text_of(company->city));
    select_state(text_of(company->state));
    logo_card->set_path(company->logo_path);
    stamp_card->set_path(company->stamp_path);
    signature_card->set_path(company->signature_path);
}

void CompanyProfileTab::select_state(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        state_combo->setCurrentIndex(-1);
        return;
    }
    // Stored names may be written in another way ("Orissa"): the code finds them.
    int index = state_combo->findData(wanted);
    if (index < 0) {
        if (const auto code = gst_state_code_for_name(wanted)) {
            if (const auto known = gst_state_name_of_code(*code)) {
                index = state_combo->findData(*known);
            }
        }
    }
    if (index < 0) {
        state_combo->addItem(wanted, wanted);
        index = state_combo->count() - 1;
    }
    state_combo->setCurrentIndex(index);
}

QString CompanyProfileTab::chosen_state() const {
    return state_combo->currentIndex() >= 0 ? state_combo->currentData().toString() : QString();
}

void CompanyProfileTab::on_gstin_edited(bool finished) {
    const IdentifierCheck check = check_gstin(gstin_edit->text());
    // A number still being typed is not wrong yet: its problem shows once it
    // has 15 characters, holds one no GSTIN has, or the user moves on.
    static const QRegularExpression letters_and_digits(QStringLiteral("^[0-9A-Z]*$"));
    const bool judge =
        finished || check.value.size() >= 15 || !letters_and_digits.match(check.value).hasMatch();
    show_field_problem(gstin_edit, gstin_error_label, judge ? check.problem : QString());
    // An empty state follows the code the number opens with; a chosen one is left alone.
    if (state_combo->currentIndex() >= 0 || check.value.size() < 2) return;
    if (const auto code =
            gst_state_code_of_gstin(check.value.left(2) + QString(13, QLatin1Char('0')))) {
        if (const auto name = gst_state_name_of_code(*code)) select_state(*name);
    }
}

void CompanyProfileTab::browse_image(CompanyImageKind kind) {
    if (!access_.require(this, MANAGE)) return;
    const ImageTexts texts = texts_of(kind);
    const QString chosen =
        prompts().open_file_name(this, QString::fromUtf8(texts.dialog_title), IMAGE_FILTER);
    if (chosen.isEmpty()) return;
    if (const QString refusal = CompanyImages::problem(chosen); !refusal.isEmpty()) {
        prompts().warning(this, QStringLiteral("Image Not Accepted"), refusal);
        return;
    }
    // The picture is copied beside the books at once, so that the original may
    // move or go: the copy is what gets saved.
    QString kept;
    if (!guard_action(this, nullptr, QStringLiteral("Error"),
                      QStringLiteral("Failed to keep the picture: %1"),
                      [&] { kept = CompanyImages::keep(company_id_, kind, chosen); })) {
        return;
    }
    card(kind)->set_path(kept);
    show_toast(window(), QString::fromUtf8(texts.selected), QStringLiteral("info"));
}

void CompanyProfileTab::remove_image(CompanyImageKind kind) {
    if (!access_.require(this, MANAGE)) return;
    card(kind)->set_path(std::nullopt);
    show_toast(window(), QString::fromUtf8(texts_of(kind).removed), QStringLiteral("info"));
}

void CompanyProfileTab::save() {
    if (!access_.require(this, MANAGE)) return;
    const IdentifierCheck gstin = check_gstin(gstin_edit->text());
    if (!show_field_problem(gstin_edit, gstin_error_label, gstin.problem)) {
        gstin_edit->setFocus();
        prompts().warning(this, QStringLiteral("Validation Error"), gstin.problem);
        return;
    }
    CompanyProfile profile{.name = name_edit->text(),
                           .trade_name = trade_name_edit->text(),
                           .tax_identifier = gstin_edit->text(),
                           .phone = phone_edit->text(),
                           .email = email_edit->text(),
                           .address_line1 = address_edit->text(),
                           .city = city_edit->text(),
                           .state = chosen_state(),
                           .currency_symbol = currency_edit->text(),
                           .authorized_signatory = signatory_edit->text(),
                           .logo_path = logo_card->path(),
                           .stamp_path = stamp_card->path(),
                           .signature_path = signature_card->path()};
    const bool saved = guard_action(this, &session_, QStringLiteral("Error"),
                                    QStringLiteral("Failed to save the company profile: %1"), [&] {
                                        CompanyService(session_).update_profile(
                                            company_id_, profile, access_.user().username);
                                    });
    if (!saved) return;
    refresh_data();
    show_toast(window(),
               QStringLiteral("Company profile, logo, stamp & signature saved successfully!"),
               QStringLiteral("success"));
}

}  // namespace orv
