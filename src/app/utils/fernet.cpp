/*
 * Builds and checks Fernet tokens as streams with OpenSSL, so memory use stays at a few 64 KiB
 * buffers whatever the token size. Encryption runs source → AES-128-CBC → HMAC-SHA256 and
 * Base64Encoder → BufferedSink → sink. The header goes into the MAC and the encoder first, and the
 * tag goes in last. Reading runs source → read_token → Base64Decoder → TokenReader. The reader
 * splits off the header, feeds the MAC, optionally decrypts into a BufferedSink, and holds back
 * the last 32 bytes as the tag until finish. decrypt verifies the whole token in one pass before a
 * second pass decrypts it.
 */
#include "app/utils/fernet.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "app/utils/clock.h"

namespace orv {
namespace {

// First header byte. consume rejects a token as soon as its first decoded byte differs.
constexpr unsigned char VERSION = 0x80;
// Header layout: version byte, 8-byte big-endian timestamp at offset 1, 16-byte IV at offset 9.
constexpr int HEADER_BYTES = 1 + 8 + 16;
constexpr int MAC_BYTES = 32;
constexpr int BLOCK = 16;
// 65536 bytes: the size of each source read and the point at which BufferedSink flushes.
constexpr std::int64_t CHUNK = 1 << 16;

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// -1 for characters outside the URL-safe alphabet.
int decode_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Collects output into blocks so the sink sees few, large writes.
class BufferedSink {
public:
    // The sink is held by reference, so it must outlive this object. Output only reaches it
    // through flush, which callers must invoke at the end.
    explicit BufferedSink(const Fernet::Sink& sink) : sink_(sink) { buffer_.reserve(CHUNK + 64); }
    void put(const char* data, std::int64_t n) {
        buffer_.insert(buffer_.end(), data, data + n);
        // The check comes after the insert, so a single put may take the buffer past CHUNK before
        // it is handed on.
        if (std::int64_t(buffer_.size()) >= CHUNK) flush();
    }
    void flush() {
        if (!buffer_.empty()) sink_(buffer_.data(), std::int64_t(buffer_.size()));
        buffer_.clear();
    }

private:
    const Fernet::Sink& sink_;
    std::vector<char> buffer_;
};

// Carries up to two input bytes between feed calls, so chunk boundaries need not fall on 3-byte
// groups. The output is unaffected by how the input is split.
class Base64Encoder {
public:
    explicit Base64Encoder(BufferedSink& out) : out_(out) {}
    void feed(const unsigned char* p, std::int64_t n) {
        char quad[4];
        for (std::int64_t i = 0; i < n; ++i) {
            carry_[carried_++] = p[i];
            if (carried_ == 3) {
                encode(3, quad);
                out_.put(quad, 4);
                carried_ = 0;
                // written_ counts output characters, which encrypt_stream_at returns as the token
                // length.
                written_ += 4;
            }
        }
    }
    void finish() {
        // With 0 bytes carried, nothing is written. Otherwise 1 byte becomes two characters plus
        // "==" and 2 bytes become three characters plus "=". For example, the single byte 0xFF
        // gives indices 63 and 48, then two '='.
        if (carried_ == 0) return;
        char quad[4];
        encode(carried_, quad);
        out_.put(quad, 4);
        written_ += 4;
        carried_ = 0;
    }
    std::int64_t written() const { return written_; }

private:
    void encode(int n, char* quad) {
        // Missing bytes count as zero, so their bits do not leak into the last real character.
        const unsigned b0 = carry_[0], b1 = n > 1 ? carry_[1] : 0, b2 = n > 2 ? carry_[2] : 0;
        quad[0] = ALPHABET[b0 >> 2];
        quad[1] = ALPHABET[((b0 & 0x3) << 4) | (b1 >> 4)];
        quad[2] = n > 1 ? ALPHABET[((b1 & 0xf) << 2) | (b2 >> 6)] : '=';
        quad[3] = n > 2 ? ALPHABET[b2 & 0x3f] : '=';
    }
    BufferedSink& out_;
    unsigned char carry_[3] = {};
    int carried_ = 0;
    std::int64_t written_ = 0;
};

// Strict URL-safe Base64 with padding: only the alphabet, '=' only at the very end.
class Base64Decoder {
public:
    // quad_, count_, padding_ and ended_ are members, so a 4-character group may straddle two feed
    // calls. Decoded bytes are batched in a local buffer and passed to `out` in pieces of at most
    // 3072 bytes.
    template <class Out>
    void feed(const char* text, std::int64_t n, Out&& out) {
        unsigned char bytes[3 * 1024];
        int filled = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Once a padded group has been completed, any further character, even another '=', is
            // rejected.
            if (ended_) throw Fernet::InvalidToken("Invalid token: data after the Base64 padding");
            if (c == '=') {
                // Padding may fill the last one or two places of a group.
                if (count_ < 2)
                    throw Fernet::InvalidToken("Invalid token: misplaced Base64 padding");
                ++padding_;
                quad_[count_++] = 0;
            } else {
                const int v = decode_char(c);
                // A letter after '=' inside the same group is refused. So "xx=x" fails, while
                // "xx==" and "xxx=" pass.
                if (v < 0 || padding_ > 0) {
                    throw Fernet::InvalidToken("Invalid token: not URL-safe Base64");
                }
                quad_[count_++] = v;
            }
            if (count_ == 4) {
                const unsigned acc = (unsigned(quad_[0]) << 18) | (unsigned(quad_[1]) << 12) |
                                     (unsigned(quad_[2]) << 6) | unsigned(quad_[3]);
                // Two '=' yield 1 byte and one '=' yields 2, matching the encoder's finish.
                const int produced = 3 - padding_;
                bytes[filled++] = static_cast<unsigned char>(acc >> 16);
                if (produced > 1) bytes[filled++] = static_cast<unsigned char>(acc >> 8);
                if (produced > 2) bytes[filled++] = static_cast<unsigned char>(acc);
                if (padding_ > 0) ended_ = true;
                count_ = 0;
                // Bytes grow by at most 3 per group, so flushing above 3069 guarantees room for
                // the next group (3072 fills exactly).
                if (filled > int(sizeof bytes) - 3) {
                    out(bytes, filled);
                    filled = 0;
                }
            }
        }
        if (filled > 0) out(bytes, filled);
    }
    void finish() const {
        // A trailing partial group means the text length was not a multiple of 4.
        if (count_ != 0) throw Fernet::InvalidToken("Invalid token: incomplete Base64 group");
    }

private:
    int quad_[4] = {};
    int count_ = 0;
    int padding_ = 0;
    bool ended_ = false;
};

struct MacDeleter {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using MacPtr = std::unique_ptr<EVP_MAC_CTX, MacDeleter>;
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

EVP_MAC* hmac_algorithm() {
    // Fetched once on first use and then kept for the life of the process. The function-local
    // static makes the initialisation happen only once, even across threads.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

MacPtr new_hmac(const std::array<unsigned char, 16>& key) {
    MacPtr ctx(EVP_MAC_CTX_new(hmac_algorithm()));
    if (!ctx) throw std::runtime_error("HMAC is not available");
    // OpenSSL's OSSL_PARAM_construct_utf8_string takes a non-const char*, and a size of 0 makes it
    // use the string's length.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) {
        throw std::runtime_error("HMAC initialisation failed");
    }
    return ctx;
}

void mac_update(EVP_MAC_CTX* ctx, const unsigned char* p, std::int64_t n) {
    if (n > 0 && EVP_MAC_update(ctx, p, size_t(n)) != 1) throw std::runtime_error("HMAC failed");
}

std::array<unsigned char, MAC_BYTES> mac_final(EVP_MAC_CTX* ctx) {
    std::array<unsigned char, MAC_BYTES> out{};
    size_t len = 0;
    // The length check ensures exactly 32 bytes were produced, not just that the call succeeded.
    if (EVP_MAC_final(ctx, out.data(), &len, out.size()) != 1 || len != out.size()) {
        throw std::runtime_error("HMAC failed");
    }
    return out;
}

// The same helper serves both directions. OpenSSL's default PKCS#7 padding stays enabled:
// encryption adds 1 to 16 bytes and DecryptFinal removes them.
CipherPtr new_cipher(bool encrypt, const std::array<unsigned char, 16>& key,
                     const unsigned char* iv) {
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("AES is not available");
    const int ok = encrypt
                       ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv)
                       : EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv);
    if (ok != 1) throw std::runtime_error("AES initialisation failed");
    return ctx;
}

