// What makes a typing call ask the input methods, and where it finds IBus:
// no display, no daemon.
#include "input/input_method.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input/ibus_daemon.hpp"
#include "input/key_text.hpp"

namespace qv::input {

void PrintTo(const TypedKey& k, std::ostream* os) {
  *os << "keysym 0x" << std::hex << k.keysym << std::dec << (k.shift ? " with Shift" : "");
}

namespace {

struct TextKeysCase {
  const char* name;
  std::string text;
  std::vector<TypedKey> keys;
};

class TextKeys : public ::testing::TestWithParam<TextKeysCase> {};

TEST_P(TextKeys, AreTheKeysThatGiveText) {
  EXPECT_EQ(text_keys(parse_key_text(GetParam().text)), GetParam().keys) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextKeys,
    ::testing::Values(
        // Shortcuts and keys that give no text never reach an input method.
        TextKeysCase{"shortcuts_and_keys", "{Ctrl}a{Delete}{Alt}x{Win}e{Enter}{Tab}{F5}\n\t", {}},
        TextKeysCase{"each_once", "Hi, hi", {{'H'}, {'i'}, {','}, {' '}, {'h'}}},
        TextKeysCase{"held_shift", "{Shift}a a", {{'a', true}, {' '}, {'a'}}},
        TextKeysCase{"keys_that_type", "{A}{ }{NUMPAD5}", {{'a'}, {' '}, {XK_KP_5}}},
        TextKeysCase{"latin1_and_cjk", "ü中", {{0xfc}, {0x1000000 + 0x4e2d}}},
        TextKeysCase{"clearing_then_text", "{Ctrl}a{Delete}ok", {{'o'}, {'k'}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A process id that names no process.
long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

struct AddressCase {
  const char* name;
  std::string file;  // its lines; empty: no file at all
  std::optional<std::string> address;
};

class IBusAddressFile : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IBusAddressFile, NamesALiveDaemon) {
  const std::string path = ::testing::TempDir() + "ibus-address-" + GetParam().name;
  std::remove(path.c_str());
  if (!GetParam().file.empty()) std::ofstream(path) << GetParam().file;
  ::unsetenv("IBUS_ADDRESS");
  ::setenv("IBUS_ADDRESS_FILE", path.c_str(), 1);
  EXPECT_EQ(ibus_address(), GetParam().address);
  ::unsetenv("IBUS_ADDRESS_FILE");
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IBusAddressFile,
    ::testing::Values(
        AddressCase{"live", "# comment\nIBUS_ADDRESS=unix:abstract=/tmp/x,guid=1\nIBUS_DAEMON_PID=" +
                                std::to_string(::getpid()) + "\n",
                    "unix:abstract=/tmp/x,guid=1"},
        // A daemon that ended (killed, crashed) leaves its file behind.
        AddressCase{"ended", "IBUS_ADDRESS=unix:abstract=/tmp/x\nIBUS_DAEMON_PID=" +
                                 std::to_string(ended_pid()) + "\n",
                    std::nullopt},
        AddressCase{"no_address", "IBUS_DAEMON_PID=1\n", std::nullopt},
        AddressCase{"empty_address", "IBUS_ADDRESS=\n", std::nullopt},
        AddressCase{"no_file", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace qv::input
