#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "app/config/settings.h"
#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/company_images.h"
#include "app/services/company_service.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"
#include "support/books_test.h"

namespace orv {
namespace {

const QString GSTIN_MAHARASHTRA = QStringLiteral("27AAPFU0939F1ZV");

class CompanyProfileTest : public test::BooksTest {
protected:
    Company stored() { return *CompanyService(other_session()).get_company(company_id_); }
    CompanyProfile profile_of(const Company& c) {
        return {.name = c.name,
                .trade_name = c.trade_name.value_or(QString()),
                .tax_identifier = c.tax_identifier.value_or(QString()),
                .phone = c.phone.value_or(QString()),
                .email = c.email.value_or(QString()),
                .address_line1 = c.address_line1.value_or(QString()),
                .city = c.city.value_or(QString()),
                .state = c.state.value_or(QString()),
                .currency_symbol = c.currency_symbol,
                .authorized_signatory = c.authorized_signatory.value_or(QString()),
                .logo_path = c.logo_path,
                .stamp_path = c.stamp_path,
                .signature_path = c.signature_path};
    }
};

TEST_F(CompanyProfileTest, SavesTrimmedTextsWithTheDefaultsForEmptyOnes) {
    CompanyProfile p = profile_of(stored());
    p.name = "  Acme Traders Pvt Ltd ";
    p.trade_name = "   ";
    p.tax_identifier = " 27aapfu0939f1zv ";
    p.phone = "";
    p.city = " Pune ";
    p.state = "";
    p.currency_symbol = "  ";
    p.authorized_signatory = "  ";
    p.logo_path = "/kept/logo.png";
    CompanyService(session()).update_profile(company_id_, p, QStringLiteral("owner"));
    EXPECT_FALSE(session().in_transaction());  // committed by the service

    const Company c = stored();
    EXPECT_EQ(c.name, "Acme Traders Pvt Ltd");
    EXPECT_EQ(c.trade_name, std::nullopt);
    EXPECT_EQ(c.tax_identifier, GSTIN_MAHARASHTRA);
    EXPECT_EQ(c.phone, std::nullopt);
    EXPECT_EQ(c.city, QString("Pune"));
    // An empty state takes the GSTIN's; the symbol falls back to the rupee.
    EXPECT_EQ(c.state, QString("Maharashtra"));
    EXPECT_EQ(c.currency_symbol, "₹");
    EXPECT_EQ(c.authorized_signatory, QString(""));
    EXPECT_EQ(c.logo_path, QString("/kept/logo.png"));
    EXPECT_EQ(c.stamp_path, std::nullopt);

    const auto log = select_records<AuditLog>(
        other_session(), "WHERE module = 'Company' AND action = 'Update' ORDER BY id");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].user_name, QString("owner"));
    EXPECT_EQ(log[0].details, "Updated Company Profile 'Acme Traders Pvt Ltd'");

    // A state the user chose stays, whatever the GSTIN says.
    p = profile_of(stored());
    p.state = "Goa";
    CompanyService(session()).update_profile(company_id_, p);
    EXPECT_EQ(stored().state, QString("Goa"));
}

