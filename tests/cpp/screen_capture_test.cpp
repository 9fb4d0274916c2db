// Screen grabs of real windows on the test desktop, and the image files they
// are saved to.
#include "image/screen_capture.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "temp_folder.hpp"
#include "x11_test_window.hpp"

#include "desktop/x11/drawable_pixels.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/windows.hpp"
#include "image/image_file.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

namespace qv::image {
namespace {

using desktop::Rect;
using desktop::WindowId;
namespace elements = desktop::elements;
namespace x11 = desktop::x11;

namespace fs = std::filesystem;
using qv::testing::eventually;
using qv::testing::TempFolder;
using qv::testing::TestWindow;
using qv::testing::WindowOptions;

// One colour as plain ints, in the order in which a picture's bytes are stored: blue, green, red.
struct Bgr {
  int b, g, r;
};
// Splits a colour written as 0xRRGGBB: 0x3366cc gives b = 204, g = 102, r = 51.
Bgr bgr_of(unsigned long rgb) {
  return {static_cast<int>(rgb & 0xff), static_cast<int>((rgb >> 8) & 0xff),
          static_cast<int>((rgb >> 16) & 0xff)};
}

// How many pixels of the image are not `colour` (exactly, or within `slack`).
int pixels_off(const core::Picture& im, Bgr colour, int slack = 0) {
  int off = 0;
  // The bound i + 2 keeps the three reads inside the buffer even if its size is no multiple of
  // three. An empty picture counts 0 pixels off, so a caller that needs pixels to be there has to
  // check the size as well.
  for (std::size_t i = 0; i + 2 < im.pixels.size(); i += 3) {
    if (std::abs(im.pixels[i] - colour.b) > slack ||
        std::abs(im.pixels[i + 1] - colour.g) > slack ||
        std::abs(im.pixels[i + 2] - colour.r) > slack)
      ++off;
  }
  return off;
}

// Copies pixel by pixel, so that padding between the rows of the Mat does not get into the packed
// picture. An image that OpenCV could not read arrives as an empty Mat and comes back as a picture
// without pixels. The Mat must hold three 8-bit channels, which is what cv::imread gives for
// colour.
core::Picture from_mat(const cv::Mat& m) {
  core::Picture im;
  if (m.empty()) return im;
  im.width = m.cols;
  im.height = m.rows;
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) {
      const auto& p = m.at<cv::Vec3b>(y, x);
      im.pixels.insert(im.pixels.end(), {p[0], p[1], p[2]});
    }
  return im;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lists the direct entries, folders among them, in no particular order. Tests therefore compare
// the count, or a list of one name.
std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
  return names;
}

// Noise does not compress: its PNG is as large as its pixels.
core::Picture noise(int width, int height) {
  core::Picture im{width, height, 3,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  // The fixed seed gives the same image on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (auto& v : im.pixels) v = static_cast<std::uint8_t>(rng());
  return im;
}

// Each test gets a fixture of its own, and so a fresh display connection and an empty folder. The
// windows that panel() returns use that connection. They are locals of the test bodies and so are
// destroyed before it closes.
class ScreenCapture : public ::testing::Test {
 protected:
  qv::testing::DisplayPtr dpy = qv::testing::open_test_display();
  TempFolder folder;

  // An undecorated window of one colour, on screen where asked.
  std::unique_ptr<TestWindow> panel(int x, int y, int w, int h, unsigned long rgb) {
    // The window manager leaves override-redirect windows alone: no frame and no other placement,
    // so the pixels lie exactly at the coordinates asked for.
    auto win = std::make_unique<TestWindow>(
        dpy.get(), WindowOptions{.x = x, .y = y, .width = w, .height = h, .rgb = rgb,
                                 .override_redirect = true});
    const WindowId id = win->id();
    // Mapping a window is asynchronous. A grab made before the window is viewable would show what
    // lies beneath it.
    EXPECT_TRUE(eventually([&] { return x11::is_viewable(id); }));
    return win;
  }
};

TEST_F(ScreenCapture, ScreenSizeIsTheXScreen) {
  const x11::ScreenSize s = x11::screen_size();
  EXPECT_EQ(s.width, DisplayWidth(dpy.get(), DefaultScreen(dpy.get())));
  EXPECT_EQ(s.height, DisplayHeight(dpy.get(), DefaultScreen(dpy.get())));
}

TEST_F(ScreenCapture, GrabsWhatIsOnScreen) {
  const unsigned long left_rgb = 0x3366cc, right_rgb = 0xe01a4f;
  auto left = panel(200, 150, 80, 60, left_rgb);
  auto right = panel(280, 150, 80, 60, right_rgb);

  const core::Picture whole = grab_screen(Rect{200, 150, 80, 60});
  // The size is settled before the colours are counted, because a picture without pixels would
  // have none that are off.
  ASSERT_EQ(whole.width, 80);
  ASSERT_EQ(whole.height, 60);
  ASSERT_EQ(whole.pixels.size(), 80u * 60u * 3u);
  EXPECT_EQ(pixels_off(whole, bgr_of(left_rgb)), 0);

  // Across the seam: the first ten columns are the left window's, exactly.
  const core::Picture seam = grab_screen(Rect{270, 160, 20, 4});
  ASSERT_EQ(seam.width, 20);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) {
      // Rows follow each other without padding, three bytes a pixel: x = 10, y = 1 starts at byte
      // (20 + 10) * 3 = 90. The grab starts at 270, so x = 10 is screen column 280, the first of
      // the right window.
      const std::uint8_t* p = &seam.pixels[(y * 20 + x) * 3];
      const Bgr want = bgr_of(x < 10 ? left_rgb : right_rgb);
      ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{want.b, want.g, want.r}))
          << "at " << x << "," << y;
    }
}

