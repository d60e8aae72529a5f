/*
 * Lays a story of flowables (paragraphs, spacers, images and tables) down A4 pages and paints them
 * on a PDF writer or another paged device. Each piece is first wrapped to the frame width, which
 * returns its height. The page loop then places it if it fits; otherwise it asks the piece to
 * split into a part that fits and a rest queued in front, or moves it to a new page. Paragraphs
 * share one QTextLayout and keep a range of its lines, so each part draws only its own lines;
 * tables wrap row by row and split between rows or inside a row taller than a page. Painting
 * starts only after every page is filled, so the "Page n of m" footer knows the page count.
 */
#include "app/services/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace orv::pdf {
namespace {

// Fine enough that text widths measured on the device match the printed ones.
constexpr int RESOLUTION = 720;
// Tolerance in points when comparing heights and widths, so rounding neither pushes a piece that
// just fits onto the next page nor re-lays a paragraph for a negligible width change.
constexpr double EPSILON = 0.01;
// The smallest point size a shrink_to_fit paragraph is reduced to; if it is still too wide there,
// it is broken inside words.
constexpr double MIN_SHRUNK_SIZE = 5;
// Wrapped text gives up at most this share of its size to keep words whole.
constexpr double MIN_WORD_FIT = 0.8;
// Pictures keep at most this many pixels per inch of their printed size.
constexpr double IMAGE_DPI = 300;

// Bold text takes the bold family as well as the bold weight. With hinting off, glyph widths
// follow the point size rather than being snapped to the device's pixel grid.
QFont make_font(const Canvas& canvas, double size, bool bold, bool italic) {
    QFont font(bold ? canvas.bold_family : canvas.regular_family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: text copied or searched in the PDF must read "Off", not "O\uFB00".
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Record texts may hold any characters: line breaks become line separators,
// tabs blanks, and other control characters are dropped.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r')) {
            // A CR followed by LF is skipped so that the pair yields one separator; a lone CR
            // still yields one. For example, "a\r\nb" becomes a, separator, b.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;
            out += QChar::LineSeparator;
        } else if (ch == QLatin1Char('\n')) {
            out += QChar::LineSeparator;
        } else if (ch == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
        } else if (ch.category() != QChar::Other_Control) {
            out += ch;
        }
    }
    return out;
}

// An unlisted value falls through to left alignment, as LEFT does.
Qt::Alignment qt_alignment(Align align) {
    switch (align) {
        case Align::CENTRE:
            return Qt::AlignHCenter;
        case Align::RIGHT:
            return Qt::AlignRight;
        case Align::LEFT:
            break;
    }
    return Qt::AlignLeft;
}

// The x at which content `content` wide starts in a column `column` wide at x. For example, with x
// 24, column 100 and content 60, CENTRE gives 44 and RIGHT gives 64; content wider than its column
// overhangs to the left.
double placed_x(Align align, double x, double column, double content) {
    switch (align) {
        case Align::CENTRE:
            return x + (column - content) / 2;
        case Align::RIGHT:
            return x + column - content;
        case Align::LEFT:
            break;
    }
    return x;
}

// Text of one or more runs in a single style. layout_ is shared by clones and parts, [first_,
// end_) are the lines this piece draws, width_ is the width last laid out at, and is_part_ marks a
// piece made by split, which never rebuilds the layout because that would invalidate its line
// range.
class Paragraph : public Flowable {
public:
    Paragraph(std::vector<Run> runs, const TextStyle& style)
        : runs_(std::move(runs)), style_(style) {}

    // The copy shares the laid-out text, which is never changed once made.
    FlowablePtr clone() const override {
        auto p = std::make_unique<Paragraph>(runs_, style_);
        p->layout_ = layout_;
        p->width_ = width_;
        p->first_ = first_;
        p->end_ = end_;
        p->is_part_ = is_part_;
        return p;
    }

    // Measures on a throwaway layout without wrapping, at the style's size, so lines break only at
    // line separators; returns the widest line in points, or 0 when nothing would show. layout_ is
    // left untouched.
    double natural_width(const Canvas& canvas) const override {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        if (!compose(text, formats)) return 0;
        for (auto& f : formats) {
            f.format.setFont(make_font(canvas, style_.size, f.format.boolProperty(BOLD),
                                       f.format.boolProperty(ITALIC)));
        }
        QTextLayout layout(text, make_font(canvas, style_.size, style_.bold, style_.italic),
                           canvas.device);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width far beyond any page, so the unwrapped line is measured by its text alone.
            line.setLineWidth(1e7);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return widest / canvas.unit;
    }

