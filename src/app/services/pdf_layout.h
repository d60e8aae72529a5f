#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

// A small flow layout for printed documents: paragraphs, spacers, images and
// bordered tables stacked down A4 pages. Geometry is in points; text is laid
// out at the PDF writer's resolution so that widths are exact.
namespace orv::pdf {

struct Canvas {
    const QPaintDevice* device = nullptr;
    double unit = 1.0;  // device units per point
    QString regular_family;
    QString bold_family;
};

enum class Align { LEFT, CENTRE, RIGHT };
enum class VAlign { TOP, MIDDLE };

struct TextStyle {
    double size = 8;
    double leading = 10;
    QColor colour = QColor(0x1e, 0x29, 0x3b);
    Align align = Align::LEFT;
    bool bold = false;
    bool italic = false;
    // One line in smaller type rather than wrapped or cut (figures in narrow columns).
    bool shrink_to_fit = false;
    // Wrapped at the style's size, never made smaller: figures that must stay
    // readable break onto a second line instead.
    bool keep_size = false;
};

// A piece of a paragraph's text. Texts are painted literally: nothing in them
// is read as markup.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
};

class Flowable;
using FlowablePtr = std::unique_ptr<Flowable>;

class Flowable {
public:
    virtual ~Flowable() = default;
    // A new copy of the content, not yet laid out (a table's headings repeated
    // on the next page).
    virtual FlowablePtr clone() const = 0;
    // The width the content takes on one line, unbroken; 0 for content whose
    // width follows its column.
    virtual double natural_width(const Canvas& canvas) const;
    // Lays the content out in a column `width` points wide; returns its height.
    virtual double wrap(const Canvas& canvas, double width) = 0;
    // Paints the laid-out content with its top left corner at (x, y), in a
    // column `width` wide.
    virtual void draw(QPainter& painter, const Canvas& canvas, double x, double y,
                      double width) const = 0;
    // After wrap: a first part no taller than `height` and the rest, or none
    // when no part fits. Content that could fit on an empty page of
    // `page_height` is not split when `height` is shorter than that.
    using Parts = std::pair<std::unique_ptr<Flowable>, std::unique_ptr<Flowable>>;
    virtual std::optional<Parts> split(const Canvas& canvas, double height, double page_height);
};

FlowablePtr paragraph(std::vector<Run> runs, const TextStyle& style);
FlowablePtr paragraph(const QString& text, const TextStyle& style);
FlowablePtr spacer(double height);
// An image drawn width x height points, placed in its column by `align`.
FlowablePtr image(const QImage& picture, double width, double height, Align align);

struct Cell {
    std::vector<FlowablePtr> content;
    std::optional<VAlign> valign;  // none: the table's
    std::vector<double> heights;   // of the content, after wrap

    Cell copy() const;
};

template <class... F>
Cell cell(F&&... flowables) {
    Cell c;
    (c.content.push_back(std::forward<F>(flowables)), ...);
    return c;
}

struct TableStyle {
    bool outer = true;
    double outer_width = 1.0;
    QColor outer_colour = QColor(0x33, 0x41, 0x55);
    bool inner_vertical = true;
    bool inner_horizontal = true;
    double inner_width = 0.5;
    QColor inner_colour = QColor(0xcb, 0xd5, 0xe1);
    double pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
    VAlign valign = VAlign::TOP;
    std::optional<QColor> header_background;
    Align align = Align::LEFT;  // where a narrower table sits in its column
};

// Rows of cells in columns of given widths. A table longer than the space left
// breaks between rows and repeats its header rows at the top of the next part;
// a row taller than a whole page breaks between the lines of its cells.
class Table : public Flowable {
public:
    Table(std::vector<double> widths, TableStyle style);
    void add_row(std::vector<Cell> cells, bool header = false);
    // A line as heavy as the outer border above the last row added.
    void rule_above_last_row();
    double width() const;
    std::size_t row_count() const { return rows_.size(); }
    // Columns `grow` widen to hold their cells' contents on one line (header
    // rows aside), taking the room from column `flex`, which keeps at least
    // `flex_min` points; what still does not fit wraps.
    void fit_columns(std::vector<std::size_t> grow, std::size_t flex, double flex_min);
    // The widths after the last wrap.
    const std::vector<double>& widths() const { return widths_; }

    FlowablePtr clone() const override;
    double wrap(const Canvas& canvas, double width) override;
    void draw(QPainter& painter, const Canvas& canvas, double x, double y,
              double width) const override;
    std::optional<Parts> split(const Canvas& canvas, double height, double page_height) override;

private:
    struct Row {
        std::vector<Cell> cells;
        bool header = false;
        bool rule_above = false;
        double height = 0;
    };
    struct ColumnFit {
        std::vector<std::size_t> grow;
        std::size_t flex = 0;
        double flex_min = 0;
    };
    double wrap_row(const Canvas& canvas, Row& row);
    std::optional<std::pair<Row, Row>> split_row(const Canvas& canvas, Row& row, double height);
    void fit_widths(const Canvas& canvas);
    static Row copy_row(const Row& row);
    // A table of the same columns and style without rows; its widths are
    // fixed at this one's.
    std::unique_ptr<Table> empty_part() const;

    std::vector<double> widths_;
    std::vector<double> base_widths_;
    TableStyle style_;
    std::vector<Row> rows_;
    std::optional<ColumnFit> fit_;
};

struct PageSetup {
    QString title;   // the PDF's title
    QString footer;  // printed before "Page n of m" when there is more than one page
    // Printed at the top of every page after the first ("Tax Invoice 12 (Continued)").
    QString continued;
    // "Page 1 of 1" too, for reports that always carry their page numbers.
    bool number_single_page = false;
};

// Text can only be laid out when a GUI application exists; throws
// std::runtime_error otherwise.
void require_gui_application();

// Lays the story out on A4 portrait pages with 24-point margins and returns
// the PDF file's bytes.
QByteArray render_pdf(std::vector<FlowablePtr> story, const PageSetup& setup,
                      const QString& regular_family, const QString& bold_family);

// The same pages painted on `device` (a printer), which is set to A4 without
// margins first. False when the device cannot be painted on.
bool paint_pages(std::vector<FlowablePtr> story, const PageSetup& setup,
                 const QString& regular_family, const QString& bold_family,
                 QPagedPaintDevice& device);

// Points of the A4 page and of the column between the margins.
inline constexpr double PAGE_WIDTH = 595.2756;
inline constexpr double PAGE_HEIGHT = 841.8898;
inline constexpr double MARGIN = 24;
inline constexpr double FRAME_WIDTH = 547;

}  // namespace orv::pdf
