// Fernet against the public test vectors, plus the streaming forms.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/utils/fernet.h"

namespace orv {
namespace {

// Loads the JSON array of vector objects from the fixtures directory that the build defines. A
// file that cannot be opened is reported as a non-fatal failure and parses to an empty array.
QJsonArray vectors(const char* name) {
    QFile f(QStringLiteral(ORV_TEST_FIXTURES_DIR "/fernet/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(f.readAll()).array();
}

// Builds the fixed 16-byte initialisation vector from the vector's "iv" integer array, so
// encrypt_at gives a repeatable token that can be compared byte for byte. Each entry is narrowed
// to unsigned char.
std::array<unsigned char, 16> iv_of(const QJsonObject& v) {
    std::array<unsigned char, 16> iv{};
    const QJsonArray a = v["iv"].toArray();
    for (int i = 0; i < 16; ++i) iv[size_t(i)] = static_cast<unsigned char>(a[i].toInt());
    return iv;
}

TEST(Fernet, GeneratesTheVectorTokens) {
    const QJsonArray all = vectors("generate.json");
    ASSERT_FALSE(all.isEmpty());
    for (const auto& item : all) {
        const QJsonObject v = item.toObject();
        const Fernet f(v["secret"].toString().toLatin1());
        // The vector's "now" is ISO text. Its seconds since the epoch are the timestamp that
        // encrypt_at writes into the token, so they must match for the bytes to match.
        const auto ts = QDateTime::fromString(v["now"].toString(), Qt::ISODate).toSecsSinceEpoch();
        EXPECT_EQ(f.encrypt_at(v["src"].toString().toUtf8(), std::uint64_t(ts), iv_of(v)),
                  v["token"].toString().toLatin1());
    }
}

TEST(Fernet, DecryptsTheVerifyVectors) {
    for (const auto& item : vectors("verify.json")) {
        const QJsonObject v = item.toObject();
        const Fernet f(v["secret"].toString().toLatin1());
        EXPECT_EQ(f.decrypt(v["token"].toString().toLatin1()), v["src"].toString().toUtf8());
    }
}

// Archives have no time-to-live: only the age-related cases decrypt.
TEST(Fernet, RefusesEveryInvalidVectorExceptTheAgeOnes) {
    const QJsonArray all = vectors("invalid.json");
    // Fixing the count at 8 means a short or wrong fixture file fails here instead of quietly
    // skipping cases.
    ASSERT_EQ(all.size(), 8);
    for (const auto& item : all) {
        const QJsonObject v = item.toObject();
        const QString desc = v["desc"].toString();
        const Fernet f(v["secret"].toString().toLatin1());
        const QByteArray token = v["token"].toString().toLatin1();
        // Cases are sorted by their description alone: those about a time-to-live or a far-future
        // timestamp are invalid only because of age, which decrypt does not check.
        const bool age_only = desc.contains("TTL") || desc.contains("far-future");
        if (age_only) {
            // These two tokens carry an empty message under a valid MAC.
            EXPECT_EQ(f.decrypt(token), QByteArray()) << desc.toStdString();
        } else {
            EXPECT_THROW(f.decrypt(token), Fernet::InvalidToken) << desc.toStdString();
        }
    }
}

TEST(Fernet, KeyTextMustBeCanonicalUrlSafeBase64OfThirtyTwoBytes) {
    // 32 bytes need 43 base64 characters plus one '=' pad. The last character before the pad
    // carries two spare bits, which must be zero in the canonical form.
    const QByteArray good = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
    struct Case {
        QByteArray key;
        bool valid;
    };
    const Case cases[] = {
        {good, true},
        {good.left(43), false},         // 43 characters, no padding
        {good.left(43) + "==", false},  // wrong padding
        {QByteArray(31, 'a').toBase64(QByteArray::Base64UrlEncoding), false},  // 31 bytes
        {QByteArray(33, 'a').toBase64(QByteArray::Base64UrlEncoding), false},  // 33 bytes
        {" " + good, false},                          // blanks are the caller's job
        {QByteArray(good).replace('_', '/'), false},  // standard alphabet
        {good.left(42) + "5=", false},                // spare bits set
        {Fernet::generate_key(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fernet::is_valid_key(c.key), c.valid) << c.key.toStdString();
    }
    // A key text that is_valid_key refuses also makes the constructor throw std::invalid_argument.
    EXPECT_THROW(Fernet(good.left(43)), std::invalid_argument);
}

TEST(Fernet, StreamsLargeDataInPiecesAndDetectsTampering) {
    const Fernet f(Fernet::generate_key());
    QByteArray data;
    // 300000 bytes, far more than one 4097-byte piece, so encrypt_stream has to pull from the
    // source many times.
    for (int i = 0; i < 300000; ++i) data.append(char(i * 7 % 251));

    // The source hands out odd-sized pieces, as a file read might.
    auto source_of = [](const QByteArray& bytes) {
        // The read position sits in a shared_ptr so that every copy of the lambda inside Source
        // advances the same counter. The bytes are captured by reference and must outlive the
        // source.
        auto pos = std::make_shared<qsizetype>(0);
        return Fernet::Source([&bytes, pos](char* buf, std::int64_t max) -> std::int64_t {
            // Each call hands out at most 4097 bytes, fewer when max is smaller or the data runs
            // out, and 0 once every byte is gone.
            const qsizetype n = std::min<qsizetype>({qsizetype(max), 4097, bytes.size() - *pos});
            std::memcpy(buf, bytes.constData() + *pos, size_t(n));
            *pos += n;
            return n;
        });
    };
    QByteArray token;
    const auto length = f.encrypt_stream(source_of(data), [&token](const char* p, std::int64_t n) {
        token.append(p, qsizetype(n));
    });
    EXPECT_EQ(length, token.size());
    // token_length gives the token size from the plaintext size alone, before any streaming.
    EXPECT_EQ(Fernet::token_length(data.size()), token.size());
    EXPECT_EQ(f.decrypt(token), data);  // the one-shot reader agrees with the stream writer

    QByteArray plain;
    // The untouched token must verify; the tampered case below shows that verify_stream throws
    // InvalidToken on a bad MAC.
    f.verify_stream(source_of(token));
    f.decrypt_stream(source_of(token),
                     [&plain](const char* p, std::int64_t n) { plain.append(p, qsizetype(n)); });
    EXPECT_EQ(plain, data);

    QByteArray tampered = token;
    // The middle character is swapped for another base64 letter, so the token still decodes and
    // only the MAC check can reject it.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_THROW(f.verify_stream(source_of(tampered)), Fernet::InvalidToken);
    // A token made under one key must be refused under a freshly generated key.
    EXPECT_THROW(Fernet(Fernet::generate_key()).decrypt(token), Fernet::InvalidToken);
    // Removes cut + 4 trailing characters, that is 4, 5, 14 and 104 characters, and each shortened
    // token must be refused.
    for (int cut : {0, 1, 10, 100}) {
        EXPECT_THROW(f.decrypt(token.left(token.size() - cut - 4)), Fernet::InvalidToken) << cut;
    }
}

}  // namespace
}  // namespace orv