    double wrap(const Canvas& canvas, double width) override {
        // The layout is rebuilt only on the first wrap or when the width changes by more than
        // EPSILON, and never for a part. The height is lines times leading whatever size shrinking
        // chose: 3 lines at leading 10 give 30.
        if (!layout_ || (!is_part_ && std::abs(width - width_) > EPSILON)) lay_out(canvas, width);
        return (end_ - first_) * style_.leading;
    }

    void draw(QPainter& painter, const Canvas& canvas, double x, double y, double) const override {
        if (!layout_) return;
        painter.setPen(style_.colour);
        const QPointF origin(x * canvas.unit, (y - first_ * style_.leading) * canvas.unit);
        for (int i = first_; i < end_; ++i) layout_->lineAt(i).draw(&painter, origin);
    }

    std::optional<Parts> split(const Canvas&, double height, double page_height) override {
        const int lines = end_ - first_;
        const double total = lines * style_.leading;
        // No split when nothing was laid out, or when the whole paragraph would fit on an empty
        // page but not in the space left: the page loop then moves it on whole.
        if (!layout_ || (total <= page_height && height < total)) return std::nullopt;
        // The number of whole lines that fit: height 35 at leading 10 gives 3. No split when not
        // even one line fits or when every line does.
        const int fit = static_cast<int>(std::floor((height + EPSILON) / style_.leading));
        if (fit < 1 || fit >= lines) return std::nullopt;
        return Parts{part(first_, first_ + fit), part(first_ + fit, end_)};
    }

private:
    // A piece over lines [first, end) of the same shared layout, marked as a part so that wrap
    // keeps its range.
    std::unique_ptr<Paragraph> part(int first, int end) const {
        auto p = std::make_unique<Paragraph>(runs_, style_);
        p->layout_ = layout_;
        p->width_ = width_;
        p->first_ = first;
        p->end_ = end;
        p->is_part_ = true;
        return p;
    }

    // The runs as one text with their formats; false when nothing would show.
    bool compose(QString& text, QList<QTextLayout::FormatRange>& formats) const {
        for (const auto& run : runs_) {
            const QString piece = printable(run.text);
            if (piece.isEmpty()) continue;
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(text.size());
            range.length = static_cast<int>(piece.size());
            range.format.setForeground(style_.colour);
            range.format.setProperty(BOLD, run.bold || style_.bold);
            range.format.setProperty(ITALIC, run.italic || style_.italic);
            formats << range;
            text += piece;
        }
        return !text.trimmed().isEmpty();
    }