TEST_F(ScreenCapture, AreasAreClippedToTheScreen) {
  const x11::ScreenSize s = x11::screen_size();
  auto corner = panel(0, 0, 40, 40, 0x10c020);
  struct Case {
    Rect area;
    int width, height;
  };
  // Only the overlap with the screen is returned: 30 columns from -10 end before column 20, which
  // leaves 20, and 20 columns from -5 leave 15.
  for (const Case& c : {Case{{-10, -10, 30, 30}, 20, 20},
                        Case{{s.width - 10, s.height - 5, 50, 50}, 10, 5},
                        Case{{-5, 10, 20, 10}, 15, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.area.left << "," << c.area.top);
    const core::Picture im = grab_screen(c.area);
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
    EXPECT_EQ(im.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3);
  }
  // Clipping keeps the screen's own corner where it is.
  EXPECT_EQ(pixels_off(grab_screen(Rect{-10, -10, 30, 30}), bgr_of(0x10c020)), 0);

  // Right and bottom edges are exclusive, so an area that starts at s.width, or one that ends at
  // 0, shares no pixel with the screen. That is an error, as is an area with a zero or negative
  // side, and not an empty picture.
  for (const Rect& outside : {Rect{s.width, 0, 10, 10}, Rect{-50, -50, 50, 50},
                              Rect{0, s.height, 10, 10}, Rect{10, 10, 0, 10},
                              Rect{10, 10, -5, -5}}) {
    EXPECT_THROW(grab_screen(outside), core::InvalidArgument);
  }
}

TEST_F(ScreenCapture, SavedFilesReadBack) {
  auto win = panel(400, 300, 50, 40, 0x8040c0);
  const core::Picture shot = grab_screen(Rect{400, 300, 50, 40});
  struct Case {
    const char* name;
    int slack;  // lossy formats come back close, not equal
  };
  // The upper-case name checks that the format is chosen without regard to case. It is also a file
  // apart from shot.png, so these seven and busy.png make the eight entries counted at the end.
  for (const Case& c : {Case{"shot.png", 0}, Case{"shot.bmp", 0}, Case{"shot.tif", 0},
                        Case{"SHOT.PNG", 0}, Case{"shot.jpg", 8}, Case{"shot.jpeg", 8},
                        Case{"shot.webp", 8}}) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    save_image(shot, path);
    const core::Picture back = from_mat(cv::imread(path, cv::IMREAD_COLOR));
    ASSERT_EQ(back.width, 50);
    ASSERT_EQ(back.height, 40);
    EXPECT_EQ(pixels_off(back, bgr_of(0x8040c0), c.slack), 0);
  }
  // A noisy image shows any row or channel mix-up that a flat one hides.
  const core::Picture busy = noise(37, 23);
  // A row takes 37 * 3 = 111 bytes, which is no multiple of four, so row padding mistaken for
  // pixels would show up here too. PNG is lossless, which allows the comparison byte for byte.
  save_image(busy, folder / "busy.png");
  const core::Picture back = from_mat(cv::imread(folder / "busy.png", cv::IMREAD_COLOR));
  EXPECT_EQ(back.width, busy.width);
  EXPECT_EQ(back.pixels, busy.pixels);
  // Nothing else is left in the folder: no temporary files.
  EXPECT_EQ(folder_entries(folder.path()).size(), 8u);
}

