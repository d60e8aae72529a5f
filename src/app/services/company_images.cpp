#include "app/services/company_images.h"

#include <string>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include "app/config/settings.h"
#include "app/services/validation_error.h"

namespace orv {
namespace {

const char* kind_name(CompanyImageKind kind) {
    switch (kind) {
        case CompanyImageKind::LOGO:
            return "logo";
        case CompanyImageKind::STAMP:
            return "stamp";
        case CompanyImageKind::SIGNATURE:
            return "signature";
    }
    return "image";
}

// The file extension for a decoded format ("jpeg" is kept as "jpg").
QString extension_of(const QByteArray& format) {
    const QString f = QString::fromLatin1(format).toLower();
    if (f == QLatin1String("jpeg")) return QStringLiteral("jpg");
    return f.isEmpty() ? QStringLiteral("img") : f;
}

}  // namespace

std::filesystem::path CompanyImages::folder(std::int64_t company_id) {
    const auto dir = get_settings().ATTACHMENT_DIR() / ("company-" + std::to_string(company_id));
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

QString CompanyImages::problem(const QString& source) {
    const QFileInfo info(source);
    if (source.trimmed().isEmpty() || !info.isFile()) {
        return QStringLiteral("The file '%1' could not be found.").arg(source);
    }
    if (info.size() > MAX_BYTES) {
        return QStringLiteral(
                   "The picture '%1' is %2 MB; pictures larger than 5 MB are not "
                   "accepted. Please choose a smaller file.")
            .arg(info.fileName())
            .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1);
    }
    QImageReader reader(source);
    if (reader.read().isNull()) {
        return QStringLiteral(
                   "The file '%1' is not a picture that can be read (PNG, JPG, BMP or "
                   "ICO). Please choose another file.")
            .arg(info.fileName());
    }
    return {};
}

QString CompanyImages::keep(std::int64_t company_id, CompanyImageKind kind, const QString& source) {
    if (const QString refusal = problem(source); !refusal.isEmpty()) {
        throw ValidationError(refusal);
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw ValidationError(QStringLiteral("The file '%1' could not be read: %2")
                                  .arg(QFileInfo(source).fileName(), in.errorString()));
    }
    // The size was checked above; a file that grew since is read only that far.
    const QByteArray bytes = in.read(MAX_BYTES + 1);
    if (bytes.size() > MAX_BYTES) throw ValidationError(problem(source));
    QImageReader reader(source);
    const QString extension = extension_of(reader.format());
    // The name comes from the content: choosing the same picture again makes no new copy.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
    const QString name =
        QStringLiteral("%1-%2.%3").arg(QString::fromLatin1(kind_name(kind)), hash, extension);
    const QString target =
        QString::fromStdString((folder(company_id) / name.toStdString()).string());
    if (QFileInfo(target).isFile() && QFileInfo(target).size() == bytes.size()) return target;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw ValidationError(
            QStringLiteral("The picture could not be kept with the books (%1): %2")
                .arg(target, out.errorString()));
    }
    return target;
}

}  // namespace orv
