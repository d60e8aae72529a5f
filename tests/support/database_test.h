#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "app/database/session.h"

namespace orv::test {

// Deletes the process's database file and creates it again with every table.
void reset_database();

// Reads a whole text file ("" when missing).
std::string read_file(const std::filesystem::path& path);

// A test on a fresh database (and configured log files in the test's BASE_DIR).
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Session& session();
    // A second, independent session on the same file (another "thread").
    Session& other_session();
    // Inserts a company row and returns its id.
    std::int64_t make_company(const QString& name);

private:
    std::unique_ptr<Session> other_;
};

}  // namespace orv::test
