#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "temp_folder.hpp"
#include "web/profile_files.hpp"

namespace {

using qv::testing::read_file;
using qv::testing::TempFolder;
using qv::testing::write_file;

TEST(ProfileFiles, RestoreRewritesPreferencesForEachBrowser) {
  struct Case {
    const char* key;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"chromium", R"({"profile": {"exit_type": "Crashed", "name": "中文"}, "n": 1.5})",
       R"({"profile":{"exit_type":"Normal","name":"中文"},"n":1.5})"},
      {"chrome", R"({"extensions": {"a": 1}, "profile": {}})", R"({"extensions":{"a":1},"profile":{"exit_type":"Normal"}})"},
      {"edge", R"({"profile": {"exit_type": "x"}})",
       R"({"profile":{"exit_type":"Normal"},"extensions":{"ui":{"dev_mode_warning_snooze_end_time":"9223372036854775807"}}})"},
      {"edge", R"({"extensions": {"ui": {"k": 2}, "m": 3}, "profile": {}})",
       R"({"extensions":{"ui":{"k":2,"dev_mode_warning_snooze_end_time":"9223372036854775807"},"m":3},"profile":{"exit_type":"Normal"}})"},
      {"chromium", R"({"partition": {"per_host_zoom_levels": {"a": {"b": 1}}, "o": 1}, "profile": {}})",
       R"({"partition":{"per_host_zoom_levels":{"x":{}},"o":1},"profile":{"exit_type":"Normal"}})"},
      {"chromium", R"({"partition": {"o": 1}, "profile": {}})", R"({"partition":{"o":1},"profile":{"exit_type":"Normal"}})"},
      // Members of an unexpected type are left alone; the profile is still repaired.
      {"edge", R"({"extensions": [1], "profile": {}})", R"({"extensions":[1],"profile":{"exit_type":"Normal"}})"},
      {"edge", R"({"extensions": {"ui": "x"}, "profile": {}})",
       R"({"extensions":{"ui":"x"},"profile":{"exit_type":"Normal"}})"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    write_file(dir / "Preferences", c.before);
    qv::web::restore_profile(dir.path(), c.key, false);
    EXPECT_EQ(read_file(dir / "Preferences"), c.after) << c.before;
  }
}

TEST(ProfileFiles, NothingIsWrittenOrDeletedWhenPreferencesCannotBeRepaired) {
  const char* bad[] = {R"({"no_profile": 1})", "\xef\xbb\xbf{\"profile\": {}}", "{broken", "[1]"};
  for (const char* text : bad) {
    TempFolder dir;
    write_file(dir / "Preferences", text);
    std::filesystem::create_directory(dir / "Sessions");
    write_file(dir / "Sessions/Session_1", "s");
    EXPECT_THROW(qv::web::restore_profile(dir.path(), "chromium", true), qv::core::Error) << text;
    EXPECT_EQ(read_file(dir / "Preferences"), text);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sessions/Session_1"));
  }
  TempFolder empty;
  EXPECT_THROW(qv::web::restore_profile(empty.path(), "chromium", true), qv::core::SystemError);
}

TEST(ProfileFiles, ClearingTheSessionDeletesItsFilesButKeepsSubFolders) {
  for (bool clear : {false, true}) {
    TempFolder dir;
    write_file(dir / "Preferences", R"({"profile": {}})");
    std::filesystem::create_directories(dir / "Sessions/keep");
    write_file(dir / "Sessions/Session_1", "a");
    write_file(dir / "Sessions/Tabs_2", "b");
    write_file(dir / "Sessions/keep/inner", "c");
    qv::web::restore_profile(dir.path(), "chromium", clear);
    EXPECT_EQ(std::filesystem::exists(dir / "Sessions/Session_1"), !clear);
    EXPECT_EQ(std::filesystem::exists(dir / "Sessions/Tabs_2"), !clear);
    EXPECT_TRUE(std::filesystem::exists(dir / "Sessions/keep/inner"));
  }
}

TEST(ProfileFiles, ReadJsonFileReportsMissingFilesAsSystemErrors) {
  TempFolder dir;
  EXPECT_THROW(qv::web::read_json_file(dir / "none"), qv::core::SystemError);
  write_file(dir / "p", R"({"download": {"default_directory": "/x"}})");
  EXPECT_EQ(qv::web::read_json_file(dir / "p")["download"]["default_directory"], "/x");
}

}  // namespace
