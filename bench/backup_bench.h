#pragma once

#include <filesystem>

namespace orv::bench {

class BenchTable;

// Backup and restore of a generated database of a chosen size: throughput and
// peak memory of create_backup and restore_backup (with their stages), against
// the baseline sqlite3 .backup + zip -9 + openssl enc (and back) on the same file.
class BackupBench {
public:
    explicit BackupBench(double database_mb) : database_mb_(database_mb) {}
    void run(BenchTable& table);

private:
    double generate();  // returns the database size in MB
    void baseline(BenchTable& table, double size_mb);

    double database_mb_;
};

}  // namespace orv::bench
