// The addresses that the browser is started on: which it opens for certain,
// and whether the address that a tab shows, as the browser writes it, is the
// one asked for.
#include "web/start_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::web {
namespace {

TEST(StartAddress, WebAddressesAndTextWithoutASchemeOpenAtStart) {
  struct Case {
    std::string address;
    std::string scheme;
    bool opens;
  };
  const std::vector<Case> cases{
      {"http://127.0.0.1:8000/a.html", "http", true},
      {"HTTPS://example.com", "https", true},
      {"file:///tmp/a.html", "file", true},
      {" https://example.com ", "https", true},
      {"example.com/a.html", "", true},
      {"localhost:8000/a.html", "", true},
      {"/tmp/a.html", "", true},
      {"chrome://settings/downloads", "chrome", false},
      {"Chrome://version", "chrome", false},
      {"about:blank", "about", false},
      {"data:text/html,<p>x</p>", "data", false},
      {"view-source:http://example.com/", "view-source", false},
      {"javascript:alert(1)", "javascript", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(address_scheme(c.address), c.scheme);
    EXPECT_EQ(opens_at_start(c.address), c.opens);
  }
}

TEST(StartAddress, ATabShowsTheAddressAskedForAsTheBrowserWritesIt) {
  struct Case {
    std::string shown;
    std::string asked;
    bool same;
  };
  const std::vector<Case> cases{
      {"chrome://settings/downloads", "chrome://settings/downloads", true},
      {"chrome://version/", "chrome://version", true},
      {"chrome://version/", "CHROME://Version", true},
      {"chrome://version/?x=1", "chrome://version?x=1", true},
      {"about:blank", "about:blank", true},
      {"about:blank", " about:blank ", true},
      {"data:text/html,<p>x</p>", "data:text/html,<p>x</p>", true},
      // What the browser shows for an address given at its start that it dropped.
      {"chrome://new-tab-page-third-party/", "chrome://settings/downloads", false},
      {"chrome://newtab/", "chrome://version", false},
      {"chrome://settings/", "chrome://settings/downloads", false},
      {"chrome://settings/Downloads", "chrome://settings/downloads", false},
      // A tab without an address yet shows none.
      {"", "", false},
      {"", "about:blank", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.shown + "\" for \"" + c.asked + "\"");
    EXPECT_EQ(shows_address(c.shown, c.asked), c.same);
  }
}

}  // namespace
}  // namespace qv::web
