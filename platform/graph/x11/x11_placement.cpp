#include "x11_placement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace graph {
namespace {

constexpr int kMaxTreeDepth = 64;  // far deeper than any window manager nests
constexpr int kMaxAncestors = 64;  // far longer than any chain of shells
constexpr std::uint32_t kMaxClients = 4096;

// A format-32 property as numbers; empty when unset or of another format.
std::vector<std::uint32_t> ReadCardinals(xcb_connection_t* connection, xcb_get_property_cookie_t request) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, request, nullptr)};
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_get_property_cookie_t RequestCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                           xcb_atom_t type, std::uint32_t count) {
    return xcb_get_property(connection, 0, window, property, type, 0, count);
}

// "/proc/PID/stat" for the process.
std::string StatPath(pid_t pid) {
    std::string digits;
    for (unsigned value = static_cast<unsigned>(pid); value > 0 || digits.empty(); value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    return "/proc/" + digits + "/stat";
}

// The process's parent, from the fourth field of /proc/PID/stat (proc(5));
// the second field, the command name in parentheses, may hold anything,
// so the fields are counted from its closing parenthesis. 0 when unknown.
// NOTE: parsed by hand, not with sscanf: the C library's scanf code, paged
// in for this alone, cost some 40 kB of peak resident memory (medians of
// 41 runs: 2648 and 2668 kB against 2612 and 2620).
pid_t ParentOf(pid_t pid) {
    int fd = open(StatPath(pid).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char stat[512];
    ssize_t length = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (length <= 0) return 0;
    stat[length] = '\0';
    const char* field = std::strrchr(stat, ')');
    if (!field || std::strlen(field) < 5 || field[1] != ' ' || field[3] != ' ') return 0;
    pid_t parent = 0;
    for (field += 4; *field >= '0' && *field <= '9'; ++field) parent = parent * 10 + (*field - '0');
    return parent;
}

// The program's parent, its parent, and so on, nearest first, up to init.
std::vector<pid_t> AncestorProcesses() {
    std::vector<pid_t> ancestors;
    for (pid_t pid = getppid(); pid > 1 && ancestors.size() < kMaxAncestors; pid = ParentOf(pid))
        ancestors.push_back(pid);
    return ancestors;
}

// The clients: those the window manager lists (EWMH _NET_CLIENT_LIST),
// else the root window's children, which they are when no window manager
// runs; only then is the list not asked for, which saves a round trip.
std::vector<xcb_window_t> ReadClients(xcb_connection_t* connection, const xcb_screen_t& screen, const Atoms& atoms,
                                      const TerminalQuestions& asked, bool window_manager_runs) {
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, asked.children, nullptr)};
    if (window_manager_runs) {
        std::vector<xcb_window_t> listed = ReadCardinals(
            connection,
            RequestCardinals(connection, screen.root, Get(atoms, Atom::net_client_list), XCB_ATOM_WINDOW, kMaxClients));
        if (!listed.empty()) return listed;
    }
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The client whose _NET_WM_PID is the program's nearest ancestor: the
// terminal emulator that started the shell that started the program. One
// round trip for all the clients' properties, while the ancestors are
// read; none when there is no client but the program's own window (a bare
// server). 0 when there is none.
xcb_window_t ClientOfAncestor(xcb_connection_t* connection, const xcb_screen_t& screen, const Atoms& atoms,
                              const TerminalQuestions& asked, bool window_manager_runs, xcb_window_t own) {
    std::vector<xcb_window_t> clients = ReadClients(connection, screen, atoms, asked, window_manager_runs);
    std::erase(clients, own);
    if (clients.empty()) return 0;
    std::vector<xcb_get_property_cookie_t> requests;
    for (xcb_window_t client : clients)
        requests.push_back(RequestCardinals(connection, client, Get(atoms, Atom::net_wm_pid), XCB_ATOM_CARDINAL, 1));
    xcb_flush(connection);
    const std::vector<pid_t> ancestors = AncestorProcesses();
    xcb_window_t found = 0;
    auto nearest = ancestors.end();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        std::vector<std::uint32_t> pid = ReadCardinals(connection, requests[i]);
        auto at =
            pid.empty() ? ancestors.end() : std::find(ancestors.begin(), ancestors.end(), static_cast<pid_t>(pid[0]));
        if (at < nearest) {
            nearest = at;
            found = clients[i];
        }
    }
    return found;
}

// The child of the root that holds the window: the frame a reparenting
// window manager put around it, or the window itself; 0 when none.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)};
        if (!tree || tree->parent == XCB_WINDOW_NONE) return 0;
        if (tree->parent == root) return window;
        window = tree->parent;
    }
    return 0;
}

// What the top-level window covers on the screen, border included, while
// it is shown there; nullopt otherwise.
std::optional<Rect> ShownArea(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_window_t window) {
    xcb_get_geometry_cookie_t geometry_request = xcb_get_geometry(connection, window);
    xcb_get_window_attributes_cookie_t attributes_request = xcb_get_window_attributes(connection, window);
    Reply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(connection, geometry_request, nullptr)};
    Reply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, attributes_request, nullptr)};
    if (!geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
        return std::nullopt;
    const int border = 2 * geometry->border_width;
    Rect area{geometry->x, geometry->y, geometry->x + geometry->width + border - 1,
              geometry->y + geometry->height + border - 1};
    Rect screen_area{0, 0, screen.width_in_pixels - 1, screen.height_in_pixels - 1};
    if (Intersection(area, screen_area).empty()) return std::nullopt;
    return area;
}

