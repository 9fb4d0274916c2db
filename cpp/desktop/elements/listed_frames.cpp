#include "desktop/elements/listed_frames.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <chrono>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_connection.hpp"
#include "desktop/elements/program_calls.hpp"
#include "desktop/elements/shown_children.hpp"
#include "desktop/elements/silent_programs.hpp"

namespace qv::desktop::elements {

namespace {

struct Program {
  AccPtr root;
  std::string bus;  // its name on the bus
  int pid = 0;
  bool silent = false;
};

Question children_question(AtspiAccessible* a) {
  return method_question(a, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren");
}

// The bus daemon tells a program's process whether the program answers or
// not; it is asked on the registry's connection, the bus itself.
Question process_question(AtspiAccessible* desktop, const std::string& program) {
  Question q{desktop, MessagePtr(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                               DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID"))};
  const char* name = program.c_str();
  if (q.message != nullptr && !dbus_message_append_args(q.message.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    q.message.reset();
  }
  return q;
}

Question extents_question(AtspiAccessible* a) {
  Question q = method_question(a, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents");
  const dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
  if (q.message != nullptr && !dbus_message_append_args(q.message.get(), DBUS_TYPE_UINT32, &screen, DBUS_TYPE_INVALID)) {
    q.message.reset();
  }
  return q;
}

bool not_answered(const Answer& a) { return a.error_name == DBUS_ERROR_NO_REPLY; }

std::optional<Rect> rect_of(const Answer& a) {
  const auto r = extents_answer(a);
  // A toolkit tells a frame that is placed nowhere by the smallest ints, and
  // a failed read gives -1 on every side.
  if (!r || (*r)[0] == INT32_MIN || (*r)[1] == INT32_MIN) return std::nullopt;
  if (std::all_of(r->begin(), r->end(), [](std::int32_t v) { return v == -1; })) return std::nullopt;
  return Rect{(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
}

// One round of questions, read under its own wait where the listing gives
// each program one (a toolkit's own reads of a program that lacks a
// question included); the time it took is not taken from the caller's when
// a program did not answer within it.
class Rounds {
 public:
  explicit Rounds(bool own_waits) : own_waits_(own_waits) {}

  template <class Read>
  void ask(std::vector<Question> questions, Read read) {
    if (questions.empty()) return;
    const auto started = std::chrono::steady_clock::now();
    bool late = false;
    {
      std::optional<ReplyDeadline> own;
      if (own_waits_) own.emplace(kMinReplyWait, kMinReplyWait);
      std::vector<Answer> answers = ask_together(std::move(questions));
      late = std::any_of(answers.begin(), answers.end(), not_answered);
      read(answers);
      late = late || !reply_time_left();
    }
    if (own_waits_ && late) {
      postpone_reply_deadlines(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
  }

 private:
  bool own_waits_;
};

// The registry is the one program that this question asks, and a look at
// the desktop can go no further without its answer: it is given the time
// that the caller gives a program (a command's searchDelay), not a round's
// own wait, which bounds the many programs asked at once.
std::vector<Program> programs_on_bus(AtspiAccessible* desktop) {
  std::vector<Question> asked;
  asked.push_back(children_question(desktop));
  const std::vector<Answer> answers = ask_together(std::move(asked));
  auto listed = refs_answer(answers[0]);
  // The bus ended under the question: its registry did not go silent.
  if (!listed) require_connected_bus();
  if (not_answered(answers[0])) throw core::Timeout(no_answer_text("the accessibility registry"));
  throw_for_error(answers[0], desktop, "children");
  // An answer that is no list is the registry's silence: a listing without
  // it would take every window for one without elements.
  if (!listed) throw core::Timeout(no_answer_text("the accessibility registry"));
  std::vector<ObjectRef>& refs = *listed;
  if (refs.size() > static_cast<std::size_t>(kMaxWalkedChildren)) refs.resize(kMaxWalkedChildren);
  std::vector<Program> programs;
  for (const ObjectRef& ref : refs) {
    if (ref.first.empty() || is_null_ref(ref)) continue;
    if (AccPtr root = accessible_at(ref)) programs.push_back({std::move(root), ref.first});
  }
  return programs;
}

}  // namespace

ListedFrames listed_frames(std::optional<int> only_pid) {
  ListedFrames out;
  AtspiLock lock;
  AccPtr desktop = adopt_accessible(atspi_get_desktop(0));
  if (desktop == nullptr) return out;
  std::vector<Program> programs = programs_on_bus(desktop->get());
  Rounds rounds(!only_pid);

  // Their processes, and with them (but where one process is wanted) their
  // top-levels: not of a program that let an earlier look pass unanswered
  // and has not answered since.
  std::vector<std::vector<AccPtr>> tops(programs.size());
  const auto read_tops = [&](std::size_t i, const Answer& a) {
    Program& p = programs[i];
    if (not_answered(a)) {
      p.silent = true;
    } else if (a.unknown_method()) {
      // A toolkit without the question for all children at once.
      try {
        tops[i] = children(p.root->get());
      } catch (const core::Timeout&) {
        p.silent = true;
      } catch (const core::Error&) {
      }
    } else if (auto refs = refs_answer(a)) {
      // A program tells what it will: no more of it is read than a walk reads.
      if (refs->size() > static_cast<std::size_t>(kMaxWalkedChildren)) refs->resize(kMaxWalkedChildren);
      for (const ObjectRef& ref : *refs) {
        if (is_null_ref(ref)) continue;
        if (AccPtr top = accessible_at({ref.first.empty() ? p.bus : ref.first, ref.second})) {
          tops[i].push_back(std::move(top));
        }
      }
    }
  };
  std::vector<Question> asked;
  std::vector<bool> pid_asked(programs.size(), false);
  std::vector<bool> tops_asked(programs.size(), false);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    Program& p = programs[i];
    if (const std::optional<int> kept = kept_process_id(p.root->get())) {
      p.pid = *kept;
    } else {
      asked.push_back(process_question(desktop->get(), p.bus));
      pid_asked[i] = true;
    }
    if (only_pid) continue;
    if (still_silent(p.bus)) {
      p.silent = true;
      continue;
    }
    asked.push_back(children_question(p.root->get()));
    tops_asked[i] = true;
  }
  rounds.ask(std::move(asked), [&](std::vector<Answer>& answers) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      if (pid_asked[i]) {
        const std::uint32_t pid = uint_answer(answers[k++]).value_or(0);
        programs[i].pid = pid <= INT_MAX ? static_cast<int>(pid) : 0;
        keep_process_id(programs[i].root->get(), programs[i].pid);
      }
      if (tops_asked[i]) read_tops(i, answers[k++]);
    }
  });
  if (only_pid) {
    std::vector<std::size_t> wanted;
    asked.clear();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      if (programs[i].pid != *only_pid) continue;
      wanted.push_back(i);
      asked.push_back(children_question(programs[i].root->get()));
    }
    rounds.ask(std::move(asked), [&](std::vector<Answer>& answers) {
      for (std::size_t k = 0; k < wanted.size(); ++k) read_tops(wanted[k], answers[k]);
    });
  }

  // What each top-level tells of itself.
  struct Asked {
    std::size_t program;
    AccPtr frame;
  };
  std::vector<Asked> frames;
  asked.clear();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    for (AccPtr& frame : tops[i]) {
      asked.push_back(method_question(frame->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState"));
      asked.push_back(property_question(frame->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name"));
      asked.push_back(extents_question(frame->get()));
      asked.push_back(method_question(frame->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole"));
      frames.push_back({i, std::move(frame)});
    }
  }
  rounds.ask(std::move(asked), [&](std::vector<Answer>& answers) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Answer& states = answers[4 * f];
      const Answer& name = answers[4 * f + 1];
      const Answer& extents = answers[4 * f + 2];
      const Answer& role = answers[4 * f + 3];
      Program& p = programs[frames[f].program];
      if (not_answered(states) || not_answered(name) || not_answered(extents) || not_answered(role)) {
        p.silent = true;
        continue;
      }
      // A frame that has gone, or that answers with an error, is left out.
      const auto bits = states_answer(states);
      const auto title = string_property_answer(name);
      const auto kind = uint_answer(role);
      if (!bits || !title || !kind) continue;
      const auto has = [&](AtspiStateType s) { return ((*bits >> static_cast<int>(s)) & 1U) != 0; };
      if (!has(ATSPI_STATE_VISIBLE) || has(ATSPI_STATE_DEFUNCT)) continue;
      // A frame without the Component interface is placed nowhere.
      if (!extents.ok() && !extents.unknown_method()) continue;
      keep_read(frames[f].frame->get(), static_cast<int>(*kind), title);
      out.frames.push_back({frames[f].frame, FrameFacts{p.pid, *title, rect_of(extents)}, static_cast<int>(*kind)});
    }
  });

  for (const Program& p : programs) {
    if (!p.silent) continue;
    note_silent_program(p.bus, p.root);
    if (p.pid != 0) {
      out.silent.push_back(p.pid);
    } else {
      out.unidentified = true;
    }
  }
  return out;
}

}  // namespace qv::desktop::elements
