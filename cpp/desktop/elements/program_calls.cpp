/*
 * Builds D-Bus questions about accessible objects, sends them in batches and turns the replies
 * into plain values. A question whose program or path is not known carries a null message, and
 * ask_together turns that, like a failed send or a wait that ran out, into an error answer at the
 * question's own index. A caller then hands the answer to throw_for_error, or to a reader that
 * gives none for an error. The readers walk the reply with libdbus iterators that point into the
 * message, so the Answer must outlive the walk; what they return is copied out of it.
 */
#include "desktop/elements/program_calls.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/errors.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/connection_reads.hpp"
#include "desktop/elements/element_words.hpp"

// libatspi's own way to the object that a reference read from a message
// names (its program's name on the bus, its path), the same object that
// every other read of it gives; its header is not installed.
extern "C" AtspiAccessible* _atspi_ref_accessible(const char* app, const char* path);

namespace qv::desktop::elements {

namespace {

// Questions waiting for their answers at once. The bus lets a connection
// have 50,000 calls unanswered (the accessibility bus's limit; a session
// bus may allow fewer), and a program answers no faster for more than a few
// hundred waiting.
constexpr std::size_t kWaitingAtOnce = 512;

AtspiApplication* program_of(AtspiAccessible* a) {
  return a != nullptr ? a->parent.app : nullptr;
}

// What libdbus answers for a call whose answer did not come in time.
Answer not_answered() {
  return Answer{nullptr, DBUS_ERROR_NO_REPLY, "Did not receive a reply"};
}

Answer disconnected() {
  return Answer{nullptr, DBUS_ERROR_DISCONNECTED, "the program is disconnected"};
}

// Takes over the reply and sorts it: a null one counts as not answered, an ordinary one is kept
// whole, and an error is reduced to its name and text, after which its message is released.
Answer answer_of(MessagePtr reply) {
  if (reply == nullptr) return not_answered();
  if (dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_ERROR) return Answer{std::move(reply), {}, {}};
  Answer a;
  const char* name = dbus_message_get_error_name(reply.get());
  a.error_name = name != nullptr ? name : "";
  const char* text = nullptr;
  // The text is the error's first argument where that is a string. It points into the message, so
  // it is copied before the reply goes.
  if (dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
      text != nullptr) {
    a.error_text = text;
  }
  // An error without a text still needs one for throw_for_error, so its name stands in.
  if (a.error_text.empty()) a.error_text = a.error_name;
  return a;
}

// The wait in force, in libdbus's milliseconds.
int wait_ms() {
  // Rounded up and held to at least 1, so that a wait of 0.0004 s gives 1 ms and not 0, and a
  // negative number, which libdbus reads as its default timeout, cannot get through. The upper
  // bound keeps the cast in range: 3,000,000 s would be 3,000,000,000 ms, more than an int holds.
  const double ms = std::ceil(reply_wait() * 1000);
  return static_cast<int>(std::clamp(ms, 1.0, double{std::numeric_limits<int>::max()}));
}

// The answer's first value, where it is of `type`.
std::optional<DBusMessageIter> first_value(const Answer& a, int type) {
  DBusMessageIter it;
  // The init fails for a reply without arguments, which therefore reads as none, like an error or
  // another type.
  if (!a.ok() || !dbus_message_iter_init(a.reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != type) {
    return std::nullopt;
  }
  return it;
}

// What the answer's first value holds, where it is a container of `type`.
std::optional<DBusMessageIter> first_inside(const Answer& a, int type) {
  auto it = first_value(a, type);
  if (!it) return std::nullopt;
  DBusMessageIter inner;
  dbus_message_iter_recurse(&*it, &inner);
  return inner;
}

// Reads the value inside the variant at `it` when it has `type`.
template <class T>
std::optional<T> variant_value(const Answer& a, int type) {
  // T must be the libdbus type that belongs to `type`, since get_basic writes through a bare
  // pointer. For a string the value is a pointer into the reply, valid as long as `a` is.
  auto inner = first_inside(a, DBUS_TYPE_VARIANT);
  if (!inner || dbus_message_iter_get_arg_type(&*inner) != type) return std::nullopt;
  T value{};
  dbus_message_iter_get_basic(&*inner, &value);
  return value;
}

}  // namespace

bool Answer::gone() const {
  return !ok() && (is_gone_message(error_name) || is_gone_message(error_text));
}

bool Answer::unknown_method() const {
  return !ok() && (error_name == DBUS_ERROR_UNKNOWN_METHOD ||
                   error_name == DBUS_ERROR_UNKNOWN_INTERFACE ||
                   error_name == DBUS_ERROR_UNKNOWN_PROPERTY);
}

Question method_question(AtspiAccessible* to, const char* interface, const char* method) {
  AtspiLock lock;
  const AtspiApplication* program = program_of(to);
  const char* path = to != nullptr ? to->parent.path : nullptr;
  // The object stays in the question even without a message, and ask_together gives such a
  // question an error answer in its place, so the order of a batch is kept.
  if (program == nullptr || program->bus_name == nullptr || path == nullptr) return Question{to, nullptr};
  return Question{to, MessagePtr(dbus_message_new_method_call(program->bus_name, path, interface, method))};
}

Question property_question(AtspiAccessible* to, const char* interface, const char* property) {
  Question q = method_question(to, DBUS_INTERFACE_PROPERTIES, "Get");
  // libdbus takes the addresses of the string pointers, not the strings. When appending fails the
  // message is dropped, so that no half-filled call is sent.
  if (q.message != nullptr &&
      !dbus_message_append_args(q.message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                &property, DBUS_TYPE_INVALID)) {
    q.message.reset();
  }
  return q;
}

Question all_properties_question(AtspiAccessible* to, const char* interface) {
  Question q = method_question(to, DBUS_INTERFACE_PROPERTIES, "GetAll");
  if (q.message != nullptr &&
      !dbus_message_append_args(q.message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID)) {
    q.message.reset();
  }
  return q;
}

std::vector<Answer> ask_together(std::vector<Question> questions) {
  AtspiLock lock;
  // Sized at the start, so that answers can be stored by index in whatever order they come in.
  std::vector<Answer> answers(questions.size());
  struct Waiting {
    std::size_t index;
    const AtspiApplication* program;
    PendingPtr pending;
    // libatspi may move a program to a connection of its own meanwhile.
    ConnectionPtr sent_on;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Waiting> waiting;
  // The programs that did not answer a question in time: what is still to
  // come for them would only wait as long again.
  std::vector<const AtspiApplication*> silent;
  const auto is_silent = [&silent](const AtspiApplication* p) {
    return std::find(silent.begin(), silent.end(), p) != silent.end();
  };
  // Settles question i at once with an error answer, or puts it in `waiting`. Silence is looked at
  // first: a further question to a silent program answers as not answered, whatever else is wrong
  // with it.
  const auto send = [&](std::size_t i) {
    Question& q = questions[i];
    const AtspiApplication* program = program_of(q.to);
    if (program != nullptr && is_silent(program)) {
      answers[i] = not_answered();
      return;
    }
    if (q.message == nullptr || program == nullptr || program->bus == nullptr) {
      answers[i] = disconnected();
      return;
    }
    DBusPendingCall* pending = nullptr;
    const int ms = wait_ms();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // On a connection already closed libdbus reports success but leaves the pending call null,
    // hence both tests.
    if (!dbus_connection_send_with_reply(program->bus, q.message.get(), &pending, ms) || pending == nullptr) {
      answers[i] = disconnected();
      return;
    }
    waiting.push_back({i, program, PendingPtr(pending), connection_ref(program->bus), until});
  };
  std::size_t sent = 0;
  // Fills the free places. A question that send settles at once takes no place, so the loop goes
  // on past it. Of 1000 questions 512 go out first; when 100 of them have ended, the next 100
  // follow.
  const auto send_more = [&] {
    while (sent < questions.size() && waiting.size() < kWaitingAtOnce) send(sent++);
  };
  send_more();
  while (!waiting.empty()) {
    // What came is taken, and what is past its time given up, each question
    // against its own time: not one after the other, each from when the one
    // before it ended.
    const auto now = std::chrono::steady_clock::now();
    std::vector<Waiting> still;
    for (Waiting& w : waiting) {
      // Looked at before the time limit, so that an answer which is already there is taken even
      // when its time has passed.
      if (dbus_pending_call_get_completed(w.pending.get())) {
        answers[w.index] = answer_of(MessagePtr(dbus_pending_call_steal_reply(w.pending.get())));
        // libdbus may end the call itself with this error when its own timeout fires first; the
        // program counts as silent in that case too.
        if (answers[w.index].error_name == DBUS_ERROR_NO_REPLY) silent.push_back(w.program);
      } else if (!dbus_connection_get_is_connected(w.sent_on.get()) &&
                 dbus_connection_get_dispatch_status(w.sent_on.get()) != DBUS_DISPATCH_DATA_REMAINS) {
        // Dropped with everything it read taken: no answer will come, and
        // libdbus completes the question only in its own block.
        answers[w.index] = disconnected();
      } else if (is_silent(w.program) || now >= w.until) {
        // Questions to a silent program are given up before their own time, so 300 waiting for it
        // do not cost a wait apiece. The program may enter `silent` more than once, which changes
        // nothing, as the list is only searched.
        answers[w.index] = not_answered();
        silent.push_back(w.program);
      } else {
        still.push_back(std::move(w));
      }
    }
    // Replaced before more are sent, because send_more counts the free places by the size of
    // `waiting`.
    waiting = std::move(still);
    send_more();
    // Still empty after send_more means that no question is left to send; front() below needs at
    // least one.
    if (waiting.empty()) break;
    auto until = waiting.front().until;
    std::vector<DBusConnection*> connections;
    for (const Waiting& w : waiting) {
      // Wakes for the earliest limit: with 5 s and 2 s left, the wait lasts 2 s at most.
      until = std::min(until, w.until);
      // Many questions share one connection, which is listed once.
      if (std::find(connections.begin(), connections.end(), w.sent_on.get()) == connections.end()) {
        connections.push_back(w.sent_on.get());
      }
    }
    read_connections(connections, until);
  }
  return answers;
}

void throw_for_error(const Answer& answer, AtspiAccessible* a, const char* what) {
  if (answer.ok()) return;
  // The error built below carries the text but not the D-Bus error name. Where the name alone
  // tells that the object has gone, it is put in front, so that the text tells it too.
  const std::string text = answer.gone() && !is_gone_message(answer.error_text)
                               ? answer.error_name + ": " + answer.error_text
                               : answer.error_text;
  throw_if_error_naming(g_error_new_literal(g_quark_from_static_string("qv-program-calls"), 0,
                                            text.c_str()),
                        a, what);
}

std::shared_ptr<const AccessibleRef> accessible_at(const ObjectRef& ref) {
  AtspiLock lock;
  return adopt_accessible(_atspi_ref_accessible(ref.first.c_str(), ref.second.c_str()));
}

// `a` must not be null. What is passed as nullopt stays as it was. The old name is freed, so a
// pointer taken from a->name earlier is no longer valid.
void keep_read(AtspiAccessible* a, std::optional<int> role, const std::optional<std::string>& name) {
  AtspiLock lock;
  if (role) a->role = static_cast<AtspiRole>(*role);
  if (name) {
    g_free(a->name);
    a->name = g_strdup(name->c_str());
  }
}

bool is_null_ref(const ObjectRef& ref) { return ref.second == ATSPI_DBUS_PATH_NULL; }

bool read_ref(DBusMessageIter* it, ObjectRef& out) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter inner;
  dbus_message_iter_recurse(it, &inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_STRING) return false;
  const char* bus = nullptr;
  dbus_message_iter_get_basic(&inner, &bus);
  if (!dbus_message_iter_next(&inner) || dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_OBJECT_PATH) {
    return false;
  }
  const char* path = nullptr;
  dbus_message_iter_get_basic(&inner, &path);
  out = {bus != nullptr ? bus : "", path != nullptr ? path : ""};
  // The outer iterator moves on only after a full read; on false both it and `out` are left as
  // they were.
  dbus_message_iter_next(it);
  return true;
}

std::optional<std::uint32_t> uint_answer(const Answer& a) {
  auto it = first_value(a, DBUS_TYPE_UINT32);
  if (!it) return std::nullopt;
  dbus_uint32_t value = 0;
  dbus_message_iter_get_basic(&*it, &value);
  return value;
}

std::optional<std::int32_t> int_property_answer(const Answer& a) {
  return variant_value<dbus_int32_t>(a, DBUS_TYPE_INT32);
}

std::optional<std::string> string_property_answer(const Answer& a) {
  const auto s = variant_value<const char*>(a, DBUS_TYPE_STRING);
  if (!s) return std::nullopt;
  return std::string(*s != nullptr ? *s : "");
}

std::optional<std::unordered_map<std::string, PropertyValue>> properties_answer(const Answer& a) {
  auto entries = first_inside(a, DBUS_TYPE_ARRAY);
  if (!entries) return std::nullopt;
  std::unordered_map<std::string, PropertyValue> out;
  // Values of other types are skipped, but an entry of the wrong shape discards the whole answer.
  // An empty array gives an empty map, not none.
  for (; dbus_message_iter_get_arg_type(&*entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&*entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&*entries, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) return std::nullopt;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&entry, &name);
    if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
      return std::nullopt;
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&entry, &value);
    if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&value, &text);
      out[name != nullptr ? name : ""] = std::string(text != nullptr ? text : "");
    } else if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_INT32) {
      dbus_int32_t number = 0;
      dbus_message_iter_get_basic(&value, &number);
      out[name != nullptr ? name : ""] = static_cast<std::int32_t>(number);
    }
  }
  // The loop also stops at an element that is no dict entry; only a true end of the array counts
  // as a full read.
  if (dbus_message_iter_get_arg_type(&*entries) != DBUS_TYPE_INVALID) return std::nullopt;
  return out;
}

