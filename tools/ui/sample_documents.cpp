// Prints every kind of invoice and quotation on a throw-away database and turns
// each page into a PNG for review:  orv_sample_documents <output directory>
// Run from the repository root so that the logo in assets/ is found. The PNGs
// need pdftoppm (poppler-utils); the PDFs are written without it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>

#include "app/config/settings.h"
#include "app/database/database_setup.h"
#include "app/database/models/company.h"
#include "app/database/models/party.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "app/services/company_provisioning.h"
#include "app/services/document_fonts.h"
#include "app/services/export_service.h"
#include "app/services/inventory_service.h"
#include "app/services/party_service.h"
#include "app/services/sales_service.h"
#include "app/services/taxation_service.h"
#include "app/utils/assets.h"
#include "app/utils/logger.h"

namespace {

using orv::Decimal;
using orv::LineInput;

QString out_dir;

// A round rubber stamp and a handwritten-looking signature, drawn here so that
// the samples need no picture files of their own.
QString draw_stamp() {
    QImage picture(400, 400, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x4e, 0xd8), 14));
    p.drawEllipse(QRectF(20, 20, 360, 360));
    p.setPen(QPen(QColor(0x1d, 0x4e, 0xd8), 6));
    p.drawEllipse(QRectF(70, 70, 260, 260));
    QFont font("DejaVu Sans", 34, QFont::Bold);
    p.setFont(font);
    p.drawText(QRectF(70, 150, 260, 100), Qt::AlignCenter, "PUNE");
    p.end();
    const QString path = out_dir + "/pictures/stamp.png";
    picture.save(path);
    return path;
}

QString draw_signature() {
    QImage picture(800, 240, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x0f, 0x17, 0x2a), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(40, 170));
    path.cubicTo(90, 20, 150, 30, 170, 160);
    path.cubicTo(190, 60, 260, 60, 280, 150);
    path.cubicTo(320, 80, 380, 90, 400, 140);
    path.cubicTo(450, 60, 520, 200, 560, 120);
    path.cubicTo(600, 60, 680, 180, 760, 100);
    p.drawPath(path);
    p.drawLine(QPointF(60, 205), QPointF(700, 195));
    p.end();
    const QString file = out_dir + "/pictures/signature.png";
    picture.save(file);
    return file;
}

LineInput line(std::int64_t product, const char* qty, const char* price, const char* discount = "0",
               std::optional<QString> description = std::nullopt) {
    return {.product_id = product,
            .quantity = Decimal::parse(qty),
            .unit_price = Decimal::parse(price),
            .discount_percent = Decimal::parse(discount),
            .description = std::move(description)};
}