    void lay_out(const Canvas& canvas, double width) {
        width_ = width;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        layout_.reset();
        first_ = end_ = 0;
        // Nothing to show: layout_ stays null, so wrap returns 0, draw paints nothing and split
        // refuses.
        if (!compose(text, formats)) return;

        // Figures stay on one line in smaller type; other text wraps between
        // words, and a word wider than the column (a header, an e-mail address)
        // makes the type a little smaller before it is broken inside the word.
        const auto mode = style_.shrink_to_fit ? QTextOption::NoWrap : QTextOption::WordWrap;
        // shrink_to_fit may go down to 5 points, keep_size never shrinks (the loop below does not
        // run), and other text may drop to 80% of its size: 6.4 for size 8.
        const double smallest = style_.shrink_to_fit ? MIN_SHRUNK_SIZE
                                : style_.keep_size   ? style_.size
                                                     : style_.size * MIN_WORD_FIT;
        double size = style_.size;
        build(canvas, text, formats, size, width, mode);
        double natural = laid_out_width(canvas);
        // Each step shrinks by at least 0.25 points, or straight to the size the width ratio
        // suggests when that is smaller, never below the floor. For example, size 8, width 100 and
        // natural width 120 give 8 × 100 / 120 = 6.67; then the layout is rebuilt and remeasured.
        while (natural > width + EPSILON && size > smallest) {
            size = std::max(smallest, std::min(size - 0.25, size * width / natural));
            build(canvas, text, formats, size, width, mode);
            natural = laid_out_width(canvas);
        }
        // Still too wide at the smallest size: breaks are allowed inside words, which also
        // replaces NoWrap for shrink_to_fit text.
        if (natural > width + EPSILON) {
            build(canvas, text, formats, size, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
    }

    void build(const Canvas& canvas, const QString& text, QList<QTextLayout::FormatRange> formats,
               double size, double width, QTextOption::WrapMode wrapping) {
        for (auto& f : formats) {
            f.format.setFont(make_font(canvas, size, f.format.boolProperty(BOLD),
                                       f.format.boolProperty(ITALIC)));
        }
        layout_ = std::make_shared<QTextLayout>(
            text, make_font(canvas, size, style_.bold, style_.italic), canvas.device);
        layout_->setFormats(formats);
        QTextOption option(qt_alignment(style_.align));
        option.setWrapMode(wrapping);
        layout_->setTextOption(option);
        layout_->beginLayout();
        const double leading = style_.leading * canvas.unit;
        int n = 0;
        for (;;) {
            QTextLine line = layout_->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width * canvas.unit);
            line.setPosition(QPointF(0, n * leading + (leading - line.height()) / 2));
            ++n;
        }
        layout_->endLayout();
        first_ = 0;
        end_ = n;
    }

    // The widest line in points. Under NoWrap any long line exceeds the width; under word wrap
    // only a word too wide for the column does.
    double laid_out_width(const Canvas& canvas) const {
        double widest = 0;
        for (int i = 0; i < layout_->lineCount(); ++i) {
            widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
        }
        return widest / canvas.unit;
    }

    // Property ids above UserProperty, so they do not collide with Qt's own format properties.
    static constexpr int BOLD = QTextFormat::UserProperty + 1;
    static constexpr int ITALIC = QTextFormat::UserProperty + 2;

    std::vector<Run> runs_;
    TextStyle style_;
    std::shared_ptr<QTextLayout> layout_;
    // -1 never equals a real width, although layout_ being null already forces the first lay-out.
    double width_ = -1;
    int first_ = 0;
    int end_ = 0;
    bool is_part_ = false;
};

// A fixed gap that paints nothing; it never splits, so a spacer that does not fit moves to the
// next page whole.
class Spacer : public Flowable {
public:
    explicit Spacer(double height) : height_(height) {}
    FlowablePtr clone() const override { return std::make_unique<Spacer>(height_); }
    double wrap(const Canvas&, double) override { return height_; }
    void draw(QPainter&, const Canvas&, double, double, double) const override {}

private:
    double height_;
};

// The picture is reduced to at most IMAGE_DPI at its printed size and drawn stretched into the
// width × height box. For example, 144 × 72 points is 2 × 1 inches, so at most 600 × 300 pixels; a
// 1200 × 400 picture is scaled with its aspect to 600 × 200, and smaller ones are kept as they
// are.
class ImageBox : public Flowable {
public:
    ImageBox(const QImage& picture, double width, double height, Align align)
        : width_(width), height_(height), align_(align) {
        const QSize most(static_cast<int>(std::ceil(width / 72 * IMAGE_DPI)),
                         static_cast<int>(std::ceil(height / 72 * IMAGE_DPI)));
        image_ = picture.width() > most.width() || picture.height() > most.height()
                     ? picture.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     : picture;
    }
    FlowablePtr clone() const override {
        return std::make_unique<ImageBox>(image_, width_, height_, align_);
    }
    double wrap(const Canvas&, double) override { return height_; }
    void draw(QPainter& painter, const Canvas& canvas, double x, double y,
              double width) const override {
        const double left = placed_x(align_, x, width, width_);
        painter.drawImage(QRectF(left * canvas.unit, y * canvas.unit, width_ * canvas.unit,
                                 height_ * canvas.unit),
                          image_);
    }

private:
    QImage image_;
    double width_;
    double height_;
    Align align_;
};

// Square caps and miter joins make lines close up at the table's corners.
QPen line_pen(const Canvas& canvas, const QColor& colour, double width) {
    QPen pen(colour);
    pen.setWidthF(width * canvas.unit);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

// By default a piece is never broken; only paragraphs and tables override this.
std::optional<Flowable::Parts> Flowable::split(const Canvas&, double, double) {
    return std::nullopt;
}

double Flowable::natural_width(const Canvas&) const {
    return 0;
}

// The content is cloned but heights stays empty until the copy is wrapped.
Cell Cell::copy() const {
    Cell c;
    c.valign = valign;
    for (const auto& f : content) c.content.push_back(f->clone());
    return c;
}

FlowablePtr paragraph(std::vector<Run> runs, const TextStyle& style) {
    return std::make_unique<Paragraph>(std::move(runs), style);
}

FlowablePtr paragraph(const QString& text, const TextStyle& style) {
    // One run with no bold or italic of its own.
    return paragraph(std::vector<Run>{{text}}, style);
}

FlowablePtr spacer(double height) {
    return std::make_unique<Spacer>(height);
}

FlowablePtr image(const QImage& picture, double width, double height, Align align) {
    return std::make_unique<ImageBox>(picture, width, height, align);
}

// widths_ holds the widths after fitting; base_widths_ is where each fit starts again, so repeated
// wraps do not widen columns twice.
Table::Table(std::vector<double> widths, TableStyle style)
    : widths_(widths), base_widths_(std::move(widths)), style_(std::move(style)) {}

void Table::fit_columns(std::vector<std::size_t> grow, std::size_t flex, double flex_min) {
    fit_ = ColumnFit{std::move(grow), flex, flex_min};
}

Table::Row Table::copy_row(const Row& row) {
    Row r;
    r.header = row.header;
    r.rule_above = row.rule_above;
    for (const auto& c : row.cells) r.cells.push_back(c.copy());
    return r;
}

// fit_ stays unset on the part, so its wrap never refits these widths.
std::unique_ptr<Table> Table::empty_part() const {
    auto part = std::make_unique<Table>(widths_, style_);
    return part;
}

// The clone starts from the base widths and keeps fit_, so it refits on its own wrap; its rows
// have height 0 until then.
FlowablePtr Table::clone() const {
    auto t = std::make_unique<Table>(base_widths_, style_);
    t->fit_ = fit_;
    for (const auto& row : rows_) t->rows_.push_back(copy_row(row));
    return t;
}

// Columns in `grow` are handled in order, each taking from what the flex column has left above
// flex_min. For example, flex 200 with flex_min 120 and a grow column of 60 needing 95 gives take
// = min(80, 35) = 35: 95 and 165, leaving 45 spare for the next grow column. A flex index out of
// range disables fitting.
void Table::fit_widths(const Canvas& canvas) {
    if (!fit_ || fit_->flex >= widths_.size()) return;
    widths_ = base_widths_;
    const double pads = style_.pad_left + style_.pad_right;
    for (const std::size_t g : fit_->grow) {
        if (g >= widths_.size() || g == fit_->flex) continue;
        double need = 0;
        for (const auto& row : rows_) {
            if (row.header) continue;
            // add_row gives every row one cell per column, so index g is valid here.
            for (const auto& f : row.cells[g].content) {
                need = std::max(need, f->natural_width(canvas) + pads + EPSILON);
            }
        }
        const double spare = std::max(0.0, widths_[fit_->flex] - fit_->flex_min);
        const double take = std::min(spare, need - widths_[g]);
        if (take <= 0) continue;
        widths_[g] += take;
        widths_[fit_->flex] -= take;
    }
}

void Table::add_row(std::vector<Cell> cells, bool header) {
    // Missing cells are filled with empty ones and extra cells are dropped, so wrap, draw and
    // fitting can index every column.
    cells.resize(widths_.size());
    rows_.push_back(Row{std::move(cells), header});
}

void Table::rule_above_last_row() {
    if (!rows_.empty()) rows_.back().rule_above = true;
}

double Table::width() const {
    double w = 0;
    for (double c : widths_) w += c;
    return w;
}

// Each piece is wrapped at the column width less left and right padding, and its height is kept in
// heights for draw and split_row. The row is as tall as its tallest cell plus top and bottom
// padding, so a row of empty cells is only its padding.
double Table::wrap_row(const Canvas& canvas, Row& row) {
    double tallest = 0;
    for (std::size_t j = 0; j < row.cells.size(); ++j) {
        Cell& c = row.cells[j];
        const double inner = widths_[j] - style_.pad_left - style_.pad_right;
        c.heights.clear();
        double h = 0;
        for (auto& f : c.content) {
            c.heights.push_back(f->wrap(canvas, inner));
            h += c.heights.back();
        }
        tallest = std::max(tallest, h);
    }
    row.height = tallest + style_.pad_top + style_.pad_bottom;
    return row.height;
}

// The width offered is ignored: the table is as wide as its columns.
double Table::wrap(const Canvas& canvas, double) {
    fit_widths(canvas);
    double total = 0;
    for (auto& row : rows_) total += wrap_row(canvas, row);
    return total;
}

// Row heights and cell heights must come from a wrap made after the last change; draw only reads
// them.
void Table::draw(QPainter& painter, const Canvas& canvas, double x, double y, double width) const {
    const double u = canvas.unit;
    const double left = placed_x(style_.align, x, width, this->width());
    double total = 0;
    for (const auto& row : rows_) total += row.height;

    double top = y;
    for (const auto& row : rows_) {
        if (row.header && style_.header_background) {
            painter.fillRect(QRectF(left * u, top * u, this->width() * u, row.height * u),
                             *style_.header_background);
        }
        double cx = left;
        for (std::size_t j = 0; j < row.cells.size(); ++j) {
            const Cell& c = row.cells[j];
            const double inner = widths_[j] - style_.pad_left - style_.pad_right;
            double content = 0;
            for (double h : c.heights) content += h;
            double cy = top + style_.pad_top;
            // MIDDLE centres the content in the row's inner height. For example, a row 30 high
            // with 4-point top and bottom padding and 12 points of content moves down (30 − 8 −
            // 12) / 2 = 5.
            if (c.valign.value_or(style_.valign) == VAlign::MIDDLE) {
                cy += (row.height - style_.pad_top - style_.pad_bottom - content) / 2;
            }
            for (std::size_t k = 0; k < c.content.size(); ++k) {
                c.content[k]->draw(painter, canvas, cx + style_.pad_left, cy, inner);
                cy += c.heights[k];
            }
            cx += widths_[j];
        }
        top += row.height;
    }

    const double right = left + this->width();
    const double bottom = y + total;
    // Rules go only between rows (i > 0), because the top edge belongs to the outer border. A
    // rule_above row gets the outer pen, otherwise the inner one.
    if (style_.inner_horizontal ||
        std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.rule_above; })) {
        double ry = y;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i > 0 && (rows_[i].rule_above || style_.inner_horizontal)) {
                painter.setPen(rows_[i].rule_above
                                   ? line_pen(canvas, style_.outer_colour, style_.outer_width)
                                   : line_pen(canvas, style_.inner_colour, style_.inner_width));
                painter.drawLine(QPointF(left * u, ry * u), QPointF(right * u, ry * u));
            }
            ry += rows_[i].height;
        }
    }
    // One line at each inner column boundary, running the full table height.
    if (style_.inner_vertical) {
        painter.setPen(line_pen(canvas, style_.inner_colour, style_.inner_width));
        double vx = left;
        for (std::size_t j = 0; j + 1 < widths_.size(); ++j) {
            vx += widths_[j];
            painter.drawLine(QPointF(vx * u, y * u), QPointF(vx * u, bottom * u));
        }
    }
    // The outer border is drawn last, over the inner lines' ends; with no brush the rectangle
    // stays unfilled.
    if (style_.outer) {
        painter.setPen(line_pen(canvas, style_.outer_colour, style_.outer_width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(left * u, y * u, this->width() * u, total * u));
    }
}

