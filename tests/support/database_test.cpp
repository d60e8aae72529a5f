#include "support/database_test.h"

#include <fstream>
#include <sstream>

#include "app/config/settings.h"
#include "app/database/database_engine.h"
#include "app/database/database_setup.h"
#include "app/database/models/company.h"
#include "app/database/record_mapping.h"
#include "app/database/scoped_session.h"
#include "app/utils/logger.h"
#include "support/provisioned_book.h"

namespace orv::test {

void reset_database() {
    ScopedSession::remove();
    DatabaseEngine::instance().dispose();
    const auto db = get_settings().DB_PATH();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(db.string() + suffix);
    }
    init_db();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void DatabaseTest::SetUp() {
    start_test_logging();
    reset_database();
}

void DatabaseTest::TearDown() {
    other_.reset();
    ScopedSession::remove();
}

Session& DatabaseTest::session() {
    return ScopedSession::current();
}

Session& DatabaseTest::other_session() {
    if (!other_) other_ = std::make_unique<Session>(DatabaseEngine::instance());
    return *other_;
}

std::int64_t DatabaseTest::make_company(const QString& name) {
    Company c;
    c.name = name;
    insert_record(session(), c);
    session().commit();
    return c.id;
}

}  // namespace orv::test
