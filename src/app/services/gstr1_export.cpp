#include "app/services/gstr1_export.h"

#include <map>
#include <stdexcept>
#include <utility>

#include <QDir>
#include <QSaveFile>

#include "app/services/gst_state_codes.h"

namespace orv {
namespace {

// A JSON value written in the order it was built, so that amounts keep their
// two decimals exactly (a binary double would not) and the keys their order.
class JsonOut {
public:
    static JsonOut text(const QString& s) { return JsonOut(quoted(s)); }
    static JsonOut integer(qint64 n) { return JsonOut(QString::number(n)); }
    static JsonOut amount(const Decimal& d) { return JsonOut(d.quantize(2).to_qstring()); }
    // A rate as the plain number it is: 18, 0.25, 7.5.
    static JsonOut rate(const Decimal& d) { return JsonOut(plain_number(d)); }
    static JsonOut object() { return JsonOut(Kind::OBJECT); }
    static JsonOut array() { return JsonOut(Kind::ARRAY); }

    JsonOut& set(const char* key, JsonOut value) {
        members_.emplace_back(QString::fromLatin1(key), std::move(value));
        return *this;
    }
    JsonOut& append(JsonOut value) {
        members_.emplace_back(QString(), std::move(value));
        return *this;
    }
    bool empty() const { return members_.empty(); }

    void write(QString& out, int depth) const {
        if (kind_ == Kind::SCALAR) {
            out += scalar_;
            return;
        }
        const bool object = kind_ == Kind::OBJECT;
        out += object ? QLatin1Char('{') : QLatin1Char('[');
        if (members_.empty()) {
            out += object ? QLatin1Char('}') : QLatin1Char(']');
            return;
        }
        const QString inner(2 * (depth + 1), QLatin1Char(' '));
        bool first = true;
        for (const auto& [key, value] : members_) {
            out += first ? QStringLiteral("\n") : QStringLiteral(",\n");
            first = false;
            out += inner;
            if (object) out += quoted(key) + QStringLiteral(": ");
            value.write(out, depth + 1);
        }
        out += QLatin1Char('\n') + QString(2 * depth, QLatin1Char(' '));
        out += object ? QLatin1Char('}') : QLatin1Char(']');
    }

    static QString plain_number(const Decimal& d) {
        QString t = d.to_qstring();
        if (t.contains(QLatin1Char('.'))) {
            while (t.endsWith(QLatin1Char('0'))) t.chop(1);
            if (t.endsWith(QLatin1Char('.'))) t.chop(1);
        }
        return t;
    }

private:
    enum class Kind { SCALAR, OBJECT, ARRAY };
    explicit JsonOut(QString scalar) : kind_(Kind::SCALAR), scalar_(std::move(scalar)) {}
    explicit JsonOut(Kind kind) : kind_(kind) {}

    static QString quoted(const QString& s) {
        QString out = QStringLiteral("\"");
        for (const QChar c : s) {
            switch (c.unicode()) {
                case '"':
                    out += QStringLiteral("\\\"");
                    break;
                case '\\':
                    out += QStringLiteral("\\\\");
                    break;
                case '\n':
                    out += QStringLiteral("\\n");
                    break;
                case '\r':
                    out += QStringLiteral("\\r");
                    break;
                case '\t':
                    out += QStringLiteral("\\t");
                    break;
                default:
                    if (c.unicode() < 0x20) {
                        out +=
                            QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                    } else {
                        out += c;
                    }
            }
        }
        return out + QLatin1Char('"');
    }

