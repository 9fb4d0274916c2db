/*
 * Drives the workbook layer against a running spreadsheet office, from cell values through saved
 * and encrypted files to the death of the process itself. The SheetOffice tests share one office,
 * so a test closes the books it opens and leaves the office running. The SheetOfficeLife tests
 * start their own, because they kill it, quit it or change the signals it starts under. They
 * follow the process through /proc, where a dead process nobody has waited for shows state Z and a
 * reaped one has no entry.
 */
#include <gtest/gtest.h>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "sheet/file_urls.hpp"
#include "sheet/office.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"
#include "temp_folder.hpp"

namespace qv::sheet {
namespace {

// One office for the whole file: starting one takes seconds.
class SheetOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = Office::start([] {}); }
  static void TearDownTestSuite() {
    // office_ is still null when start threw, and the teardown runs even then.
    if (office_) office_->quit();
    office_.reset();
  }
  static std::shared_ptr<Office> office_;
};
std::shared_ptr<Office> SheetOffice::office_;

// The block goes in at row 2, column 2, so its three rows of two cells fill B2 to C4. Each value
// must come back as the kind that went in, except the formula, which reads back as its result.
TEST_F(SheetOffice, BlocksOfValuesGoInAndComeOutInOneCall) {
  auto book = office_->create();
  Block block(3, Row(2));
  block[0] = {CellValue::of_number(1.5), CellValue::of_text("x")};
  block[1] = {CellValue::of_bool(true), CellValue()};
  // A text that begins with = is entered as a formula: reading B4 gives 1.5 * 2 = 3.0, while
  // formula() gives the text back.
  block[2] = {CellValue::of_text("=B2*2"), CellValue::of_date(DateParts{2024, 3, 5, 0, 0, 0, false})};
  book->write("Sheet1", 2, 2, block);
  // Both corners belong to the rectangle: rows 2 to 4 and columns 2 to 3 make three rows of two
  // cells.
  Block back = book->read("Sheet1", CellRect{2, 2, 4, 3});
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0][0].kind, CellValue::Kind::Number);
  EXPECT_EQ(back[0][1].text, "x");
  EXPECT_EQ(back[1][0].kind, CellValue::Kind::Boolean);
  EXPECT_EQ(back[1][1].kind, CellValue::Kind::Empty);
  EXPECT_EQ(back[2][0].number, 3.0);
  EXPECT_EQ(back[2][1].kind, CellValue::Kind::Date);
  EXPECT_EQ(back[2][1].date.day, 5);
  EXPECT_EQ(book->formula("Sheet1", 4, 2), "=B2*2");
  EXPECT_EQ(book->used_last_cell("Sheet1"), std::make_pair(4, 3));
  book->close();
  EXPECT_FALSE(book->is_open());
  EXPECT_THROW(book->sheet_names(), core::Error);
}

TEST_F(SheetOffice, CellsOutsideTheSheetAndMissingSheetsAreRefused) {
  auto book = office_->create();
  // Rows and columns count from 1, so row 0 is off the sheet; the next line goes past the last
  // column instead.
  EXPECT_THROW(book->read("Sheet1", CellRect{0, 1, 1, 1}), core::InvalidArgument);
  EXPECT_THROW(book->read("Sheet1", CellRect{1, 1, 1, 100000}), core::InvalidArgument);
  EXPECT_THROW(book->read("Nope", CellRect{1, 1, 1, 1}), core::NotFound);
  book->close();
}

TEST_F(SheetOffice, SavedFilesReopenWithTheirValues) {
  testing::TempFolder folder;
  auto book = office_->create();
  book->write("Sheet1", 1, 1, Block{{CellValue::of_text("kept")}});
  EXPECT_THROW(book->save(), core::Error);  // never saved: no file of its own yet
  // The text is checked in a second book opened from the file, so it cannot come from the first
  // book's memory.
  for (const char* name : {"a.xlsx", "a.xls", "a.ods", "a.csv"}) {
    book->save_as(folder / name);
    auto again = office_->open(folder / name, "");  // a text file's one sheet bears the file's name
    EXPECT_EQ(again->read(again->sheet_names().at(0), CellRect{1, 1, 1, 1})[0][0].text, "kept") << name;
    again->close();
  }
  book->close();
  EXPECT_THROW(office_->open(folder / "missing.xlsx", ""), core::Error);
}

