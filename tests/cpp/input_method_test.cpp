// What makes a typing call ask the input methods, where it finds IBus, which
// of fcitx5's input contexts it may switch, and the record of the switches
// that it reads: no display, no daemon.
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

#include "input/methods/fcitx_controller.hpp"
#include "input/methods/ibus_daemon.hpp"
#include "input/methods/input_method.hpp"
#include "input/methods/input_method_record.hpp"
#include "input/keys/key_text.hpp"

namespace qv::input {

// Checks, case by case, four pieces of input-method support: the keys of a text that type
// something, the IBus address, the fcitx5 context that may be switched, and the text form of the
// switch record. Each table pairs a case struct with a parameterized test whose body does the
// check, and the case's name becomes the end of the test's name. The IBus tests steer the lookup
// through environment variables and files in the temporary folder, so they clean up both. PrintTo
// stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup
// and prints keys readably.
void PrintTo(const TypedKey& k, std::ostream* os) {
  *os << "keysym 0x" << std::hex << k.keysym << std::dec << (k.shift ? " with Shift" : "");
}

namespace {

struct TextKeysCase {
  // Ends up in a GoogleTest name, so it may hold letters, digits and underscores but no blanks.
  const char* name;
  std::string text;
  // In order of first appearance, compared as a list, so order counts as well as content.
  std::vector<TypedKey> keys;
};

class TextKeys : public ::testing::TestWithParam<TextKeysCase> {};

TEST_P(TextKeys, AreTheKeysThatGiveText) {
  EXPECT_EQ(text_keys(parse_key_text(GetParam().text)), GetParam().keys) << GetParam().text;
}

// In each_once the second i is dropped, while H and h stay two keys. In held_shift the first a
// carries the Shift flag and the last does not, so both are listed. A Latin-1 character is its own
// keysym, 0xfc for ü; the CJK one is 0x1000000 plus its code point.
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
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, which
  // would otherwise run or print twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The child has been waited for by now; until then it would be a zombie, and its id would still
  // name a process.
  return child;
}

struct AddressCase {
  const char* name;
  std::string file;  // its lines; empty: no file at all
  // Empty where no usable address is expected.
  std::optional<std::string> address;
};

class IBusAddressFile : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IBusAddressFile, NamesALiveDaemon) {
  const std::string path = ::testing::TempDir() + "ibus-address-" + GetParam().name;
  // A file left by an earlier run would give the no_file case something to read.
  std::remove(path.c_str());
  // The temporary stream closes at the end of the statement, so the content is on disk before
  // ibus_address reads it.
  if (!GetParam().file.empty()) std::ofstream(path) << GetParam().file;
  ::unsetenv("IBUS_ADDRESS");
  ::setenv("IBUS_ADDRESS_FILE", path.c_str(), 1);
  EXPECT_EQ(ibus_address(), GetParam().address);
  ::unsetenv("IBUS_ADDRESS_FILE");
  std::remove(path.c_str());
}

// The live case uses this process's own id as that of a running daemon. Its address holds a second
// = and a comma, so the value has to be taken whole after the first =.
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
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // that follows.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    // old_ tells a variable that was empty from one that was unset, so each goes back to what it
    // was.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps in the middle of another test.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  // Not copied: the name must outlive the object, as the string literals passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

// The test's file name is built from this, so it must agree with the id ibus_address looks for,
// including the order of the two paths and the fixed word used when neither gives an id.
std::string machine_id() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::string id;
    // Reading with >> drops the newline and fails on a missing or empty file, which moves on to
    // the next path.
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
  // Starts from an empty folder, so that no file of an earlier run can answer.
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(folder);
  // Written with this process's id, since a file whose daemon has ended is refused.
  std::ofstream(folder + "/" + machine_id() + "-" + c.suffix)
      << "IBUS_ADDRESS=unix:abstract=/tmp/" << c.name << "\nIBUS_DAEMON_PID=" << ::getpid() << "\n";
  // With both IBus variables unset, the lookup has to work out the file from the configuration
  // folder and the display. The guards put the old values back when the body ends, also after a
  // failed check.
  const EnvVar address("IBUS_ADDRESS", nullptr), file("IBUS_ADDRESS_FILE", nullptr),
      home("XDG_CONFIG_HOME", config.c_str()), display("DISPLAY", c.display),
      wayland("WAYLAND_DISPLAY", c.wayland);
  // The case's name is part of the address, which shows that this case's file was the one read.
  EXPECT_EQ(ibus_address(), "unix:abstract=/tmp/" + std::string(c.name));
  std::filesystem::remove_all(config);
}

