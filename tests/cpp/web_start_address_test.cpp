// The addresses that the browser is started on: how it is given them, which
// it opens for certain, and whether the address that a tab shows, as the
// browser writes it, is the one asked for.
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
      {"LocalHost:8000", "", true},
      {"127.0.0.1:8000/a.html", "", true},
      {"example.com:8080?q=1", "", true},
      {"/tmp/a.html", "", true},
      // Schemes with digits after their ":", and a name without a "." that
      // may be a scheme or a host.
      {"tel:123456", "tel", false},
      {"javascript:1", "javascript", false},
      {"mailto:123@example.com", "mailto", false},
      {"sms:5551234/", "sms", false},
      {"myhost:8000/a.html", "myhost", false},
      {"example.com:80a/", "example.com", false},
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

TEST(StartAddress, AHostAndItsPortAreGivenAsTheAddressBarOpensThem) {
  struct Case {
    std::string address;
    std::string given;
  };
  const std::vector<Case> cases{
      {"localhost:8000/a.html", "http://localhost:8000/a.html"},
      {" localhost:8000 ", "http://localhost:8000"},
      {"127.0.0.1:8000/a.html", "http://127.0.0.1:8000/a.html"},
      {"example.com:8080?q=1", "http://example.com:8080?q=1"},
      {"http://localhost:8000/a.html", "http://localhost:8000/a.html"},
      {"example.com/a.html", "example.com/a.html"},
      {"tel:123456", "tel:123456"},
      {"chrome://version", "chrome://version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(start_address(c.address), c.given);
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
      // What the browser escapes.
      {"data:text/html,<b>Gr%C3%BC%C3%9Fe %C3%BC</b>", "data:text/html,<b>Grüße ü</b>", true},
      {"data:text/html,Gr%c3%bc%C3%9Fe", "data:text/html,Grüße", true},
      {"about:blank#%C3%BC%20c%22%3C%3E%60", "about:blank#ü c\"<>`", true},
      {"data:text/html,%41", "data:text/html,A", true},
      {"data:text/html,100%", "data:text/html,100%", true},
      {"data:text/html,%3Cp%3E", "data:text/html,<p>", true},
      {"data:text/html,Gr%C3%BC%C3%9Fe", "data:text/html,Grösse", false},
      {"data:text/html,%25", "data:text/html,%", false},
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