TEST_F(SheetOffice, ProtectedFilesOpenWithTheirPasswordOnly) {
  namespace css = com::sun::star;
  testing::TempFolder folder;
  for (const char* name : {"p.xlsx", "p.xls", "p.ods"}) {
    std::string path = folder / name;
    auto book = office_->create();
    book->write("Sheet1", 1, 1, Block{{CellValue::of_text("kept")}});
    // The other applications' encryption for .xlsx, the office's own for the rest.
    css::uno::Sequence<css::beans::NamedValue> ooxml(2);
    ooxml[0].Name = "OOXPassword";
    ooxml[0].Value <<= to_ou("pw 1");
    ooxml[1].Name = "CryptoType";
    ooxml[1].Value <<= to_ou("Standard");
    css::uno::Sequence<css::beans::PropertyValue> props(2);
    props[0].Name = "FilterName";
    props[0].Value <<= to_ou(save_filter_for(path));
    // An .xlsx file takes its encryption as a nested list of named values, the other two take the
    // password as a plain string.
    props[1].Name = to_ou(path.ends_with(".xlsx") ? "EncryptionData" : "Password");
    props[1].Value = path.ends_with(".xlsx") ? css::uno::Any(ooxml) : css::uno::Any(to_ou("pw 1"));
    css::uno::Reference<css::frame::XStorable>(book->document(), css::uno::UNO_QUERY_THROW)
        ->storeToURL(to_ou(path_to_url(path)), props);
    book->close();
    // No password, then one that is only the start of the right one.
    for (const char* wrong : {"", "pw"}) {
      try {
        // Should the open succeed, the book is closed at once so that the shared office does not
        // keep it.
        office_->open(path, wrong)->close();
        ADD_FAILURE() << name << " opened with \"" << wrong << "\"";
      } catch (const core::Error& e) {
        // *wrong is the first character, zero for the empty password, so that case expects the
        // message that asks for one.
        std::string why = *wrong ? " is damaged or the password is wrong (expected " : " is damaged or needs a password (expected ";
        EXPECT_EQ(e.what(), "the workbook could not be opened: " + path + why + format_name_for(path) + ")");
      }
    }
    auto again = office_->open(path, "pw 1");
    EXPECT_EQ(again->read("Sheet1", CellRect{1, 1, 1, 1})[0][0].text, "kept") << name;
    again->close();
  }
}

// A field of /proc/<pid>/status by its name ("SigIgn"), or of
// /proc/<pid>/stat by its position after the command (0 is the state).
std::string status_field(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // The colon is part of the match, so a longer name with the same start is passed over. A process
  // that is gone has no file to read, and the result is empty.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return {};
}

std::string stat_field(pid_t pid, int index) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return {};
  // The command stands in parentheses and may itself hold spaces or a ')', so the fields are
  // counted from the last ')'. In "42 (a b) S 1", index 0 gives "S" and index 1 gives "1".
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 0; i <= index; ++i) rest >> field;
  return field;
}

std::string office_profile(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string key = "-env:UserInstallation=file://";
  for (std::string arg; std::getline(in, arg, '\0');)
    if (arg.rfind(key, 0) == 0) return arg.substr(key.size());
  return {};
}

void kill_and_wait_for_zombie(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Waits up to 200 * 50 ms = 10 seconds. The state stays Z only as long as the parent has not
  // reaped the process.
  for (int i = 0; i < 200 && stat_field(pid, 0) != "Z"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(stat_field(pid, 0), "Z");
}

TEST(SheetOfficeLife, TheOfficeStartsWithDefaultSignalsInASessionOfItsOwn) {
  // An ignored signal survives exec; the office must not inherit ours (one
  // that the office leaves alone itself).
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &old);
  auto office = Office::start([] {});
  ::sigaction(SIGUSR2, &old, nullptr);
  pid_t pid = office->pid();
  // SigIgn is a hexadecimal mask in which signal n has bit n - 1; with SIGUSR2 as 12 that is
  // 0x800.
  EXPECT_EQ(std::stoull(status_field(pid, "SigIgn"), nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u);
  EXPECT_EQ(::getsid(pid), pid);  // a Ctrl-C meant for the script does not reach it
  office->quit();
}

TEST(SheetOfficeLife, AnOfficeThatDiedSaysSoAndIsCleanedUp) {
  auto office = Office::start([] {});
  pid_t pid = office->pid();
  std::string profile = office_profile(pid);
  ASSERT_TRUE(std::filesystem::is_directory(profile));
  auto book = office->create();
  auto doc = book->document();  // held past the office's end, as a call under way holds it
  kill_and_wait_for_zombie(pid);

  // A call already past the checks hears it from the bridge...
  try {
    uno_guard("unused", [&] { return com::sun::star::uno::Reference<com::sun::star::frame::XModel>(doc, com::sun::star::uno::UNO_QUERY_THROW)->getURL(); });
    ADD_FAILURE() << "a dead office answered";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "the spreadsheet application has quit");
  }
  // The failed call alone does not reap the process; that is left to the next call through the
  // book.
  EXPECT_EQ(stat_field(pid, 0), "Z");
  // ...and the next call finds the office dead, reaps it and removes its profile.
  try {
    book->sheet_names();
    ADD_FAILURE() << "a dead office answered";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "the spreadsheet application has quit");
  }
  EXPECT_EQ(stat_field(pid, 0), "");
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_FALSE(office->running());
  for (const auto& running : Office::all()) EXPECT_NE(running, office);
}

TEST(SheetOfficeLife, ClosingABookOfADeadOfficeEndsWhatIsLeft) {
  auto office = Office::start([] {});
  pid_t pid = office->pid();
  std::string profile = office_profile(pid);
  auto book = office->create();
  ::kill(pid, SIGKILL);  // no wait: the close may still find the process running
  // When the error arrives the cleanup is already done: the checks below do not wait.
  EXPECT_THROW(book->close(), core::Error);
  EXPECT_EQ(stat_field(pid, 0), "");
  EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST(SheetOfficeLife, QuitEndsTheProcessAndRemovesTheProfile) {
  auto office = Office::start([] {});
  pid_t pid = office->pid();
  // kill() takes 0 and negative numbers as process groups, so the pid must be positive before it
  // is used below.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);
  auto book = office->create();
  office->quit();
  EXPECT_FALSE(office->running());
  // Signal 0 only asks whether the pid exists. A zombie would still answer, so this shows that
  // quit also reaped the process.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_THROW(book->sheet_names(), core::Error);
  EXPECT_THROW(office->create(), core::Error);
}

}  // namespace
}  // namespace qv::sheet