// Consumes the decoded bytes of a token: header, ciphertext, and the MAC held
// back until the end. Decrypts into `out` when given.
class TokenReader {
public:
    TokenReader(const std::array<unsigned char, 16>& signing,
                const std::array<unsigned char, 16>& encryption, BufferedSink* out)
        : mac_(new_hmac(signing)), encryption_(encryption), out_(out) {
        held_.reserve(CHUNK + MAC_BYTES);
        // EVP_DecryptUpdate can write up to one block more than it is given, hence the extra BLOCK
        // bytes.
        plain_.resize(CHUNK + BLOCK);
    }

    // Until the input ends, the last 32 bytes might be the MAC, so they stay in held_. Only bytes
    // before them go to consume. For example, after 100 bytes, 68 are consumed and 32 kept.
    void feed(const unsigned char* p, std::int64_t n) {
        held_.insert(held_.end(), p, p + n);
        if (held_.size() <= size_t(MAC_BYTES)) return;
        const size_t ready = held_.size() - MAC_BYTES;
        consume(held_.data(), std::int64_t(ready));
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(ready));
    }

    void finish() {
        // A valid token needs a full 25-byte header, a 32-byte tag and at least one 16-byte block,
        // since padding always adds one.
        if (header_filled_ < HEADER_BYTES || held_.size() != size_t(MAC_BYTES) ||
            ciphertext_bytes_ < BLOCK) {
            throw Fernet::InvalidToken("Invalid token: too short");
        }
        if (ciphertext_bytes_ % BLOCK != 0) {
            throw Fernet::InvalidToken("Invalid token: ciphertext is not a whole number of blocks");
        }
        const auto expected = mac_final(mac_.get());
        // CRYPTO_memcmp takes the same time wherever the bytes differ. The MAC is compared before
        // the padding is inspected.
        if (CRYPTO_memcmp(expected.data(), held_.data(), MAC_BYTES) != 0) {
            throw Fernet::InvalidToken("Invalid token: signature does not match the key");
        }
        if (out_ != nullptr) {
            int len = 0;
            // DecryptFinal releases the last block that DecryptUpdate kept back and strips its
            // padding. A bad padding length surfaces here.
            if (EVP_DecryptFinal_ex(cipher_.get(), reinterpret_cast<unsigned char*>(plain_.data()),
                                    &len) != 1) {
                throw Fernet::InvalidToken("Invalid token: bad padding");
            }
            out_->put(plain_.data(), len);
        }
    }

