/*
 * Turns each engine function named in one list into a call through a pointer resolved at its first
 * use, so code including this header still calls the functions by their usual names.
 * VS_WEBKIT_FUNCTIONS is that single list; VS_WEBKIT_POINTER expands it into one inline accessor
 * per function, typed from the engine header's own prototype, and the block of #defines then
 * rewrites every later use of a name into a call of its accessor. load() and symbol() share one
 * dlopen handle: symbol() resolves every name against it, so any engine call made before load()
 * has returned true ends in symbol()'s abort.
 */
#pragma once
// The browser engine's libraries (WebKitGTK with GTK, GDK, libsoup and JavaScriptCore) are
// loaded when the first web view asks for the engine, not when the program starts: linked
// directly they bring some eighty more shared libraries whose symbol binding costs every
// start-up tens of milliseconds, also in runs that never show a page.
//
// Include after <gtk/gtk.h>, <libsoup/soup.h> and <webkit2/webkit2.h>: from here on each
// engine function named below is called through a pointer looked up at the first call.
// A function missing from the list fails the program's link (nothing else links the
// engine's libraries), so the list cannot fall behind the code.

namespace ui::web::webkitlib {

// Loads the libraries once; false (and stays false) when they cannot be loaded.
bool load();
// The address of an engine function; load() must have succeeded. Aborts when missing.
void* symbol(const char* name);

}  // namespace ui::web::webkitlib

// One X(name) for each engine function reached through this header, including the *_get_type
// functions that GLib type and cast macros such as GTK_TYPE_WINDOW or WEBKIT_WEB_VIEW expand into.
// Each name must already be declared by the headers included before this one, because its accessor
// takes its type from decltype(&::name). The last entry ends in a backslash, so the line after it
// must stay blank.
#define VS_WEBKIT_FUNCTIONS(X) \
    X(gdk_display_get_default_seat) \
    X(gdk_event_free) \
    X(gdk_event_new) \
    X(gdk_event_set_device) \
    X(gdk_keymap_get_entries_for_keyval) \
    X(gdk_keymap_get_for_display) \
    X(gdk_seat_get_keyboard) \
    X(gdk_seat_get_pointer) \
    X(gdk_set_allowed_backends) \
    X(gdk_unicode_to_keyval) \
    X(gdk_window_get_display) \
    X(gdk_window_get_type) \
    X(gtk_container_add) \
    X(gtk_container_get_type) \
    X(gtk_init_check) \
    X(gtk_main_do_event) \
    X(gtk_offscreen_window_get_surface) \
    X(gtk_offscreen_window_get_type) \
    X(gtk_offscreen_window_new) \
    X(gtk_widget_destroy) \
    X(gtk_widget_get_display) \
    X(gtk_widget_get_type) \
    X(gtk_widget_get_window) \
    X(gtk_widget_grab_focus) \
    X(gtk_widget_set_size_request) \
    X(gtk_widget_show_all) \
    X(gtk_window_get_type) \
    X(gtk_window_resize) \
    X(gtk_window_set_default_size) \
    X(jsc_value_is_undefined) \
    X(jsc_value_to_json) \
    X(soup_cookie_free) \
    X(soup_cookie_new) \
    X(soup_message_headers_iter_init) \
    X(soup_message_headers_iter_next) \
    X(soup_message_headers_replace) \
    X(webkit_cookie_manager_add_cookie) \
    X(webkit_cookie_manager_add_cookie_finish) \
    X(webkit_cookie_manager_get_type) \
    X(webkit_cookie_manager_set_persistent_storage) \
    X(webkit_javascript_result_get_js_value) \
    X(webkit_navigation_action_get_navigation_type) \
    X(webkit_navigation_action_get_request) \
    X(webkit_navigation_policy_decision_get_navigation_action) \
    X(webkit_navigation_policy_decision_get_type) \
    X(webkit_network_error_quark) \
    X(webkit_policy_decision_get_type) \
    X(webkit_policy_decision_ignore) \
    X(webkit_policy_decision_use) \
    X(webkit_policy_error_quark) \
    X(webkit_settings_new) \
    X(webkit_settings_set_enable_back_forward_navigation_gestures) \
    X(webkit_settings_set_enable_developer_extras) \
    X(webkit_settings_set_hardware_acceleration_policy) \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_settings_set_user_agent) \
    X(webkit_uri_request_get_http_headers) \
    X(webkit_uri_request_get_http_method) \
    X(webkit_uri_request_get_uri) \
    X(webkit_uri_request_new) \
    X(webkit_user_content_manager_add_script) \
    X(webkit_user_content_manager_new) \
    X(webkit_user_content_manager_register_script_message_handler) \
    X(webkit_user_content_manager_remove_all_scripts) \
    X(webkit_user_content_manager_unregister_script_message_handler) \
    X(webkit_user_script_new) \
    X(webkit_user_script_unref) \
    X(webkit_web_context_new_with_website_data_manager) \
    X(webkit_web_context_set_preferred_languages) \
    X(webkit_web_view_can_go_back) \
    X(webkit_web_view_can_go_forward) \
    X(webkit_web_view_evaluate_javascript) \
    X(webkit_web_view_evaluate_javascript_finish) \
    X(webkit_web_view_get_estimated_load_progress) \
    X(webkit_web_view_get_settings) \
    X(webkit_web_view_get_snapshot) \
    X(webkit_web_view_get_snapshot_finish) \
    X(webkit_web_view_get_title) \
    X(webkit_web_view_get_type) \
    X(webkit_web_view_get_uri) \
    X(webkit_web_view_get_website_data_manager) \
    X(webkit_web_view_go_back) \
    X(webkit_web_view_go_forward) \
    X(webkit_web_view_is_loading) \
    X(webkit_web_view_load_html) \
    X(webkit_web_view_load_request) \
    X(webkit_web_view_reload) \
    X(webkit_web_view_set_zoom_level) \
    X(webkit_web_view_stop_loading) \
    X(webkit_website_data_manager_get_cookie_manager) \
    X(webkit_website_data_manager_new) \

