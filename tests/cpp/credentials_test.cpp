// Runs against the session's Secret Service (the virtual desktop's keyring).
#include "secrets/credentials.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

namespace qv::secrets {
namespace {

// The process id keeps test runs going on at the same time from touching each other's entries in
// the shared keyring.
std::string unique_name(const char* what) { return std::string("qv cpp ") + what + " " + std::to_string(::getpid()); }

TEST(Credentials, StoreLookupDelete) {
  const std::string name = unique_name("round trip");
  // The explicit length 3 keeps the two null bytes, which a plain literal would lose. They test
  // that trailing nulls are gone when the password is read back as a single p.
  store_credential(name, CredentialKind::Normal, Persistence::LocalComputer, {"u", std::string("p\0\0", 3), "c"});
  auto found = lookup_credential(name, CredentialKind::Normal);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->username, "u");
  EXPECT_EQ(found->password, "p");
  EXPECT_EQ(found->comment, "c");
  // The kind is part of the key, so the same name under another kind finds nothing.
  EXPECT_FALSE(lookup_credential(name, CredentialKind::Windows));
  EXPECT_TRUE(delete_credential(name, CredentialKind::Normal));
  // Deleting an absent entry returns false and does not throw.
  EXPECT_FALSE(delete_credential(name, CredentialKind::Normal));
  EXPECT_FALSE(lookup_credential(name, CredentialKind::Normal));
}

TEST(Credentials, ASecretOfAnotherFormIsUndecodableAndShowsNothingOfIt) {
  const std::string name = unique_name("foreign");
  // Writes past store_credential, so the attribute names and the kind text must match those the
  // lookup uses, or the entry would not be found.
  const SecretSchema schema = {"org.qvrpa.Credential",
                               SECRET_SCHEMA_NONE,
                               {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                               0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "foreign", "hunter2 not json",
                                         nullptr, &error, "target", name.c_str(), "kind", "normal", nullptr))
      << (error ? error->message : "");
  try {
    lookup_credential(name, CredentialKind::Normal);
    ADD_FAILURE() << "no error";
  } catch (const UndecodableCredential& e) {
    // The error text may reach a log, so it must not carry a piece of the secret.
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
  }
  // Deletion works without decoding the secret, and leaves the keyring without the test entry.
  EXPECT_TRUE(delete_credential(name, CredentialKind::Normal));
}

}  // namespace
}  // namespace qv::secrets
