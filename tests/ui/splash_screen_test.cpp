/*
 * Checks the startup splash window through its exposed child widgets. The status text, percentage
 * badge, bar and detail line all update together from set_progress. The logo label shows a scaled
 * image when one is found under assets/ in the working directory, and an emoji text otherwise.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QImage>

#include "app/ui/widgets/splash_screen.h"

namespace orv {
namespace {

TEST(SplashScreen, ProgressIsClampedAndAnEmptyDetailKeepsTheLastOne) {
    SplashScreen splash;
    EXPECT_EQ(splash.percent_badge()->text(), "0%");
    // A fresh splash already shows a partly filled bar of 10 while the badge reads 0%; the first
    // set_progress call brings the two into line.
    EXPECT_EQ(splash.progress_bar()->value(), 10);

    splash.set_progress("Connecting", 15, "Step 1/5: first");
    EXPECT_EQ(splash.status_label()->text(), "Connecting");
    EXPECT_EQ(splash.percent_badge()->text(), "15%");
    EXPECT_EQ(splash.detail_label()->text(), "Step 1/5: first");

    // Leaving out the detail here, or passing an empty one below, keeps the previous detail text;
    // 120 is clamped to 100 and -5 to 0.
    splash.set_progress("Too far", 120);
    EXPECT_EQ(splash.percent_badge()->text(), "100%");
    EXPECT_EQ(splash.progress_bar()->value(), 100);
    EXPECT_EQ(splash.detail_label()->text(), "Step 1/5: first");

    splash.set_progress("Backwards", -5, "");
    EXPECT_EQ(splash.percent_badge()->text(), "0%");
    EXPECT_EQ(splash.progress_bar()->value(), 0);
    EXPECT_EQ(splash.detail_label()->text(), "Step 1/5: first");
}

TEST(SplashScreen, LogoFallsBackToAnEmojiWithoutAssetsAndUsesTheFirstFoundFile) {
    // The test's working directory is empty: no asset files there.
    {
        SplashScreen splash;
        EXPECT_TRUE(splash.logo_label()->pixmap().isNull());
        EXPECT_EQ(splash.logo_label()->text(), "📊");
        EXPECT_EQ(splash.size(), QSize(580, 360));
        // ORV_SCREENSHOT_DIR=/some/dir keeps a picture of the window for review.
        if (const char* dir = std::getenv("ORV_SCREENSHOT_DIR")) {
            splash.set_progress("Verifying Schemas & Database Structure...", 35,
                                "Step 2/5: Synchronizing ledger tables, sequences, and Write-Ahead "
                                "Log (WAL)...");
            splash.grab().save(QString::fromUtf8(dir) + "/splash.png");
        }
    }
    std::filesystem::create_directories("assets");
    QImage img(64, 32, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save("assets/hvlogo.png"));
    // This splash is built after the image is written, so it finds the file that the first one did
    // not.
    SplashScreen splash;
    const QPixmap shown = splash.logo_label()->pixmap();
    ASSERT_FALSE(shown.isNull());
    // A 64 x 32 image scaled by 46/64 becomes 46 x 23.
    EXPECT_EQ(shown.size(), QSize(46, 23));  // fitted into 46 x 46, aspect kept
    std::filesystem::remove_all("assets");
}

}  // namespace
}  // namespace orv