TEST_F(ScreenCapture, UnknownExtensionsAreRefused) {
  const core::Picture im = noise(4, 4);
  // Covers unknown extensions, no extension at all and a bare dot. The folder must still be empty
  // afterwards, so the refusal may not leave a file behind.
  for (const char* name : {"shot.xyz", "shot", "shot.txt", "shot."}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(save_image(im, folder / name), core::InvalidArgument);
  }
  EXPECT_TRUE(folder_entries(folder.path()).empty());
}

TEST_F(ScreenCapture, ReplacingKeepsTheFilesMode) {
  const std::string path = folder / "kept.png";
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // mode is set and it is replaced.
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  save_image(noise(8, 8), path);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(cv::imread(path).empty());
}

// Lowers the file size limit for one scope, so that a write fails part way,
// as on a full disk; the signal that comes with it is ignored meanwhile.
class FileSizeLimit {
 public:
  // Both the limit and the signal's handling belong to the whole process, so any other file
  // written in this scope is limited too.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // EFBIG instead.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    // Starting from the saved limits leaves the hard limit as it was. Lowering that one could not
    // be undone without privileges, while the soft limit may be raised again up to it.
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // The limit goes back first, so the signal stays ignored for as long as the low limit holds.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST_F(ScreenCapture, FailedWritesLeaveTheOldFile) {
  const std::string existing = folder / "existing.png";
  std::ofstream(existing) << "the old picture";
  // 200 * 200 * 3 = 120000 bytes that do not compress, far past the limit of 4096, so the write is
  // sure to be cut off.
  const core::Picture big = noise(200, 200);

  try {
    // Declared inside the try block, so that unwinding has lifted the limit before the handler and
    // the checks after it run.
    FileSizeLimit limit(4096);
    save_image(big, existing);
    ADD_FAILURE() << "the write did not fail";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), EFBIG);
    EXPECT_NE(std::string(e.what()).find(existing), std::string::npos) << e.what();
  }
  EXPECT_EQ(file_bytes(existing), "the old picture");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"existing.png"});

  // A folder in the way of the target, and a folder that is not there.
  fs::create_directory(folder / "taken.png");
  EXPECT_THROW(save_image(big, folder / "taken.png"), core::SystemError);
  EXPECT_TRUE(fs::is_directory(folder / "taken.png"));
  try {
    save_image(big, folder / "missing/shot.png");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
  // The two entries are existing.png and the folder taken.png: neither failure left a temporary
  // file.
  EXPECT_EQ(folder_entries(folder.path()).size(), 2u);
}

