#include <gtest/gtest.h>

#include "app/config/settings.h"
#include "app/database/database_error.h"
#include "app/database/models/audit_log.h"
#include "app/database/record_mapping.h"
#include "app/services/auth_service.h"
#include "app/services/validation_error.h"
#include "app/utils/audit_context.h"
#include "app/utils/clock.h"
#include "app/utils/logger.h"
#include "support/database_test.h"

namespace orv {
namespace {

class AuthServiceTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        make_company("Acme");
        AuthService auth(session());
        admin_ = auth.create_super_admin("admin", "admin@acme.in", "secret123", "The Admin");
    }
    void TearDown() override {
        AuditContext::clear();
        DatabaseTest::TearDown();
    }
    std::int64_t count(const std::string& sql, const DbParams& p = {}) {
        return value_as_int(other_session().scalar(sql, p)).value_or(-1);
    }
    std::int64_t role_id(const QString& name) {
        return value_as_int(other_session().scalar("SELECT id FROM roles WHERE name = ?", {name}))
            .value_or(0);
    }
    User add_user(const QString& name, std::vector<std::int64_t> roles = {},
                  bool superuser = false) {
        AuthService auth(session());
        User u = auth.create_user({.username = name,
                                   .email = name + "@acme.in",
                                   .password = "pass1234",
                                   .full_name = name,
                                   .role_ids = roles,
                                   .is_superuser = superuser});
        session().commit();
        return u;
    }
    User admin_;
};

TEST_F(AuthServiceTest, SeedingCreatesTheCatalogueAndRolesOnce) {
    AuthService auth(session());
    auth.seed_permissions();
    auth.seed_permissions();
    session().commit();
    EXPECT_EQ(count("SELECT count(*) FROM permissions"), 23);
    EXPECT_EQ(count("SELECT count(DISTINCT code) FROM permissions"), 23);
    EXPECT_EQ(other_session().scalar("SELECT code FROM permissions ORDER BY id LIMIT 1"),
              DbValue(QString("sales.view")));
    const std::pair<const char*, int> sets[] = {
        {"Super Admin", 23},     {"Administrator", 23},    {"Accountant", 11}, {"Sales Manager", 8},
        {"Purchase Manager", 8}, {"Inventory Manager", 6}, {"Cashier", 3},     {"Viewer", 5}};
    for (const auto& [name, n] : sets) {
        SCOPED_TRACE(name);
        EXPECT_EQ(count("SELECT count(*) FROM role_permissions WHERE role_id = ?", {role_id(name)}),
                  n);
        EXPECT_EQ(count("SELECT is_system FROM roles WHERE name = ?", {QString(name)}), 1);
    }
    EXPECT_EQ(count("SELECT count(*) FROM roles"), 8);
}

