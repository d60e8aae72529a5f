/*
 * LocalPreferences keeps per-user values and plain values in an ini file. Each test starts from an
 * emptied folder under ORV_TEST_BASE_DIR, writes to or corrupts the file, then opens a new
 * instance on it to check what is read back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/config/local_preferences.h"

namespace orv {
namespace {

// Removes and recreates the folder so files from an earlier run cannot leak into the test.
std::filesystem::path fresh_dir(const char* name) {
    const auto dir = std::filesystem::path(std::getenv("ORV_TEST_BASE_DIR")) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(LocalPreferences, KeepsValuesPerUserAcrossInstances) {
    const auto file = fresh_dir("prefs-users") / "preferences.ini";
    {
        LocalPreferences prefs(file);
        EXPECT_EQ(prefs.user_value("admin", "theme", "dark"), "dark");  // nothing stored yet
        prefs.set_user_value("admin", "theme", "light");
        prefs.set_user_value("a/b\\c", "theme", "dark");  // separators stay inside one name
        prefs.set_value("last_theme", "light");
    }
    // Opened after the first instance has gone out of scope, so the values it gives come from the
    // file.
    const LocalPreferences again(file);
    EXPECT_EQ(again.user_value("admin", "theme"), "light");
    EXPECT_EQ(again.user_value("a/b\\c", "theme"), "dark");
    // User names match exactly: "a" does not pick up the "a/b\c" entry, and case matters.
    EXPECT_EQ(again.user_value("a", "theme", "none"), "none");
    EXPECT_EQ(again.user_value("ADMIN", "theme", "none"), "none");
    EXPECT_EQ(again.value("last_theme"), "light");
}

TEST(LocalPreferences, AnUnreadableFileGivesTheDefaults) {
    const auto file = fresh_dir("prefs-garbage") / "preferences.ini";
    // Bytes that are not valid ini must give the defaults rather than an error.
    std::ofstream(file) << "\x01\x02 not [an ini = file\n[users\n";
    const LocalPreferences prefs(file);
    EXPECT_EQ(prefs.user_value("admin", "theme", "dark"), "dark");
}

}  // namespace
}  // namespace orv
