#include "orvane/ingestion/snowflake_connection.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/errors/errors.hpp"
#include "tests/support/expect_throw.hpp"
#include "tests/support/paths.hpp"

namespace orvane::ingestion {
namespace {

using platform::snowflake::Authenticator;

SnowflakeConnectionConfig read(const platform::settings::Environment& environment) {
  platform::settings::EnvSettings settings("Config", "SF__", environment);
  SnowflakeConnectionConfig config;
  config.read_settings(settings);
  settings.finish();
  return config;
}

std::string problems_of(const platform::settings::Environment& environment) {
  try {
    read(environment);
  } catch (const platform::ValidationError& error) {
    return error.what();
  }
  return "";
}

TEST(SnowflakeConnectionConfig, ReadsEveryFieldIntoConnectionOptions) {
  const SnowflakeConnectionConfig config = read({{"SF__ACCOUNT_ID", "myorg-myacct"},
                                                 {"sf__username", "ana"},
                                                 {"SF__PASSWORD", "pw"},
                                                 {"SF__ROLE", "ANALYST"},
                                                 {"SF__WAREHOUSE", "WH"},
                                                 {"SF__DATABASE", "DB"},
                                                 {"SF__SCHEMA", "PUBLIC"},
                                                 {"SF__HOST", "127.0.0.1"},
                                                 {"SF__PORT", "8443"},
                                                 {"SF__PROTOCOL", "HTTP"},
                                                 {"SF__LOGIN_TIMEOUT", "5"},
                                                 {"SF__REQUEST_TIMEOUT", "2.5"},
                                                 {"SF__STATEMENT_TIMEOUT", "1e300"},
                                                 {"SF__SOMETHING_ELSE", "ignored"}});
  const platform::snowflake::ConnectionOptions options = config.connection_options();
  EXPECT_EQ(options.account, "myorg-myacct");
  EXPECT_EQ(options.user, "ana");
  EXPECT_EQ(options.authenticator, Authenticator::kPassword);
  EXPECT_EQ(options.password, "pw");
  EXPECT_EQ(options.role, "ANALYST");
  EXPECT_EQ(options.warehouse, "WH");
  EXPECT_EQ(options.database, "DB");
  EXPECT_EQ(options.schema, "PUBLIC");
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 8443);
  EXPECT_EQ(options.protocol, "http");
  EXPECT_EQ(options.login_timeout, std::chrono::seconds(5));
  EXPECT_EQ(options.request_timeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(options.statement_timeout, std::chrono::seconds(1'000'000'000));  // capped
}

TEST(SnowflakeConnectionConfig, MapsEachAuthenticationType) {
  auto options = read({{"SF__ACCOUNT_ID", "a"},
                       {"SF__AUTHENTICATION_TYPE", "oauth"},
                       {"SF__OAUTH_TOKEN", "tok"}})
                     .connection_options();
  EXPECT_EQ(options.authenticator, Authenticator::kOAuth);
  EXPECT_EQ(options.token, "tok");
  EXPECT_EQ(options.user, "");

  options = read({{"SF__ACCOUNT_ID", "a"},
                  {"SF__AUTHENTICATION_TYPE", "PROGRAMMATIC_ACCESS_TOKEN"},
                  {"SF__PROGRAMMATIC_ACCESS_TOKEN", "pat"}})
                .connection_options();
  EXPECT_EQ(options.authenticator, Authenticator::kProgrammaticAccessToken);
  EXPECT_EQ(options.token, "pat");

  // A key pasted into one line with "\n" written out gets its line breaks back.
  options =
      read({{"SF__ACCOUNT_ID", "a"},
            {"SF__USERNAME", "u"},
            {"SF__AUTHENTICATION_TYPE", "key_pair"},
            {"SF__PRIVATE_KEY", "-----BEGIN PRIVATE KEY-----\\nAAAA\\n-----END PRIVATE KEY-----"},
            {"SF__PRIVATE_KEY_PASSWORD", "phrase"}})
          .connection_options();
  EXPECT_EQ(options.authenticator, Authenticator::kKeyPair);
  EXPECT_EQ(options.private_key_pem,
            "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----");
  EXPECT_EQ(options.private_key_passphrase, "phrase");
}

TEST(SnowflakeConnectionConfig, ReadsThePrivateKeyFile) {
  osa_test::ScratchDir scratch;
  const auto path = scratch.path() / "key.pem";
  std::ofstream(path) << "PEM TEXT\n";
  auto config = read({{"SF__ACCOUNT_ID", "a"},
                      {"SF__USERNAME", "u"},
                      {"SF__AUTHENTICATION_TYPE", "KEY_PAIR"},
                      {"SF__PRIVATE_KEY_PATH", path.string()}});
  EXPECT_EQ(config.connection_options().private_key_pem, "PEM TEXT\n");
  config.private_key_path = (scratch.path() / "missing.pem").string();
  EXPECT_THROW_MSG(config.connection_options(), platform::ValueError,
                   "Could not read the private key file " + *config.private_key_path);
}

TEST(SnowflakeConnectionConfig, ListsEveryProblemByVariableWithoutSecrets) {
  EXPECT_EQ(problems_of({{"SF__PASSWORD", "hunter2"}, {"SF__PORT", "0"}}),
            "3 validation errors for Config\n"
            "SF__ACCOUNT_ID\n  Field required\n"
            "SF__PORT\n  Input should be between 1 and 65535, got 0\n"
            "SF__USERNAME\n  Field required when authentication_type is 'PASSWORD'");
  EXPECT_EQ(problems_of({{"SF__ACCOUNT_ID", "bad account!"},
                         {"SF__AUTHENTICATION_TYPE", "KEY_PAIR"},
                         {"SF__PRIVATE_KEY", "secret-key"},
                         {"SF__PRIVATE_KEY_PATH", "/k.pem"}}),
            "3 validation errors for Config\n"
            "SF__ACCOUNT_ID\n  Should be an account identifier such as 'myorg-myaccount' or "
            "'xy12345.us-east-1', got 'bad account!'\n"
            "SF__USERNAME\n  Field required when authentication_type is 'KEY_PAIR'\n"
            "SF__PRIVATE_KEY_PATH\n  Give private_key or private_key_path, not both");
  EXPECT_EQ(problems_of({{"SF__ACCOUNT_ID", "a"}, {"SF__AUTHENTICATION_TYPE", "OAUTH"}}),
            "1 validation error for Config\n"
            "SF__OAUTH_TOKEN\n  Field required when authentication_type is 'OAUTH'");
  EXPECT_EQ(problems_of({{"SF__ACCOUNT_ID", "a"}, {"SF__AUTHENTICATION_TYPE", "SSO"}}),
            "1 validation error for Config\n"
            "SF__AUTHENTICATION_TYPE\n  Input should be one of 'PASSWORD', 'KEY_PAIR', 'OAUTH', "
            "'PROGRAMMATIC_ACCESS_TOKEN', got 'SSO'");
}

TEST(SnowflakeConnectionConfig, AcceptsPlainHttpOnlyForALoopbackHost) {
  const platform::settings::Environment base = {{"SF__ACCOUNT_ID", "a"},
                                                {"SF__USERNAME", "u"},
                                                {"SF__PASSWORD", "pw"},
                                                {"SF__PROTOCOL", "http"}};
  for (const std::string host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"}) {
    auto environment = base;
    environment.emplace_back("SF__HOST", host);
    EXPECT_EQ(problems_of(environment), "") << host;
  }
  for (const std::string host : {"", "acct.example.com", "10.0.0.1", "128.0.0.1"}) {
    SCOPED_TRACE(host);
    auto environment = base;
    if (!host.empty()) environment.emplace_back("SF__HOST", host);
    const std::string problems = problems_of(environment);
    EXPECT_TRUE(
        problems.starts_with("1 validation error for Config\nSF__PROTOCOL\n  Input "
                             "should be 'https'; 'http' is accepted only for a "
                             "loopback host"))
        << problems;
    EXPECT_EQ(problems.find("pw"), std::string::npos);
  }
}

TEST(SnowflakeConnectionConfig, RefusesToConnectWithProblems) {
  SnowflakeConnectionConfig config;
  config.account_id = "a";
  config.authentication_type = "PROGRAMMATIC_ACCESS_TOKEN";
  EXPECT_THROW_MSG(config.get_native_connection(), platform::ValidationError,
                   "1 validation error for SnowflakeConnectionConfig\n"
                   "programmatic_access_token\n"
                   "  Field required when authentication_type is 'PROGRAMMATIC_ACCESS_TOKEN'");
}

}  // namespace
}  // namespace orvane::ingestion