TEST_F(AuthServiceTest, TheFirstAdministratorIsDurableOnItsOwnButJoinsAnOpenUnit) {
    EXPECT_FALSE(session().in_transaction());
    EXPECT_EQ(count("SELECT is_superuser FROM users WHERE username = 'admin'"), 1);
    const auto row = select_first<AuditLog>(other_session(), "WHERE module = 'Users'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->details, QString("Super Admin Created"));
    EXPECT_EQ(row->user_name, QString("admin"));
    EXPECT_TRUE(AuthService::verify_password("secret123", admin_.password_hash));
    EXPECT_TRUE(admin_.password_hash.startsWith("$argon2id$v=19$"));

    // Inside a larger unit (the first-run wizard) a rollback takes it away again.
    {
        WriteUnit larger(session());
        AuthService(session()).create_super_admin("second", "second@acme.in", "secret123",
                                                  "Second");
        EXPECT_TRUE(session().in_transaction());
    }  // left uncommitted: rolled back
    EXPECT_EQ(count("SELECT count(*) FROM users"), 1);
}

TEST_F(AuthServiceTest, LoginOutcomes) {
    add_user("Asha");
    AuthService(session()).toggle_user_status(add_user("gone").id, false);
    session().commit();
    struct Case {
        const char* user;
        const char* password;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"Asha", "pass1234", true, nullptr},
        {"Asha@acme.in", "pass1234", true, nullptr},  // by e-mail
        {"Asha", "pass12345", false, "Invalid username or password."},
        {"asha", "pass1234", false, "Invalid username or password."},  // names are case-sensitive
        {"nobody", "pass1234", false, "Invalid username or password."},
        {"", "", false, "Invalid username or password."},
        {"gone", "wrong", false, "Account is disabled. Please contact administrator."},
        {"gone", "pass1234", false, "Account is disabled. Please contact administrator."},
    };
    const auto audits_before = count("SELECT count(*) FROM audit_logs");
    // Each case after the wait that the one before may have caused.
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 1), 9));
    ClockOverride fixed(clock);
    int successes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        clock->advance(std::chrono::minutes(1));
        const AuthResult r = AuthService(session()).authenticate(c.user, c.password);
        EXPECT_EQ(r.success, c.ok);
        EXPECT_FALSE(session().in_transaction());
        if (c.ok) {
            ++successes;
            ASSERT_TRUE(r.token && r.user);
            EXPECT_EQ(r.token->size(), 36);
            EXPECT_EQ(*r.token, r.token->toLower());
            EXPECT_EQ(r.user->username, "Asha");
            EXPECT_FALSE(r.error.has_value());
            // The table keeps a digest of the token, never the token.
            EXPECT_EQ(
                count("SELECT count(*) FROM user_sessions WHERE session_token = ?", {*r.token}), 0);
            EXPECT_EQ(count("SELECT count(*) FROM user_sessions WHERE session_token = ?",
                            {AuthService::token_digest(*r.token)}),
                      1);
            EXPECT_EQ(AuditContext::current()->user_name, "Asha");
        } else {
            EXPECT_EQ(r.error, QString(c.error));
            EXPECT_FALSE(r.token.has_value());
        }
    }
    // Each success writes one session row and one audit entry, each failure an audit entry.
    EXPECT_EQ(count("SELECT count(*) FROM user_sessions"), successes);
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs WHERE action = 'Login'"), successes);
    EXPECT_EQ(count("SELECT count(*) FROM audit_logs"), audits_before + std::size(cases));
    EXPECT_EQ(
        count("SELECT count(*) FROM users WHERE username = 'Asha' AND last_login IS NOT NULL"), 1);
}

TEST_F(AuthServiceTest, EachFailedSignInIsRecordedAndTheNextWaitsLongerEvenAfterARestart) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 1), 9));
    ClockOverride fixed(clock);
    auto failures = [this](const char* name) {
        return count(
            "SELECT count(*) FROM audit_logs WHERE action = 'Login Failed' AND "
            "module = 'Auth' AND user_name = ?",
            {QString(name)});
    };

    // Each failure doubles the wait, up to half a minute.
    const int waits[] = {1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        SCOPED_TRACE(i);
        const AuthResult r = AuthService(session()).authenticate("admin", "wrong");
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.error, QString("Invalid username or password."));
        EXPECT_EQ(r.retry_after_seconds, waits[i]);
        EXPECT_EQ(failures("admin"), std::int64_t(i + 1));

        // During the wait even the right password is refused, unchecked and unrecorded;
        // so is the name in other letter case.
        clock->advance(std::chrono::milliseconds(waits[i] * 1000 - 1));
        for (const char* name : {"admin", "ADMIN"}) {
            const AuthResult early = AuthService(session()).authenticate(name, "secret123");
            EXPECT_FALSE(early.success);
            EXPECT_EQ(early.retry_after_seconds, 1);
            EXPECT_EQ(early.error, QString("Too many failed sign-ins. Try again in 1 s."));
        }
        EXPECT_EQ(failures("admin"), std::int64_t(i + 1));
        clock->advance(std::chrono::milliseconds(1));
    }
    const auto row =
        select_first<AuditLog>(other_session(), "WHERE action = 'Login Failed' ORDER BY id DESC");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->record_id, QString::number(admin_.id));
    EXPECT_EQ(row->details, QString("Failed Login: wrong password (failure 7 in a row)"));
    flush_logging();
    const std::string log = test::read_file(get_settings().LOG_DIR() / "application.log");
    EXPECT_NE(log.find("Failed sign-in for user name 'admin': wrong password (failure 7 in a row; "
                       "next try in 30 s)"),
              std::string::npos);

    // The count is kept in the books: a new start (another session) still waits.
    const AuthResult r = AuthService(other_session()).authenticate("admin", "wrong");
    EXPECT_EQ(r.retry_after_seconds, 30);
    EXPECT_EQ(failures("admin"), 8);

    // A success ends the run of failures.
    clock->advance(std::chrono::seconds(30));
    EXPECT_TRUE(AuthService(session()).authenticate("admin", "secret123").success);
    EXPECT_EQ(AuthService(session()).authenticate("admin", "wrong").retry_after_seconds, 1);

    // Names nobody has are counted too, and a typed name never breaks a log line.
    const AuthResult ghost = AuthService(session()).authenticate("gh\nost", "x");
    EXPECT_EQ(ghost.retry_after_seconds, 1);
    EXPECT_EQ(failures("gh?ost"), 1);
    flush_logging();
    EXPECT_NE(test::read_file(get_settings().LOG_DIR() / "audit.log")
                  .find("User='gh?ost' | Module='Auth' | Action='Login Failed' | Record='' | "
                        "Failed Login: unknown user name (failure 1 in a row)\n"),
              std::string::npos);
}

