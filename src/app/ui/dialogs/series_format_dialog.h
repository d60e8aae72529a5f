#pragma once

#include <cstdint>
#include <optional>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/database/models/company.h"

namespace orv {

class Session;

// Shapes the prefix, suffix and zero padding of one unused number series,
// showing the next number as it is typed and what the GST rule refuses.
class SeriesFormatDialog : public QDialog {
    Q_OBJECT
public:
    // `series_label` names the series for the user ("Sales Invoice, 2026-27").
    SeriesFormatDialog(Session& session, const NumberSequence& series, const QString& series_label,
                       std::optional<std::int64_t> user_id, QWidget* parent = nullptr);

    void save();

    // The series as saved (after acceptance).
    std::optional<NumberSequence> saved;

    QLineEdit* prefix_edit = nullptr;
    QLineEdit* suffix_edit = nullptr;
    QSpinBox* padding_spin = nullptr;
    QLabel* preview_label = nullptr;
    QLabel* problem_label = nullptr;
    QPushButton* save_button = nullptr;

private:
    void update_preview();

    Session& session_;
    NumberSequence series_;
    std::optional<std::int64_t> user_id_;
};

}  // namespace orv
