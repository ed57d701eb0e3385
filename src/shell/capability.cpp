/*
 * Holds the shell's table of facility operations, each either granted to the pages or known but
 * refused, and derives the default capability and two checks from it. check_facility_call first
 * tells unknown operations (not-found text) from known ones, then admits a known one only for an
 * embedded page, a listed window and a granted name. check_file_path resolves a path and accepts
 * it only inside the canonical file scope. The refusal texts are shared, so every check names the
 * operation or path the same way.
 */
#include "shell/capability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

namespace shell {

namespace {

// Granted and refused together form the known set of one facility; only the granted ones enter the
// default capability.
struct FacilityOps {
  std::string_view facility;
  std::vector<std::string_view> granted;
  std::vector<std::string_view> refused;  // known to the shell, not granted to the pages
};

// Built once on first use and shared by every later call.
const std::vector<FacilityOps>& facility_table() {
  static const std::vector<FacilityOps> table = {
      {"app",
       {"name", "identifier", "version", "package_kind", "register_listener", "remove_listener", "shell_version"},
       {"show", "hide", "set_theme", "set_dock_visibility", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator", "set_icon",
        "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "set_as_windows_menu"},
       {}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {}},
      {"resources", {"close"}, {}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
       {}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"create_webview", "show", "hide", "close", "set_position", "set_size", "set_focus", "set_zoom", "print",
        "reparent", "clear_all_browsing_data"}},
      {"window",
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "title",
        "theme", "current_monitor", "primary_monitor", "available_monitors", "monitor_from_point",
        "cursor_position", "internal_toggle_maximize", "close", "hide", "minimize", "show", "start_dragging"},
       {"maximize", "unmaximize", "unminimize", "center", "set_focus", "request_user_attention", "set_size",
        "set_min_size", "set_max_size", "set_position", "set_always_on_top", "set_always_on_bottom", "set_title",
        "set_decorations", "set_resizable", "set_fullscreen", "create", "destroy", "start_resize_dragging"}},
      {"autostart", {"enable", "disable", "is_enabled"}, {}},
      {"clipboard", {"read_text", "write_text"}, {"read_image", "write_image", "write_html", "clear"}},
      {"deep-link", {"get_current"}, {"register", "unregister", "is_registered"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, {}},
      {"fs",
       {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "write_text_file"},
       {"copy_file", "create", "open", "read", "write", "write_file", "remove", "rename", "truncate", "ftruncate",
        "seek", "size", "stat", "lstat", "fstat", "watch", "unwatch"}},
      {"global-shortcut", {"register", "unregister"}, {"register_all", "unregister_all", "is_registered"}},
      {"notification",
       {"is_permission_granted", "request_permission", "notify", "show", "register_action_types",
        "register_listener", "cancel", "get_pending", "get_active", "remove_active", "create_channel",
        "delete_channel", "list_channels", "batch"},
       {}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}, {"hostname"}},
      // Ending the process lets the main page's "Quit Sayloom" work; the shell admits it from
      // the main window only.
      {"process", {"restart", "exit"}, {}},
      {"opener", {"open_url"}, {"execute", "spawn", "kill", "stdin_write", "open_path", "reveal_item_in_dir"}},
      {"updater", {"check", "download", "install", "download_and_install"}, {}},
  };
  return table;
}

// Gives the key form used in Capability::granted, e.g. "fs" and "read_file" give "fs.read_file".
std::string op_name(std::string_view facility, std::string_view operation) {
  return fmt::format("{}.{}", facility, operation);
}

// Compares whole components pairwise: each component of root must equal the matching one of p, so
// "/x/app-other" fails against "/x/app" at the last one. p may be longer than root; p running out
// first returns false.
bool inside(const std::filesystem::path& root, const std::filesystem::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    // A root with a trailing separator ends in an empty component ("/x/app/" gives "/", "x",
    // "app", ""); breaking before the end check of p also accepts p equal to "/x/app".
    if (r->empty() && std::next(r) == root.end()) break;  // trailing separator of the root
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

}  // namespace

// Only the table's granted operations go in, for the "main" and "pill" windows; refused ones stay
// out, so check_facility_call answers them with the not-allowed text.
Capability default_capability(std::filesystem::path file_scope) {
  Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "pill"};
  for (const auto& f : facility_table())
    for (auto op : f.granted) cap.granted.insert(op_name(f.facility, op));
  cap.file_scope = std::move(file_scope);
  return cap;
}

// Facility names are unique in the table, so the first matching row decides; an unknown facility
// ends in false.
bool is_known_facility_operation(std::string_view facility, std::string_view operation) {
  for (const auto& f : facility_table()) {
    if (f.facility != facility) continue;
    return std::find(f.granted.begin(), f.granted.end(), operation) != f.granted.end() ||
           std::find(f.refused.begin(), f.refused.end(), operation) != f.refused.end();
  }
  return false;
}

std::string facility_not_found_text(std::string_view facility, std::string_view operation) {
  return fmt::format("facility operation {} not found", op_name(facility, operation));
}
std::string facility_not_allowed_text(std::string_view facility, std::string_view operation) {
  return fmt::format("{} not allowed", op_name(facility, operation));
}
std::string facility_not_supported_text(std::string_view facility, std::string_view operation) {
  return fmt::format("{} is not supported on this platform", op_name(facility, operation));
}
std::string forbidden_path_text(std::string_view path) {
  return fmt::format("forbidden path: {}", path);
}

std::expected<void, std::string> check_facility_call(const Capability& cap, std::string_view window_label,
                                                     bool embedded_origin, std::string_view facility,
                                                     std::string_view operation) {
  // Only operations outside the table get the not-found text; refused ones reach the grant check.
  if (!is_known_facility_operation(facility, operation))
    return std::unexpected(facility_not_found_text(facility, operation));
  const bool window_ok = std::find(cap.windows.begin(), cap.windows.end(), window_label) != cap.windows.end();
  // A foreign origin, an unlisted window and an ungranted operation all give the same not-allowed
  // text.
  if (!embedded_origin || !window_ok || !cap.granted.contains(op_name(facility, operation)))
    return std::unexpected(facility_not_allowed_text(facility, operation));
  return {};
}

std::expected<std::filesystem::path, std::string> check_file_path(const Capability& cap, std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  // Relative paths and an empty scope are refused before the file system is consulted, so an empty
  // scope allows no file at all.
  if (path.empty() || !p.is_absolute() || cap.file_scope.empty()) return std::unexpected(forbidden_path_text(path));
  std::error_code ec;
  // weakly_canonical resolves symbolic links and ".." in the existing part and appends the rest,
  // so the path itself need not exist.
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) return std::unexpected(forbidden_path_text(path));
  // The scope goes through the same resolution, so both sides compare in one form even when the
  // scope is reached through a symbolic link.
  const fs::path root = fs::weakly_canonical(cap.file_scope, ec);
  if (ec) return std::unexpected(forbidden_path_text(path));
  // lexically_normal clears "." and ".." left in the non-existing tail before the component
  // comparison.
  if (!inside(root.lexically_normal(), resolved.lexically_normal())) return std::unexpected(forbidden_path_text(path));
  // The resolved form is returned, not the page's text, so callers use the path that was checked.
  return resolved;
}

}  // namespace shell