private:
    void consume(const unsigned char* p, std::int64_t n) {
        // The header may arrive split across calls. header_filled_ tracks how much of the 25 bytes
        // is in, and the rest of `p` falls through as ciphertext.
        if (header_filled_ < HEADER_BYTES) {
            const int take = int(std::min<std::int64_t>(n, HEADER_BYTES - header_filled_));
            std::memcpy(header_ + header_filled_, p, size_t(take));
            header_filled_ += take;
            p += take;
            n -= take;
            if (header_[0] != VERSION) throw Fernet::InvalidToken("Invalid token: unknown version");
            if (header_filled_ < HEADER_BYTES) return;
            // The header enters the MAC only once it is complete, ahead of any ciphertext, in the
            // order it was written.
            mac_update(mac_.get(), header_, HEADER_BYTES);
            // In verify-only mode (out_ null) no cipher is ever created, and only the MAC and
            // length checks run.
            if (out_ != nullptr) cipher_ = new_cipher(false, encryption_, header_ + 9);
        }
        if (n <= 0) return;
        mac_update(mac_.get(), p, n);
        ciphertext_bytes_ += n;
        if (out_ == nullptr) return;
        while (n > 0) {
            // Pieces of at most CHUNK keep the int length in range and fit plain_, which is CHUNK
            // + BLOCK bytes long.
            const int take = int(std::min<std::int64_t>(n, CHUNK));
            int len = 0;
            if (EVP_DecryptUpdate(cipher_.get(), reinterpret_cast<unsigned char*>(plain_.data()),
                                  &len, p, take) != 1) {
                throw Fernet::InvalidToken("Invalid token: decryption failed");
            }
            out_->put(plain_.data(), len);
            p += take;
            n -= take;
        }
    }

    MacPtr mac_;
    CipherPtr cipher_;
    std::array<unsigned char, 16> encryption_;
    BufferedSink* out_;
    unsigned char header_[HEADER_BYTES] = {};
    int header_filled_ = 0;
    std::int64_t ciphertext_bytes_ = 0;
    std::vector<unsigned char> held_;
    std::vector<char> plain_;
};

