#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

namespace orv {

// Checks the first member of a ZIP archive as its bytes stream past, holding
// nothing and writing nothing: the local header names `member_name`, its data
// inflates (DEFLATE or stored) and matches the CRC-32 and sizes declared for it.
// Memory use does not depend on the size of the archive.
class ZipStreamCheck {
public:
    explicit ZipStreamCheck(std::string member_name);
    ~ZipStreamCheck();
    ZipStreamCheck(const ZipStreamCheck&) = delete;
    ZipStreamCheck& operator=(const ZipStreamCheck&) = delete;

    // The next bytes of the archive. Throws std::runtime_error at the first problem.
    void feed(const char* data, std::int64_t size);
    // After the last byte: throws when the member was not complete and sound.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orv
