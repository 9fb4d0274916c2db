#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/errors.hpp"
#include "sheet/office.hpp"
#include "sheet/workbook.hpp"
#include "temp_folder.hpp"

namespace qv::sheet {
namespace {

// One office for the whole file: starting one takes seconds.
class SheetOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = Office::start([] {}); }
  static void TearDownTestSuite() {
    if (office_) office_->quit();
    office_.reset();
  }
  static std::shared_ptr<Office> office_;
};
std::shared_ptr<Office> SheetOffice::office_;

TEST_F(SheetOffice, BlocksOfValuesGoInAndComeOutInOneCall) {
  auto book = office_->create();
  Block block(3, Row(2));
  block[0] = {CellValue::of_number(1.5), CellValue::of_text("x")};
  block[1] = {CellValue::of_bool(true), CellValue()};
  block[2] = {CellValue::of_text("=B2*2"), CellValue::of_date(DateParts{2024, 3, 5, 0, 0, 0, false})};
  book->write("Sheet1", 2, 2, block);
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
  for (const char* name : {"a.xlsx", "a.xls", "a.ods", "a.csv"}) {
    book->save_as(folder / name);
    auto again = office_->open(folder / name, "");  // a text file's one sheet bears the file's name
    EXPECT_EQ(again->read(again->sheet_names().at(0), CellRect{1, 1, 1, 1})[0][0].text, "kept") << name;
    again->close();
  }
  book->close();
  EXPECT_THROW(office_->open(folder / "missing.xlsx", ""), core::Error);
}

TEST(SheetOfficeLife, QuitEndsTheProcessAndRemovesTheProfile) {
  auto office = Office::start([] {});
  pid_t pid = office->pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);
  auto book = office->create();
  office->quit();
  EXPECT_FALSE(office->running());
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_THROW(book->sheet_names(), core::Error);
  EXPECT_THROW(office->create(), core::Error);
}

}  // namespace
}  // namespace qv::sheet
