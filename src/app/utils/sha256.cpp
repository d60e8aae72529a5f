#include "app/utils/sha256.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace orv {

void Sha256::Deleter::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(const char* data, std::int64_t size) {
    if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size_t(size)) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
}

QString Sha256::hex_digest() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out, &len) != 1) throw std::runtime_error("SHA-256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(len)).toHex());
}

QString Sha256::of(const QByteArray& data) {
    Sha256 h;
    h.update(data);
    return h.hex_digest();
}

QString Sha256::of_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + file.string());
    Sha256 h;
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        h.update(buf.data(), in.gcount());
    }
    if (in.bad()) throw std::runtime_error("Cannot read " + file.string());
    return h.hex_digest();
}

}  // namespace orv
