// What a URL looks like once it may be shown.
#include "platform/text/redact.hpp"

#include <gtest/gtest.h>

namespace {

using platform::text::without_user_info;

TEST(WithoutUserInfo, DropsUserAndPasswordOfTheAuthorityOnly) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://user:pass@host/v1", "http://host/v1"},
      {"https://user:p%40ss@llm.example.com:8443/v1/", "https://llm.example.com:8443/v1/"},
      {"postgresql://u:p@db/mlflow", "postgresql://db/mlflow"},
      {"http://user:p@ss@host", "http://host"},  // an unescaped "@" in the password
      {"https://token@host?x=1", "https://host?x=1"},
      {"user:pass@host/v1", "host/v1"},  // no scheme: a client guesses http://
      // An "@" past the authority is no user information.
      {"https://host/path@x?q=a@b#c@d", "https://host/path@x?q=a@b#c@d"},
      {"http://host?mail=a@b", "http://host?mail=a@b"},
      {"https://host:443", "https://host:443"},
      {"/tmp/a@b/mlruns", "/tmp/a@b/mlruns"},
      {"databricks", "databricks"},
      {"", ""},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(without_user_info(test_case.url), test_case.shown) << test_case.url;
  }
}

}  // namespace
