#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include <QPixmap>
#include <QString>

class QLabel;
class QDate;
class QLineEdit;
class QWidget;

namespace orv {

struct User;
class Date;

// The first of the named asset files that exists and loads (null when none).
QPixmap load_first_asset(std::initializer_list<const char*> names);

// An image file named by a record (a logo, a photo); null when unset or unreadable.
QPixmap load_image_file(const std::optional<QString>& path);

// The first two characters of the full name, else of the user name, else "U", in capitals.
QString avatar_initials(const QString& full_name, const QString& username);

// Fills `label` (size x size) with the user's photo clipped to a circle with a
// 1 px ring, or with the initials on a blue circle.
void paint_avatar(QLabel* label, const User& user, const std::optional<QString>& photo_path,
                  int size, int font_px);

// Holds a text field to the length its column declares (e.g. `Customer::TABLE`,
// "name"): no stored value outgrows what the column (and a printed line) is
// meant for. Near the limit the field shows how much of it is used
// ("140 / 150"). A column without a declared length (TEXT) leaves the field as
// it is. Returns the limit, or 0 when none.
int limit_to_column(QLineEdit* edit, std::string_view table, std::string_view column);

// A small label, placed under a field, that says what is wrong with the field's
// value; hidden while there is nothing to say.
QLabel* make_field_error_label(QWidget* parent = nullptr);
// Shows `problem` in the label and marks the field as invalid (the style sheets
// draw it so); an empty problem clears both. Returns whether the value is fine.
bool show_field_problem(QWidget* field, QLabel* label, const QString& problem);
// "1 invoice", "2 invoices", "0 invoices": the count with the word in its number.
QString count_of(long long count, const QString& singular, const QString& plural);

QDate to_qdate(const Date& date);
Date from_qdate(const QDate& date);

}  // namespace orv