TEST_F(AuthServiceTest, SessionsExpireAfterTheIdleTimeoutAndEndAtLogout) {
    auto clock = std::make_shared<FixedClock>(DateTime(Date(2026, 12, 1), 9));
    ClockOverride fixed(clock);
    const auto login = AuthService(session()).authenticate("admin", "secret123");
    ASSERT_TRUE(login.success);
    const QString token = *login.token;

    clock->advance(std::chrono::minutes(119));
    EXPECT_TRUE(AuthService(session()).validate_session(token));  // and refreshes last_active
    EXPECT_FALSE(session().in_transaction());
    clock->advance(std::chrono::minutes(120));
    EXPECT_TRUE(AuthService(session()).validate_session(token));  // exactly the timeout: still on
    clock->advance(std::chrono::minutes(121));
    EXPECT_FALSE(AuthService(session()).validate_session(token));
    EXPECT_EQ(count("SELECT is_active FROM user_sessions"), 0);
    EXPECT_FALSE(AuthService(session()).validate_session(""));

    const auto second = AuthService(session()).authenticate("admin", "secret123");
    AuthService(session()).logout(*second.token);
    EXPECT_FALSE(session().in_transaction());
    EXPECT_FALSE(AuthService(session()).validate_session(*second.token));
    EXPECT_FALSE(AuditContext::current().has_value());
    const auto row = select_first<AuditLog>(other_session(), "WHERE action = 'Logout'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->user_name, QString("admin"));
    AuthService(session()).logout("not-a-token");  // nothing happens

    // A session of a user who has since been disabled is over.
    const auto third = AuthService(session()).authenticate("admin", "secret123");
    add_user("backup", {}, true);
    AuthService(session()).toggle_user_status(admin_.id, false);
    session().commit();
    EXPECT_FALSE(AuthService(session()).validate_session(*third.token));
}

TEST_F(AuthServiceTest, PermissionsFollowRolesAndSuperusersPassEverything) {
    const User viewer = add_user("viewer", {role_id("Viewer")});
    const User plain = add_user("plain", {999});  // unknown role ids are ignored: no roles
    const User boss = add_user("boss", {role_id("Super Admin")});
    const User accountant = add_user("acct");  // no roles given: Accountant
    AuthService auth(session());
    const std::tuple<const User*, const char*, bool> cases[] = {
        {&admin_, "backup.manage", true},     {&viewer, "reports.view", true},
        {&viewer, "sales.create", false},     {&plain, "sales.view", false},
        {&boss, "users.manage", true},        {&accountant, "audit.view", true},
        {&accountant, "users.manage", false},
    };
    for (const auto& [user, code, expected] : cases) {
        SCOPED_TRACE(user->username.toStdString() + " " + code);
        EXPECT_EQ(auth.has_permission(*user, code), expected);
    }
    EXPECT_EQ(auth.role_names(accountant.id), QStringList{"Accountant"});
}

TEST_F(AuthServiceTest, TheLastActiveSuperuserCannotBeRemoved) {
    AuthService auth(session());
    const auto refused = [&](auto action, const char* message) {
        try {
            action();
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), message);
        }
        session().rollback();
    };
    const UserChanges demote{.full_name = "A", .email = "admin@acme.in", .is_superuser = false};
    const UserChanges disable{
        .full_name = "A", .email = "admin@acme.in", .is_superuser = true, .is_active = false};
    refused([&] { auth.delete_user(admin_.id); },
            "Cannot delete the only Super Admin in the system.");
    refused([&] { auth.toggle_user_status(admin_.id, false); },
            "Cannot deactivate the only active Super Admin.");
    refused([&] { auth.update_user(admin_.id, demote); },
            "Cannot remove Super Admin rights from the only active Super Admin.");
    refused([&] { auth.update_user(admin_.id, disable); },
            "Cannot deactivate the only active Super Admin.");

    // An inactive superuser is not a way back in.
    const User idle = add_user("idle", {}, true);
    auth.toggle_user_status(idle.id, false);
    session().commit();
    refused([&] { auth.delete_user(admin_.id); },
            "Cannot delete the only Super Admin in the system.");

    // With a second active superuser each action is allowed.
    const User other = add_user("other", {}, true);
    EXPECT_NO_THROW(auth.toggle_user_status(admin_.id, false));
    EXPECT_NO_THROW(auth.toggle_user_status(admin_.id, true));
    EXPECT_NO_THROW(auth.delete_user(admin_.id));
    session().commit();
    EXPECT_EQ(count("SELECT is_deleted FROM users WHERE id = ?", {admin_.id}), 1);
    refused([&] { auth.toggle_user_status(other.id, false); },
            "Cannot deactivate the only active Super Admin.");
}

