/*
 * Checks small interface widgets and the theme sheets by reading back their text, style sheets,
 * geometry and painted pixels. Badges map a raw status to display text and a colour for each
 * theme. Toasts float as child overlays placed by a static placement function, and they close on
 * click or on timeout. Stat cards keep their sub-line unless a new one is given, and the theme
 * function turns a name into a complete sheet.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "app/ui/theme/style_sheet.h"
#include "app/ui/widgets/stat_card.h"
#include "app/ui/widgets/status_badge.h"
#include "app/ui/widgets/toast_notification.h"

namespace orv {
namespace {

TEST(StatusBadge, CleansTheTextAndPicksItsColours) {
    struct Case {
        const char* raw;
        bool dark;
        const char* shown;
        const char* background;
    };
    // Display text is trimmed, underscores become spaces and words are capitalised; a word of the
    // text picks the colour, and the second field selects the light or dark palette.
    const Case cases[] = {
        {"", false, "Unknown", "#f1f5f9"},  // fall-back look
        {"OVERDUE", true, "Overdue", "#7f1d1d"},
        {"PARTIALLY_PAID", false, "Partially Paid", "#fef3c7"},
        {"  partially paid ", true, "Partially Paid", "#78350f"},
        {"Unpaid", false, "Unpaid", "#fee2e2"},      // its own row, not "Paid"
        {"not paid", false, "Not Paid", "#d1fae5"},  // a word of the text names a row
        {"Inactive", false, "Inactive", "#f1f5f9"},  // not the green of "Active"
        {"Converted", false, "Converted", "#f1f5f9"},
        {"Sent", true, "Sent", "#1e293b"},
        {"cancelled", true, "Cancelled", "#4c0519"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        StatusBadge badge(QString::fromUtf8(c.raw), c.dark);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(
            badge.styleSheet().contains(QStringLiteral("background-color: %1;").arg(c.background)))
            << badge.styleSheet().toStdString();
        // The plain text format keeps any markup in a status value from being rendered.
        EXPECT_EQ(badge.textFormat(), Qt::PlainText);
    }
}

TEST(StatusBadge, CentredBadgeLetsClicksThroughToTheTable) {
    std::unique_ptr<QWidget> cell(create_centered_badge(QStringLiteral("Paid")));
    auto* badge = cell->findChild<StatusBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "Paid");
    // The wrapper cell ignores the mouse so that clicks reach the table cell underneath, and it
    // has no margins.
    EXPECT_TRUE(cell->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(cell->layout()->contentsMargins(), QMargins());
}

TEST(Toast, SitsCentredNearTheBottomOfItsWindowAndCloses) {
    QWidget window;
    window.resize(400, 200);
    auto* toast = show_toast(&window, QStringLiteral("Saved"), QStringLiteral("Success"));
    EXPECT_EQ(toast->parentWidget(), &window);  // an overlay, not a window of its own
    EXPECT_FALSE(toast->isWindow());
    // The kind is stored in lower case.
    EXPECT_EQ(toast->kind(), "success");
    EXPECT_TRUE(toast->styleSheet().contains("#10b981"));
    EXPECT_EQ(toast->pos(), ToastNotification::placement(window.size(), toast->size()));
    QPointer<ToastNotification> alive(toast);
    toast->close_button()->click();
    // The click only schedules deletion; delivering the deferred-delete events here lets the
    // QPointer see that the widget is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    // Horizontally the toast is centred: (200 - 100) / 2 = 50. In a window 200 high its top is at
    // 105; in a window 80 high it sits at 20.
    EXPECT_EQ(ToastNotification::placement({200, 200}, {100, 60}), QPoint(50, 105));
    EXPECT_EQ(ToastNotification::placement({200, 80}, {100, 60}), QPoint(50, 20));
    ToastNotification critical(QStringLiteral("x"), QStringLiteral("critical"), &window);
    // An unknown kind such as critical falls back to info.
    EXPECT_EQ(critical.kind(), "info");
}

TEST(Toast, ClosesByItselfAfterItsTime) {
    QWidget window;
    window.show();
    // The last argument gives the toast a lifetime of 30 ms.
    QPointer<ToastNotification> toast(new ToastNotification("Gone soon", "info", &window, 30));
    ASSERT_TRUE(toast->isVisible());
    // The check accepts either outcome, hidden or deleted, and polls for up to 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() || !toast->isVisible(), 2000);
}

TEST(StatCard, UpdatingTheValueKeepsTheSubLineUnlessGiven) {
    StatCard card("Total Sales", "₹ 10.00", "This year", "💰", "+5%", false);
    // The title is shown in capitals.
    EXPECT_EQ(card.title_label()->text(), "TOTAL SALES");
    ASSERT_NE(card.trend_label(), nullptr);
    // With these arguments the trend text is drawn in the red shade #f87171.
    EXPECT_TRUE(card.trend_label()->styleSheet().contains("#f87171"));
    card.update_value("₹ 0.00");
    EXPECT_EQ(card.value_label()->text(), "₹ 0.00");
    EXPECT_EQ(card.subtitle_label()->text(), "This year");
    card.update_value("₹ 5.00", QString("Updated"));
    EXPECT_EQ(card.subtitle_label()->text(), "Updated");
    EXPECT_TRUE(card.styleSheet().contains("#1e293b"));  // dark until told otherwise
    card.apply_theme("light");
    EXPECT_TRUE(card.styleSheet().contains("background-color: #ffffff"));
    // A card built without a trend has no trend label at all, so callers must check for null.
    StatCard no_trend("Stock", "1");
    EXPECT_EQ(no_trend.trend_label(), nullptr);
}

TEST(Theme, PicksTheSheetByNameInAnyCase) {
    const QString light = get_theme_stylesheet("light");
    const QString dark = get_theme_stylesheet("dark");
    EXPECT_NE(light, dark);
    EXPECT_EQ(get_theme_stylesheet("LIGHT"), light);
    // Any name other than light, in any case, gives the dark sheet; this includes system and the
    // empty default.
    EXPECT_EQ(get_theme_stylesheet("system"), dark);
    EXPECT_EQ(get_theme_stylesheet(""), dark);
    EXPECT_EQ(get_theme_stylesheet(), dark);
    // Neither sheet may keep an unfilled ${ placeholder.
    EXPECT_FALSE(light.contains("${"));
    EXPECT_FALSE(dark.contains("${"));
    EXPECT_TRUE(light.contains("background-color: #f8fafc"));
    EXPECT_TRUE(dark.contains("alternate-background-color: #131d31"));
}

// The colour in the middle of a button as the sheet paints it.
QColor painted_centre(QWidget* w) {
    const QImage image = w->grab().toImage();
    // Samples the horizontal middle of the button at row 4, near its top edge.
    return image.pixelColor(image.width() / 2, 4);
}

TEST(Theme, ActiveSidebarButtonTakesTheAccentOnceRepolished) {
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(get_theme_stylesheet("light"));
    QFrame sidebar;
    sidebar.setObjectName("sidebar");
    auto* layout = new QHBoxLayout(&sidebar);
    auto* button = new QPushButton("Sales", &sidebar);
    layout->addWidget(button);
    sidebar.resize(230, 60);
    sidebar.show();
    // Before the property is set, the button is painted in some other colour.
    EXPECT_NE(painted_centre(button), QColor("#2563eb"));
    button->setProperty("active", "true");
    // The sheet does not re-evaluate a changed dynamic property until the style unpolishes and
    // polishes the widget again.
    button->style()->unpolish(button);
    button->style()->polish(button);
    EXPECT_EQ(painted_centre(button), QColor("#2563eb"));  // not checked, still the accent
    // The application sheet is put back so that later tests keep their look.
    qApp->setStyleSheet(previous);
}

}  // namespace
}  // namespace orv
