#pragma once
// libcurl's functions as the HTTP session and the file uploads call them: through pointers
// looked up at the first call, in the library net/CurlLibrary.h loads.
//
// Include after <curl/curl.h> or in its place: from here on each function named below is
// called through its pointer (the header's own macros of the same names, which check option
// types at compile time, are set aside). A function missing from the list fails the
// program's link (nothing links libcurl), so the list cannot fall behind the code.
#include <curl/curl.h>
#undef curl_easy_getinfo
#undef curl_easy_setopt

#include "net/CurlLibrary.h"

#define VS_CURL_FUNCTIONS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_escape) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_free) \
    X(curl_global_init) \
    X(curl_multi_add_handle) \
    X(curl_multi_cleanup) \
    X(curl_multi_info_read) \
    X(curl_multi_init) \
    X(curl_multi_perform) \
    X(curl_multi_poll) \
    X(curl_multi_remove_handle) \
    X(curl_multi_wakeup) \
    X(curl_slist_append) \
    X(curl_slist_free_all) \

namespace net::curllib {
#define VS_CURL_POINTER(name)                                                                  \
    inline decltype(&::name) name##_fn() {                                                     \
        static const auto fn = reinterpret_cast<decltype(&::name)>(symbol(#name));             \
        return fn;                                                                             \
    }
VS_CURL_FUNCTIONS(VS_CURL_POINTER)
#undef VS_CURL_POINTER
}  // namespace net::curllib

#define curl_easy_cleanup (::net::curllib::curl_easy_cleanup_fn())
#define curl_easy_escape (::net::curllib::curl_easy_escape_fn())
#define curl_easy_getinfo (::net::curllib::curl_easy_getinfo_fn())
#define curl_easy_init (::net::curllib::curl_easy_init_fn())
#define curl_easy_setopt (::net::curllib::curl_easy_setopt_fn())
#define curl_easy_strerror (::net::curllib::curl_easy_strerror_fn())
#define curl_free (::net::curllib::curl_free_fn())
#define curl_global_init (::net::curllib::curl_global_init_fn())
#define curl_multi_add_handle (::net::curllib::curl_multi_add_handle_fn())
#define curl_multi_cleanup (::net::curllib::curl_multi_cleanup_fn())
#define curl_multi_info_read (::net::curllib::curl_multi_info_read_fn())
#define curl_multi_init (::net::curllib::curl_multi_init_fn())
#define curl_multi_perform (::net::curllib::curl_multi_perform_fn())
#define curl_multi_poll (::net::curllib::curl_multi_poll_fn())
#define curl_multi_remove_handle (::net::curllib::curl_multi_remove_handle_fn())
#define curl_multi_wakeup (::net::curllib::curl_multi_wakeup_fn())
#define curl_slist_append (::net::curllib::curl_slist_append_fn())
#define curl_slist_free_all (::net::curllib::curl_slist_free_all_fn())
