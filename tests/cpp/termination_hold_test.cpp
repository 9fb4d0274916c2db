// Signals that would end the process at once are held while something must
// be undone first, then end it as they would have; a handler of the
// program's own is never taken over.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/termination_hold.hpp"

namespace qv::core {
namespace {

extern "C" void exit_quietly(int) { _exit(7); }

TEST(TerminationHold, ASignalLeftToItsDefaultEndsTheProcessOnlyOnceTheHoldEnds) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          {
            TerminationHold hold;
            ::kill(::getpid(), sig);
            if (!hold.ending()) _exit(3);
            std::fprintf(stderr, "undone\n");
          }
          _exit(4);  // not reached: the held signal ends the process
        },
        ::testing::KilledBySignal(sig), "undone")
        << sig;
  }
}

TEST(TerminationHold, AHandlerOfTheProgramsOwnRunsAsBefore) {
  EXPECT_EXIT(
      {
        ::signal(SIGTERM, exit_quietly);
        TerminationHold hold;
        ::kill(::getpid(), SIGTERM);
        _exit(3);
      },
      ::testing::ExitedWithCode(7), "");
  // Set while the hold lasts: it stays when the hold ends.
  EXPECT_EXIT(
      {
        {
          TerminationHold hold;
          ::signal(SIGTERM, exit_quietly);
        }
        ::kill(::getpid(), SIGTERM);
        _exit(3);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(TerminationHold, WithoutASignalNothingChanges) {
  { TerminationHold hold; }
  struct sigaction now{};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace qv::core