TEST_F(CompanyProfileTest, RefusalsChangeNothing) {
    const auto other = make_company("Other Co");
    session().commit();
    const Company before = stored();
    struct Case {
        const char* what;
        std::function<void(CompanyProfile&)> change;
        QString message;
    };
    const Case cases[] = {
        {"empty name", [](CompanyProfile& p) { p.name = "  "; }, "Please enter the legal name."},
        {"bad check character", [](CompanyProfile& p) { p.tax_identifier = "27AAPFU0939F1ZW"; },
         check_gstin("27AAPFU0939F1ZW").problem},
        {"unknown state code", [](CompanyProfile& p) { p.tax_identifier = "00AAPFU0939F1ZV"; },
         check_gstin("00AAPFU0939F1ZV").problem},
        {"another company's name", [](CompanyProfile& p) { p.name = "Other Co"; },
         "Another company is already named 'Other Co'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.message.isEmpty());
        CompanyProfile p = profile_of(before);
        p.city = "Changed";
        c.change(p);
        try {
            CompanyService(session()).update_profile(company_id_, p);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        session().rollback();
        EXPECT_EQ(stored().city, before.city);
        EXPECT_EQ(stored().name, before.name);
    }
    EXPECT_TRUE(other > 0);
}

class CompanyImagesTest : public test::BooksTest {
protected:
    QString write_image(const QString& name, const char* format, QSize size = {40, 20}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(CompanyImagesTest, KeepsACopyUnderTheCompanysFolderThatOutlivesTheOriginal) {
    // A JPEG whose name says PNG is kept under the format it really has.
    const QString original = write_image("My Logo (final).png", "JPG");
    const QString kept = CompanyImages::keep(company_id_, CompanyImageKind::LOGO, original);
    const QFileInfo info(kept);
    EXPECT_TRUE(info.isAbsolute());
    const auto folder =
        get_settings().ATTACHMENT_DIR() / ("company-" + std::to_string(company_id_));
    EXPECT_EQ(info.absolutePath(),
              QFileInfo(QString::fromStdString(folder.string())).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("logo-"));
    EXPECT_EQ(info.suffix(), "jpg");

    ASSERT_TRUE(QFile::remove(original));
    EXPECT_TRUE(QFileInfo(kept).isFile());
    EXPECT_FALSE(QImage(kept).isNull());

    // The same picture chosen again is the same copy; another kind or picture is another.
    const QString again = write_image("again.jpg", "JPG");
    EXPECT_EQ(CompanyImages::keep(company_id_, CompanyImageKind::LOGO, again), kept);
    const QString stamp = CompanyImages::keep(company_id_, CompanyImageKind::STAMP, again);
    EXPECT_NE(stamp, kept);
    EXPECT_TRUE(QFileInfo(stamp).fileName().startsWith("stamp-"));
    const QString other = write_image("sign.png", "PNG", {30, 10});
    const QString signature = CompanyImages::keep(company_id_, CompanyImageKind::SIGNATURE, other);
    EXPECT_TRUE(QFileInfo(signature).fileName().startsWith("signature-"));
    EXPECT_EQ(QFileInfo(signature).suffix(), "png");
}

TEST_F(CompanyImagesTest, RefusesWhatIsNoPictureOrTooLarge) {
    QFile text(dir_.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    // Just over the limit: refused by its size before anything is decoded.
    QFile big(dir_.filePath("huge.bmp"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(CompanyImages::MAX_BYTES + 1));
    big.close();
    // A large picture under the limit is kept.
    QImage fits(1024, 1279, QImage::Format_RGB888);
    fits.fill(Qt::white);
    const QString at_limit = dir_.filePath("fits.bmp");
    ASSERT_TRUE(fits.save(at_limit, "BMP"));
    ASSERT_LE(QFileInfo(at_limit).size(), CompanyImages::MAX_BYTES);

    struct Case {
        QString path;
        QString expected_start;
    };
    const Case refused[] = {
        {text.fileName(), "The file 'notes.png' is not a picture that can be read"},
        {big.fileName(), "The picture 'huge.bmp' is 5.0 MB; pictures larger than 5 MB"},
        {dir_.filePath("missing.png"), "The file '"},
    };
    const auto files_before =
        std::distance(std::filesystem::directory_iterator(CompanyImages::folder(company_id_)), {});
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(CompanyImages::problem(c.path).startsWith(c.expected_start))
            << CompanyImages::problem(c.path).toStdString();
        EXPECT_THROW(CompanyImages::keep(company_id_, CompanyImageKind::LOGO, c.path),
                     ValidationError);
    }
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(CompanyImages::folder(company_id_)), {}),
        files_before);
    EXPECT_EQ(CompanyImages::problem(at_limit), QString());
    EXPECT_TRUE(
        QFileInfo(CompanyImages::keep(company_id_, CompanyImageKind::LOGO, at_limit)).isFile());
}

}  // namespace
}  // namespace orv