// The content of `row` is moved out, leaving it empty for the caller to drop. In each cell, whole
// pieces move to the first half while they fit; the first that does not is split with page height
// 0, so a paragraph never refuses for fitting on a fresh page, and the rest go to the second half.
// The second half is never a header and has no rule. Returns none when no cell puts anything in
// the first half.
std::optional<std::pair<Table::Row, Table::Row>> Table::split_row(const Canvas& canvas, Row& row,
                                                                  double height) {
    const double room = height - style_.pad_top - style_.pad_bottom;
    if (room <= 0) return std::nullopt;
    Row first{{}, row.header, row.rule_above};
    Row rest{{}, false, false};
    bool anything = false;
    for (auto& c : row.cells) {
        Cell a;
        Cell b;
        a.valign = b.valign = c.valign;
        double used = 0;
        std::size_t k = 0;
        for (; k < c.content.size(); ++k) {
            if (used + c.heights[k] <= room + EPSILON) {
                used += c.heights[k];
                a.content.push_back(std::move(c.content[k]));
                continue;
            }
            // Zero page height: break wherever the piece allows.
            if (auto parts = c.content[k]->split(canvas, room - used, 0)) {
                a.content.push_back(std::move(parts->first));
                b.content.push_back(std::move(parts->second));
                ++k;
            }
            break;
        }
        for (; k < c.content.size(); ++k) b.content.push_back(std::move(c.content[k]));
        anything = anything || !a.content.empty();
        first.cells.push_back(std::move(a));
        rest.cells.push_back(std::move(b));
    }
    if (!anything) return std::nullopt;
    return std::make_pair(std::move(first), std::move(rest));
}

