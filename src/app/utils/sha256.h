#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include <QByteArray>
#include <QString>

struct evp_md_ctx_st;

namespace orv {

// An incremental SHA-256 (OpenSSL), for files too large to hold in memory.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const char* data, std::int64_t size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }
    // 64 lower-case hex digits; ends the computation.
    QString hex_digest();

    static QString of(const QByteArray& data);
    // Throws std::runtime_error when the file cannot be read.
    static QString of_file(const std::filesystem::path& file);

private:
    struct Deleter {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Deleter> ctx_;
};

}  // namespace orv
