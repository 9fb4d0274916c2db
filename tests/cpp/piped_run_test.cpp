/*
 * Runs real programs through run_piped and checks what comes back: exit code, the lines of both
 * output streams, and the exceptions for a failed start or an interrupt. Each case starts its own
 * program and shares only the interpreter path.
 */
#include "files/piped_run.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/errors.hpp"

namespace qv::files {
namespace {

const std::string python = "/usr/bin/python3";

TEST(PipedRun, FeedsTheInputAndReadsBothStreamsToTheEnd) {
  // Far more than a pipe holds, on both streams at once, while it reads its
  // input: a runner that reads one stream after the other would hang.
  const std::string script =
      "import sys\n"
      "data = sys.stdin.read()\n"
      "for i in range(20000):\n"
      "    sys.stdout.write('out %d\\n' % i)\n"
      "    sys.stderr.write('err %d\\n' % i)\n"
      "print('  got ' + data.strip() + '  ')\n"
      "print('')\n"
      "sys.exit(3)\n";
  // The script reads its input to the end before it writes. The 20000 "out" lines and the "got"
  // line make 20001; the empty print adds none.
  const PipedRun run = run_piped({python, "-c", script}, std::string(200000, 'p') + "\n");
  EXPECT_EQ(run.exit_code, 3);
  ASSERT_EQ(run.out.size(), 20001u);  // blank lines dropped
  ASSERT_EQ(run.err.size(), 20000u);
  EXPECT_EQ(run.out[19999], "out 19999");
  EXPECT_EQ(run.out.back(), "got " + std::string(200000, 'p'));  // trimmed
  EXPECT_EQ(run.err.front(), "err 0");
}

TEST(PipedRun, BrokenUtf8IsReplacedAndSignalsShowAsNegativeCodes) {
  // The flush must come before the kill: signal 9 ends Python at once, and buffered output would
  // be lost.
  const PipedRun run = run_piped(
      {python, "-c",
       "import os, sys\nsys.stdout.buffer.write(b'ok \\xff\\xfe end\\n\\xe4\\xb8\\xad\\n')\n"
       "sys.stdout.flush()\nos.kill(os.getpid(), 9)"},
      "");
  EXPECT_EQ(run.exit_code, -9);
  ASSERT_EQ(run.out.size(), 2u);
  // FF and FE each become one U+FFFD, while the valid three-byte character on the next line passes
  // unchanged.
  EXPECT_EQ(run.out[0], "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(run.out[1], "\xe4\xb8\xad");
}

TEST(PipedRun, AProgramThatIgnoresItsInputOrIsMissing) {
  EXPECT_EQ(run_piped({"/bin/true"}, std::string(1 << 20, 'x')).exit_code, 0);
  try {
    run_piped({"/nonexistent/program"}, "");
    ADD_FAILURE();
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
  EXPECT_THROW(run_piped({}, ""), core::InvalidArgument);
}

TEST(PipedRun, AnInterruptEndsTheProgram) {
  const auto start = std::chrono::steady_clock::now();
  int checks = 0;
  // The fourth check throws, and the exception must come out of run_piped well before the 30
  // seconds of sleep are over.
  EXPECT_THROW(run_piped({"/bin/sleep", "30"}, "",
                         [&] {
                           if (++checks > 3) throw core::Interrupted();
                         }),
               core::Interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace qv::files