// Pulls the token text CHUNK characters at a time until the source returns 0 or less. The decoder
// then checks for a partial Base64 group before the reader checks length and MAC, so structural
// errors are reported first.
void read_token(const Fernet::Source& source, Base64Decoder& decoder, TokenReader& reader) {
    std::vector<char> text(CHUNK);
    for (;;) {
        const std::int64_t n = source(text.data(), CHUNK);
        if (n <= 0) break;
        decoder.feed(text.data(), n,
                     [&reader](const unsigned char* p, int len) { reader.feed(p, len); });
    }
    decoder.finish();
    reader.finish();
}

Fernet::Source buffer_source(const QByteArray& data) {
    auto pos = std::make_shared<std::int64_t>(0);
    // Captures `data` by reference, so the array must outlive the returned Source. The position
    // lives in a shared_ptr, so copies of the std::function advance the same counter. Once the
    // data is used up, it returns 0.
    return [&data, pos](char* buf, std::int64_t max) {
        const std::int64_t n = std::min<std::int64_t>(max, data.size() - *pos);
        std::memcpy(buf, data.constData() + *pos, size_t(n));
        *pos += n;
        return n;
    };
}

std::array<unsigned char, 16> random_iv() {
    std::array<unsigned char, 16> iv{};
    if (RAND_bytes(iv.data(), int(iv.size())) != 1) {
        throw std::runtime_error("The system random source failed");
    }
    return iv;
}

std::uint64_t unix_now() {
    // Time comes from Clock::current(), not the system clock directly. duration_cast cuts it to
    // whole seconds.
    const auto tp = Clock::current()->now_utc().time_point();
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(tp.time_since_epoch()).count());
}

}  // namespace

Fernet::Fernet(const QByteArray& key) {
    // Validating first guarantees that fromBase64 decodes exactly 32 bytes, so both memcpy calls
    // read within raw.
    if (!is_valid_key(key)) {
        throw std::invalid_argument("Fernet key must be 32 url-safe base64-encoded bytes.");
    }
    const QByteArray raw = QByteArray::fromBase64(key, QByteArray::Base64UrlEncoding);
    // Bytes 0–15 become the HMAC key and bytes 16–31 the AES key.
    std::memcpy(signing_key_.data(), raw.constData(), 16);
    std::memcpy(encryption_key_.data(), raw.constData() + 16, 16);
}

Fernet::~Fernet() {
    // Each copy of a Fernet wipes its own key arrays when destroyed.
    OPENSSL_cleanse(signing_key_.data(), signing_key_.size());
    OPENSSL_cleanse(encryption_key_.data(), encryption_key_.size());
}

bool Fernet::is_valid_key(const QByteArray& key) {
    // 32 bytes are 43 characters and one '='; the last character's two spare
    // bits must be zero, so each key has exactly one text form.
    if (key.size() != KEY_TEXT_LENGTH || key[KEY_TEXT_LENGTH - 1] != '=') return false;
    for (int i = 0; i < KEY_TEXT_LENGTH - 1; ++i) {
        if (decode_char(static_cast<unsigned char>(key[i])) < 0) return false;
    }
    // Index 42 is the 43rd character, whose low 2 bits lie beyond the 256 key bits (43 × 6 = 258).
    // Requiring them to be zero rejects alternative spellings of the same key.
    return (decode_char(static_cast<unsigned char>(key[KEY_TEXT_LENGTH - 2])) & 0x3) == 0;
}

QByteArray Fernet::generate_key() {
    unsigned char raw[KEY_BYTES];
    if (RAND_bytes(raw, KEY_BYTES) != 1)
        throw std::runtime_error("The system random source failed");
    const QByteArray out = QByteArray(reinterpret_cast<const char*>(raw), KEY_BYTES)
                               .toBase64(QByteArray::Base64UrlEncoding);
    OPENSSL_cleanse(raw, sizeof raw);
    return out;
}