// A capture keeps the size asked for, black where it lies off the screen,
// each pixel at its own offset from the element's corner.
TEST_F(ScreenCapture, CapturesAnElementOrAPartOfIt) {
  const x11::ScreenSize s = x11::screen_size();
  constexpr unsigned long kBlack = 0x000000, kBlue = 0x2266aa, kBrown = 0xaa6622, kGreen = 0x22aa66;
  // The windows differ in how much of them is on the screen: all of the first, the left 30 columns
  // of the second, the part from (30, 20) on of the third, and nothing of the last.
  auto win = panel(600, 500, 120, 90, kBlue);
  auto near_edge = panel(s.width - 30, 300, 60, 40, kBrown);
  auto over_corner = panel(-30, -20, 60, 40, kGreen);
  auto off_screen = panel(s.width + 100, 100, 50, 50, kGreen);
  const elements::Element e = elements::Element::from_window(win->id());
  struct Sample {
    int x, y;
    unsigned long rgb;
  };
  // The sample points are pixels of the saved image, counted from the corner of the part and not
  // of the screen. A case that captures nothing has no output size to check.
  struct Case {
    const char* what;
    const TestWindow* window;
    int x, y, width, height;
    bool captured;
    int out_width, out_height;
    std::vector<Sample> samples;
  };
  // With the window at x = 600, column s.width - 600 of the image is the first one past the right
  // edge of the screen, hence black. The columns between the window and that edge show whatever is
  // on the desktop, so they are not sampled. A width of 0 alone drops the height of 15 as well:
  // the result is 120 by 90.
  const std::vector<Case> cases{
      {"whole element", win.get(), 0, 0, 0, 0, true, 120, 90, {{0, 0, kBlue}, {119, 89, kBlue}}},
      {"a part from its corner", win.get(), 10, 20, 30, 15, true, 30, 15, {{0, 0, kBlue}, {29, 14, kBlue}}},
      {"width 0 means the whole element", win.get(), 10, 20, 0, 15, true, 120, 90, {}},
      {"a part reaching past the screen", win.get(), 0, 0, 5000, 20, true, 5000, 20,
       {{0, 0, kBlue}, {119, 19, kBlue}, {s.width - 600, 0, kBlack}, {4999, 19, kBlack}}},
      {"a negative size grabs nothing", win.get(), 0, 0, -10, -10, false, 0, 0, {}},
      {"a part wholly off the screen", win.get(), -2000, 0, 50, 50, true, 50, 50, {{0, 0, kBlack}, {49, 49, kBlack}}},
      {"element over the right edge", near_edge.get(), 0, 0, 0, 0, true, 60, 40,
       {{0, 0, kBrown}, {29, 39, kBrown}, {30, 0, kBlack}, {59, 39, kBlack}}},
      {"element over the top-left corner", over_corner.get(), 0, 0, 0, 0, true, 60, 40,
       {{29, 39, kBlack}, {59, 19, kBlack}, {30, 20, kGreen}, {59, 39, kGreen}}},
      {"element off the screen", off_screen.get(), 0, 0, 0, 0, true, 50, 50, {{0, 0, kBlack}, {49, 49, kBlack}}},
  };
  // A new file name for each case, so that a file from an earlier case can neither pass for this
  // one's output nor break the check that none was written.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder / ("part" + std::to_string(n++) + ".png");
    EXPECT_EQ(capture_element_to_file(elements::Element::from_window(c.window->id()), path, c.x,
                                      c.y, c.width, c.height),
              c.captured);
    if (!c.captured) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_EQ(m.cols, c.out_width);
    EXPECT_EQ(m.rows, c.out_height);
    // With a wrong size the sample points could lie outside the image, and cv::Mat::at does not
    // check its bounds in release builds.
    if (m.cols != c.out_width || m.rows != c.out_height) continue;
    for (const Sample& at : c.samples) {
      // cv::Mat::at takes the row first, so y comes before x.
      const cv::Vec3b p = m.at<cv::Vec3b>(at.y, at.x);
      const Bgr want = bgr_of(at.rgb);
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{want.b, want.g, want.r}))
          << "at " << at.x << "," << at.y;
    }
  }
  // The part's pixels are the window's own.
  ASSERT_TRUE(capture_element_to_file(e, folder / "inside.png", 10, 20, 30, 15));
  EXPECT_EQ(pixels_off(from_mat(cv::imread(folder / "inside.png")), bgr_of(kBlue)), 0);
  EXPECT_THROW(capture_element_to_file(e, folder / "shot.nope", 0, 0, 0, 0), core::InvalidArgument);
  // X addresses no side past 16 bits.
  EXPECT_THROW(capture_element_to_file(e, folder / "wide.png", 0, 0, 40000, 10), core::InvalidArgument);
  EXPECT_FALSE(fs::exists(folder / "wide.png"));
}

