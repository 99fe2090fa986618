#include "devices/core/Apns.h"

#include "devices/core/SigningKey.h"
#include "devices/core/TestKeys.h"
#include "devices/core/UserFacingError.h"
#include "support/FakeKeychain.h"
#include "tools/Environment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace quorvex {
namespace {

const QString kToken64 = QString(64, QLatin1Char('a'));

// Verifies a JWT's raw r||s signature with the public key, the way a server does.
bool verifies(const QString& jwt, const QByteArray& publicPem) {
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    const QByteArray input = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    const QByteArray raw = QByteArray::fromBase64(parts[2].toLatin1(), QByteArray::Base64UrlEncoding);
    if (raw.size() != 64)
        return false;
    ECDSA_SIG* signature = ECDSA_SIG_new();
    ECDSA_SIG_set0(signature, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    BIO* bio = BIO_new_mem_buf(publicPem.constData(), int(publicPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok = key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(context, der, size_t(derLength),
                                     reinterpret_cast<const unsigned char*>(input.constData()),
                                     size_t(input.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    OPENSSL_free(der);
    return ok;
}

// The keychain answers on the GUI thread; the fake one at once.
template <typename T> T awaited(QFuture<T> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10'000));
    return future.isFinished() && future.resultCount() > 0 ? future.result() : T{};
}

QByteArray decodePart(const QString& part) {
    return QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding);
}

class ApnsTest : public ::testing::Test {
protected:
    void SetUp() override { Apns::dropCachedToken(); }
    void TearDown() override {
        sharedDefaults().clear();
        Apns::dropCachedToken();
    }
    test::FakeKeychain keychain;
};

TEST_F(ApnsTest, TokensAreNormalisedAndCheckedByLength) {
    EXPECT_EQ(Apns::normalizedToken(QStringLiteral("<AB cd-EF\n01>")), QStringLiteral("abcdef01"));
    struct Case {
        int digits;
        bool valid;
    };
    for (const Case c : {Case{0, false}, Case{63, false}, Case{64, true}, Case{65, false}, Case{66, true}}) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(Apns::isValidToken(QString(c.digits, QLatin1Char('f'))), c.valid);
    }
    EXPECT_FALSE(Apns::isValidToken(QString(63, QLatin1Char('f')) + QLatin1Char('g')));

    // Only ASCII hex digits count: no other script's digits or letters, no unit past 255.
    QString everyOther;
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit)
        if (!QChar::isSurrogate(unit))
            everyOther += QChar(char16_t(unit));
    EXPECT_EQ(Apns::normalizedToken(QStringLiteral("ab") + everyOther + QStringLiteral("CD")), "abcd");
    for (const QString& lookalike :
         {QStringLiteral("０"), QStringLiteral("ａ"), QStringLiteral("٠"), QStringLiteral("²")})
        EXPECT_FALSE(Apns::isValidToken(QString(63, QLatin1Char('f')) + lookalike + QLatin1Char('f')))
            << lookalike.toStdString();
}

TEST_F(ApnsTest, RequestCarriesExactlyFourHeadersChosenByThePayload) {
    struct Case {
        const char* payload;
        const char* type;
        const char* priority;
    };
    const Case cases[] = {
        {R"({"aps":{"content-available":1}})", "background", "5"},
        {R"({"aps":{"content-available":1,"badge":3}})", "alert", "10"},
        {R"({"aps":{"content-available":1,"sound":"a"}})", "alert", "10"},
        {R"({"aps":{"content-available":1,"alert":"x"}})", "alert", "10"},
        {R"({"aps":{"content-available":0}})", "alert", "10"},
        {R"({"aps":{"content-available":"1"}})", "alert", "10"},
        {"not json", "alert", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto request = Apns::request(QStringLiteral("<") + kToken64.toUpper() + QStringLiteral(">"),
                                           QStringLiteral("com.demo.app"), QString::fromUtf8(c.payload),
                                           Apns::Environment::production, QStringLiteral("jwt"));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, "https://api.push.apple.com/3/device/" + kToken64.toStdString());
        const std::vector<std::pair<std::string, std::string>> expected = {{"authorization", "bearer jwt"},
                                                                           {"apns-topic", "com.demo.app"},
                                                                           {"apns-push-type", c.type},
                                                                           {"apns-priority", c.priority}};
        EXPECT_EQ(request->headers, expected);
        EXPECT_EQ(request->body, QByteArray(c.payload));
        EXPECT_EQ(request->timeoutSeconds, 60);
    }
    EXPECT_FALSE(Apns::request(kToken64, QString(), "{}", Apns::Environment::sandbox, "jwt"));
    EXPECT_FALSE(Apns::request(kToken64.left(63), "t", "{}", Apns::Environment::sandbox, "jwt"));
    EXPECT_EQ(Apns::request(kToken64, "t", "{}", Apns::Environment::sandbox, "jwt")->url,
              "https://api.sandbox.push.apple.com/3/device/" + kToken64.toStdString());
}

TEST_F(ApnsTest, ProviderTokenIsACompactSortedES256TokenThatVerifies) {
    const test::TestKey key = test::makeP256Key();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'765'000'000'900, Qt::UTC);
    const QString jwt =
        Apns::makeProviderToken("ABCDE12345", "TEAM123456", SigningKey::fromPem(key.privatePem), now);
    const QStringList parts = jwt.split(QLatin1Char('.'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(decodePart(parts[0]), QByteArray(R"({"alg":"ES256","kid":"ABCDE12345"})"));
    EXPECT_EQ(decodePart(parts[1]), QByteArray(R"({"iat":1765000000,"iss":"TEAM123456"})"));
    for (const char forbidden : {'=', '+', '/'})
        EXPECT_FALSE(jwt.contains(QLatin1Char(forbidden)));
    EXPECT_TRUE(verifies(jwt, key.publicPem));
    EXPECT_FALSE(verifies(jwt, test::makeP256Key().publicPem));
}

TEST_F(ApnsTest, DerSignaturesBecomeFixedWidthRawPairs) {
    // SEQUENCE { INTEGER r, INTEGER s } with r and s of awkward lengths.
    const auto der = [](const QByteArray& r, const QByteArray& s) {
        QByteArray body = QByteArray("\x02") + char(r.size()) + r + QByteArray("\x02") + char(s.size()) + s;
        return QByteArray("\x30") + char(body.size()) + body;
    };
    const QByteArray full(32, '\x11');
    struct Case {
        const char* what;
        QByteArray r;
        QByteArray s;
        QByteArray rawR;
        QByteArray rawS;
    };
    const Case cases[] = {
        {"short r", QByteArray(30, '\x22'), full, QByteArray(2, '\0') + QByteArray(30, '\x22'), full},
        {"33-byte r with its sign byte", QByteArray(1, '\0') + QByteArray(32, '\x88'), full,
         QByteArray(32, '\x88'), full},
        {"31-byte s", full, QByteArray(31, '\x33'), full, QByteArray(1, '\0') + QByteArray(31, '\x33')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SigningKey::rawSignature(der(c.r, c.s)), c.rawR + c.rawS);
    }
    EXPECT_TRUE(SigningKey::rawSignature("\x30\x03\x02\x01").isEmpty());
    EXPECT_TRUE(SigningKey::rawSignature(der(full, full) + "x").isEmpty());
}

TEST_F(ApnsTest, OnlyUnencryptedP256KeysAreAccepted) {
    EXPECT_NO_THROW(SigningKey::fromPem(test::makeP256Key().privatePem));
    // An encrypted key must fail at once: a prompt on the terminal would hang the program.
    const QByteArray refused[] = {
        test::makeKey("EC", "P-256", "secret").privatePem,
        test::makeKey("RSA", nullptr).privatePem,
        test::makeKey("EC", "P-384").privatePem,
        QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
        QByteArray(),
    };
    for (const QByteArray& pem : refused)
        EXPECT_THROW(SigningKey::fromPem(pem), UserFacingError) << pem.left(40).toStdString();
}

TEST_F(ApnsTest, CachedTokenIsReusedFor2400SecondsAndSignedAtMostOnceMeanwhile) {
    const SigningKey key = SigningKey::fromPem(test::makeP256Key().privatePem);
    const Apns::Credentials credentials{"ABCDE12345", "TEAM123456", "AuthKey_ABCDE12345.p8"};
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
    const long long before = SigningKey::signatureCount();
    const QString first = Apns::providerToken(credentials, key, start);
    for (int second = 1; second < 2400; second += 7)
        EXPECT_EQ(Apns::providerToken(credentials, key, start.addSecs(second)), first);
    EXPECT_EQ(Apns::providerToken(credentials, key, start.addSecs(2399)), first);
    EXPECT_EQ(SigningKey::signatureCount() - before, 1);

    const QString second = Apns::providerToken(credentials, key, start.addSecs(2400));
    EXPECT_NE(second, first);
    EXPECT_EQ(SigningKey::signatureCount() - before, 2);

    // A clock put back must not keep a token alive forever.
    const QString afterSetBack = Apns::providerToken(credentials, key, start.addSecs(2399));
    EXPECT_NE(afterSetBack, second);
    // Another file name alone is other credentials.
    Apns::Credentials renamed = credentials;
    renamed.fileName = "other.p8";
    EXPECT_NE(Apns::providerToken(renamed, key, start.addSecs(2399)), afterSetBack);
    EXPECT_EQ(SigningKey::signatureCount() - before, 4);
    Apns::dropCachedToken();
    Apns::providerToken(renamed, key, start.addSecs(2399));
    EXPECT_EQ(SigningKey::signatureCount() - before, 5);
}

TEST_F(ApnsTest, SavingReplacesEveryItemOfTheServiceAndAFailedSaveKeepsTheOldKey) {
    const test::TestKey first = test::makeP256Key();
    const test::TestKey second = test::makeP256Key();
    const Apns::Credentials one{"KEYONE1234", "TEAM123456", "AuthKey_KEYONE1234.p8"};
    const Apns::Credentials two{"KEYTWO1234", "TEAM123456", "AuthKey_KEYTWO1234.p8"};

    EXPECT_EQ(awaited(Apns::loadSigningKey()).error, "No push key saved yet.");
    // Items of the service that the stored credentials do not name (an earlier import whose
    // credentials were lost, say) go too; other services' items stay.
    awaited(keychain.write(Apns::kKeychainService, "STALE00000", "old", "stale"));
    awaited(keychain.write("com.other.service", "KEYONE1234", "other", "other"));
    EXPECT_EQ(awaited(Apns::saveKey(first.privatePem + "\n", one)), std::nullopt);
    EXPECT_EQ(Apns::loadCredentials(), one);
    EXPECT_EQ(keychain.items().size(), 2u);
    EXPECT_EQ(keychain.item(Apns::kKeychainService, "KEYONE1234"), first.privatePem + "\n"); // as imported
    EXPECT_TRUE(keychain.item("com.other.service", "KEYONE1234"));
    EXPECT_EQ(keychain.label(Apns::kKeychainService, "KEYONE1234"), "Quorvex APNs key KEYONE1234");

    // The store's own reason reaches the message; the old key and credentials stay.
    keychain.setFailWrites(true, "The collection is read-only.");
    EXPECT_EQ(awaited(Apns::saveKey(second.privatePem, two)),
              "Couldn’t save the key in the Keychain (7). The collection is read-only.");
    EXPECT_EQ(Apns::loadCredentials(), one);
    EXPECT_TRUE(awaited(Apns::loadSigningKey()).key);

    keychain.setFailWrites(false);
    EXPECT_TRUE(awaited(Apns::saveKey("not a key", two)));
    EXPECT_EQ(Apns::loadCredentials(), one);
    EXPECT_EQ(awaited(Apns::saveKey(second.privatePem, two)), std::nullopt);
    EXPECT_FALSE(keychain.item(Apns::kKeychainService, "KEYONE1234"));
    EXPECT_TRUE(keychain.item(Apns::kKeychainService, "KEYTWO1234"));
    EXPECT_EQ(Apns::loadCredentials(), two);

    EXPECT_TRUE(awaited(Apns::removeKey()).ok);
    EXPECT_EQ(keychain.items().size(), 1u) << "only the other service's item is left";
    EXPECT_FALSE(Apns::loadCredentials());
    EXPECT_EQ(awaited(Apns::loadSigningKey()).error, "No push key saved yet.");
}

TEST_F(ApnsTest, AKeychainThatCannotBeAskedIsToldApartFromAMissingKey) {
    const test::TestKey key = test::makeP256Key();
    const Apns::Credentials credentials{"ABCDE12345", "TEAM123456", "AuthKey_ABCDE12345.p8"};
    ASSERT_EQ(awaited(Apns::saveKey(key.privatePem, credentials)), std::nullopt);
    keychain.setUnavailable(QStringLiteral("No secrets service is running."));
    const Apns::LoadedKey loaded = awaited(Apns::loadSigningKey());
    EXPECT_FALSE(loaded.key);
    EXPECT_TRUE(loaded.keychainFailed);
    EXPECT_EQ(loaded.error, "No secrets service is running.");
    EXPECT_EQ(awaited(Apns::saveKey(key.privatePem, credentials)),
              "Couldn’t save the key in the Keychain (5). No secrets service is running.");
}

TEST_F(ApnsTest, ChangingTheKeyDropsTheCachedToken) {
    const test::TestKey first = test::makeP256Key();
    const test::TestKey second = test::makeP256Key();
    const Apns::Credentials credentials{"ABCDE12345", "TEAM123456", "AuthKey_ABCDE12345.p8"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stored = [] { return *awaited(Apns::loadSigningKey()).key; };
    awaited(Apns::saveKey(first.privatePem, credentials));
    const QString oldToken = Apns::providerToken(credentials, stored(), now);
    // The same identifiers with another key: the old token would be signed with the old key.
    awaited(Apns::saveKey(second.privatePem, credentials));
    const QString newToken = Apns::providerToken(credentials, stored(), now);
    EXPECT_NE(newToken, oldToken);
    EXPECT_TRUE(verifies(newToken, second.publicPem));
    awaited(Apns::removeKey());
    awaited(Apns::saveKey(first.privatePem, credentials));
    EXPECT_TRUE(verifies(Apns::providerToken(credentials, stored(), now), first.publicPem));
    EXPECT_TRUE(Apns::isTokenRejection("ExpiredProviderToken"));
    EXPECT_TRUE(Apns::isTokenRejection("InvalidProviderToken"));
    EXPECT_FALSE(Apns::isTokenRejection("BadDeviceToken"));
}

TEST_F(ApnsTest, StoredCredentialsThatDoNotDecodeReadAsNone) {
    sharedDefaults().setValue(Apns::kCredentialsKey, QByteArray(R"({"keyID":"A","teamID":"B"})"));
    EXPECT_FALSE(Apns::loadCredentials());
    const Apns::Credentials credentials{"K", "T", "F"};
    EXPECT_EQ(Apns::Credentials::decode(credentials.encode()), credentials);
}

TEST_F(ApnsTest, KeyIDsComeOnlyFromWellFormedFileNames) {
    struct Case {
        const char* name;
        std::optional<QString> keyID;
    };
    const Case cases[] = {
        {"AuthKey_abcde12345.p8", QStringLiteral("ABCDE12345")},
        {"AuthKey_ABCDE12345.p8", QStringLiteral("ABCDE12345")},
        {"AuthKey_ABCDE1234.p8", std::nullopt},
        {"AuthKey_ABCDE123456.p8", std::nullopt},
        {"ABCDE12345.p8", std::nullopt},
        {"authkey_ABCDE12345.p8", std::nullopt},
        {"AuthKey_ABCDE12345.P8", std::nullopt},
        {"AuthKey_ABCDE-2345.p8", std::nullopt},
        {"AuthKey_.p8", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apns::keyID(QString::fromUtf8(c.name)), c.keyID) << c.name;
}

TEST_F(ApnsTest, HintsMatchReasonsExactly) {
    EXPECT_EQ(Apns::hint("TopicDisallowed"), Apns::hint("DeviceTokenNotForTopic"));
    EXPECT_EQ(Apns::hint("MissingTopic"), QStringLiteral("Check the app’s bundle ID."));
    EXPECT_EQ(Apns::hint("ExpiredProviderToken"), QStringLiteral("This computer’s clock may be off."));
    EXPECT_TRUE(Apns::hint("BadDeviceToken"));
    EXPECT_FALSE(Apns::hint("badDeviceToken"));
    EXPECT_FALSE(Apns::hint("Shutdown"));
    EXPECT_EQ((Apns::Failure{400, "BadDeviceToken"}.description()), "BadDeviceToken (400)");
}

} // namespace
} // namespace quorvex
