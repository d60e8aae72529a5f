#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include <QByteArray>

namespace orv {

// The published Fernet token format on OpenSSL: version byte 0x80, 64-bit
// big-endian timestamp, 16-byte IV, AES-128-CBC ciphertext with PKCS#7
// padding, HMAC-SHA256 over all of that, the whole in URL-safe Base64 with
// padding. Tokens are never refused for their age.
class Fernet {
public:
    // A token that is malformed, or whose MAC does not match this key.
    class InvalidToken : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr int KEY_BYTES = 32;
    static constexpr int KEY_TEXT_LENGTH = 44;

    // Reads up to `max` bytes into `buffer`; returns how many, 0 at the end. Throws on errors.
    using Source = std::function<std::int64_t(char* buffer, std::int64_t max)>;
    // Takes the next piece of output. Throws on errors.
    using Sink = std::function<void(const char* data, std::int64_t size)>;

    // `key` is the 44-character text form. Throws std::invalid_argument when it is not
    // canonical URL-safe Base64 with padding of exactly 32 bytes.
    explicit Fernet(const QByteArray& key);
    ~Fernet();
    Fernet(const Fernet&) = default;
    Fernet& operator=(const Fernet&) = default;

    static bool is_valid_key(const QByteArray& key);
    // 32 bytes from the system's cryptographic random source, in the text form.
    static QByteArray generate_key();

    // Encrypts with a fresh random IV and the current time.
    QByteArray encrypt(const QByteArray& data) const;
    QByteArray encrypt_at(const QByteArray& data, std::uint64_t timestamp,
                          const std::array<unsigned char, 16>& iv) const;
    // Checks the MAC (in constant time) before decrypting. Throws InvalidToken.
    QByteArray decrypt(const QByteArray& token) const;

    // The length of the token text for a plaintext of `plaintext_size` bytes.
    static std::int64_t token_length(std::int64_t plaintext_size);

    // Encrypts everything `source` gives into token text passed to `sink`, with
    // constant memory. Returns the token length.
    std::int64_t encrypt_stream(const Source& source, const Sink& sink) const;
    std::int64_t encrypt_stream_at(const Source& source, const Sink& sink, std::uint64_t timestamp,
                                   const std::array<unsigned char, 16>& iv) const;
    // Reads token text and checks its structure and MAC without decrypting. Throws InvalidToken.
    void verify_stream(const Source& source) const;
    // Decrypts token text into `sink`. The MAC is checked again at the end: when
    // it fails, InvalidToken is thrown and whatever reached the sink must be
    // discarded, so verify first.
    void decrypt_stream(const Source& source, const Sink& sink) const;

private:
    std::array<unsigned char, 16> signing_key_{};
    std::array<unsigned char, 16> encryption_key_{};
};

}  // namespace orv
