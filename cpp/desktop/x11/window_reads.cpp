#include "desktop/x11/window_reads.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <cstdint>
#include <utility>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {
namespace {

struct Atoms {
  Atom frame_extents, net_wm_name, net_wm_pid;
  explicit Atoms(Display* dpy)
      : frame_extents(atom(dpy, "_NET_FRAME_EXTENTS")),
        net_wm_name(atom(dpy, "_NET_WM_NAME")),
        net_wm_pid(atom(dpy, "_NET_WM_PID")) {}
};

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, Window w, Atom property, Atom type, long units) {
  return xcb_get_property(c, 0, server_id(w), static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type), 0,
                          static_cast<std::uint32_t>(units));
}

xcb_get_property_cookie_t ask_text(xcb_connection_t* c, Window w, Atom property) {
  return ask_property(c, w, property, AnyPropertyType, kMostPropertyUnits);
}

// As byte_property reads it: an 8-bit property of any type.
std::optional<TextProperty> bytes_of(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  const auto reply = answer(c, xcb_get_property_reply, asked);
  if (!reply || reply->type == XCB_NONE || reply->format != 8) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return TextProperty{reply->type, std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())))};
}

std::string text_answer(Display* dpy, xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  auto bytes = bytes_of(c, asked);
  return bytes ? text_of(dpy, std::move(*bytes)) : std::string{};
}

Rect bordered(int x, int y, int width, int height, int border) {
  return Rect{x - border, y - border, width + 2 * border, height + 2 * border};
}

int screen_of(Display* dpy, Window root) {
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    if (RootWindow(dpy, s) == root) return s;
  }
  return 0;
}

// One window's questions and what their answers told so far.
struct Pending {
  Window w = 0;
  // Place
  xcb_get_window_attributes_cookie_t attrs{};
  xcb_get_geometry_cookie_t geometry{};
  xcb_translate_coordinates_cookie_t corner{};
  xcb_query_tree_cookie_t tree{};
  xcb_get_property_cookie_t sides{};
  bool there = false;  // attributes, geometry and place in the tree answered
  Window root = 0;
  int width = 0, height = 0, border = 0;
  std::optional<std::pair<int, int>> at;  // the corner in root coordinates
  bool translate_again = false;           // under another screen's root
  std::optional<Margins> declared;        // inside a frame only
  bool framed = false;
  Window walk = 0;  // the ancestor asked about next, on the way to the frame
  std::optional<Rect> frame;
  // Process
  xcb_get_property_cookie_t machine{};
  std::optional<xcb_res_query_client_ids_cookie_t> server_pid;
  bool pid_declared = false;  // _NET_WM_PID decides
  // Title
  xcb_get_property_cookie_t title{};
  bool title_again = false;  // _NET_WM_NAME empty: WM_NAME tells
  // Class
  xcb_get_property_cookie_t wm_class{};
};

void ask_first(Display* dpy, xcb_connection_t* c, const Atoms& a, Pending& p, unsigned what, Window root,
               bool pids_ours) {
  const std::uint32_t w = server_id(p.w);
  if (what & WindowReads::Place) {
    p.attrs = xcb_get_window_attributes(c, w);
    p.geometry = xcb_get_geometry(c, w);
    // The window's own x/y are relative to its parent, the frame under a
    // reparenting window manager: the corner comes from the view of its
    // screen's root (X translates no point between two screens).
    p.corner = xcb_translate_coordinates(c, w, server_id(root), 0, 0);
    p.tree = xcb_query_tree(c, w);
    p.sides = ask_property(c, p.w, a.frame_extents, XA_CARDINAL, kSidesItems);
  }
  if (what & WindowReads::Process) {
    p.machine = ask_text(c, p.w, XA_WM_CLIENT_MACHINE);
    if (pids_ours) p.server_pid = ask_client_pid(dpy, p.w);
  }
  if (what & WindowReads::Title) p.title = ask_text(c, p.w, a.net_wm_name);
  if (what & WindowReads::Class) p.wm_class = ask_text(c, p.w, XA_WM_CLASS);
}

// WM_CLASS: "instance\0class\0", each part read as a text of the
// property's type (STRING, Latin-1, as a rule).
void take_class(Display* dpy, xcb_connection_t* c, const Pending& p, WindowRead& out) {
  const auto bytes = bytes_of(c, p.wm_class);
  if (!bytes) return;
  const std::string& b = bytes->bytes;
  const auto nul = b.find('\0');
  out.wm_instance = text_of(dpy, {bytes->type, b.substr(0, nul)});
  if (nul != std::string::npos) {
    const std::string rest = b.substr(nul + 1);
    out.wm_class = text_of(dpy, {bytes->type, rest.substr(0, rest.find('\0'))});
  }
}

void take_place(xcb_connection_t* c, Pending& p, WindowRead& out, Window root) {
  const auto attrs = answer(c, xcb_get_window_attributes_reply, p.attrs);
  const auto geometry = answer(c, xcb_get_geometry_reply, p.geometry);
  const auto corner = answer(c, xcb_translate_coordinates_reply, p.corner);
  const auto tree = answer(c, xcb_query_tree_reply, p.tree);
  const auto sides = items_answer(c, p.sides, XA_CARDINAL);
  if (!attrs || !geometry || !tree) return;
  p.there = true;
  p.root = geometry->root;
  p.width = geometry->width;
  p.height = geometry->height;
  p.border = geometry->border_width;
  out.mapped = attrs->map_state != XCB_MAP_STATE_UNMAPPED;
  if (corner && corner->same_screen) {
    p.at = std::pair<int, int>{corner->dst_x, corner->dst_y};
  } else {
    p.translate_again = p.root != root;
  }
  // A window that is no child of the root sits in the window manager's
  // frame. A withdrawn window is back on the root and may still carry the
  // extents of its last frame, so they are believed only inside one.
  p.framed = tree->parent != tree->root && tree->parent != XCB_NONE;
  if (!p.framed) return;
  // Sides that no frame could have (past what X carries, or written by
  // another client as -1) are none: the frame's own geometry then tells.
  p.declared = sides_of(sides);
  if (!p.declared) p.walk = tree->parent;
}

