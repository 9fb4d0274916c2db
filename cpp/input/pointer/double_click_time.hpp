#pragma once
// The desktop's double-click time.
#include <optional>
#include <string_view>

namespace qv::input {

// Milliseconds: the XSETTINGS value "Net/DoubleClickTime" when a settings
// manager runs, else the X resource "multiClickTime" (RESOURCE_MANAGER on
// the root window), else 250.
int double_click_time_ms();

// With neither set, each program keeps its toolkit's own time, and they
// differ: 250 ms in GTK 2 programs (and xterm), 400 in GTK 3 and Qt ones. A
// double click timed by the shortest counts as one in all of them; one timed
// by a longer one is two clicks to a GTK 2 list.
inline constexpr int kDefaultDoubleClickMs = 250;

// Reads one integer setting out of an _XSETTINGS_SETTINGS property; none when
// it is missing, not an integer, or the data is malformed.
std::optional<int> xsettings_int(std::string_view data, std::string_view name);

// Reads "<anything>multiClickTime: N" out of a resource database text.
std::optional<int> resource_multi_click_time(const char* database);

}  // namespace qv::input
