#pragma once
// The visible top-level frames of the programs on the accessibility bus, as
// the desktop's listing reads them on every look at the desktop: the
// programs, their processes, their top-levels and what each frame tells of
// itself are asked a round at a time, every program's questions of a round
// together, so that a look costs a few round trips however many programs
// and windows there are.
#include <optional>
#include <vector>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/frame_windows.hpp"

namespace qv::desktop::elements {

struct ListedFrame {
  AccPtr accessible;
  FrameFacts facts;
  int role = 0;  // AtspiRole
};

struct ListedFrames {
  std::vector<ListedFrame> frames;  // program by program, each in its order
  std::vector<int> silent;          // the processes of programs that did not answer in time
  bool unidentified = false;        // a program that did not answer was not even told by process
};

// Each program is given kMinReplyWait from when it is asked, whatever the
// caller has left, all of them at once, and is asked nothing more once it
// has not answered, nor at later looks until it has answered since
// (silent_programs.hpp); the time so spent is not taken from the caller's
// (postpone_reply_deadlines). `only_pid` asks its program in any case.
// What a program answered before it fell silent stays. A program or frame
// that has gone meanwhile is left out. `only_pid`: the frames of that
// process only. The registry that lists the programs is given the wait in
// force (reply_wait): core::Timeout when it does not answer within it.
ListedFrames listed_frames(std::optional<int> only_pid = std::nullopt);

}  // namespace qv::desktop::elements