void to_png(const QString& pdf) {
    const QString prefix = pdf.chopped(4);
    if (QProcess::execute("pdftoppm", {"-png", "-r", "110", pdf, prefix}) != 0) {
        std::fprintf(stderr, "pdftoppm could not render %s\n", qPrintable(pdf));
        return;
    }
    QDir dir(out_dir);
    for (const QString& png : dir.entryList({QFileInfo(prefix).fileName() + "-*.png"})) {
        std::printf("%s\n", qPrintable(dir.absoluteFilePath(png)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const auto base = std::filesystem::temp_directory_path() / "orvessa-sample-documents";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    setenv("BASE_DIR", base.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QGuiApplication app(argc, argv);
    out_dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir(out_dir).removeRecursively();
    QDir().mkpath(out_dir + "/pictures");
    orv::setup_logging(orv::get_settings().LOG_DIR(), false);
    orv::init_db();
    orv::Session& session = orv::ScopedSession::current();

    try {
        orv::ProvisioningAnswers answers;
        answers.company = {.name = "Shree Ganesh Hardware & Tools",
                           .trade_name = "SG Tools",
                           .tax_identifier = "27AAPFS1234K1ZW",
                           .phone = "+91 20 2553 0101",
                           .email = "billing@sgtools.example",
                           .address_line1 = "Shop 4, Laxmi Road",
                           .city = "Pune",
                           .state = "Maharashtra",
                           .postal_code = "411030"};
        answers.financial_year = {.name = "2026-27",
                                  .start_date = orv::Date(2026, 4, 1),
                                  .end_date = orv::Date(2027, 3, 31)};
        answers.administrator = {.username = "admin",
                                 .email = "admin@sgtools.example",
                                 .password = "sample-documents",
                                 .full_name = "Prakash Kulkarni"};
        answers.warehouse_name = "Main Godown";
        answers.bank = {.account_name = "Current Account",
                        .bank_name = "HDFC Bank",
                        .account_number = "50200012345678",
                        .ifsc_swift_code = "HDFC0000123",
                        .branch = "Laxmi Road, Pune"};
        const auto made = orv::CompanyProvisioning(session).provision(answers);
        const auto company_id = made.company_id;
        const auto fy = made.financial_year_id;
        auto company = *orv::select_first<orv::Company>(session, "WHERE id = ?", {company_id});
        company.address_line2 = "Near Tulshibaug";
        company.logo_path =
            QString::fromStdString(orv::get_asset_path("orvessa_logo.png").string());
        company.stamp_path = draw_stamp();
        company.signature_path = draw_signature();
        company.authorized_signatory = "Prakash Kulkarni";
        orv::update_record(session, company);

        const auto gst18 = made.gst18_rate_id;
        const auto gst28_cess =
            orv::TaxationService(session)
                .create_tax_rate(company_id, "GST 28% + Cess 12%", Decimal(28), Decimal(14),
                                 Decimal(14), Decimal(28), Decimal(12))
                .id;
        orv::InventoryService inventory(session);
        const auto warehouse = made.warehouse_id;
        const auto pcs = made.pieces_unit_id;
        const auto box = made.box_unit_id;
        const auto hrs = inventory.create_unit(company_id, "Hours", "HRS", true).id;
        auto product = [&](const QString& name, std::int64_t unit, std::int64_t rate,
                           const char* price, const QString& hsn, bool service = false) {
            return inventory
                .create_product(company_id,
                                {.financial_year_id = fy,
                                 .name = name,
                                 .unit_id = unit,
                                 .tax_rate_id = rate,
                                 .purchase_price = Decimal::parse(price) * Decimal::parse("0.7"),
                                 .selling_price = Decimal::parse(price),
                                 .is_service = service,
                                 .hsn_code = hsn})
                .id;
        };
        const auto drill =
            product("Cordless Drill Machine 18V with 2 Batteries", pcs, gst18, "6499", "84672100");
        const auto screws = product("Stainless Steel Screws 6 x 25 mm (box of 100)", box, gst18,
                                    "349.5", "73181500");
        const auto fitting =
            product("Installation & Fitting Service", hrs, gst18, "750", "998713", true);
        const auto compressor =
            product("Industrial Air Compressor 500 L", pcs, gst28_cess, "184500", "84148011");
        const auto gloves = product("Safety Gloves", pcs, gst18, "85", "61161000");

        orv::PartyService parties(session);
        const auto local =
            parties
                .create_customer(company_id,
                                 {.name = "Deccan Builders Pvt. Ltd.",
                                  .phone = "9822001122",
                                  .tax_number = "27AABCD4321E1Z6",
                                  .billing_address = "Plot 17, MIDC Bhosari,\nPune 411026",
                                  .state = "Maharashtra"})
                .id;
        auto local_row = *orv::select_first<orv::Customer>(session, "WHERE id = ?", {local});
        local_row.shipping_address = "Site Office, Hinjewadi Phase 3,\nPune 411057";
        orv::update_record(session, local_row);
        const auto outstation =
            parties
                .create_customer(company_id,
                                 {.name = "Karnataka Engineering Works",
                                  .phone = "080-41234567",
                                  .tax_number = "29AAKFK9876M1Z5",
                                  .billing_address = "22 Peenya Industrial Area, Bengaluru",
                                  .state = "Karnataka"})
                .id;
        const auto walk_in = parties.create_customer(company_id, {.name = "Walk-in Customer"}).id;
        session.commit();

        orv::SalesService sales(session);
        auto invoice = [&](std::int64_t customer, std::vector<LineInput> items, bool inter,
                           std::optional<QString> reference = std::nullopt) {
            auto inv =
                sales.create_sales_invoice(company_id, {.financial_year_id = fy,
                                                        .customer_id = customer,
                                                        .warehouse_id = warehouse,
                                                        .invoice_date = orv::Date(2026, 6, 12),
                                                        .items = std::move(items),
                                                        .reference_number = std::move(reference),
                                                        .is_interstate = inter});
            session.commit();
            return inv;
        };
        auto print_invoice = [&](const orv::SalesInvoice& inv, const orv::Company& c,
                                 const QString& name) {
            to_png(orv::ExportService::generate_sales_invoice_pdf(session, inv, c,
                                                                  out_dir + "/" + name + ".pdf"));
        };
        auto print_quotation = [&](const orv::Quotation& q, const QString& name) {
            to_png(orv::ExportService::generate_quotation_pdf(session, q, company,
                                                              out_dir + "/" + name + ".pdf"));
        };

        print_invoice(invoice(local,
                              {line(drill, "2", "6499", "5"), line(screws, "10", "349.5"),
                               line(fitting, "3.5", "750", "0",
                                    QString("Fitting of racks at the site office")),
                               line(gloves, "24", "85", "12.5")},
                              false, QString("PO/DB/2026/0457")),
                      company, "01_invoice_within_state");
        print_invoice(
            invoice(outstation, {line(compressor, "12", "184500", "2"), line(drill, "40", "6499")},
                    true),
            company, "02_invoice_other_state_with_cess");
        std::vector<LineInput> many;
        for (int i = 0; i < 48; ++i) {
            many.push_back(line(i % 3 == 0 ? screws : (i % 3 == 1 ? gloves : drill), "1",
                                i % 3 == 2 ? "6499" : "85"));
        }
        print_invoice(invoice(local, many, false), company, "03_invoice_many_lines");

        // A company with nothing but its name, printed where no rupee font is found.
        auto bare = company;
        bare.name = "Plain Traders";
        bare.trade_name.reset();
        bare.tax_identifier.reset();
        bare.address_line1.reset();
        bare.address_line2.reset();
        bare.city.reset();
        bare.postal_code.reset();
        bare.phone.reset();
        bare.email.reset();
        bare.logo_path.reset();
        bare.stamp_path.reset();
        bare.signature_path.reset();
        bare.authorized_signatory.reset();
        orv::DocumentFontRegistry::use_candidates({});
        print_invoice(invoice(walk_in, {line(gloves, "2", "85")}, false), bare,
                      "04_invoice_plain_without_rupee_font");
        orv::DocumentFontRegistry::use_candidates(orv::DocumentFontRegistry::standard_candidates());

        const auto quote = sales.create_quotation(
            company_id,
            {.financial_year_id = fy,
             .customer_id = outstation,
             .quotation_date = orv::Date(2026, 6, 1),
             .items = {line(compressor, "2", "184500", "3"), line(fitting, "16", "750")},
             .is_interstate = true,
             .status = "Sent"});
        session.commit();
        print_quotation(quote, "05_quotation_standard_terms");
        auto own_terms = sales.create_quotation(
            company_id,
            {.financial_year_id = fy,
             .customer_id = local,
             .quotation_date = orv::Date(2026, 6, 3),
             .items = {line(drill, "5", "6499", "7.5"), line(screws, "20", "349.5")},
             .terms_conditions = "1. Prices include packing; freight extra at actuals.\n"
                                 "2. Delivery within 7 working days of the order.\n"
                                 "3. 50% advance, balance against delivery."});
        session.commit();
        print_quotation(own_terms, "06_quotation_own_terms");
        const auto converted = sales.convert_quotation_to_invoice(
            company_id, own_terms.id, warehouse, orv::Date(2026, 6, 15));
        session.commit();
        print_invoice(converted, company, "07_invoice_from_quotation");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sample documents failed: %s\n", e.what());
        return 1;
    }
    orv::ScopedSession::remove();
    return 0;
}