namespace ui::web::webkitlib {
// decltype(&::name) is the exact pointer type of the prototype in the engine header, so arguments
// are checked as for a direct call; gtk_init_check_fn(), for example, returns a gboolean (*)(int*,
// char***). The qualified ::name is read before the #defines below exist, so it still means the
// real declaration. The function-local static is initialised once, at the first call, and C++11
// guarantees a single initialisation even when two threads reach it together; a name the library
// lacks aborts at that first call, not at start-up.
#define VS_WEBKIT_POINTER(name)                                                                \
    inline decltype(&::name) name##_fn() {                                                     \
        static const auto fn = reinterpret_cast<decltype(&::name)>(symbol(#name));             \
        return fn;                                                                             \
    }
// Expands to one accessor per list entry, such as webkit_web_view_reload_fn() inside
// ui::web::webkitlib; the helper macro is undefined right after, so that name is free again in
// every file including this header.
VS_WEBKIT_FUNCTIONS(VS_WEBKIT_POINTER)
#undef VS_WEBKIT_POINTER
}  // namespace ui::web::webkitlib

// Object-like macros, so gdk_event_free(ev) becomes (accessor())(ev) and a bare gdk_event_free
// used as a value yields the resolved pointer. They must follow the accessors, or the ::name
// inside VS_WEBKIT_POINTER would be rewritten too, and they rewrite every later occurrence in the
// translation unit, so an engine header included after this one would have its own declarations
// turned into these expressions. The gdk_ and gtk_ names resolve through the WebKit handle because
// dlsym on a dlopen handle also searches the libraries loaded as its dependencies.
#define gdk_display_get_default_seat (::ui::web::webkitlib::gdk_display_get_default_seat_fn())
#define gdk_event_free (::ui::web::webkitlib::gdk_event_free_fn())
#define gdk_event_new (::ui::web::webkitlib::gdk_event_new_fn())
#define gdk_event_set_device (::ui::web::webkitlib::gdk_event_set_device_fn())
#define gdk_keymap_get_entries_for_keyval (::ui::web::webkitlib::gdk_keymap_get_entries_for_keyval_fn())
#define gdk_keymap_get_for_display (::ui::web::webkitlib::gdk_keymap_get_for_display_fn())
#define gdk_seat_get_keyboard (::ui::web::webkitlib::gdk_seat_get_keyboard_fn())
#define gdk_seat_get_pointer (::ui::web::webkitlib::gdk_seat_get_pointer_fn())
#define gdk_set_allowed_backends (::ui::web::webkitlib::gdk_set_allowed_backends_fn())
#define gdk_unicode_to_keyval (::ui::web::webkitlib::gdk_unicode_to_keyval_fn())
#define gdk_window_get_display (::ui::web::webkitlib::gdk_window_get_display_fn())
#define gdk_window_get_type (::ui::web::webkitlib::gdk_window_get_type_fn())
#define gtk_container_add (::ui::web::webkitlib::gtk_container_add_fn())
#define gtk_container_get_type (::ui::web::webkitlib::gtk_container_get_type_fn())
// gtk_init_check, unlike gtk_init, returns FALSE when no display can be opened instead of ending
// the program; the call through the pointer keeps that behaviour.
#define gtk_init_check (::ui::web::webkitlib::gtk_init_check_fn())
#define gtk_main_do_event (::ui::web::webkitlib::gtk_main_do_event_fn())
#define gtk_offscreen_window_get_surface (::ui::web::webkitlib::gtk_offscreen_window_get_surface_fn())
#define gtk_offscreen_window_get_type (::ui::web::webkitlib::gtk_offscreen_window_get_type_fn())
#define gtk_offscreen_window_new (::ui::web::webkitlib::gtk_offscreen_window_new_fn())
#define gtk_widget_destroy (::ui::web::webkitlib::gtk_widget_destroy_fn())
#define gtk_widget_get_display (::ui::web::webkitlib::gtk_widget_get_display_fn())
#define gtk_widget_get_type (::ui::web::webkitlib::gtk_widget_get_type_fn())
#define gtk_widget_get_window (::ui::web::webkitlib::gtk_widget_get_window_fn())
#define gtk_widget_grab_focus (::ui::web::webkitlib::gtk_widget_grab_focus_fn())
#define gtk_widget_set_size_request (::ui::web::webkitlib::gtk_widget_set_size_request_fn())
#define gtk_widget_show_all (::ui::web::webkitlib::gtk_widget_show_all_fn())
#define gtk_window_get_type (::ui::web::webkitlib::gtk_window_get_type_fn())
#define gtk_window_resize (::ui::web::webkitlib::gtk_window_resize_fn())
#define gtk_window_set_default_size (::ui::web::webkitlib::gtk_window_set_default_size_fn())
#define jsc_value_is_undefined (::ui::web::webkitlib::jsc_value_is_undefined_fn())
#define jsc_value_to_json (::ui::web::webkitlib::jsc_value_to_json_fn())
// Calling through these pointers keeps every ownership and threading rule of the direct functions,
// for example who frees a returned string or a SoupCookie; only the place the symbol is found
// changes.
#define soup_cookie_free (::ui::web::webkitlib::soup_cookie_free_fn())
#define soup_cookie_new (::ui::web::webkitlib::soup_cookie_new_fn())
#define soup_message_headers_iter_init (::ui::web::webkitlib::soup_message_headers_iter_init_fn())
#define soup_message_headers_iter_next (::ui::web::webkitlib::soup_message_headers_iter_next_fn())
#define soup_message_headers_replace (::ui::web::webkitlib::soup_message_headers_replace_fn())
// Asynchronous calls come as a start and a _finish function; each half has its own accessor and
// static, so the _finish pointer is first looked up inside the completion callback, and a library
// lacking it aborts only then.
#define webkit_cookie_manager_add_cookie (::ui::web::webkitlib::webkit_cookie_manager_add_cookie_fn())
#define webkit_cookie_manager_add_cookie_finish (::ui::web::webkitlib::webkit_cookie_manager_add_cookie_finish_fn())
#define webkit_cookie_manager_get_type (::ui::web::webkitlib::webkit_cookie_manager_get_type_fn())
#define webkit_cookie_manager_set_persistent_storage (::ui::web::webkitlib::webkit_cookie_manager_set_persistent_storage_fn())
#define webkit_javascript_result_get_js_value (::ui::web::webkitlib::webkit_javascript_result_get_js_value_fn())
#define webkit_navigation_action_get_navigation_type (::ui::web::webkitlib::webkit_navigation_action_get_navigation_type_fn())
#define webkit_navigation_action_get_request (::ui::web::webkitlib::webkit_navigation_action_get_request_fn())
#define webkit_navigation_policy_decision_get_navigation_action (::ui::web::webkitlib::webkit_navigation_policy_decision_get_navigation_action_fn())
// The policy-decision type functions back checked casts such as
// WEBKIT_NAVIGATION_POLICY_DECISION(d), whose expansion calls the type function and so also goes
// through this table.
#define webkit_navigation_policy_decision_get_type (::ui::web::webkitlib::webkit_navigation_policy_decision_get_type_fn())
#define webkit_network_error_quark (::ui::web::webkitlib::webkit_network_error_quark_fn())
#define webkit_policy_decision_get_type (::ui::web::webkitlib::webkit_policy_decision_get_type_fn())
#define webkit_policy_decision_ignore (::ui::web::webkitlib::webkit_policy_decision_ignore_fn())
#define webkit_policy_decision_use (::ui::web::webkitlib::webkit_policy_decision_use_fn())
#define webkit_policy_error_quark (::ui::web::webkitlib::webkit_policy_error_quark_fn())
#define webkit_settings_new (::ui::web::webkitlib::webkit_settings_new_fn())
#define webkit_settings_set_enable_back_forward_navigation_gestures (::ui::web::webkitlib::webkit_settings_set_enable_back_forward_navigation_gestures_fn())
#define webkit_settings_set_enable_developer_extras (::ui::web::webkitlib::webkit_settings_set_enable_developer_extras_fn())
#define webkit_settings_set_hardware_acceleration_policy (::ui::web::webkitlib::webkit_settings_set_hardware_acceleration_policy_fn())
#define webkit_settings_set_javascript_can_open_windows_automatically (::ui::web::webkitlib::webkit_settings_set_javascript_can_open_windows_automatically_fn())
#define webkit_settings_set_user_agent (::ui::web::webkitlib::webkit_settings_set_user_agent_fn())
#define webkit_uri_request_get_http_headers (::ui::web::webkitlib::webkit_uri_request_get_http_headers_fn())
#define webkit_uri_request_get_http_method (::ui::web::webkitlib::webkit_uri_request_get_http_method_fn())
#define webkit_uri_request_get_uri (::ui::web::webkitlib::webkit_uri_request_get_uri_fn())
#define webkit_uri_request_new (::ui::web::webkitlib::webkit_uri_request_new_fn())
#define webkit_user_content_manager_add_script (::ui::web::webkitlib::webkit_user_content_manager_add_script_fn())
#define webkit_user_content_manager_new (::ui::web::webkitlib::webkit_user_content_manager_new_fn())
#define webkit_user_content_manager_register_script_message_handler (::ui::web::webkitlib::webkit_user_content_manager_register_script_message_handler_fn())
#define webkit_user_content_manager_remove_all_scripts (::ui::web::webkitlib::webkit_user_content_manager_remove_all_scripts_fn())
#define webkit_user_content_manager_unregister_script_message_handler (::ui::web::webkitlib::webkit_user_content_manager_unregister_script_message_handler_fn())
#define webkit_user_script_new (::ui::web::webkitlib::webkit_user_script_new_fn())
#define webkit_user_script_unref (::ui::web::webkitlib::webkit_user_script_unref_fn())
#define webkit_web_context_new_with_website_data_manager (::ui::web::webkitlib::webkit_web_context_new_with_website_data_manager_fn())
#define webkit_web_context_set_preferred_languages (::ui::web::webkitlib::webkit_web_context_set_preferred_languages_fn())
#define webkit_web_view_can_go_back (::ui::web::webkitlib::webkit_web_view_can_go_back_fn())
#define webkit_web_view_can_go_forward (::ui::web::webkitlib::webkit_web_view_can_go_forward_fn())
#define webkit_web_view_evaluate_javascript (::ui::web::webkitlib::webkit_web_view_evaluate_javascript_fn())
#define webkit_web_view_evaluate_javascript_finish (::ui::web::webkitlib::webkit_web_view_evaluate_javascript_finish_fn())
#define webkit_web_view_get_estimated_load_progress (::ui::web::webkitlib::webkit_web_view_get_estimated_load_progress_fn())
#define webkit_web_view_get_settings (::ui::web::webkitlib::webkit_web_view_get_settings_fn())
#define webkit_web_view_get_snapshot (::ui::web::webkitlib::webkit_web_view_get_snapshot_fn())
#define webkit_web_view_get_snapshot_finish (::ui::web::webkitlib::webkit_web_view_get_snapshot_finish_fn())
#define webkit_web_view_get_title (::ui::web::webkitlib::webkit_web_view_get_title_fn())
// WEBKIT_TYPE_WEB_VIEW expands to a call of this function, so creating a view with g_object_new
// reaches the engine through this accessor; GLib and GObject functions such as g_object_new are
// absent from the list and are called directly.
#define webkit_web_view_get_type (::ui::web::webkitlib::webkit_web_view_get_type_fn())
#define webkit_web_view_get_uri (::ui::web::webkitlib::webkit_web_view_get_uri_fn())
#define webkit_web_view_get_website_data_manager (::ui::web::webkitlib::webkit_web_view_get_website_data_manager_fn())
#define webkit_web_view_go_back (::ui::web::webkitlib::webkit_web_view_go_back_fn())
#define webkit_web_view_go_forward (::ui::web::webkitlib::webkit_web_view_go_forward_fn())
#define webkit_web_view_is_loading (::ui::web::webkitlib::webkit_web_view_is_loading_fn())
#define webkit_web_view_load_html (::ui::web::webkitlib::webkit_web_view_load_html_fn())
#define webkit_web_view_load_request (::ui::web::webkitlib::webkit_web_view_load_request_fn())
#define webkit_web_view_reload (::ui::web::webkitlib::webkit_web_view_reload_fn())
#define webkit_web_view_set_zoom_level (::ui::web::webkitlib::webkit_web_view_set_zoom_level_fn())
#define webkit_web_view_stop_loading (::ui::web::webkitlib::webkit_web_view_stop_loading_fn())
#define webkit_website_data_manager_get_cookie_manager (::ui::web::webkitlib::webkit_website_data_manager_get_cookie_manager_fn())
// A name added to VS_WEBKIT_FUNCTIONS without a #define here gets an accessor that nothing calls:
// its uses bind to the real symbol and fail the link, since the engine's libraries are not linked.
#define webkit_website_data_manager_new (::ui::web::webkitlib::webkit_website_data_manager_new_fn())
