#pragma once
// The clipboard as scripts use it: text, pictures and file lists.
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::desktop::clipboard {

// The clipboard's text (UTF-8; broken bytes become U+FFFD), asked for as
// UTF8_STRING, then text/plain;charset=utf-8, then STRING. Empty when the
// clipboard holds no text. An owner that does not answer is asked up to five
// times, 0.1 s apart; after the fifth failure the result is empty too.
std::string get_text(const core::InterruptCheck& check);

// Puts the text on the clipboard; up to five tries 0.1 s apart. False when
// none took.
bool set_text(const std::string& text, const core::InterruptCheck& check);

// Writes the clipboard's picture to `path` as a bitmap file (whatever the
// extension), through a temporary file and a rename. A bitmap the clipboard
// offers (image/bmp) keeps its bytes; another picture (image/png first) is
// converted to a 24-bit bitmap. False when the clipboard holds no picture
// (nothing is written); core errors when it cannot be read or written.
bool save_image(const std::string& path, const core::InterruptCheck& check);

// Puts the picture file on the clipboard as image/png and image/bmp.
// core::InvalidArgument when the file is no picture; false when the
// clipboard could not be taken.
bool set_image(const std::string& path);

// Puts the files on the clipboard (text/uri-list, the file managers' list
// and the file-drop record behind `drop_header`); false when the clipboard
// could not be taken.
bool set_files(const std::vector<std::string>& paths, const std::string& drop_header);

}  // namespace qv::desktop::clipboard
