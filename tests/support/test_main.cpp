// Test runner: every test process works in its own fresh BASE_DIR and working
// directory, headless, so tests never touch a user's books or each other's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#ifdef ORV_TEST_GUI
#include "app/ui/application.h"
#else
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Cheap password hashes: the same Argon2id code with small costs.
    setenv("ARGON2_TIME_COST", "1", 0);
    setenv("ARGON2_MEMORY_KIB", "256", 0);
    setenv("ARGON2_PARALLELISM", "1", 0);
    // Closing a main window in a test makes no backup unless the test asks for one.
    setenv("AUTO_BACKUP_ON_EXIT", "0", 0);
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvessa-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr) {
        return 2;
    }
    const std::filesystem::path base(dir);
    setenv("BASE_DIR", base.c_str(), 1);
    setenv("ORV_TEST_BASE_DIR", base.c_str(), 1);
    std::filesystem::current_path(base);

    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORV_TEST_GUI
    // The program's own application object, so event delivery behaves as in the product.
    orv::Application app(argc, argv);
    orv::set_error_box_presenter(nullptr);  // never block a test on a modal box
#else
    // Engine tests paint documents (PDF text needs fonts), so a GUI application
    // without widgets; the platform is the offscreen one.
    QGuiApplication app(argc, argv);
#endif
    const int rc = RUN_ALL_TESTS();
    if (std::getenv("ORV_KEEP_TEST_DIR") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    return rc;
}
