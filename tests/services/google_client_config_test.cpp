// The OAuth client the Drive sign-in uses: the built-in one, a client-secrets
// file that replaces it, and the plain message when no client is configured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>

#include "app/config/settings.h"
#include "app/services/google_client_config.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

const QJsonObject CUSTOM{
    {"installed", QJsonObject{{"client_id", "custom-id.apps.googleusercontent.com"},
                              {"project_id", "shop-backups"},
                              {"auth_uri", "https://accounts.google.com/o/oauth2/auth"},
                              {"token_uri", "https://oauth2.googleapis.com/token"},
                              {"client_secret", "custom-secret"},
                              {"redirect_uris", QJsonArray{"http://localhost"}}}}};

fs::path write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

TEST(GoogleClientConfig, BuiltInClientIsInTheInstalledFormWithTheSettingsEndpoints) {
    const QJsonObject config = default_google_client_config();
    ASSERT_TRUE(config.value("installed").isObject());
    const QJsonObject installed = config.value("installed").toObject();
    for (const char* key : {"client_id", "project_id", "auth_uri", "token_uri",
                            "auth_provider_x509_cert_url", "client_secret", "redirect_uris"}) {
        EXPECT_TRUE(installed.contains(key)) << key;
    }
    EXPECT_EQ(installed.value("auth_uri").toString(), get_settings().GOOGLE_OAUTH_AUTH_URL);
    EXPECT_EQ(installed.value("token_uri").toString(), get_settings().GOOGLE_OAUTH_TOKEN_URL);
    EXPECT_EQ(installed.value("redirect_uris").toArray().size(), 2);
    // The build decides whether there is a built-in client; either way the
    // problem check agrees with it.
    const bool has_client = !installed.value("client_id").toString().isEmpty() &&
                            !installed.value("client_secret").toString().isEmpty();
    EXPECT_EQ(client_config_problem(config).has_value(), !has_client);
}

TEST(GoogleClientConfig, ACustomFileReplacesTheBuiltInOne) {
    const fs::path file = write_file(fs::path(get_settings().BASE_DIR) / "secrets" / "client.json",
                                     QJsonDocument(CUSTOM).toJson().toStdString());
    QString warning = "stale";
    EXPECT_EQ(load_client_config("  " + q(file) + "  ", &warning), CUSTOM);
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_FALSE(client_config_problem(CUSTOM).has_value());

    // A relative path is taken from BASE_DIR, not from wherever the program was started.
    const fs::path started_in = fs::current_path();
    const fs::path elsewhere = fs::path(get_settings().BASE_DIR) / "elsewhere";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    const QJsonObject relative = load_client_config("secrets/client.json", &warning);
    fs::current_path(started_in);
    EXPECT_EQ(relative, CUSTOM);
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();

    EXPECT_EQ(load_client_config("   ", &warning), default_google_client_config());
    EXPECT_TRUE(warning.isEmpty());
}

TEST(GoogleClientConfig, AnUnusableCustomFileFallsBackWithAWarning) {
    const fs::path base = get_settings().BASE_DIR;
    struct Case {
        const char* name;
        fs::path path;
        const char* reason_part;
    };
    const std::vector<Case> cases = {
        {"missing", base / "no-such-client.json", "does not exist"},
        {"not JSON", write_file(base / "broken.json", "{\"installed\": "), ""},
        {"not an object", write_file(base / "array.json", "[1, 2]"), "not a JSON object"},
        {"a folder", base, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString warning;
        EXPECT_EQ(load_client_config(q(c.path), &warning), default_google_client_config());
        const QString prefix = "Could not load custom client config from " + q(c.path) + ": ";
        EXPECT_TRUE(warning.startsWith(prefix)) << warning.toStdString();
        EXPECT_GT(warning.size(), prefix.size());
        EXPECT_TRUE(warning.contains(c.reason_part)) << warning.toStdString();
    }
}

TEST(GoogleClientConfig, ProblemsNameWhatIsMissingAndHowToProvideIt) {
    auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject installed = CUSTOM.value("installed").toObject();
        installed.insert(key, value);
        return QJsonObject{{"installed", installed}};
    };
    for (const QJsonObject& config : {with("client_id", ""), with("client_secret", "  "),
                                      QJsonObject{}, QJsonObject{{"installed", "not an object"}}}) {
        const auto problem = client_config_problem(config);
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->startsWith("No Google OAuth client is configured"));
        EXPECT_TRUE(problem->contains("ORV_GOOGLE_CLIENT_ID"));
        EXPECT_TRUE(problem->contains("custom_client_config_path"));
        EXPECT_TRUE(problem->contains("data/gdrive_backup_config.json"));
    }
    const auto bad_endpoint = client_config_problem(with("token_uri", "file:///etc/passwd"));
    ASSERT_TRUE(bad_endpoint.has_value());
    EXPECT_TRUE(bad_endpoint->contains("token_uri"));

    // Google also hands out clients under "web"; missing endpoints come from the settings.
    const QJsonObject web{{"web", QJsonObject{{"client_id", "w"}, {"client_secret", "s"}}}};
    EXPECT_FALSE(client_config_problem(web).has_value());
    const OAuthClientSettings client = oauth_client_settings(web);
    EXPECT_EQ(client.client_id, "w");
    EXPECT_EQ(client.auth_uri, get_settings().GOOGLE_OAUTH_AUTH_URL);
    EXPECT_EQ(client.token_uri, get_settings().GOOGLE_OAUTH_TOKEN_URL);
}

}  // namespace
}  // namespace orv
