/*
 * Reads a backup archive back using OpenSSL and libzip directly. The whole file is loaded, and its
 * prefix and big-endian metadata length are checked. The rest of the file is a Fernet token: its
 * HMAC is verified before the AES-128-CBC ciphertext is decrypted into a zip, from which the entry
 * names and the "accounting.db" member are collected. Each failure returns empty, with a short
 * reason placed in `error` when a pointer is given.
 */
#include "support/archive_inspector.h"

#include <QFile>
#include <QJsonDocument>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zip.h>

namespace orv::test {
namespace {

QByteArray hmac_sha256(const QByteArray& key, const QByteArray& data) {
    unsigned char out[32];
    size_t len = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.constData(), size_t(key.size()),
              reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out,
              sizeof out, &len);
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// Runs AES-128-CBC in either direction with padding. The output buffer has room for an extra block
// and is cut to the length the cipher reports; any failure, including bad padding on decrypt,
// gives an empty result.
QByteArray aes_cbc(bool encrypt, const QByteArray& key, const QByteArray& iv,
                   const QByteArray& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(in.size() + 32, '\0');
    int len = 0, total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, o, &len, i, int(in.size())) == 1;
    total = len;
    ok = ok && EVP_CipherFinal_ex(ctx, o + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.truncate(total);
    return out;
}

// Sets the reason only when a pointer is given and returns false, so callers can write `return
// fail(...), std::nullopt;` with the comma operator.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// Fernet layout: the version byte 0x80, an 8-byte timestamp (zero here), a random 16-byte IV, the
// ciphertext, then an HMAC over all of these. The decoded key's first 16 bytes are used for
// signing and its last 16 for encryption.
QByteArray independent_fernet_encrypt(const QByteArray& key, const QByteArray& plaintext) {
    const QByteArray raw = QByteArray::fromBase64(key, QByteArray::Base64UrlEncoding);
    QByteArray iv(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16);
    QByteArray data;
    data.append(char(0x80));
    data.append(QByteArray(8, '\0'));
    data.append(iv);
    data.append(aes_cbc(true, raw.mid(16), iv, plaintext));
    data.append(hmac_sha256(raw.left(16), data));
    return data.toBase64(QByteArray::Base64UrlEncoding);
}

std::optional<InspectedArchive> inspect_archive(const std::filesystem::path& archive,
                                                const QByteArray& key, QString* error) {
    QFile f(QString::fromStdString(archive.string()));
    if (!f.open(QIODevice::ReadOnly)) return fail(error, "cannot open"), std::nullopt;
    const QByteArray all = f.readAll();
    InspectedArchive out;
    if (all.size() < 15 || all.left(11) != QByteArray("ORVBACKUP\x00\x01", 11)) {
        return fail(error, "bad magic"), std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(all.constData() + 11);
    // Bytes 11 to 14 hold the metadata length, most significant byte first. The metadata starts at
    // offset 15, and the token fills the rest of the file.
    const qint64 n = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    if (15 + n > all.size()) return fail(error, "short metadata"), std::nullopt;
    out.metadata_json = all.mid(15, n);
    out.metadata = QJsonDocument::fromJson(out.metadata_json).object();
    out.token = all.mid(15 + n);

    const QByteArray data = QByteArray::fromBase64(
        out.token, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray raw_key = QByteArray::fromBase64(key, QByteArray::Base64UrlEncoding);
    // 73 bytes is the smallest possible token: 1 version byte, 8 timestamp bytes, a 16-byte IV,
    // one 16-byte cipher block and the 32-byte HMAC.
    if (data.size() < 73 || uchar(data[0]) != 0x80) return fail(error, "bad token"), std::nullopt;
    const QByteArray mac = hmac_sha256(raw_key.left(16), data.left(data.size() - 32));
    if (mac != data.right(32)) return fail(error, "bad token signature"), std::nullopt;
    // The IV sits at offset 9, and the ciphertext runs from offset 25 up to the last 32 bytes,
    // hence a length of size minus 57.
    out.zip = aes_cbc(false, raw_key.mid(16), data.mid(9, 16), data.mid(25, data.size() - 57));

    zip_error_t ze;
    zip_error_init(&ze);
    // With freep set to 0 the source does not take ownership of out.zip's bytes, so they must stay
    // alive until zip_close.
    zip_source_t* src =
        zip_source_buffer_create(out.zip.constData(), zip_uint64_t(out.zip.size()), 0, &ze);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (za == nullptr) {
        if (src) zip_source_free(src);
        return fail(error, "not a zip"), std::nullopt;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        out.member_names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    }
    zip_stat_t st;
    if (zip_stat(za, "accounting.db", 0, &st) == 0) {
        zip_file_t* zf = zip_fopen(za, "accounting.db", 0);
        // A member that reads back short is cleared, so an empty member means it was absent or
        // unreadable.
        out.member.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(zf, out.member.data(), st.size);
        zip_fclose(zf);
        if (got != zip_int64_t(st.size)) out.member.clear();
    }
    zip_close(za);
    return out;
}

}  // namespace orv::test
