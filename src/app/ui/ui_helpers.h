#pragma once

#include <initializer_list>
#include <optional>

#include <QPixmap>
#include <QString>

class QLabel;
class QDate;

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

// "1 invoice", "2 invoices", "0 invoices": the count with the word in its number.
QString count_of(long long count, const QString& singular, const QString& plural);

QDate to_qdate(const Date& date);
Date from_qdate(const QDate& date);

}  // namespace orv
