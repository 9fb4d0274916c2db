#pragma once
// libatspi's connection to the accessibility bus. The bus's launcher may end
// under a running script (it crashed, the session was restarted) and a new
// one start at once, with a bus of its own: libatspi keeps the connection it
// made first for good, and every call on it would wait its whole time for
// nothing. So, as screen readers do, the engine notices that the bus dropped
// the connection and starts libatspi again on the bus that runs then.
//
// libatspi keeps an object for every program it met, in a table by the
// program's name on the bus that it never empties, and stopping it
// (atspi_exit) leaves them there, disposed. A new bus gives its programs the
// names the last one gave (":1.5"), and libatspi would find another
// program's disposed object under the name. The table is private; its
// objects are not (atspi-application.h): each one libatspi makes is noted,
// and on a new bus they are made over as libatspi makes one for a name it
// has not met. Every element of the old bus, whoever holds it, has been
// disposed with its program's object and answers as gone.
typedef struct _GMainContext GMainContext;

namespace qv::desktop::elements {

// Starts libatspi at the first call, and again once the bus it uses has
// dropped it and another runs; answers whether it started it just now.
// While no bus runs, raises core::Error saying how to start one
// (require_accessibility_bus), at once, and tries again at the next call.
// The caller holds the AT-SPI lock, outermost, has dispatched what came in
// (which is how a dropped connection is seen) and gives the main context
// that libatspi's connection is dispatched on. Costs a look at a flag of
// the connection while the bus runs.
bool connect_atspi(GMainContext* ctx);

// The key under which a program's object keeps its process (see
// process_id): what a new bus makes over goes with the rest.
inline constexpr char kProcessIdKey[] = "qv-process-id";

// Within a call: where the bus dropped libatspi's connection since the call
// began and no bus runs now, raises what the next call would raise (the
// bus's questions then come back unanswered, which would read as a silent
// registry or as elements that went). Nothing where a bus runs: the next
// call follows it. The caller holds the AT-SPI lock.
void require_connected_bus();

}  // namespace qv::desktop::elements
