#pragma once

#include <cstdint>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/services/company_images.h"
#include "app/ui/pages/settings/company_image_card.h"

namespace orv {

class AccessControl;
class Session;

// The "Company Profile" tab: the company's identification, contact and
// address, and its logo, stamp and signature, saved together.
class CompanyProfileTab : public QScrollArea {
    Q_OBJECT
public:
    CompanyProfileTab(Session& session, std::int64_t company_id, const AccessControl& access,
                      QWidget* parent = nullptr);

    // Fills every field and picture from the stored company.
    void refresh_data();
    // Saves the fields and the pending pictures ("💾 Save Company Profile...").
    void save();
    // Asks for a picture file and keeps a copy of it as the pending one.
    void browse_image(CompanyImageKind kind);
    void remove_image(CompanyImageKind kind);

    CompanyImageCard* card(CompanyImageKind kind) const;

    QLineEdit* name_edit = nullptr;
    QLineEdit* trade_name_edit = nullptr;
    QLineEdit* gstin_edit = nullptr;
    QLabel* gstin_error_label = nullptr;
    QLineEdit* currency_edit = nullptr;
    QLineEdit* signatory_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QLineEdit* address_edit = nullptr;
    QLineEdit* city_edit = nullptr;
    QComboBox* state_combo = nullptr;
    CompanyImageCard* logo_card = nullptr;
    CompanyImageCard* stamp_card = nullptr;
    CompanyImageCard* signature_card = nullptr;
    QPushButton* save_button = nullptr;

private:
    void on_gstin_edited(bool finished);
    // Selects the state by its name; a name not in the list is added as it is.
    void select_state(const QString& name);
    QString chosen_state() const;

    Session& session_;
    std::int64_t company_id_;
    const AccessControl& access_;
};

}  // namespace orv