std::optional<Flowable::Parts> Table::split(const Canvas& canvas, double height,
                                            double page_height) {
    std::size_t fit = 0;
    double used = 0;
    // fit counts leading rows that fit in the space left; headers counts the header rows that open
    // the table.
    while (fit < rows_.size() && used + rows_[fit].height <= height + EPSILON) {
        used += rows_[fit].height;
        ++fit;
    }
    std::size_t headers = 0;
    while (headers < rows_.size() && rows_[headers].header) ++headers;
    const bool at_page_top = height >= page_height - EPSILON;
    // A header left alone at the foot of a page says nothing: move the table on.
    if (fit > 0 && fit <= headers && fit < rows_.size() && !at_page_top) return std::nullopt;

    // The parts keep this table's widths: a continued table lines up with its start.
    auto first = empty_part();
    auto rest = empty_part();
    // The headings open the next part too, unless they are all that would go first.
    bool repeat = headers > 0 && headers < rows_.size();
    // Nothing fits, or only the headings fit on a fresh page: the next row is broken inside
    // itself, in the space left after the placed rows.
    if (fit == 0 || (fit == headers && at_page_top && headers > 0 && fit < rows_.size())) {
        // The first row after the headings is taller than a page: break it between lines.
        const std::size_t big = fit;
        if (rows_.empty() || big >= rows_.size()) return std::nullopt;
        // A first row that would fit on an empty page is not broken: the table moves on whole.
        if (big == 0 && rows_[0].height <= page_height) return std::nullopt;
        auto halves = split_row(canvas, rows_[big], height - used);
        if (!halves) return std::nullopt;
        for (std::size_t i = 0; i < big; ++i) first->rows_.push_back(std::move(rows_[i]));
        first->rows_.push_back(std::move(halves->first));
        if (repeat) {
            // The headings were moved into the first part, so the copies are made from there.
            for (std::size_t i = 0; i < headers; ++i)
                rest->rows_.push_back(copy_row(first->rows_[i]));
        }
        rest->rows_.push_back(std::move(halves->second));
        // The rows after the broken one follow it in the rest, below.
        fit = big + 1;
    } else if (fit == rows_.size()) {
        // Every row fits, so there is nothing to split off.
        return std::nullopt;
    } else {
        // Headings that do not all fit are not repeated: that would never end.
        repeat = repeat && fit >= headers;
        for (std::size_t i = 0; i < fit; ++i) first->rows_.push_back(std::move(rows_[i]));
        if (repeat) {
            for (std::size_t i = 0; i < headers; ++i)
                rest->rows_.push_back(copy_row(first->rows_[i]));
        }
    }
    for (std::size_t i = fit; i < rows_.size(); ++i) rest->rows_.push_back(std::move(rows_[i]));
    // The rows were moved into the parts; this table is left empty.
    rows_.clear();
    return Parts{std::move(first), std::move(rest)};
}

