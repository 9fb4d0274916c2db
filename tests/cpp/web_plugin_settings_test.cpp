/*
 * Checks where the plugin's settings live, which endpoint is read from them, and how its key pairs
 * are made and loaded again. Files are written into temporary folders and given exact permission
 * bits, because both the settings reader and the key loader refuse a file that others can write. A
 * settings file that does not exist is no error and yields defaults, and keys that do not exist
 * are created.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "temp_folder.hpp"
#include "web/curve_keys.hpp"
#include "web/plugin_settings.hpp"

namespace {

using qv::testing::TempFolder;
using qv::testing::write_file;

TEST(PluginSettings, OnlyLoopbackAddressesAreLocal) {
  // Any address that starts with 127 counts, not just 127.0.0.1.
  for (const char* ip : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(qv::web::is_loopback(ip)) << ip;
  // The last entry ends in a space: the text is taken as it stands, not trimmed. The empty text is
  // not local either.
  for (const char* ip : {"0.0.0.0", "10.0.0.1", "128.0.0.1", "::", "192.168.1.1", "example.com", "", "127.0.0.1 "})
    EXPECT_FALSE(qv::web::is_loopback(ip)) << ip;
}

TEST(PluginSettings, EndpointFromTheConfigSectionWithDefaults) {
  TempFolder dir;
  const auto path = dir / "qvChrome.ini";
  // The port under [other] must not be picked up, the comment line is skipped, and the quotes
  // round 5555 are not part of the value.
  write_file(path, "[other]\nport = 1\n[config]\n; comment\nip = 127.0.0.2\nport = \"5555\"\nzmqTimeOut = 3\n");
  ::chmod(path.c_str(), 0600);
  const auto ep = qv::web::read_endpoint(path);
  EXPECT_EQ(ep.ip, "127.0.0.2");
  EXPECT_EQ(ep.port, "5555");
  const auto missing = qv::web::read_endpoint(dir / "none.ini");
  EXPECT_EQ(missing.ip, "127.0.0.1");
  EXPECT_EQ(missing.port, "49368");
}

TEST(PluginSettings, AFileOthersCanWriteIsNotTrusted) {
  TempFolder dir;
  const auto path = dir / "qvChrome.ini";
  write_file(path, "[config]\nip = 127.0.0.1\n");
  // Others may read the file, and the owner need not be able to write it; only the write bits of
  // group and others (022) count.
  for (mode_t mode : {0600, 0644, 0400}) {
    ::chmod(path.c_str(), mode);
    EXPECT_NO_THROW(qv::web::check_private_file(path)) << mode;
  }
  // Group write, others' write, then both. A failure prints the mode in decimal, so 0620 shows as
  // 400.
  for (mode_t mode : {0620, 0602, 0666}) {
    ::chmod(path.c_str(), mode);
    EXPECT_THROW(qv::web::check_private_file(path), qv::core::Error) << mode;
    EXPECT_THROW(qv::web::read_endpoint(path), qv::core::Error) << mode;
  }
  // A file that does not exist passes, in line with the defaults that read_endpoint gives for one.
  EXPECT_NO_THROW(qv::web::check_private_file(dir / "missing.ini"));
}

TEST(PluginSettings, TheFolderFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the text that getenv returned; afterwards the old
  // pointer is only tested for null.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/somewhere", 1);
  EXPECT_EQ(qv::web::settings_path(), "/tmp/somewhere/qvrpa-plugin/qvChrome/qvChrome.ini");
  // A relative value is not a base folder: the home folder's .config is.
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(qv::web::plugin_folder(), std::string(std::getenv("HOME")) + "/.config/qvrpa-plugin/qvChrome");
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(CurveKeys, MadeOnceInUserOnlyFilesAndReadBackTheSame) {
  TempFolder dir;
  const auto folder = dir / "a/b";
  const auto first = qv::web::load_or_create_keys(folder);
  EXPECT_EQ(first.server.public_key.size(), 40u);
  EXPECT_EQ(first.client.secret_key.size(), 40u);
  EXPECT_NE(first.server.public_key, first.client.public_key);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "/client.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Equal keys on the second call show that they came from the files and were not made anew.
  const auto again = qv::web::load_or_create_keys(folder);
  EXPECT_EQ(again.server.secret_key, first.server.secret_key);
  EXPECT_EQ(again.client.public_key, first.client.public_key);
}

TEST(CurveKeys, KeyFilesOthersCanWriteOrThatAreBrokenAreRefused) {
  TempFolder dir;
  qv::web::load_or_create_keys(dir.path());
  ::chmod((dir / "host.key").c_str(), 0622);
  // The key itself is still good here, so the mode alone must cause the refusal.
  EXPECT_THROW(qv::web::load_or_create_keys(dir.path()), qv::core::Error);
  ::chmod((dir / "host.key").c_str(), 0600);
  // The host key's mode has been put right first, which leaves the cut-short client key as the
  // only cause.
  write_file(dir / "client.key", "short\n");
  EXPECT_THROW(qv::web::load_or_create_keys(dir.path()), qv::core::Error);
}

}  // namespace