    Kind kind_;
    QString scalar_;
    std::vector<std::pair<QString, JsonOut>> members_;
};

QString portal_date(const Date& d) {
    return QStringLiteral("%1-%2-%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

// The workbook's dates: "05-Nov-2026".
QString sheet_date(const Date& d) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1-%2-%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(months[d.month() - 1]))
        .arg(d.year());
}

JsonOut item_details(const Decimal& rate, const ReturnAmounts& a) {
    return JsonOut::object()
        .set("rt", JsonOut::rate(rate))
        .set("txval", JsonOut::amount(a.taxable_value))
        .set("iamt", JsonOut::amount(a.igst))
        .set("camt", JsonOut::amount(a.cgst))
        .set("samt", JsonOut::amount(a.sgst))
        .set("csamt", JsonOut::amount(a.cess));
}

JsonOut invoice_items(const ReturnInvoice& inv) {
    JsonOut items = JsonOut::array();
    qint64 num = 0;
    for (const auto& line : inv.items) {
        items.append(JsonOut::object()
                         .set("num", JsonOut::integer(++num))
                         .set("itm_det", item_details(line.rate, line.amounts)));
    }
    return items;
}

JsonOut hsn_rows(const std::vector<HsnRow>& rows) {
    JsonOut out = JsonOut::array();
    qint64 num = 0;
    for (const auto& r : rows) {
        out.append(JsonOut::object()
                       .set("num", JsonOut::integer(++num))
                       .set("hsn_sc", JsonOut::text(r.hsn))
                       .set("desc", JsonOut::text(r.description))
                       .set("uqc", JsonOut::text(r.uqc))
                       .set("qty", JsonOut::amount(r.quantity))
                       .set("rt", JsonOut::rate(r.rate))
                       .set("txval", JsonOut::amount(r.amounts.taxable_value))
                       .set("iamt", JsonOut::amount(r.amounts.igst))
                       .set("camt", JsonOut::amount(r.amounts.cgst))
                       .set("samt", JsonOut::amount(r.amounts.sgst))
                       .set("csamt", JsonOut::amount(r.amounts.cess)));
    }
    return out;
}

QVariant number(const Decimal& d) {
    return d.quantize(2).to_qstring().toDouble();
}

QVariant rate_number(const Decimal& d) {
    return JsonOut::plain_number(d).toDouble();
}

QList<ExportRow> hsn_table_rows(const std::vector<HsnRow>& rows) {
    QList<ExportRow> out;
    for (const auto& r : rows) {
        out << ExportRow{r.hsn,
                         r.description,
                         Gstr1Export::uqc_label(r.uqc),
                         number(r.quantity),
                         number(r.total_value()),
                         rate_number(r.rate),
                         number(r.amounts.taxable_value),
                         number(r.amounts.igst),
                         number(r.amounts.cgst),
                         number(r.amounts.sgst),
                         number(r.amounts.cess)};
    }
    return out;
}

const QStringList HSN_COLUMNS = {QStringLiteral("HSN"),
                                 QStringLiteral("Description"),
                                 QStringLiteral("UQC"),
                                 QStringLiteral("Total Quantity"),
                                 QStringLiteral("Total Value"),
                                 QStringLiteral("Rate"),
                                 QStringLiteral("Taxable Value"),
                                 QStringLiteral("Integrated Tax Amount"),
                                 QStringLiteral("Central Tax Amount"),
                                 QStringLiteral("State/UT Tax Amount"),
                                 QStringLiteral("Cess Amount")};

}  // namespace

QString Gstr1Export::place_label(const QString& state_code) {
    const auto name = gst_state_name_of_code(state_code);
    return name ? state_code + QLatin1Char('-') + *name : state_code;
}

QString Gstr1Export::uqc_label(const QString& uqc) {
    // "CODE-NAME" as the tool lists its unit quantity codes.
    static const std::map<QString, QString> labels = [] {
        const char* const known[] = {
            "BAG-BAGS",
            "BAL-BALE",
            "BDL-BUNDLES",
            "BKL-BUCKLES",
            "BOU-BILLION OF UNITS",
            "BOX-BOX",
            "BTL-BOTTLES",
            "BUN-BUNCHES",
            "CAN-CANS",
            "CBM-CUBIC METERS",
            "CCM-CUBIC CENTIMETERS",
            "CMS-CENTIMETERS",
            "CTN-CARTONS",
            "DOZ-DOZENS",
            "DRM-DRUMS",
            "GGK-GREAT GROSS",
            "GMS-GRAMMES",
            "GRS-GROSS",
            "GYD-GROSS YARDS",
            "KGS-KILOGRAMS",
            "KLR-KILOLITRE",
            "KME-KILOMETRE",
            "LTR-LITRES",
            "MLT-MILILITRE",
            "MTR-METERS",
            "MTS-METRIC TON",
            "NOS-NUMBERS",
            "OTH-OTHERS",
            "PAC-PACKS",
            "PCS-PIECES",
            "PRS-PAIRS",
            "QTL-QUINTAL",
            "ROL-ROLLS",
            "SET-SETS",
            "SQF-SQUARE FEET",
            "SQM-SQUARE METERS",
            "SQY-SQUARE YARDS",
            "TBS-TABLETS",
            "TGM-TEN GROSS",
            "THD-THOUSANDS",
            "TON-TONNES",
            "TUB-TUBES",
            "UGS-US GALLONS",
            "UNT-UNITS",
            "YDS-YARDS",
        };
        std::map<QString, QString> out;
        for (const char* label : known) {
            const QString text = QString::fromLatin1(label);
            out.emplace(text.left(3), text);
        }
        return out;
    }();
    const auto it = labels.find(uqc);
    return it == labels.end() ? uqc : it->second;
}

QByteArray Gstr1Export::portal_json(const Gstr1Return& ret) {
    JsonOut root = JsonOut::object();
    root.set("gstin", JsonOut::text(ret.gstin));
    root.set("fp", JsonOut::text(ret.period.filing_period()));

    JsonOut b2b = JsonOut::array();
    for (const auto& r : ret.b2b) {
        JsonOut invoices = JsonOut::array();
        for (const auto& inv : r.invoices) {
            invoices.append(JsonOut::object()
                                .set("inum", JsonOut::text(inv.number))
                                .set("idt", JsonOut::text(portal_date(inv.date)))
                                .set("val", JsonOut::amount(inv.value))
                                .set("pos", JsonOut::text(inv.place_of_supply))
                                .set("rchrg", JsonOut::text(QStringLiteral("N")))
                                .set("inv_typ", JsonOut::text(QStringLiteral("R")))
                                .set("itms", invoice_items(inv)));
        }
        b2b.append(JsonOut::object().set("ctin", JsonOut::text(r.gstin)).set("inv", invoices));
    }
    if (!b2b.empty()) root.set("b2b", std::move(b2b));

    // The tool's large B2C invoices carry their place of supply once, on the group.
    JsonOut b2cl = JsonOut::array();
    for (const auto& s : ret.b2cl) {
        JsonOut invoices = JsonOut::array();
        for (const auto& inv : s.invoices) {
            invoices.append(JsonOut::object()
                                .set("inum", JsonOut::text(inv.number))
                                .set("idt", JsonOut::text(portal_date(inv.date)))
                                .set("val", JsonOut::amount(inv.value))
                                .set("itms", invoice_items(inv)));
        }
        b2cl.append(
            JsonOut::object().set("pos", JsonOut::text(s.place_of_supply)).set("inv", invoices));
    }
    if (!b2cl.empty()) root.set("b2cl", std::move(b2cl));

    JsonOut b2cs = JsonOut::array();
    for (const auto& r : ret.b2cs) {
        b2cs.append(JsonOut::object()
                        .set("sply_ty", JsonOut::text(r.supply_type))
                        .set("typ", JsonOut::text(QStringLiteral("OE")))
                        .set("pos", JsonOut::text(r.place_of_supply))
                        .set("rt", JsonOut::rate(r.rate))
                        .set("txval", JsonOut::amount(r.amounts.taxable_value))
                        .set("iamt", JsonOut::amount(r.amounts.igst))
                        .set("camt", JsonOut::amount(r.amounts.cgst))
                        .set("samt", JsonOut::amount(r.amounts.sgst))
                        .set("csamt", JsonOut::amount(r.amounts.cess)));
    }
    if (!b2cs.empty()) root.set("b2cs", std::move(b2cs));

    JsonOut hsn = JsonOut::object();
    if (ret.hsn_split) {
        if (!ret.hsn_b2b.empty()) hsn.set("hsn_b2b", hsn_rows(ret.hsn_b2b));
        if (!ret.hsn_b2c.empty()) hsn.set("hsn_b2c", hsn_rows(ret.hsn_b2c));
    } else if (!ret.hsn_b2b.empty()) {
        hsn.set("data", hsn_rows(ret.hsn_b2b));
    }
    if (!hsn.empty()) root.set("hsn", std::move(hsn));

    if (!ret.documents.empty()) {
        JsonOut docs = JsonOut::array();
        qint64 num = 0;
        for (const auto& d : ret.documents) {
            docs.append(JsonOut::object()
                            .set("num", JsonOut::integer(++num))
                            .set("from", JsonOut::text(d.from))
                            .set("to", JsonOut::text(d.to))
                            .set("totnum", JsonOut::integer(d.total))
                            .set("cancel", JsonOut::integer(d.cancelled))
                            .set("net_issue", JsonOut::integer(d.net())));
        }
        root.set("doc_issue",
                 JsonOut::object().set("doc_det",
                                       JsonOut::array().append(
                                           JsonOut::object()
                                               .set("doc_num", JsonOut::integer(1))
                                               .set("doc_typ", JsonOut::text(QStringLiteral(
                                                                   "Invoices for outward supply")))
                                               .set("docs", std::move(docs)))));
    }

    QString out;
    root.write(out, 0);
    out += QLatin1Char('\n');
    return out.toUtf8();
}

std::vector<ReturnTable> Gstr1Export::tables(const Gstr1Return& ret) {
    std::vector<ReturnTable> out;

    ReturnTable b2b{
        QStringLiteral("b2b"),
        QStringLiteral("b2b"),
        QStringLiteral("B2B Invoices"),
        {QStringLiteral("GSTIN/UIN of Recipient"), QStringLiteral("Receiver Name"),
         QStringLiteral("Invoice Number"), QStringLiteral("Invoice date"),
         QStringLiteral("Invoice Value"), QStringLiteral("Place Of Supply"),
         QStringLiteral("Reverse Charge"), QStringLiteral("Applicable % of Tax Rate"),
         QStringLiteral("Invoice Type"), QStringLiteral("E-Commerce GSTIN"), QStringLiteral("Rate"),
         QStringLiteral("Taxable Value"), QStringLiteral("Cess Amount")},
        {}};
    for (const auto& r : ret.b2b) {
        for (const auto& inv : r.invoices) {
            for (const auto& line : inv.items) {
                b2b.rows << ExportRow{r.gstin,
                                      r.name,
                                      inv.number,
                                      sheet_date(inv.date),
                                      number(inv.value),
                                      place_label(inv.place_of_supply),
                                      QStringLiteral("N"),
                                      QString(),
                                      QStringLiteral("Regular B2B"),
                                      QString(),
                                      rate_number(line.rate),
                                      number(line.amounts.taxable_value),
                                      number(line.amounts.cess)};
            }
        }
    }
    out.push_back(std::move(b2b));

    ReturnTable b2cl{QStringLiteral("b2cl"),
                     QStringLiteral("b2cl"),
                     QStringLiteral("B2C Large Invoices"),
                     {QStringLiteral("Invoice Number"), QStringLiteral("Invoice date"),
                      QStringLiteral("Invoice Value"), QStringLiteral("Place Of Supply"),
                      QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                      QStringLiteral("Taxable Value"), QStringLiteral("Cess Amount"),
                      QStringLiteral("E-Commerce GSTIN")},
                     {}};
    for (const auto& s : ret.b2cl) {
        for (const auto& inv : s.invoices) {
            for (const auto& line : inv.items) {
                b2cl.rows << ExportRow{inv.number,
                                       sheet_date(inv.date),
                                       number(inv.value),
                                       place_label(s.place_of_supply),
                                       QString(),
                                       rate_number(line.rate),
                                       number(line.amounts.taxable_value),
                                       number(line.amounts.cess),
                                       QString()};
            }
        }
    }
    out.push_back(std::move(b2cl));

    ReturnTable b2cs{QStringLiteral("b2cs"),
                     QStringLiteral("b2cs"),
                     QStringLiteral("B2C Small (summary)"),
                     {QStringLiteral("Type"), QStringLiteral("Place Of Supply"),
                      QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                      QStringLiteral("Taxable Value"), QStringLiteral("Cess Amount"),
                      QStringLiteral("E-Commerce GSTIN")},
                     {}};
    for (const auto& r : ret.b2cs) {
        b2cs.rows << ExportRow{QStringLiteral("OE"),
                               place_label(r.place_of_supply),
                               QString(),
                               rate_number(r.rate),
                               number(r.amounts.taxable_value),
                               number(r.amounts.cess),
                               QString()};
    }
    out.push_back(std::move(b2cs));

    if (ret.hsn_split) {
        out.push_back({QStringLiteral("hsn_b2b"), QStringLiteral("hsn(b2b)"),
                       QStringLiteral("HSN Summary: B2B"), HSN_COLUMNS,
                       hsn_table_rows(ret.hsn_b2b)});
        out.push_back({QStringLiteral("hsn_b2c"), QStringLiteral("hsn(b2c)"),
                       QStringLiteral("HSN Summary: B2C"), HSN_COLUMNS,
                       hsn_table_rows(ret.hsn_b2c)});
    } else {
        out.push_back({QStringLiteral("hsn"), QStringLiteral("hsn"), QStringLiteral("HSN Summary"),
                       HSN_COLUMNS, hsn_table_rows(ret.hsn_b2b)});
    }

    ReturnTable docs{
        QStringLiteral("docs"),
        QStringLiteral("docs"),
        QStringLiteral("Documents Issued"),
        {QStringLiteral("Nature of Document"), QStringLiteral("Sr. No. From"),
         QStringLiteral("Sr. No. To"), QStringLiteral("Total Number"), QStringLiteral("Cancelled")},
        {}};
    for (const auto& d : ret.documents) {
        docs.rows << ExportRow{QStringLiteral("Invoices for outward supply"), d.from, d.to,
                               QVariant::fromValue<qlonglong>(d.total),
                               QVariant::fromValue<qlonglong>(d.cancelled)};
    }
    out.push_back(std::move(docs));
    return out;
}

QString Gstr1Export::write_json(const Gstr1Return& ret, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
    file.write(portal_json(ret));
    if (!file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
    return path;
}

QString Gstr1Export::write_xlsx(const Gstr1Return& ret, const QString& path) {
    QList<ExportSheet> sheets;
    for (auto& t : tables(ret)) sheets << ExportSheet{t.sheet, t.columns, t.rows};
    return ExportService::export_workbook(path, sheets);
}

QStringList Gstr1Export::write_csv(const Gstr1Return& ret, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(
            QStringLiteral("Cannot make the folder %1").arg(folder).toStdString());
    }
    QStringList written;
    for (const auto& t : tables(ret)) {
        written << ExportService::export_to_csv(
            QDir(folder).filePath(t.key + QStringLiteral(".csv")), t.columns, t.rows);
    }
    return written;
}

QString Gstr1Export::file_name(const Gstr1Return& ret, const QString& extension) {
    const QString gstin = ret.gstin.isEmpty() ? QStringLiteral("NOGSTIN") : ret.gstin;
    return QStringLiteral("GSTR1_%1_%2.%3").arg(gstin, ret.period.filing_period(), extension);
}

}  // namespace orv