void require_gui_application() {
    // Also throws when there is no application object at all, since qobject_cast of a null pointer
    // gives null.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("Documents can only be printed from the desktop application.");
    }
}

namespace {

// Room at the top of a continued page for its "Continued" line.
constexpr double CONTINUED_BAND = 16;

// Places the story on pages and paints them on `device`, whose page is A4
// without margins and whose painter is not yet started.
bool lay_out_and_paint(std::vector<FlowablePtr> story, const PageSetup& setup, const Canvas& canvas,
                       QPagedPaintDevice& device) {
    // Where a piece is painted: a pointer into `kept` and its top, in points from the page's top
    // edge.
    struct Placed {
        const Flowable* item;
        double y;
    };
    // Starts with one page, so an empty story still yields one page.
    std::vector<std::vector<Placed>> pages(1);
    std::vector<FlowablePtr> kept;  // everything placed stays alive until painted
    const double top = MARGIN;
    const double bottom = PAGE_HEIGHT - MARGIN;
    // Continued pages start lower only when there is a continued line to print in the band.
    const double continued_top = setup.continued.isEmpty() ? top : top + CONTINUED_BAND;
    double y = top;
    double page_top = top;
    auto new_page = [&] {
        pages.emplace_back();
        y = page_top = continued_top;
    };

    std::deque<FlowablePtr> queue;
    for (auto& f : story) queue.push_back(std::move(f));
    while (!queue.empty()) {
        FlowablePtr f = std::move(queue.front());
        queue.pop_front();
        // Every piece is wrapped at the frame width before it is placed.
        const double h = f->wrap(canvas, FRAME_WIDTH);
        if (y + h <= bottom + EPSILON) {
            pages.back().push_back({f.get(), y});
            y += h;
            kept.push_back(std::move(f));
            continue;
        }
        // Each break places at least one row or line, so this ends.
        if (auto parts = f->split(canvas, bottom - y, bottom - page_top)) {
            // Wrapping the first part fills its row and cell heights for drawing; a paragraph part
            // keeps its lines.
            parts->first->wrap(canvas, FRAME_WIDTH);
            pages.back().push_back({parts->first.get(), y});
            kept.push_back(std::move(parts->first));
            // The split original is kept alive too, since paragraph parts share its layout.
            kept.push_back(std::move(f));
            new_page();
            queue.push_front(std::move(parts->second));
            continue;
        }
        // Not at the top of the page: the whole piece is tried again on a fresh page.
        if (y > page_top + EPSILON) {
            new_page();
            queue.push_front(std::move(f));
            continue;
        }
        // Taller than a page and unbreakable: it is cut at the page's foot.
        pages.back().push_back({f.get(), y});
        y += h;
        kept.push_back(std::move(f));
    }

    QPainter painter;
    if (!painter.begin(&device)) return false;
    const QColor muted(0x47, 0x55, 0x69);
    const TextStyle footer_style{.size = 7, .leading = 9, .colour = muted, .align = Align::RIGHT};
    const TextStyle continued_style{.size = 8, .leading = 10, .colour = muted, .bold = true};
    // Pages are painted in order, each after the first starting with newPage.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) device.newPage();
        if (p > 0 && !setup.continued.isEmpty()) {
            auto line = paragraph(setup.continued, continued_style);
            line->wrap(canvas, FRAME_WIDTH);
            // The continued line sits at the top margin, inside the band reserved for it.
            line->draw(painter, canvas, MARGIN, top, FRAME_WIDTH);
        }
        for (const auto& placed : pages[p]) {
            placed.item->draw(painter, canvas, MARGIN, placed.y, FRAME_WIDTH);
        }
        // The footer line sits 6 points below the bottom margin, right-aligned in the frame.
        if (pages.size() > 1 || setup.number_single_page) {
            QString text = QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size());
            if (!setup.footer.isEmpty()) text = setup.footer + QStringLiteral("  \u00b7  ") + text;
            auto footer = paragraph(text, footer_style);
            footer->wrap(canvas, FRAME_WIDTH);
            footer->draw(painter, canvas, MARGIN, bottom + 6, FRAME_WIDTH);
        }
    }
    painter.end();
    return true;
}

