// What a log line may show of a credential.
#include "common/redact.h"

#include <gtest/gtest.h>

namespace redact = korvex::redact;

TEST(Redact, CredentialTags) {
  struct Case {
    const char* tag;
    bool credential;
  } cases[] = {
      {"/sys/network/mail/pass", true},          {"/control/lcd/server/password", true},
      {"/sys/network/udp_rx_password", true},    {"/control/plugwise/server/Password", true},
      {"/sys/network/umts/simpin", true},        {"/control/x/secret_key", true},
      {"/sys/network/mail/user", false},         {"/control/lcd/server/udp_rx_port", false},
      {"/control/passage/name", false},          {"/control/pinmap/pin3", false},
      {"pass", true},                            {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact::is_credential_tag(c.tag), c.credential) << c.tag;
    EXPECT_STREQ(redact::shown_value(c.tag, "v"), c.credential ? "***" : "v") << c.tag;
  }
}

TEST(Redact, UrlPasswordOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://anna:geheim@host:8080/p?q=1", "http://anna:***@host:8080/p?q=1"},
      {"ftp://u:p:q@h/x@y", "ftp://u:***@h/x@y"},
      {"http://anna@host/p", "http://anna@host/p"},
      {"http://host/p?mail=a:b@c", "http://host/p?mail=a:b@c"},
      {"http://host:80/", "http://host:80/"},
      {"no url", "no url"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact::url(c.in), c.out) << c.in;
}
