// libFuzzer entry for the backup archive reader; see CMakeLists.txt here.
#include <cstddef>
#include <cstdint>

#include "support/backup_archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::test::fuzz_backup_archive(data, size);
    return 0;
}
