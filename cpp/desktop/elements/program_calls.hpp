#pragma once
// Questions to programs on the accessibility bus that are sent together and
// answered in order, each on libatspi's own connection to the program of
// the object asked. A program answers the questions about a whole level of
// its tree, sent at once, in a fraction of the time they take one after the
// other, each sent once the one before has been answered.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace qv::desktop::elements {

class AccessibleRef;  // atspi_session.hpp

struct MessageUnref {
  void operator()(DBusMessage* m) const {
    if (m != nullptr) dbus_message_unref(m);
  }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A question to the object `to`, which the caller holds while it is asked;
// the caller appends the arguments.
struct Question {
  AtspiAccessible* to = nullptr;
  MessagePtr message;
};
Question method_question(AtspiAccessible* to, const char* interface, const char* method);
// Properties.Get of one property of `interface`.
Question property_question(AtspiAccessible* to, const char* interface, const char* property);
// Properties.GetAll of `interface`: every property in one answer. Only for
// a program known to answer it (ATK's bridge and GTK 4 do; Qt's takes it
// for a Get and reads an argument it was not given).
Question all_properties_question(AtspiAccessible* to, const char* interface);

struct Answer {
  MessagePtr reply;  // null for an error
  std::string error_name;
  std::string error_text;
  bool ok() const { return reply != nullptr; }
  // The object or its program has gone.
  bool gone() const;
  // The program does not know the method: it has no such interface.
  bool unknown_method() const;
};

// Sends every question, no more than a bounded number waiting at a time,
// and answers in their order, holding the AT-SPI lock. Each question waits
// what the wait in force allows from when it is sent (atspi_session.hpp),
// all of them at once (connection_reads.hpp): programs that do not answer
// cost that wait once, however many they are. Once one has not been
// answered in time the rest of its program's are not waited for: each
// answers as not answered. Other programs' answers are.
std::vector<Answer> ask_together(std::vector<Question> questions);

// For an error answer to a question about `a`, what the reads of
// accessible_reads.hpp raise for the same error: core::ElementGone,
// core::Timeout or core::Error, naming `a` and `what` alike.
void throw_for_error(const Answer& answer, AtspiAccessible* a, const char* what);

// A reference to an object: its program's name on the bus, its path.
using ObjectRef = std::pair<std::string, std::string>;
// The path that stands for no object.
bool is_null_ref(const ObjectRef& ref);
// Reads a "(so)" at `it` and steps past it; false for anything else.
bool read_ref(DBusMessageIter* it, ObjectRef& out);

// libatspi's object of `ref`, made where it has none yet.
std::shared_ptr<const AccessibleRef> accessible_at(const ObjectRef& ref);
// Keeps what was read of `a` on libatspi's object of it, as a read through
// libatspi would: the texts about an element that has gone name it from
// there (element_words.hpp).
void keep_read(AtspiAccessible* a, std::optional<int> role, const std::optional<std::string>& name);

// The values that answers carry; none for an error or another signature.
std::optional<std::uint32_t> uint_answer(const Answer& a);             // "u"
std::optional<std::int32_t> int_property_answer(const Answer& a);      // "v" holding "i"
std::optional<std::string> string_property_answer(const Answer& a);    // "v" holding "s"
std::optional<std::vector<ObjectRef>> refs_answer(const Answer& a);    // "a(so)"
std::optional<ObjectRef> ref_answer(const Answer& a);                  // "(so)"
std::optional<std::uint64_t> states_answer(const Answer& a);           // "au", bit n for AtspiStateType n
std::optional<std::array<std::int32_t, 4>> extents_answer(const Answer& a);  // "(iiii)"
// The properties of a Properties.GetAll answer ("a{sv}") that hold a string
// or a 32-bit integer, by name; the others are left out.
using PropertyValue = std::variant<std::string, std::int32_t>;
std::optional<std::unordered_map<std::string, PropertyValue>> properties_answer(const Answer& a);
// The state bits of the "au" at `words`: bit n for AtspiStateType n.
std::uint64_t state_bits(DBusMessageIter* words);

}  // namespace qv::desktop::elements
