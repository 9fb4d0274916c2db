/*
 * Checks how a browser's user data folder is found from its switch and its environment, and how
 * that switch is read from a command line. A switch with a value comes first, then
 * CHROME_USER_DATA_DIR, CHROME_CONFIG_HOME, XDG_CONFIG_HOME, HOME and TMPDIR, with /tmp last.
 * Variables and current folder are handed in, so the results don't depend on where the tests run.
 */
#include "web/browser_locations.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/errors.hpp"

namespace qv::web {
namespace {

// Each case as the browser itself settled it, started with that switch, in
// that environment and current folder ("/cwd").
TEST(BrowserLocations, TheUserDataFolderIsSettledAsTheBrowserSettlesIt) {
  using Variables = std::map<std::string, std::string>;
  // An empty `what` continues the row above; the expected folder in the trace still tells the rows
  // apart.
  struct Case {
    const char* what;
    // nullopt is no switch and "" a switch without a value. Both leave the choice to the
    // environment.
    std::optional<std::string> user_data_switch;
    Variables variables;
    std::string folder;
    std::string key = "chromium";
  };
  // HOME is set as well, so /x/chromium also shows that XDG_CONFIG_HOME goes before /h/.config.
  const Variables xdg{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}};
  // Empty values differ: an empty CHROME_CONFIG_HOME counts as the current folder (/cwd/chromium),
  // while an empty XDG_CONFIG_HOME is passed over for HOME.
  const Case cases[] = {
      {"the standard folder", std::nullopt, xdg, "/x/chromium"},
      {"Chrome's and Edge's", std::nullopt, xdg, "/x/google-chrome", "chrome"},
      {"", std::nullopt, xdg, "/x/microsoft-edge", "edge"},
      {"CHROME_CONFIG_HOME before XDG_CONFIG_HOME", std::nullopt,
       {{"CHROME_CONFIG_HOME", "/c"}, {"XDG_CONFIG_HOME", "/x"}}, "/c/chromium"},
      {"", std::nullopt, {{"CHROME_CONFIG_HOME", "/c/"}}, "/c/chromium"},
      {"an empty CHROME_CONFIG_HOME", std::nullopt, {{"CHROME_CONFIG_HOME", ""}, {"XDG_CONFIG_HOME", "/x"}},
       "/cwd/chromium"},
      {"a CHROME_CONFIG_HOME that is not UTF-8", std::nullopt, {{"CHROME_CONFIG_HOME", "/\xff"}, {"HOME", "/h"}},
       "/h/.config/chromium"},
      {"a switch", "/u", xdg, "/u"},
      {"", "/u//", xdg, "/u"},
      {"a bare switch", "", xdg, "/x/chromium"},
      {"a relative switch", "u", xdg, "/cwd/u"},
      {"a relative XDG_CONFIG_HOME", std::nullopt, {{"XDG_CONFIG_HOME", "rel/"}}, "/cwd/rel/chromium"},
      {"an empty XDG_CONFIG_HOME", std::nullopt, {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h/"}}, "/h/.config/chromium"},
      {"a relative HOME", std::nullopt, {{"HOME", "home"}}, "/cwd/home/.config/chromium"},
      {"no HOME", std::nullopt, {{"TMPDIR", "/t"}}, "/t/.config/chromium"},
      {"", std::nullopt, {{"HOME", ""}, {"TMPDIR", "/t"}}, "/t/.config/chromium"},
      {"", std::nullopt, {}, "/tmp/.config/chromium"},
      {"CHROME_USER_DATA_DIR without a switch", std::nullopt,
       {{"CHROME_USER_DATA_DIR", "/y"}, {"CHROME_CONFIG_HOME", "/c"}}, "/y"},
      {"", "", {{"CHROME_USER_DATA_DIR", "/y"}}, "/y"},
      {"", "/u", {{"CHROME_USER_DATA_DIR", "/y"}}, "/u"},
      {"", std::nullopt, {{"CHROME_USER_DATA_DIR", "y"}}, "/cwd/y"},
      {"", std::nullopt, {{"CHROME_USER_DATA_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}}, "/x/chromium"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.folder);
    // Keeps a variable set to nothing ("") apart from one not set (nullopt), which the
    // CHROME_CONFIG_HOME rows depend on.
    const Environment environment = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(user_data_folder(c.key, c.user_data_switch, environment, "/cwd"), c.folder);
  }
  // An unknown key is refused even where the switch alone would settle the folder.
  EXPECT_THROW(user_data_folder("other", "/u", [](const char*) { return std::nullopt; }, "/cwd"),
               core::InvalidArgument);
}

TEST(BrowserLocations, TheLastUserDataSwitchCounts) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> value;
  };
  // The first argument is the program and is not read. One or two dashes make a switch, three
  // don't, and "--" ends the switches. A value must follow "=", so "--user-data-dir", "/a" gives
  // "", and a later empty switch still overrides an earlier "/a".
  const Case cases[] = {
      {{"browser"}, std::nullopt},
      {{"browser", "--user-data-dir=/a"}, "/a"},
      {{"browser", "-user-data-dir=/a=b"}, "/a=b"},
      {{"browser", "--user-data-dir=/a", "--user-data-dir"}, ""},
      {{"browser", "--user-data-dir=/a", "--user-data-dir="}, ""},
      {{"browser", "--user-data-dir", "/a"}, ""},
      {{"browser", "--user-data-dir=/a", "x", "--user-data-dir=/b"}, "/b"},
      {{"browser", "--user-data-dir=/a", "--", "--user-data-dir=/b"}, "/a"},
      {{"browser", "---user-data-dir=/a", "--user-data-dirs=/b", "user-data-dir=/c"}, std::nullopt},
      {{"--user-data-dir=/a"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(user_data_switch(c.args), c.value) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace qv::web