// What the terminal's window covers, frame included, when the window is
// one of those the program can have been started from.
std::optional<Rect> TerminalArea(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_window_t window) {
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == screen.root)
        return std::nullopt;
    xcb_window_t top_level = TopLevelOf(connection, screen.root, window);
    if (top_level == 0) return std::nullopt;
    return ShownArea(connection, screen, top_level);
}

// The window with the focus at start, when it is shown, else the client of
// an ancestor process: the first is the terminal on any X11 desktop the
// user has just typed the command in, the second finds it when the focus
// follows the pointer elsewhere or lies with no window.
xcb_window_t FindTerminal(xcb_connection_t* connection, const xcb_screen_t& screen, const Atoms& atoms,
                          const TerminalQuestions& asked, bool window_manager_runs, xcb_window_t own,
                          std::optional<Rect>& area) {
    Reply<xcb_get_input_focus_reply_t> focused{xcb_get_input_focus_reply(connection, asked.focus, nullptr)};
    if (focused && (area = TerminalArea(connection, screen, focused->focus))) {
        xcb_discard_reply(connection, asked.children.sequence);
        return focused->focus;
    }
    xcb_window_t client = ClientOfAncestor(connection, screen, atoms, asked, window_manager_runs, own);
    area = TerminalArea(connection, screen, client);
    return client;
}

struct FrameSize {
    int width = 0;
    int height = 0;
};

// What the window manager's frame adds around a client, from its EWMH
// _NET_FRAME_EXTENTS (left, right, top, bottom); none when unset.
xcb_get_property_cookie_t RequestFrame(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t client) {
    return RequestCardinals(connection, client, Get(atoms, Atom::net_frame_extents), XCB_ATOM_CARDINAL, 4);
}

FrameSize ReadFrame(xcb_connection_t* connection, xcb_get_property_cookie_t request) {
    std::vector<std::uint32_t> extents = ReadCardinals(connection, request);
    if (extents.size() < 4) return {};
    return {static_cast<int>(extents[0] + extents[1]), static_cast<int>(extents[2] + extents[3])};
}

// The work area's question, none without its atom.
std::optional<xcb_get_property_cookie_t> RequestWorkArea(xcb_connection_t* connection, const xcb_screen_t& screen,
                                                         xcb_atom_t workarea) {
    if (workarea == XCB_ATOM_NONE) return std::nullopt;
    return RequestCardinals(connection, screen.root, workarea, XCB_ATOM_CARDINAL, 4);
}

Rect ReadWorkArea(xcb_connection_t* connection, const xcb_screen_t& screen,
                  std::optional<xcb_get_property_cookie_t> request) {
    Rect root{0, 0, screen.width_in_pixels - 1, screen.height_in_pixels - 1};
    if (!request) return root;
    std::vector<std::uint32_t> area = ReadCardinals(connection, *request);
    if (area.size() < 4 || area[2] == 0 || area[3] == 0) return root;
    const int left = static_cast<int>(area[0]);
    const int top = static_cast<int>(area[1]);
    return Intersection(root, {left, top, left + static_cast<int>(area[2]) - 1, top + static_cast<int>(area[3]) - 1});
}

}  // namespace

TerminalQuestions AskForTerminal(xcb_connection_t* connection, const xcb_screen_t& screen) {
    return {xcb_get_input_focus(connection), xcb_get_window_attributes(connection, screen.root),
            xcb_query_tree(connection, screen.root)};
}

bool ReadWindowManagerRuns(xcb_connection_t* connection, const TerminalQuestions& asked) {
    Reply<xcb_get_window_attributes_reply_t> root{xcb_get_window_attributes_reply(connection, asked.root, nullptr)};
    return root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

Rect WorkArea(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_atom_t workarea) {
    return ReadWorkArea(connection, screen, RequestWorkArea(connection, screen, workarea));
}

// The window's frame is taken to be like the terminal's: the same window
// manager draws both, for ordinary windows alike. The frame and the work
// area are asked in one round trip.
std::optional<Point> PlaceBesideTerminal(xcb_connection_t* connection, const xcb_screen_t& screen, const Atoms& atoms,
                                         const TerminalQuestions& asked, bool window_manager_runs,
                                         xcb_window_t window, int width, int height) {
    std::optional<Rect> terminal;
    xcb_window_t client = FindTerminal(connection, screen, atoms, asked, window_manager_runs, window, terminal);
    if (!terminal) return std::nullopt;
    const xcb_get_property_cookie_t frame_request = RequestFrame(connection, atoms, client);
    const auto workarea_request = RequestWorkArea(connection, screen, Get(atoms, Atom::net_workarea));
    const FrameSize frame = ReadFrame(connection, frame_request);
    return BesideTerminal(*terminal, width + frame.width, height + frame.height,
                          ReadWorkArea(connection, screen, workarea_request));
}

}  // namespace graph
