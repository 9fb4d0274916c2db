// What makes a typing call ask the input methods, and where it finds IBus:
// no display, no daemon.
#include "input/input_method.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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


// An environment variable set (or unset, for null) for a test's length.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string machine_id() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::string id;
    if (std::ifstream(path) >> id) return id;
  }
  return "machine-id";
}

struct FileNameCase {
  const char* name;
  const char* display;  // null: unset
  const char* wayland;  // null: unset
  const char* suffix;   // what follows the machine id in the daemon's file name
};

class IBusAddressFileName : public ::testing::TestWithParam<FileNameCase> {};

// The names ibus-daemon itself gives its file on each kind of display.
TEST_P(IBusAddressFileName, IsTheOneTheDaemonWrites) {
  const FileNameCase& c = GetParam();
  const std::string config = ::testing::TempDir() + "ibus-config-" + c.name;
  const std::string folder = config + "/ibus/bus";
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + machine_id() + "-" + c.suffix)
      << "IBUS_ADDRESS=unix:abstract=/tmp/" << c.name << "\nIBUS_DAEMON_PID=" << ::getpid() << "\n";
  const EnvVar address("IBUS_ADDRESS", nullptr), file("IBUS_ADDRESS_FILE", nullptr),
      home("XDG_CONFIG_HOME", config.c_str()), display("DISPLAY", c.display),
      wayland("WAYLAND_DISPLAY", c.wayland);
  EXPECT_EQ(ibus_address(), "unix:abstract=/tmp/" + std::string(c.name));
  std::filesystem::remove_all(config);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IBusAddressFileName,
    ::testing::Values(FileNameCase{"local", ":5", nullptr, "unix-5"},
                      FileNameCase{"screen", ":5.1", nullptr, "unix-5"},
                      FileNameCase{"host", "host:7.0", nullptr, "host-7"},
                      FileNameCase{"no_display", nullptr, nullptr, "unix-0"},
                      // Under Wayland, with X programs served on DISPLAY too.
                      FileNameCase{"wayland", ":5", "wayland-0", "unix-wayland-0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace qv::input