// The screen number is dropped, so :5.1 gives unix-5; a host name takes the place of unix, so
// host:7.0 gives host-7. Without a display the number is 0, and a Wayland display goes before
// DISPLAY.
INSTANTIATE_TEST_SUITE_P(
    Table, IBusAddressFileName,
    ::testing::Values(FileNameCase{"local", ":5", nullptr, "unix-5"},
                      FileNameCase{"screen", ":5.1", nullptr, "unix-5"},
                      FileNameCase{"host", "host:7.0", nullptr, "host-7"},
                      FileNameCase{"no_display", nullptr, nullptr, "unix-0"},
                      // Under Wayland, with X programs served on DISPLAY too.
                      FileNameCase{"wayland", ":5", "wayland-0", "unix-wayland-0"}),
    [](const auto& info) { return std::string(info.param.name); });


// fcitx5's account of its input contexts, as 5.0 gives it.
constexpr const char* kUser = "0123456789abcdef0123456789abcdef";
// Differs from kUser, so the id returned tells which context was picked; both are 32 hexadecimal
// digits.
constexpr const char* kScript = "fedcba9876543210fedcba9876543210";

// One context's line. The focus flag comes last, after a program name that may itself hold blanks.
std::string context_line(const char* id, bool focus, const char* program = "form_app.py") {
  return std::string("  IC [") + id + "] program:" + program + " frontend:dbus cap:6000000012 focus:" +
         (focus ? "1" : "0") + "\n";
}

struct FcitxCase {
  const char* name;
  std::string debug_info;
  const char* display;
  std::optional<std::string> context;
};

class FcitxContext : public ::testing::TestWithParam<FcitxCase> {};

TEST_P(FcitxContext, IsSwitchedOnlyWhenKnownToBeOfTheDisplay) {
  const auto contexts = parse_fcitx_contexts(GetParam().debug_info);
  // Stops here if the account could not be read, as the next line dereferences it.
  ASSERT_TRUE(contexts.has_value());
  EXPECT_EQ(context_on_display(*contexts, GetParam().display), GetParam().context);
}

