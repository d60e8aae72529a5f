#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QString>

namespace orv {

// Checks the first member of a ZIP archive as its bytes stream past, holding
// nothing: the local header names `member_name`, its data inflates (DEFLATE or
// stored) and matches the CRC-32 and sizes declared for it. The inflated data
// goes to `out` when one is given (a restore extracts while it decrypts), so
// nothing written there is sound before finish() returns. Memory use does not
// depend on the size of the archive.
class ZipStreamCheck {
public:
    // What is wrong with the bytes, for the caller's message.
    enum class Problem { NOT_A_ZIP, OTHER_MEMBER, DAMAGED };
    class Error : public std::runtime_error {
    public:
        Error(Problem problem, const std::string& what)
            : std::runtime_error(what), problem_(problem) {}
        Problem problem() const { return problem_; }

    private:
        Problem problem_;
    };
    using Sink = std::function<void(const char* data, std::int64_t size)>;

    explicit ZipStreamCheck(std::string member_name, Sink out = {});
    ~ZipStreamCheck();
    ZipStreamCheck(const ZipStreamCheck&) = delete;
    ZipStreamCheck& operator=(const ZipStreamCheck&) = delete;

    // The next bytes of the archive. Throws Error at the first problem (and
    // whatever the sink throws).
    void feed(const char* data, std::int64_t size);
    // After the last byte: throws Error when the member was not complete and sound.
    void finish();
    // The member's size as its local header declares it; 0 when a data
    // descriptor after the data carries it.
    std::uint64_t declared_size() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orv
