/*
 * Builds the D-Bus GetMatches calls that have a toolkit search for objects by role, and returns
 * them as questions for the caller. Both public questions go through one builder and differ only
 * in how many matches they allow and whether the search goes below the children. The builder
 * appends the arguments in the exact order and types of the method's signature.
 */
#include "desktop/elements/collection_questions.hpp"

#include <array>
#include <cstdint>

#include "desktop/elements/atspi_handles.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kCollection = "org.a11y.atspi.Collection";

// Appends an array of 32-bit words that holds bit n for each n of `bits`.
template <std::size_t Words>
void append_bits(DBusMessageIter* into, const std::vector<int>& bits) {
  // Zeroed, so an empty `bits` still appends an array of full length.
  std::array<dbus_int32_t, Words> words{};
  for (int b : bits) {
    // Bits outside the set are dropped silently: with four words, 0 to 127 fit.
    if (b >= 0 && static_cast<std::size_t>(b) < Words * 32) {
      // Role 37 sets bit 5 of word 1. The shift is unsigned because bit 31 would be the sign bit
      // of a signed word.
      words[static_cast<std::size_t>(b) / 32] =
          static_cast<dbus_int32_t>(static_cast<std::uint32_t>(words[static_cast<std::size_t>(b) / 32]) |
                                    (1U << (b % 32)));
    }
  }
  DBusMessageIter array;
  dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32_AS_STRING, &array);
  for (dbus_int32_t w : words) dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &w);
  dbus_message_iter_close_container(into, &array);
}

void append_int(DBusMessageIter* into, dbus_int32_t value) {
  dbus_message_iter_append_basic(into, DBUS_TYPE_INT32, &value);
}

}  // namespace

bool offers_collection(AtspiAccessible* a) {
  AtspiLock lock;
  return GObjectPtr<AtspiCollection>(atspi_accessible_get_collection_iface(a)) != nullptr;
}

namespace {

// `limit`: the most matches answered, 0 for all; `traverse`: the toolkit
// looks below the children too.
Question matching(AtspiAccessible* a, const std::vector<int>& roles, int limit, bool traverse) {
  Question q = method_question(a, kCollection, "GetMatches");
  // Without a message there is nothing to append to, so the caller gets the question as it is.
  if (q.message == nullptr) return q;
  // The match rule, as libatspi marshals it: states, their match, attributes,
  // their match, roles, their match, interfaces, their match, inverted.
  DBusMessageIter args;
  dbus_message_iter_init_append(q.message.get(), &args);
  DBusMessageIter rule;
  dbus_message_iter_open_container(&args, DBUS_TYPE_STRUCT, nullptr, &rule);
  // No state bits under MATCH_ALL: states rule no object out.
  append_bits<2>(&rule, {});
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  // Empty, but opened and closed all the same, since the signature needs the array.
  DBusMessageIter attributes;
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &attributes);
  dbus_message_iter_close_container(&rule, &attributes);
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  append_bits<4>(&rule, roles);
  // An object has a single role, so several roles can only match as ANY; an empty set under ALL
  // demands nothing.
  append_int(&rule, roles.empty() ? ATSPI_Collection_MATCH_ALL : ATSPI_Collection_MATCH_ANY);
  DBusMessageIter interfaces;
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &interfaces);
  dbus_message_iter_close_container(&rule, &interfaces);
  append_int(&rule, ATSPI_Collection_MATCH_ALL);
  dbus_bool_t invert = FALSE;
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
  dbus_message_iter_close_container(&args, &rule);
  dbus_uint32_t order = ATSPI_Collection_SORT_ORDER_CANONICAL;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &order);
  append_int(&args, limit);
  dbus_bool_t below = traverse ? TRUE : FALSE;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_BOOLEAN, &below);
  return q;
}

}  // namespace

Question children_matching(AtspiAccessible* a, const std::vector<int>& roles) {
  return matching(a, roles, 0, false);
}

Question first_descendant_matching(AtspiAccessible* a, const std::vector<int>& roles) {
  return matching(a, roles, 1, true);
}

}  // namespace qv::desktop::elements
