// libxcb.so.1, opened when X11 is chosen instead of linked: the program
// starts on a machine without it (and uses Wayland there), and the X11
// path runs on the system's own libxcb, security fixes and all.
//
// The backend includes this header instead of <xcb/xcb.h>. Each function
// it calls is a pointer in one table, filled once by LoadXcb(); the macros
// at the end give the pointers the library's own names, so that the code
// reads as ordinary xcb code. Nothing may include an xcb header after
// them.
#pragma once

#include <xcb/xcb.h>

namespace graph {

// Every libxcb function the backend calls, without its xcb_ prefix.
#define GRAPH_XCB_FUNCTIONS(F) \
    F(alloc_color) \
    F(alloc_color_reply) \
    F(change_property) \
    F(configure_window) \
    F(connect) \
    F(connection_has_error) \
    F(create_colormap) \
    F(create_gc) \
    F(create_window) \
    F(create_window_checked) \
    F(depth_next) \
    F(depth_visuals_iterator) \
    F(destroy_window) \
    F(discard_reply) \
    F(disconnect) \
    F(flush) \
    F(format_next) \
    F(free_colors) \
    F(generate_id) \
    F(get_file_descriptor) \
    F(get_geometry) \
    F(get_geometry_reply) \
    F(get_input_focus) \
    F(get_input_focus_reply) \
    F(get_keyboard_mapping) \
    F(get_keyboard_mapping_keysyms) \
    F(get_keyboard_mapping_reply) \
    F(get_property) \
    F(get_property_reply) \
    F(get_property_value) \
    F(get_property_value_length) \
    F(get_setup) \
    F(get_window_attributes) \
    F(get_window_attributes_reply) \
    F(image_text_8) \
    F(intern_atom) \
    F(intern_atom_reply) \
    F(map_window) \
    F(map_window_checked) \
    F(open_font) \
    F(poll_for_event) \
    F(poly_rectangle) \
    F(put_image) \
    F(query_font) \
    F(query_font_reply) \
    F(query_tree) \
    F(query_tree_children) \
    F(query_tree_children_length) \
    F(query_tree_reply) \
    F(request_check) \
    F(screen_allowed_depths_iterator) \
    F(screen_next) \
    F(setup_pixmap_formats_iterator) \
    F(setup_roots_iterator) \
    F(visualtype_next)

struct XcbFunctions {
#define GRAPH_XCB_POINTER(name) decltype(&::xcb_##name) name;
    GRAPH_XCB_FUNCTIONS(GRAPH_XCB_POINTER)
#undef GRAPH_XCB_POINTER
};

extern XcbFunctions xcb_functions;

// Opens libxcb.so.1 and fills xcb_functions, the first time; false, then
// and ever after, when the library or one of the functions is missing.
bool LoadXcb();

}  // namespace graph

#define xcb_alloc_color ::graph::xcb_functions.alloc_color
#define xcb_alloc_color_reply ::graph::xcb_functions.alloc_color_reply
#define xcb_change_property ::graph::xcb_functions.change_property
#define xcb_configure_window ::graph::xcb_functions.configure_window
#define xcb_connect ::graph::xcb_functions.connect
#define xcb_connection_has_error ::graph::xcb_functions.connection_has_error
#define xcb_create_colormap ::graph::xcb_functions.create_colormap
#define xcb_create_gc ::graph::xcb_functions.create_gc
#define xcb_create_window ::graph::xcb_functions.create_window
#define xcb_create_window_checked ::graph::xcb_functions.create_window_checked
#define xcb_depth_next ::graph::xcb_functions.depth_next
#define xcb_depth_visuals_iterator ::graph::xcb_functions.depth_visuals_iterator
#define xcb_destroy_window ::graph::xcb_functions.destroy_window
#define xcb_discard_reply ::graph::xcb_functions.discard_reply
#define xcb_disconnect ::graph::xcb_functions.disconnect
#define xcb_flush ::graph::xcb_functions.flush
#define xcb_format_next ::graph::xcb_functions.format_next
#define xcb_free_colors ::graph::xcb_functions.free_colors
#define xcb_generate_id ::graph::xcb_functions.generate_id
#define xcb_get_file_descriptor ::graph::xcb_functions.get_file_descriptor
#define xcb_get_geometry ::graph::xcb_functions.get_geometry
#define xcb_get_geometry_reply ::graph::xcb_functions.get_geometry_reply
#define xcb_get_input_focus ::graph::xcb_functions.get_input_focus
#define xcb_get_input_focus_reply ::graph::xcb_functions.get_input_focus_reply
#define xcb_get_keyboard_mapping ::graph::xcb_functions.get_keyboard_mapping
#define xcb_get_keyboard_mapping_keysyms ::graph::xcb_functions.get_keyboard_mapping_keysyms
#define xcb_get_keyboard_mapping_reply ::graph::xcb_functions.get_keyboard_mapping_reply
#define xcb_get_property ::graph::xcb_functions.get_property
#define xcb_get_property_reply ::graph::xcb_functions.get_property_reply
#define xcb_get_property_value ::graph::xcb_functions.get_property_value
#define xcb_get_property_value_length ::graph::xcb_functions.get_property_value_length
#define xcb_get_setup ::graph::xcb_functions.get_setup
#define xcb_get_window_attributes ::graph::xcb_functions.get_window_attributes
#define xcb_get_window_attributes_reply ::graph::xcb_functions.get_window_attributes_reply
#define xcb_image_text_8 ::graph::xcb_functions.image_text_8
#define xcb_intern_atom ::graph::xcb_functions.intern_atom
#define xcb_intern_atom_reply ::graph::xcb_functions.intern_atom_reply
#define xcb_map_window ::graph::xcb_functions.map_window
#define xcb_map_window_checked ::graph::xcb_functions.map_window_checked
#define xcb_open_font ::graph::xcb_functions.open_font
#define xcb_poll_for_event ::graph::xcb_functions.poll_for_event
#define xcb_poly_rectangle ::graph::xcb_functions.poly_rectangle
#define xcb_put_image ::graph::xcb_functions.put_image
#define xcb_query_font ::graph::xcb_functions.query_font
#define xcb_query_font_reply ::graph::xcb_functions.query_font_reply
#define xcb_query_tree ::graph::xcb_functions.query_tree
#define xcb_query_tree_children ::graph::xcb_functions.query_tree_children
#define xcb_query_tree_children_length ::graph::xcb_functions.query_tree_children_length
#define xcb_query_tree_reply ::graph::xcb_functions.query_tree_reply
#define xcb_request_check ::graph::xcb_functions.request_check
#define xcb_screen_allowed_depths_iterator ::graph::xcb_functions.screen_allowed_depths_iterator
#define xcb_screen_next ::graph::xcb_functions.screen_next
#define xcb_setup_pixmap_formats_iterator ::graph::xcb_functions.setup_pixmap_formats_iterator
#define xcb_setup_roots_iterator ::graph::xcb_functions.setup_roots_iterator
#define xcb_visualtype_next ::graph::xcb_functions.visualtype_next
