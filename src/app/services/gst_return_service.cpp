#include "app/services/gst_return_service.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include <QRegularExpression>

#include "app/database/queries/gst_return_queries.h"
#include "app/database/repositories/company_repository.h"
#include "app/services/gst_state_codes.h"
#include "app/services/identifier_checks.h"
#include "app/services/validation_error.h"

namespace orv {
namespace {

const char* const MONTH_NAMES[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

Date last_day_of_month(int year, unsigned month) {
    return Date(year, month, 1).add_months(1).add_days(-1);
}

QString short_month(unsigned month) {
    return QString::fromLatin1(MONTH_NAMES[month - 1]).left(3);
}

QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

QString display_date(const Date& d) {
    return QStringLiteral("%1-%2-%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

// Where a sale is taxed: the invoice's own place of supply; on invoices of
// older files that have none, the customer's GSTIN state, else its state,
// else the company's own.
QString place_of_supply(const ReturnInvoiceRow& inv, const QString& company_state) {
    const QString stored = trimmed(inv.place_of_supply);
    if (stored.size() == 2 && gst_state_name_of_code(stored)) return stored;
    return gst_state_code(inv.customer_tax_number, inv.customer_state).value_or(company_state);
}

// A SAC (services) code opens with 99; a service without any code is one too.
bool is_service_line(const QString& hsn, bool is_service_product) {
    return hsn.startsWith(QLatin1String("99")) || (hsn.isEmpty() && is_service_product);
}

// An invoice number's series: the text around its last run of digits, and
// that run's value ("INV-00042" is number 42 of "INV-#").
struct SeriesNumber {
    QString series;
    qint64 number = 0;
};

SeriesNumber series_of(const QString& invoice_number) {
    static const QRegularExpression last_digits(QStringLiteral("(\\d+)(?!.*\\d)"));
    const auto m = last_digits.match(invoice_number);
    if (!m.hasMatch()) return {invoice_number, 0};
    QString series = invoice_number;
    series.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("#"));
    return {series, m.captured(1).right(18).toLongLong()};
}

enum class Section { B2B, B2CL, B2CS };

struct Placed {
    const ReturnInvoiceRow* invoice = nullptr;
    Section section = Section::B2CS;
    QString place;
    bool inter = false;
    QString gstin;
};

struct SeriesTally {
    qint64 low = 0, high = 0;
    QString from, to;
    std::int64_t total = 0, cancelled = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Periods

ReturnPeriod ReturnPeriod::month(int year, int month) {
    ReturnPeriod p;
    p.kind = Kind::MONTH;
    p.year = year;
    p.number = month;
    p.from = Date(year, unsigned(month), 1);
    p.to = last_day_of_month(year, unsigned(month));
    return p;
}

ReturnPeriod ReturnPeriod::quarter(int financial_year_start, int quarter) {
    ReturnPeriod p;
    p.kind = Kind::QUARTER;
    p.year = financial_year_start;
    p.number = quarter;
    p.from = Date(financial_year_start, 4, 1).add_months(3 * (quarter - 1));
    p.to = p.from.add_months(3).add_days(-1);
    return p;
}

ReturnPeriod ReturnPeriod::quarter_of(const Date& day) {
    const int start = day.month() >= 4 ? day.year() : day.year() - 1;
    const int months_in = (int(day.month()) + 12 - 4) % 12;
    return quarter(start, months_in / 3 + 1);
}

std::optional<ReturnPeriod> ReturnPeriod::parse(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(?:(\\d{2})|[Qq]([1-4]))$"));
    const auto m = shape.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    if (year < 2017 || year > 9998) return std::nullopt;
    if (!m.captured(3).isEmpty()) return quarter(year, m.captured(3).toInt());
    const int month_number = m.captured(2).toInt();
    if (month_number < 1 || month_number > 12) return std::nullopt;
    return month(year, month_number);
}

QString ReturnPeriod::code() const {
    if (kind == Kind::QUARTER) return QStringLiteral("%1-Q%2").arg(year).arg(number);
    return QStringLiteral("%1-%2").arg(year).arg(number, 2, 10, QLatin1Char('0'));
}

QString ReturnPeriod::label() const {
    if (kind == Kind::MONTH) {
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(MONTH_NAMES[number - 1])).arg(year);
    }
    const QString months = from.year() == to.year()
                               ? QStringLiteral("%1-%2 %3")
                                     .arg(short_month(from.month()), short_month(to.month()))
                                     .arg(to.year())
                               : QStringLiteral("%1 %2-%3 %4")
                                     .arg(short_month(from.month()))
                                     .arg(from.year())
                                     .arg(short_month(to.month()))
                                     .arg(to.year());
    return QStringLiteral("Q%1 %2-%3 (%4)")
        .arg(number)
        .arg(year)
        .arg((year + 1) % 100, 2, 10, QLatin1Char('0'))
        .arg(months);
}

QString ReturnPeriod::filing_period() const {
    return QStringLiteral("%1%2").arg(to.month(), 2, 10, QLatin1Char('0')).arg(to.year());
}

// ---------------------------------------------------------------------------
// Amounts, limits and units

ReturnAmounts& ReturnAmounts::operator+=(const ReturnAmounts& other) {
    taxable_value += other.taxable_value;
    igst += other.igst;
    cgst += other.cgst;
    sgst += other.sgst;
    cess += other.cess;
    return *this;
}

ReturnAmounts ReturnAmounts::rounded() const {
    return {taxable_value.quantize(2), igst.quantize(2), cgst.quantize(2), sgst.quantize(2),
            cess.quantize(2)};
}

bool counts_in_return(bool cancelled, const std::optional<Date>& cancelled_on,
                      const ReturnPeriod& period) {
    return !cancelled || (cancelled_on && *cancelled_on > period.to);
}

Decimal b2cl_limit(const Date& invoice_date) {
    // Lowered from 2.5 lakh to 1 lakh for invoices from 1 August 2024.
    return invoice_date < Date(2024, 8, 1) ? Decimal(250000) : Decimal(100000);
}

std::optional<QString> uqc_for_unit(const QString& symbol, const QString& name) {
    // The portal's codes, and the spellings shops give their units.
    static const std::map<QString, QString> known = [] {
        // "CODE=spelling|spelling|...".
        const char* const table[] = {
            "BAG=bag|bags",
            "BAL=bale|bales",
            "BDL=bdl|bundle|bundles",
            "BKL=bkl|buckle|buckles",
            "BOU=bou|billion of units",
            "BOX=box|boxes",
            "BTL=btl|bottle|bottles",
            "BUN=bun|bunch|bunches",
            "CAN=can|cans",
            "CBM=cbm|cubic meter|cubic meters|cubic metre|cubic metres",
            "CCM=ccm|cc|cubic centimeter|cubic centimeters|cubic centimetre",
            "CMS=cm|cms|centimeter|centimeters|centimetre|centimetres",
            "CTN=ctn|carton|cartons",
            "DOZ=doz|dozen|dozens|dz",
            "DRM=drm|drum|drums",
            "GGK=ggk|great gross",
            "GMS=g|gm|gms|gram|grams|gramme|grammes",
            "GRS=grs|gross",
            "GYD=gyd|gross yard|gross yards",
            "KGS=kg|kgs|kilo|kilos|kilogram|kilograms",
            "KLR=klr|kl|kilolitre|kilolitres|kiloliter|kiloliters",
            "KME=kme|km|kilometre|kilometres|kilometer|kilometers",
            "LTR=l|ltr|ltrs|litre|litres|liter|liters",
            "MLT=ml|mlt|millilitre|millilitres|milliliter|milliliters",
            "MTR=m|mtr|mtrs|metre|metres|meter|meters",
            "MTS=mts|metric ton|metric tons|tonne|tonnes",
            "NOS=no|nos|number|numbers",
            "PAC=pac|pack|packs|pkt|pkts|packet|packets",
            "PCS=pc|pcs|piece|pieces",
            "PRS=pr|prs|pair|pairs",
            "QTL=qtl|quintal|quintals",
            "ROL=rol|roll|rolls",
            "SET=set|sets",
            "SQF=sqf|sq ft|sqft|square feet|square foot",
            "SQM=sqm|sq m|square meter|square meters|square metre|square metres",
            "SQY=sqy|sq yd|square yard|square yards",
            "TBS=tbs|tablet|tablets",
            "TGM=tgm|ten gross",
            "THD=thd|thousand|thousands",
            "TON=ton|tons",
            "TUB=tub|tube|tubes",
            "UGS=ugs|us gallon|us gallons",
            "UNT=unt|unit|units",
            "YDS=yd|yds|yard|yards",
        };
        std::map<QString, QString> out;
        for (const char* entry : table) {
            const QString text = QString::fromLatin1(entry);
            const QString code = text.section(QLatin1Char('='), 0, 0);
            for (const QString& s : text.section(QLatin1Char('='), 1).split(QLatin1Char('|'))) {
                out.emplace(s, code);
            }
        }
        return out;
    }();
    for (const QString& text : {symbol, name}) {
        const QString key = text.simplified().toLower();
        if (key.isEmpty()) continue;
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The return

Gstr1Return GstReturnService::gstr1(std::int64_t company_id, const ReturnPeriod& period) {
    const auto company = CompanyRepository(session_).get_including_deleted(company_id);
    if (!company) {
        throw ValidationError(QStringLiteral("Company with ID %1 not found.").arg(company_id));
    }
    Gstr1Return ret;
    ret.period = period;
    ret.company_name = company->name;
    ret.gstin = trimmed(company->tax_identifier).toUpper();
    ret.company_state_code =
        gst_state_code(company->tax_identifier, company->state).value_or(QString());
    ret.hsn_split = period.to >= Date(2025, 5, 1);
    if (ret.gstin.isEmpty()) {
        ret.warnings << QStringLiteral(
            "The company has no GSTIN: enter it in Settings, in the company profile, before "
            "filing.");
    }
    if (ret.company_state_code.isEmpty()) {
        ret.warnings << QStringLiteral(
            "The company's state is not known: every sale is taken as inter-state.");
    }

    const auto invoices = return_invoices(session_, company_id, period.from, period.to);
    const auto lines = return_lines(session_, company_id, period.from, period.to);

    // Each invoice: counted in its series, then placed in a section or left out.
    std::map<QString, SeriesTally> series;
    std::unordered_map<std::int64_t, Placed> placed;
    std::set<QString> reported_gstins;
    // Files whose invoices never kept a place of supply can disagree on many of
    // them: a few are named, the rest counted.
    constexpr int MISMATCHES_NAMED = 5;
    int mismatched = 0;
    for (const auto& inv : invoices) {
        // A cancellation after the period ended cannot change a return already
        // filed: the invoice stays in it.
        const bool cancelled = !counts_in_return(inv.cancelled, inv.cancelled_on, period);
        const bool late = inv.cancelled && !cancelled;
        const SeriesNumber sn = series_of(inv.invoice_number);
        SeriesTally& tally = series[sn.series];
        if (tally.total == 0 || sn.number < tally.low) {
            tally.low = sn.number;
            tally.from = inv.invoice_number;
        }
        if (tally.total == 0 || sn.number > tally.high) {
            tally.high = sn.number;
            tally.to = inv.invoice_number;
        }
        ++tally.total;
        if (cancelled) {
            ++tally.cancelled;
            continue;
        }
        if (late) {
            ret.warnings << QStringLiteral(
                                "Invoice %1 of %2 was cancelled on %3, after its period ended: it "
                                "stays in this return; report it through an amendment or a "
                                "credit note.")
                                .arg(inv.invoice_number, display_date(inv.invoice_date),
                                     display_date(*inv.cancelled_on));
        }
        Placed p;
        p.invoice = &inv;
        p.place = place_of_supply(inv, ret.company_state_code);
        p.inter = p.place != ret.company_state_code;
        if (p.inter != inv.is_interstate && !ret.company_state_code.isEmpty()) {
            if (++mismatched <= MISMATCHES_NAMED) {
                ret.warnings << QStringLiteral(
                                    "Invoice %1 was taxed as an %2 sale, but its place of supply "
                                    "(%3) makes it %4: check it before filing.")
                                    .arg(inv.invoice_number,
                                         inv.is_interstate ? QStringLiteral("inter-state")
                                                           : QStringLiteral("intra-state"),
                                         p.place,
                                         p.inter ? QStringLiteral("inter-state")
                                                 : QStringLiteral("intra-state"));
            }
        }
        const QString tax_number = trimmed(inv.customer_tax_number);
        if (!tax_number.isEmpty()) {
            const IdentifierCheck check = check_gstin(tax_number);
            if (check.ok()) {
                p.section = Section::B2B;
                p.gstin = check.value;
            } else if (reported_gstins.insert(tax_number).second) {
                ret.warnings << QStringLiteral(
                                    "%1's tax number %2 is not a valid GSTIN: their invoices "
                                    "are reported as sales to an unregistered buyer.")
                                    .arg(inv.customer_name, tax_number);
            }
        }
        if (p.section != Section::B2B) {
            p.section = p.inter && inv.total_amount > b2cl_limit(inv.invoice_date) ? Section::B2CL
                                                                                   : Section::B2CS;
        }
        placed.emplace(inv.id, p);
    }
    if (mismatched > MISMATCHES_NAMED) {
        ret.warnings << QStringLiteral(
                            "%1 more invoices were taxed otherwise than their place of supply "
                            "makes them: check them before filing.")
                            .arg(mismatched - MISMATCHES_NAMED);
    }
    for (const auto& [name, t] : series) {
        ret.documents.push_back({t.from, t.to, t.total, t.cancelled});
    }

    // The lines: by invoice and rate (B2B, B2CL), by place, supply type and
    // rate (B2CS), and by code, unit and rate (HSN). Stored amounts are summed
    // exactly and rounded once per figure.
    std::unordered_map<std::int64_t, std::map<Decimal, ReturnAmounts>> by_invoice_rate;
    std::map<std::tuple<QString, QString, Decimal>, ReturnAmounts> b2cs;
    std::map<std::tuple<bool, QString, QString, Decimal>, HsnRow> hsn;
    std::set<QString> unmapped_units, products_without_code;
    std::unordered_map<QString, std::optional<QString>> unit_codes;
    for (const auto& line : lines) {
        const auto it = placed.find(line.invoice_id);
        if (it == placed.end()) continue;
        const Placed& p = it->second;
        const ReturnAmounts amounts{line.taxable_amount, line.igst_amount, line.cgst_amount,
                                    line.sgst_amount, line.cess_amount};
        if (p.section == Section::B2CS) {
            b2cs[{p.place, p.inter ? QStringLiteral("INTER") : QStringLiteral("INTRA"),
                  line.tax_rate_percent}] += amounts;
        } else {
            by_invoice_rate[line.invoice_id][line.tax_rate_percent] += amounts;
        }

        const QString code = trimmed(line.hsn_code);
        if (code.isEmpty()) products_without_code.insert(line.product_name);
        const bool service = is_service_line(code, line.is_service);
        QString uqc = QStringLiteral("NA");
        if (!service) {
            const QString unit_key = line.unit_symbol + QLatin1Char('\n') + line.unit_name;
            auto known = unit_codes.find(unit_key);
            if (known == unit_codes.end()) {
                known = unit_codes.emplace(unit_key, uqc_for_unit(line.unit_symbol, line.unit_name))
                            .first;
            }
            if (const auto& mapped = known->second) {
                uqc = *mapped;
            } else {
                uqc = QStringLiteral("OTH");
                const QString unit = line.unit_name.isEmpty() ? line.unit_symbol : line.unit_name;
                if (unmapped_units.insert(unit).second) {
                    ret.warnings << QStringLiteral(
                                        "The unit \"%1\" has no GST unit quantity code: its "
                                        "quantities are reported under OTH.")
                                        .arg(unit);
                }
            }
        }
        const bool to_registered = ret.hsn_split && p.section == Section::B2B;
        HsnRow& row = hsn[{to_registered, code, uqc, line.tax_rate_percent}];
        if (row.description.isEmpty()) {
            row.hsn = code;
            row.description = line.product_name;
            row.uqc = uqc;
            row.rate = line.tax_rate_percent;
        }
        if (!service) row.quantity += line.quantity;
        row.amounts += amounts;
    }

    // One warning for all the products without a code: a book that never kept
    // them would otherwise bury the other warnings.
    if (products_without_code.size() == 1) {
        ret.warnings << QStringLiteral(
                            "%1 has no HSN/SAC code: enter one on the product; its lines are "
                            "listed without a code.")
                            .arg(*products_without_code.begin());
    } else if (!products_without_code.empty()) {
        QStringList named;
        for (const QString& name : products_without_code) {
            if (named.size() == 5) break;
            named << name;
        }
        const auto more = qsizetype(products_without_code.size()) - named.size();
        ret.warnings << QStringLiteral(
                            "%1 products have no HSN/SAC code (%2%3): enter one on each product; "
                            "their lines are listed without a code.")
                            .arg(products_without_code.size())
                            .arg(named.join(QStringLiteral(", ")))
                            .arg(more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString());
    }

    // B2B by recipient GSTIN, B2CL by place of supply; invoices in date order.
    std::map<QString, B2bRecipient> b2b;
    std::map<QString, B2clState> b2cl;
    for (const auto& inv : invoices) {
        const auto it = placed.find(inv.id);
        if (it == placed.end() || it->second.section == Section::B2CS) continue;
        const Placed& p = it->second;
        ReturnInvoice out;
        out.number = inv.invoice_number;
        out.date = inv.invoice_date;
        out.value = inv.total_amount.quantize(2);
        out.place_of_supply = p.place;
        out.customer_name = inv.customer_name;
        for (const auto& [rate, amounts] : by_invoice_rate[inv.id]) {
            out.items.push_back({rate, amounts.rounded()});
        }
        if (p.section == Section::B2B) {
            B2bRecipient& r = b2b[p.gstin];
            if (r.gstin.isEmpty()) {
                r.gstin = p.gstin;
                r.name = inv.customer_name;
            }
            r.invoices.push_back(std::move(out));
        } else {
            B2clState& s = b2cl[p.place];
            s.place_of_supply = p.place;
            s.invoices.push_back(std::move(out));
        }
    }
    for (auto& [gstin, r] : b2b) ret.b2b.push_back(std::move(r));
    for (auto& [place, s] : b2cl) ret.b2cl.push_back(std::move(s));
    for (const auto& [key, amounts] : b2cs) {
        const auto& [place, supply_type, rate] = key;
        ret.b2cs.push_back({supply_type, place, rate, amounts.rounded()});
    }
    for (auto& [key, row] : hsn) {
        row.quantity = row.quantity.quantize(2);
        row.amounts = row.amounts.rounded();
        (std::get<0>(key) ? ret.hsn_b2b : (ret.hsn_split ? ret.hsn_b2c : ret.hsn_b2b))
            .push_back(row);
    }
    return ret;
}

}  // namespace orv