// Zero margins put device coordinates at the paper's corner; MARGIN supplies the margins in the
// layout itself.
void set_a4(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

}  // namespace

// At RESOLUTION 720 a point is 10 device units.
QByteArray render_pdf(std::vector<FlowablePtr> story, const PageSetup& setup,
                      const QString& regular_family, const QString& bold_family) {
    require_gui_application();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        set_a4(writer);
        writer.setResolution(RESOLUTION);
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Orvessa ERP"));
        const Canvas canvas{&writer, RESOLUTION / 72.0, regular_family, bold_family};
        if (!lay_out_and_paint(std::move(story), setup, canvas, writer)) {
            throw std::runtime_error("The PDF writer could not start.");
        }
    }
    return bytes;
}

bool paint_pages(std::vector<FlowablePtr> story, const PageSetup& setup,
                 const QString& regular_family, const QString& bold_family,
                 QPagedPaintDevice& device) {
    require_gui_application();
    set_a4(device);
    // Device units per point from the device's DPI: a 600-dpi printer gives about 8.33; a
    // non-positive value returns false.
    const double unit = device.logicalDpiX() / 72.0;
    if (unit <= 0) return false;
    const Canvas canvas{&device, unit, regular_family, bold_family};
    return lay_out_and_paint(std::move(story), setup, canvas, device);
}

}  // namespace orv::pdf