// The questions that depend on the first answers, for the windows that
// need them, all sent before any answer is taken; then the frames of those
// whose window manager declares none, a level at a time.
void ask_and_take_dependent(Display* dpy, xcb_connection_t* c, const Atoms& a, std::vector<Pending>& pending,
                            std::vector<WindowRead>& out) {
  struct Followup {
    std::optional<xcb_translate_coordinates_cookie_t> corner;
    std::optional<xcb_get_property_cookie_t> title, pid;
  };
  std::vector<Followup> asked(pending.size());
  for (size_t i = 0; i < pending.size(); ++i) {
    Pending& p = pending[i];
    if (p.translate_again) asked[i].corner = xcb_translate_coordinates(c, server_id(p.w), server_id(p.root), 0, 0);
    if (p.title_again) asked[i].title = ask_text(c, p.w, XA_WM_NAME);
    if (p.pid_declared) asked[i].pid = ask_property(c, p.w, a.net_wm_pid, XA_CARDINAL, kDeclaredPidItems);
  }
  // The frames' walk goes out with them.
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    std::vector<std::pair<xcb_query_tree_cookie_t, xcb_get_geometry_cookie_t>> walked(pending.size());
    bool walking = false;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].walk == 0) continue;
      walking = true;
      walked[i] = {xcb_query_tree(c, server_id(pending[i].walk)), xcb_get_geometry(c, server_id(pending[i].walk))};
    }
    if (depth == 0) {
      for (size_t i = 0; i < pending.size(); ++i) {
        if (asked[i].corner) {
          const auto corner = answer(c, xcb_translate_coordinates_reply, *asked[i].corner);
          if (corner && corner->same_screen) pending[i].at = std::pair<int, int>{corner->dst_x, corner->dst_y};
        }
        if (asked[i].title) out[i].title = text_answer(dpy, c, *asked[i].title);
        if (asked[i].pid) out[i].pid = declared_pid(items_answer(c, *asked[i].pid, XA_CARDINAL));
      }
    }
    if (!walking) return;
    for (size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (p.walk == 0) continue;
      const auto tree = answer(c, xcb_query_tree_reply, walked[i].first);
      const auto geometry = answer(c, xcb_get_geometry_reply, walked[i].second);
      if (tree && tree->parent != tree->root && tree->parent != XCB_NONE) {
        p.walk = tree->parent;
        continue;
      }
      // The frame window's own geometry, border included: what a window
      // manager that does not declare its frame's sides leaves us.
      if (tree && geometry) {
        const int b = geometry->border_width;
        p.frame = Rect{geometry->x, geometry->y, geometry->width + 2 * b, geometry->height + 2 * b};
      }
      p.walk = 0;
    }
  }
  for (Pending& p : pending) p.walk = 0;
}

std::optional<WindowGeometry> geometry_of(const Pending& p) {
  if (!p.there || !p.at) return std::nullopt;
  WindowGeometry g;
  const auto [x, y] = *p.at;
  g.client = Rect{x, y, p.width, p.height};
  g.outer = bordered(x, y, p.width, p.height, p.border);
  if (!p.framed) return g;
  if (p.declared) {
    const Margins& s = *p.declared;
    g.outer = Rect{g.outer.left - s.left, g.outer.top - s.top, g.outer.width + s.left + s.right,
                   g.outer.height + s.top + s.bottom};
  } else if (p.frame) {
    g.outer = *p.frame;
  }
  return g;
}

}  // namespace

std::vector<WindowRead> read_windows(Display* dpy, const std::vector<Window>& windows, unsigned what, Window root) {
  if (root == 0) root = DefaultRootWindow(dpy);
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const Atoms a(dpy);
  const bool pids_ours = (what & WindowReads::Process) && server_pids_are_ours(dpy);
  std::vector<Pending> pending(windows.size());
  std::vector<WindowRead> out(windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    pending[i].w = windows[i];
    if (windows[i] != 0) ask_first(dpy, c, a, pending[i], what, root, pids_ours);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    Pending& p = pending[i];
    if (p.w == 0) continue;
    if (what & WindowReads::Place) take_place(c, p, out[i], root);
    if (what & WindowReads::Process) {
      const std::string machine = text_answer(dpy, c, p.machine);
      const int server_pid = p.server_pid ? client_pid_answer(dpy, *p.server_pid) : 0;
      const auto pid = pid_before_declared(machine, server_pid);
      out[i].pid = pid.value_or(0);
      p.pid_declared = !pid;
    }
    if (what & WindowReads::Title) {
      out[i].title = text_answer(dpy, c, p.title);
      p.title_again = out[i].title.empty();
    }
    if (what & WindowReads::Class) take_class(dpy, c, p, out[i]);
  }
  ask_and_take_dependent(dpy, c, a, pending, out);
  for (size_t i = 0; i < windows.size(); ++i) {
    if (what & WindowReads::Place) {
      out[i].geometry = geometry_of(pending[i]);
      out[i].screen = screen_of(dpy, pending[i].root);
    }
  }
  return out;
}

}  // namespace qv::desktop::x11
