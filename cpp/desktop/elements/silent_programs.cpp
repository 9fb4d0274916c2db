#include "desktop/elements/silent_programs.hpp"

#include <memory>
#include <optional>
#include <unordered_map>

#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/connection_reads.hpp"
#include "desktop/elements/program_calls.hpp"

namespace qv::desktop::elements {

namespace {

struct Left {
  std::shared_ptr<const AccessibleRef> root;
  PendingPtr question;
  ConnectionPtr sent_on;
};

// Guarded by the AT-SPI lock.
std::unordered_map<std::string, Left>& remembered() {
  static auto* programs = new std::unordered_map<std::string, Left>();
  return *programs;
}

// Asks `root`'s program for its top-levels with no end to the wait. A bus
// ends a call's wait after its own limit, and a program that went ends it
// at once: the answer tells which.
bool leave_question(Left& left) {
  AtspiAccessible* root = left.root->get();
  const AtspiApplication* program = root->parent.app;
  Question q = method_question(root, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren");
  if (q.message == nullptr || program == nullptr || program->bus == nullptr) return false;
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(program->bus, q.message.get(), &pending, DBUS_TIMEOUT_INFINITE) ||
      pending == nullptr) {
    return false;
  }
  left.question.reset(pending);
  left.sent_on = connection_ref(program->bus);
  return true;
}

}  // namespace

void note_silent_program(const std::string& bus, std::shared_ptr<const AccessibleRef> root) {
  AtspiLock lock;
  if (root == nullptr || remembered().count(bus) != 0) return;
  Left left{std::move(root), nullptr, nullptr};
  if (leave_question(left)) remembered().emplace(bus, std::move(left));
}

bool still_silent(const std::string& bus) {
  AtspiLock lock;
  const auto found = remembered().find(bus);
  if (found == remembered().end()) return false;
  Left& left = found->second;
  DBusPendingCall* question = left.question.get();
  if (!dbus_pending_call_get_completed(question)) read_connection_now(left.sent_on.get());
  // A connection that dropped (a bus that went away, whose next may give
  // the name to another program) ends what was known of the program too.
  if (dbus_pending_call_get_completed(question) && dbus_connection_get_is_connected(left.sent_on.get())) {
    const MessagePtr reply(dbus_pending_call_steal_reply(question));
    const char* error = reply != nullptr ? dbus_message_get_error_name(reply.get()) : nullptr;
    // The bus's limit, not the program: it is left the question again. A
    // program that went is told by the answer to that.
    if (error != nullptr && std::string(error) == DBUS_ERROR_NO_REPLY && leave_question(left)) return true;
  } else if (dbus_connection_get_is_connected(left.sent_on.get())) {
    return true;
  }
  remembered().erase(found);
  return false;
}

}  // namespace qv::desktop::elements
