// libcurl, opened when the program makes its first request (the service client, or the embedded
// service's mailer): a headless run with the record bridge never does, and libcurl with its TLS,
// SSH, LDAP and Kerberos libraries takes milliseconds to load. The functions below stand in for
// the ones the program calls, the service's included; the program links with --as-needed, so
// libcurl is not loaded at start while every call it makes has its line here. A call without
// one would load it at start again: ProgramTest's loader check catches that.
#define CURL_DISABLE_TYPECHECK  // the stand-ins take the names the type-checking macros would take
#include <curl/curl.h>

#include <cstdarg>

#include "engine/platform/LazyLibrary.h"

namespace {

engine::LazyLibrary& curl() {
    static engine::LazyLibrary library("libcurl.so.4");
    return library;
}

// A callback option's argument, whatever the callback's own type.
using FunctionArgument = void (*)();

}  // namespace

ZORBOLT_LAZY_FUNCTION(curl(), CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
ZORBOLT_LAZY_FUNCTION(curl(), void, curl_free, (void* p), (p), void())
ZORBOLT_LAZY_FUNCTION(curl(), curl_slist*, curl_slist_append, (curl_slist * list, const char* data), (list, data),
                      nullptr)
ZORBOLT_LAZY_FUNCTION(curl(), void, curl_slist_free_all, (curl_slist * list), (list), void())
ZORBOLT_LAZY_FUNCTION(curl(), const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl cannot be loaded")
ZORBOLT_LAZY_FUNCTION(curl(), CURL*, curl_easy_init, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(curl(), CURLcode, curl_easy_perform, (CURL * easy), (easy), CURLE_FAILED_INIT)
ZORBOLT_LAZY_FUNCTION(curl(), void, curl_easy_cleanup, (CURL * easy), (easy), void())
ZORBOLT_LAZY_FUNCTION(curl(), CURLM*, curl_multi_init, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(curl(), CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy),
                      CURLM_INTERNAL_ERROR)
ZORBOLT_LAZY_FUNCTION(curl(), CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy),
                      CURLM_INTERNAL_ERROR)
ZORBOLT_LAZY_FUNCTION(curl(), CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
                      CURLM_INTERNAL_ERROR)
ZORBOLT_LAZY_FUNCTION(curl(), CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_INTERNAL_ERROR)
ZORBOLT_LAZY_FUNCTION(curl(), CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued), nullptr)
ZORBOLT_LAZY_FUNCTION(curl(), CURLU*, curl_url, (), (), nullptr)
ZORBOLT_LAZY_FUNCTION(curl(), void, curl_url_cleanup, (CURLU * url), (url), void())
ZORBOLT_LAZY_FUNCTION(curl(), CURLUcode, curl_url_get, (CURLU * url, CURLUPart part, char** value, unsigned int flags),
                      (url, part, value, flags), CURLUE_BAD_HANDLE)
ZORBOLT_LAZY_FUNCTION(curl(), CURLUcode, curl_url_set,
                      (CURLU * url, CURLUPart part, const char* value, unsigned int flags), (url, part, value, flags),
                      CURLUE_BAD_HANDLE)

extern "C" CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    static const auto real = curl().find<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (!real) return CURLE_FAILED_INIT;
    // An option's number tells the type of its one argument (curl.h's CURLOPTTYPE_ bands), and
    // it travels on as that type.
    va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_FAILED_INIT;
    if (option < CURLOPTTYPE_OBJECTPOINT) result = real(easy, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = real(easy, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T) result = real(easy, option, va_arg(arguments, FunctionArgument));
    else if (option < CURLOPTTYPE_BLOB) result = real(easy, option, va_arg(arguments, curl_off_t));
    else result = real(easy, option, va_arg(arguments, curl_blob*));
    va_end(arguments);
    return result;
}

extern "C" CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    static const auto real = curl().find<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    if (!real) return CURLE_FAILED_INIT;
    // Every piece of information is written through one pointer to its type (long*, char**,
    // double*, curl_off_t*, curl_slist**, curl_socket_t*): a data pointer whatever that type.
    va_list arguments;
    va_start(arguments, info);
    void* const where = va_arg(arguments, void*);
    va_end(arguments);
    return real(easy, info, where);
}