// An id comes back where the one focused context of the whole account is in the group of the
// display asked for. Displays are compared by number: x11:unix:5 matches :5.0, but x11::10 does
// not match :1. In "ours" the unfocused kUser in the same group does not stand in the way.
INSTANTIATE_TEST_SUITE_P(
    Table, FcitxContext,
    ::testing::Values(
        FcitxCase{"ours", "Group [x11::5] has 2 InputContext(s)\n" + context_line(kUser, false) +
                              context_line(kScript, true, "a program with blanks") +
                              "Input Context without group\n",
                  ":5", kScript},
        FcitxCase{"screen_and_host_spelled_otherwise",
                  "Group [x11:unix:5] has 1 InputContext(s)\n" + context_line(kScript, true), ":5.0", kScript},
        // The user's display has it: not ours to switch.
        FcitxCase{"other_display", "Group [x11::0] has 1 InputContext(s)\n" + context_line(kUser, true) +
                                       "Group [x11::5] has 0 InputContext(s)\n",
                  ":5", std::nullopt},
        FcitxCase{"not_served", "Group [x11::0] has 1 InputContext(s)\n" + context_line(kUser, true), ":5",
                  std::nullopt},
        FcitxCase{"display_10_is_not_1", "Group [x11::10] has 1 InputContext(s)\n" + context_line(kUser, true),
                  ":1", std::nullopt},
        // Either may be the one the controller acts on.
        FcitxCase{"both_focused", "Group [x11::0] has 1 InputContext(s)\n" + context_line(kUser, true) +
                                      "Group [x11::5] has 1 InputContext(s)\n" + context_line(kScript, true),
                  ":5", std::nullopt},
        FcitxCase{"groupless_focused", "Group [x11::5] has 1 InputContext(s)\n" + context_line(kScript, true) +
                                           "Input Context without group\n" + context_line(kUser, true),
                  ":5", std::nullopt},
        FcitxCase{"wayland_focused", "Group [wayland:] has 1 InputContext(s)\n" + context_line(kUser, true) +
                                         "Group [x11::5] has 1 InputContext(s)\n" + context_line(kScript, true),
                  ":5", std::nullopt},
        FcitxCase{"no_focus", "Group [x11::5] has 1 InputContext(s)\n" + context_line(kScript, false), ":5",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FcitxContexts, AnAccountInAnotherFormIsNone) {
  // In turn: an id of the wrong form, a context before any group, a line cut off, and unrelated
  // text. The cut at 50 characters falls two letters into the program's name, so the focus flag is
  // lost.
  for (const std::string& text : std::vector<std::string>{
           "Group [x11::5] has 1 InputContext(s)\n  IC [xyz] focus:1\n",
           "  IC [0123456789abcdef0123456789abcdef] focus:1\n",
           "Group [x11::5] has 1 InputContext(s)\n" + context_line(kUser, true).substr(0, 50),
           std::string("something else\n")}) {
    // No value means an account that can't be read, which is different from a readable one with
    // nothing to switch.
    EXPECT_FALSE(parse_fcitx_contexts(text).has_value()) << text;
  }
}

struct RecordCase {
  const char* name;
  std::string text;
  bool valid;
};

class SwitchRecord : public ::testing::TestWithParam<RecordCase> {};

// Any client can write it: only the shape a typing call writes is read, and
// that reads back as written.
TEST_P(SwitchRecord, IsReadOnlyInTheShapeWritten) {
  const auto read = parse_switches(GetParam().text);
  ASSERT_EQ(read.has_value(), GetParam().valid) << GetParam().text;
  if (read) {
    // A record that is accepted must come back byte for byte, so parsing may not quietly tidy up
    // what it reads.
    EXPECT_EQ(format_switches(*read), GetParam().text);
  }
}

// A holder is a window id in hexadecimal, a colon and a token of 16 hexadecimal digits.
const std::string kHolder = "4a00001:0123456789abcdef";
// Built from kHolder when the program starts, so it must stay below it: globals of one file are
// initialized in order.
const std::string kFcitxLine = std::string("fcitx5 ") + kUser + " pinyin 0 " + kHolder + "\n";

// Each value has one accepted spelling: a leading zero, upper-case hex, an extra blank or a
// missing last newline refuses the record. IBus lines say global where fcitx5 lines name a
// context, and the same context may not appear twice. The "both" case shows one line for each
// method together.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchRecord,
    ::testing::Values(
        RecordCase{"ibus", "ibus global libpinyin 1 " + kHolder + " 4c00003:00000000000000ff\n", true},
        RecordCase{"both", "ibus global table:wubi-jidian86 0 " + kHolder + "\n" + kFcitxLine, true},
        RecordCase{"no_holder", "ibus global libpinyin 1\n", false},
        RecordCase{"twice", kFcitxLine + kFcitxLine, false},
        RecordCase{"unknown_method", "uim global anthy 0 " + kHolder + "\n", false},
        RecordCase{"ibus_context", std::string("ibus ") + kUser + " libpinyin 0 " + kHolder + "\n", false},
        RecordCase{"short_context", "fcitx5 0123 pinyin 0 " + kHolder + "\n", false},
        RecordCase{"name_with_a_blank_or_slash", "ibus global lib/pinyin 0 " + kHolder + "\n", false},
        RecordCase{"took_a_not_a_bit", "ibus global libpinyin 2 " + kHolder + "\n", false},
        RecordCase{"short_token", "ibus global libpinyin 0 4a00001:0123\n", false},
        RecordCase{"zero_window", "ibus global libpinyin 0 0:0123456789abcdef\n", false},
        RecordCase{"leading_zero", "ibus global libpinyin 0 04a00001:0123456789abcdef\n", false},
        RecordCase{"long_window", "ibus global libpinyin 0 123456789:0123456789abcdef\n", false},
        RecordCase{"upper_case_hex", "ibus global libpinyin 0 4A00001:0123456789ABCDEF\n", false},
        RecordCase{"double_blank", "ibus global libpinyin 0  " + kHolder + "\n", false},
        RecordCase{"trailing_blank", "ibus global libpinyin 0 " + kHolder + " \n", false},
        RecordCase{"no_newline", "ibus global libpinyin 0 " + kHolder, false},
        RecordCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchRecord, HoldsNoMoreLinesNorHoldersThanAreRead) {
  std::string holders;
  // 65 holders, one more than is read; repeating the same one does no harm, as the 64 below are
  // accepted.
  for (int i = 0; i < 65; ++i) holders += " " + kHolder;
  EXPECT_FALSE(parse_switches("ibus global libpinyin 0" + holders + "\n").has_value());
  // Each entry is a blank plus kHolder, so cutting size() + 1 characters removes exactly one and
  // leaves 64.
  EXPECT_TRUE(parse_switches("ibus global libpinyin 0" + holders.substr(kHolder.size() + 1) + "\n").has_value());
  std::string lines;
  for (int i = 0; i < 17; ++i) {
    // 32 digits and the terminating null.
    char id[33];
    // Ids run from 1 to 17, all different, so the record is refused for its number of lines and
    // not for a repeated context.
    std::snprintf(id, sizeof id, "%032x", i + 1);
    lines += std::string("fcitx5 ") + id + " pinyin 0 " + kHolder + "\n";
  }
  EXPECT_FALSE(parse_switches(lines).has_value());
}

}  // namespace

}  // namespace qv::input