std::int64_t Fernet::token_length(std::int64_t plaintext_size) {
    // Padding always adds 1 to 16 bytes, so the ciphertext is the next whole block above the size.
    // An empty plaintext gives 25 + 16 + 32 = 73 bytes, which is 100 characters. A 16-byte
    // plaintext gives 89 bytes, which is 120 characters.
    const std::int64_t binary = HEADER_BYTES + (plaintext_size / BLOCK + 1) * BLOCK + MAC_BYTES;
    return (binary + 2) / 3 * 4;
}

QByteArray Fernet::encrypt(const QByteArray& data) const {
    return encrypt_at(data, unix_now(), random_iv());
}

QByteArray Fernet::encrypt_at(const QByteArray& data, std::uint64_t timestamp,
                              const std::array<unsigned char, 16>& iv) const {
    QByteArray out;
    out.reserve(qsizetype(token_length(data.size())));
    encrypt_stream_at(
        buffer_source(data), [&out](const char* p, std::int64_t n) { out.append(p, qsizetype(n)); },
        timestamp, iv);
    return out;
}

QByteArray Fernet::decrypt(const QByteArray& token) const {
    // The token is read twice: first to check structure and MAC with no output, then to decrypt.
    // This means the returned array is only built from a token that has already verified. Each
    // buffer_source starts again at position 0.
    verify_stream(buffer_source(token));
    QByteArray out;
    decrypt_stream(buffer_source(token),
                   [&out](const char* p, std::int64_t n) { out.append(p, qsizetype(n)); });
    return out;
}

std::int64_t Fernet::encrypt_stream(const Source& source, const Sink& sink) const {
    return encrypt_stream_at(source, sink, unix_now(), random_iv());
}

std::int64_t Fernet::encrypt_stream_at(const Source& source, const Sink& sink,
                                       std::uint64_t timestamp,
                                       const std::array<unsigned char, 16>& iv) const {
    BufferedSink out(sink);
    Base64Encoder encoder(out);
    MacPtr mac = new_hmac(signing_key_);
    CipherPtr cipher = new_cipher(true, encryption_key_, iv.data());

    unsigned char header[HEADER_BYTES];
    header[0] = VERSION;
    for (int i = 0; i < 8; ++i)
        header[1 + i] = static_cast<unsigned char>(timestamp >> (56 - 8 * i));
    std::memcpy(header + 9, iv.data(), 16);
    mac_update(mac.get(), header, HEADER_BYTES);
    encoder.feed(header, HEADER_BYTES);

    std::vector<char> plain(CHUNK);
    // EVP_EncryptUpdate may emit up to one block more than it is given, so the output buffer has
    // room for CHUNK + BLOCK.
    std::vector<unsigned char> encrypted(CHUNK + BLOCK);
    int len = 0;
    for (;;) {
        const std::int64_t n = source(plain.data(), CHUNK);
        if (n <= 0) break;
        // n is at most CHUNK, so the cast to int cannot overflow. CBC keeps any partial block
        // inside the context until the next call or EncryptFinal.
        if (EVP_EncryptUpdate(cipher.get(), encrypted.data(), &len,
                              reinterpret_cast<const unsigned char*>(plain.data()), int(n)) != 1) {
            throw std::runtime_error("AES encryption failed");
        }
        mac_update(mac.get(), encrypted.data(), len);
        encoder.feed(encrypted.data(), len);
    }
    if (EVP_EncryptFinal_ex(cipher.get(), encrypted.data(), &len) != 1) {
        throw std::runtime_error("AES encryption failed");
    }
    mac_update(mac.get(), encrypted.data(), len);
    encoder.feed(encrypted.data(), len);
    // The tag covers everything encoded so far and must be fed after the final ciphertext block.
    // encoder.finish and out.flush must follow in that order, or the last characters never reach
    // the sink.
    const auto tag = mac_final(mac.get());
    encoder.feed(tag.data(), MAC_BYTES);
    encoder.finish();
    out.flush();
    return encoder.written();
}

void Fernet::verify_stream(const Source& source) const {
    Base64Decoder decoder;
    TokenReader reader(signing_key_, encryption_key_, nullptr);
    read_token(source, decoder, reader);
}

void Fernet::decrypt_stream(const Source& source, const Sink& sink) const {
    BufferedSink out(sink);
    Base64Decoder decoder;
    TokenReader reader(signing_key_, encryption_key_, &out);
    read_token(source, decoder, reader);
    out.flush();
}

}  // namespace orv
