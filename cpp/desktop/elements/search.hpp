#pragma once
// Searching the desktop tree by property (search_criteria.hpp).
#include <optional>
#include <string>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/search_criteria.hpp"

namespace qv::desktop::elements {

inline constexpr int kUnlimitedDepth = 0x7fffffff;

// Depth-first, pre-order search below `from` (not `from` itself) down to
// `max_depth` levels (1 = children only). `found_index` counts matches from 1.
// Tries once, then every `interval_s` until `timeout_s` has passed on the
// monotonic clock; `check` runs between tries. Elements that vanish during a
// walk are skipped. A try shares its time among all its reads; one that a
// program did not answer in time is tried again while time remains, and
// raises core::Timeout when it was the last (unread_search.hpp notes it).
std::optional<Element> find(const Element& from, const Criteria& criteria, int max_depth,
                            int found_index, double timeout_s, double interval_s,
                            const core::InterruptCheck& check);

// Waits up to `timeout_s` until the search finds nothing; answers whether
// it got there.
bool disappears(const Element& from, const Criteria& criteria, int max_depth, int found_index,
                double timeout_s, double interval_s, const core::InterruptCheck& check);
// The same for an element held directly: waits until it is gone.
bool element_disappears(const Element& e, double timeout_s, double interval_s,
                        const core::InterruptCheck& check);

// One walk, no waiting; its reads share the wait in force.
std::optional<Element> find_once(const Element& from, const Criteria& criteria, int max_depth,
                                 int found_index);

}  // namespace qv::desktop::elements