// The screen on the test desktop has one pixel layout; the others that X
// servers use are checked on hand-made images.
TEST(ScreenPixelFormats, ConvertToBgr) {
  // The masks tell which bits of a pixel value hold each channel, once its bytes are put together
  // in the order given.
  struct Case {
    const char* what;
    int bits_per_pixel;
    int byte_order;
    unsigned long red, green, blue;
    int bytes_per_line;  // two pixels wide, with padding
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> bgr;
  };
  // Narrow channels are stretched to the full 0 to 255. The bytes 0x10, 0x84 are 0x8410 with the
  // low byte first: red and blue 16 of 31 become 132 (131.6 rounded), green 32 of 63 becomes 130
  // (129.5 rounded). The 0xee padding bytes must not turn up in the output.
  const std::vector<Case> cases{
      {"32-bit, LSB first", 32, LSBFirst, 0xff0000, 0xff00, 0xff, 8,
       {0x99, 0x66, 0x33, 0, 0x01, 0x02, 0x03, 0},
       {0x99, 0x66, 0x33, 0x01, 0x02, 0x03}},
      {"32-bit, MSB first", 32, MSBFirst, 0xff0000, 0xff00, 0xff, 8,
       {0, 0x33, 0x66, 0x99, 0, 0x03, 0x02, 0x01},
       {0x99, 0x66, 0x33, 0x01, 0x02, 0x03}},
      {"32-bit, red in the low byte", 32, LSBFirst, 0xff, 0xff00, 0xff0000, 8,
       {0x33, 0x66, 0x99, 0, 0x03, 0x02, 0x01, 0},
       {0x99, 0x66, 0x33, 0x01, 0x02, 0x03}},
      {"24-bit packed, row padding", 24, LSBFirst, 0xff0000, 0xff00, 0xff, 8,
       {0x99, 0x66, 0x33, 0x01, 0x02, 0x03, 0xee, 0xee},
       {0x99, 0x66, 0x33, 0x01, 0x02, 0x03}},
      {"16-bit 5-6-5", 16, LSBFirst, 0xf800, 0x07e0, 0x001f, 4,
       {0x00, 0xf8, 0x10, 0x84},  // pure red; then r=16, g=32, b=16
       {0, 0, 255, 132, 130, 132}},
      {"16-bit 5-6-5, MSB first", 16, MSBFirst, 0xf800, 0x07e0, 0x001f, 4,
       {0x07, 0xe0, 0x00, 0x1f},  // pure green, pure blue
       {0, 255, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // XImage wants a pointer to mutable bytes, and the case is const. The image only borrows this
    // copy, which therefore has to live until the conversion is done.
    std::vector<std::uint8_t> data = c.data;
    // The function pointers in the image stay null, so XGetPixel, which goes through them, would
    // crash on it: the conversion has to work from the fields and the data alone.
    XImage im{};
    im.width = 2;
    im.height = 1;
    im.format = ZPixmap;
    im.data = reinterpret_cast<char*>(data.data());
    im.byte_order = c.byte_order;
    im.bits_per_pixel = c.bits_per_pixel;
    im.bytes_per_line = c.bytes_per_line;
    im.red_mask = c.red;
    im.green_mask = c.green;
    im.blue_mask = c.blue;
    const core::Picture out = x11::ximage_to_bgr(im);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    EXPECT_EQ(out.pixels, c.bgr);
  }
  // Eight bits a pixel and no channel masks: the values are indexes into a colour map that the
  // image does not carry. The data pointer is null too, so the refusal must come before any pixel
  // is read.
  XImage palette{};
  palette.format = ZPixmap;
  palette.bits_per_pixel = 8;
  EXPECT_THROW(x11::ximage_to_bgr(palette), core::Unsupported);
}

}  // namespace
}  // namespace qv::image
