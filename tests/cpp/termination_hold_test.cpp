// Signals that would end the process at once are held while something must
// be undone first, then end it as they would have; a handler of the
// program's own is never taken over; a forked child holds nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/termination_hold.hpp"

namespace qv::core {
namespace {

extern "C" void exit_quietly(int) { _exit(7); }

void say_undone() { std::fprintf(stderr, "undone\n"); }

// The test process may have been started with a signal ignored (a run under
// nohup ignores SIGHUP): each child that counts on the default action sets it.
void default_actions() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
}

TEST(TerminationHold, ASignalLeftToItsDefaultEndsTheProcessOnlyOnceTheHoldEnds) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          default_actions();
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

TEST(TerminationHold, AnIgnoredSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        {
          TerminationHold hold;
          ::kill(::getpid(), SIGHUP);
          if (hold.ending()) _exit(3);
        }
        ::kill(::getpid(), SIGHUP);
        _exit(8);
      },
      ::testing::ExitedWithCode(8), "");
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
  struct sigaction before{}, now{};
  ::sigaction(SIGTERM, nullptr, &before);
  { TerminationHold hold; }
  { UndoBeforeEnd undo(say_undone); }
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
}

// What outlasts a call is undone however the process ends: on a signal that
// comes while it waits in anything, on one that comes while work holds (once
// the work has undone itself), and at its exit.
TEST(UndoBeforeEnd, RunsBeforeTheProcessEnds) {
  EXPECT_EXIT(
      {
        default_actions();
        UndoBeforeEnd undo(say_undone);
        ::kill(::getpid(), SIGTERM);
        ::sleep(10);  // not cut short by the signal's own action
        _exit(3);
      },
      ::testing::KilledBySignal(SIGTERM), "undone");
  EXPECT_EXIT(
      {
        default_actions();
        UndoBeforeEnd undo(say_undone);
        {
          TerminationHold hold;
          ::kill(::getpid(), SIGHUP);
          ::usleep(200000);  // the work goes on until it looks
          if (!hold.ending()) _exit(3);
          std::fprintf(stderr, "work undone\n");
        }
        _exit(4);
      },
      ::testing::KilledBySignal(SIGHUP), "work undone\nundone");
  EXPECT_EXIT(
      {
        new UndoBeforeEnd(say_undone);
        std::exit(5);
      },
      ::testing::ExitedWithCode(5), "undone");
}

// A child forked without exec holds nothing of its parent's: a signal ends
// it at once, and it undoes nothing of the parent's, then or at its exit.
TEST(UndoBeforeEnd, AForkedChildHoldsNothing) {
  EXPECT_EXIT(
      {
        default_actions();
        UndoBeforeEnd undo(say_undone);
        TerminationHold hold;
        const pid_t child = ::fork();
        if (child == 0) {
          ::kill(::getpid(), SIGTERM);
          ::sleep(10);
          _exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool ended = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        const pid_t exiting = ::fork();
        if (exiting == 0) std::exit(0);
        ::waitpid(exiting, &status, 0);
        _exit(ended && WIFEXITED(status) ? 6 : 3);
      },
      ::testing::ExitedWithCode(6), "^$");
}

}  // namespace
}  // namespace qv::core
