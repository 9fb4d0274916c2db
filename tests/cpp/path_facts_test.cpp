#include "files/path_facts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "files/picture_size.hpp"
#include "file_tree.hpp"

namespace qv::files {
namespace {

TEST(PathFacts, KindsFollowLinksAndUnexaminablePathsAreMissing) {
  testing::FileTree t;
  const std::string file = t.file("f.txt", "abc");
  const std::string folder = t.folder("d");
  const std::string fifo = t / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    Kind kind;
    bool entry;
  };
  const Case cases[] = {
      {file, Kind::file, true},
      {folder, Kind::folder, true},
      {fifo, Kind::other, true},
      {t.link("lf", file), Kind::file, true},
      {t.link("ld", folder), Kind::folder, true},
      {t.link("broken", t / "none"), Kind::missing, true},
      {t / "none", Kind::missing, false},
      {file + "/below", Kind::missing, false},
      {"", Kind::missing, false},
      {std::string("f\0x", 3), Kind::missing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kind_of(c.path), c.kind);
    EXPECT_EQ(exists_as_entry(c.path), c.entry);
  }
  EXPECT_TRUE(is_link(t / "lf"));
  EXPECT_FALSE(is_link(file));
}

TEST(PathFacts, FileSize) {
  testing::FileTree t;
  EXPECT_EQ(file_size(t.file("empty")), 0u);
  EXPECT_EQ(file_size(t.file("five", "12345")), 5u);
  try {
    file_size(t.folder("d"));
    ADD_FAILURE();
  } catch (const core::SystemError&) {
    ADD_FAILURE() << "a folder is no system failure";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid File Path");
  }
  EXPECT_THROW(file_size(t / "none"), core::SystemError);
}

TEST(PictureSize, ReadsWidthAndHeightOfRealPictures) {
  testing::FileTree t;
  const cv::Mat picture(30, 70, CV_8UC3, cv::Scalar(10, 20, 30));
  for (const std::string ext : {".png", ".jpg", ".bmp"}) {
    const std::string path = t / ("p" + ext);
    ASSERT_TRUE(cv::imwrite(path, picture));
    EXPECT_EQ(picture_size(path), std::make_pair(70, 30)) << ext;
  }
  try {
    picture_size(t.file("not_a_picture.png", "hello"));
    ADD_FAILURE();
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), EINVAL);
  }
  try {
    picture_size(t.folder("dir"));
    ADD_FAILURE();
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), EISDIR);
  }
}

}  // namespace
}  // namespace qv::files