TEST_F(AuthServiceTest, UserAdministrationMessagesAndRules) {
    AuthService auth(session());
    const User bob = add_user("bob");
    const auto expect_error = [&](auto action, const QString& message) {
        try {
            action();
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), message);
        }
        session().rollback();
    };
    expect_error(
        [&] {
            auth.create_user(
                {.username = "bob", .email = "x@y.z", .password = "p", .full_name = "B"});
        },
        "Username 'bob' already exists.");
    expect_error(
        [&] {
            auth.create_user(
                {.username = "rob", .email = "bob@acme.in", .password = "p", .full_name = "B"});
        },
        "Email 'bob@acme.in' is already registered.");
    expect_error([&] { auth.delete_user(4242); }, "User not found.");
    expect_error([&] { auth.change_my_password(bob.id, "wrong", "abcdef"); },
                 "Current password is incorrect.");
    expect_error([&] { auth.change_my_password(bob.id, "pass1234", "abcde"); },
                 "New password must be at least 6 characters.");
    expect_error([&] { auth.update_my_profile(bob.id, "Bob", " admin@acme.in "); },
                 "Email 'admin@acme.in' is already in use by another user.");

    EXPECT_TRUE(auth.change_my_password(bob.id, "pass1234", "abcdef"));
    session().commit();
    const auto hash = [&] {
        return other_session().scalar("SELECT password_hash FROM users WHERE id = ?", {bob.id});
    };
    EXPECT_FALSE(AuthService::verify_password("pass1234", value_as_text(hash()).value()));
    EXPECT_TRUE(AuthService::verify_password("abcdef", value_as_text(hash()).value()));

    // A blank new password keeps the hash; an empty role list removes the roles.
    const auto before = hash();
    auth.update_user(bob.id, {.full_name = "Bob B",
                              .email = "bob@acme.in",
                              .role_ids = std::vector<std::int64_t>{},
                              .new_password = "   "});
    session().commit();
    EXPECT_EQ(hash(), before);
    EXPECT_TRUE(auth.role_names(bob.id).isEmpty());

    const User me = auth.update_my_profile(bob.id, "  Bob  ", " bob2@acme.in ", QString("  "));
    session().commit();
    EXPECT_EQ(me.full_name, "Bob");
    EXPECT_EQ(me.email, "bob2@acme.in");
    EXPECT_FALSE(me.phone.has_value());

    // A soft-deleted user's name passes the check and then meets the unique index.
    auth.delete_user(bob.id);
    session().commit();
    EXPECT_THROW(
        auth.create_user(
            {.username = "bob", .email = "new@acme.in", .password = "p", .full_name = "B"}),
        IntegrityError);
    session().rollback();

    const auto created = select_first<AuditLog>(
        other_session(), "WHERE action = 'Create' AND record_id = ?", {QString::number(bob.id)});
    EXPECT_EQ(created->details, QString("Created User 'bob' (Superuser: False)"));
    EXPECT_EQ(auth.list_users().size(), 1u);  // admin; bob is deleted
}

TEST_F(AuthServiceTest, StoredHashesThatAreNotOursNeverVerify) {
    const char* stored[] = {
        "",
        "garbage",
        "$argon2id$v=19$m=abc,t=1,p=1$c2FsdA$aGFzaA",
        "$2b$12$abcdefghijklmnopqrstuuN0Pv2ti0oP5sfE1sQ4rIH4HO6RkOWC",
        "$argon2id$v=19$m=256,t=1,p=1$AAAAAAAAAAAAAAAAAAAAAA$",
    };
    for (const char* s : stored) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(AuthService::verify_password("secret123", s));
    }
    // Hashes made with other costs keep verifying: the string carries them.
    EXPECT_TRUE(AuthService::verify_password("secret123", admin_.password_hash));
    EXPECT_FALSE(AuthService::verify_password("Secret123", admin_.password_hash));
}

}  // namespace
}  // namespace orv
