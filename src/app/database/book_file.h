#pragma once

#include <filesystem>
#include <string>

#include <QString>

namespace orv {

// What a file on disk holds, found without changing a byte of it: it is opened
// read-only and nothing that writes (schema, journal mode) is run on it.
class BookFile {
public:
    enum class Kind {
        BOOK,          // every table and column this build declares
        EARLIER_BOOK,  // this program's books, lacking what a later build added
        NOT_A_BOOK,    // not a database, empty, or another program's database
    };
    struct Inspection {
        Kind kind = Kind::NOT_A_BOOK;
        QString detail;  // what is missing, or why it is not a book
    };

    // Throws DatabaseError when the file cannot be read at all (I/O, damage).
    static Inspection inspect(const std::filesystem::path& path);

    // The tables every build of the program has written: a file without them is
    // someone else's. The other tables are created when the program opens it.
    static bool is_core_table(const std::string& name);
};

}  // namespace orv