std::optional<std::vector<ObjectRef>> refs_answer(const Answer& a) {
  auto items = first_inside(a, DBUS_TYPE_ARRAY);
  if (!items) return std::nullopt;
  std::vector<ObjectRef> out;
  ObjectRef ref;
  while (dbus_message_iter_get_arg_type(&*items) != DBUS_TYPE_INVALID) {
    // One item that is no reference discards the list, so a caller does not take a part for the
    // whole. An empty array gives an empty list.
    if (!read_ref(&*items, ref)) return std::nullopt;
    out.push_back(std::move(ref));
  }
  return out;
}

std::optional<ObjectRef> ref_answer(const Answer& a) {
  auto it = first_value(a, DBUS_TYPE_STRUCT);
  ObjectRef ref;
  if (!it || !read_ref(&*it, ref)) return std::nullopt;
  return ref;
}

std::uint64_t state_bits(DBusMessageIter* words) {
  std::uint64_t bits = 0;
  for (int shift = 0; shift < 64 && dbus_message_iter_get_arg_type(words) == DBUS_TYPE_UINT32; shift += 32) {
    dbus_uint32_t w = 0;
    dbus_message_iter_get_basic(words, &w);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. The words 5 and
    // 1 give bits 0, 2 and 32. A missing second word leaves the upper half zero, and a third is
    // not read.
    bits |= static_cast<std::uint64_t>(w) << shift;
    dbus_message_iter_next(words);
  }
  return bits;
}

std::optional<std::uint64_t> states_answer(const Answer& a) {
  auto words = first_inside(a, DBUS_TYPE_ARRAY);
  if (!words) return std::nullopt;
  return state_bits(&*words);
}

std::optional<std::array<std::int32_t, 4>> extents_answer(const Answer& a) {
  auto sides = first_inside(a, DBUS_TYPE_STRUCT);
  if (!sides) return std::nullopt;
  std::array<std::int32_t, 4> out{};
  for (std::int32_t& v : out) {
    // A struct with fewer than four integers ends here too, as the iterator then reports no type.
    if (dbus_message_iter_get_arg_type(&*sides) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&*sides, &value);
    v = value;
    dbus_message_iter_next(&*sides);
  }
  return out;
}

}  // namespace qv::desktop::elements
