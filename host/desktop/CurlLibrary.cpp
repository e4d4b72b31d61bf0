// libcurl, opened when the program makes its first request (the service client, or the embedded
// service's mailer): a headless run with the record bridge never does, and libcurl with its TLS,
// SSH, LDAP and Kerberos libraries takes milliseconds to load. The functions below stand in for
// the ones the program calls; the program links with --as-needed, so that libcurl is not loaded
// at start while every call it makes has its line here.
#define CURL_DISABLE_TYPECHECK  // the stand-ins take the names the type-checking macros would take
#include <curl/curl.h>

#include <cstdarg>

#include "engine/platform/LazyLibrary.h"

namespace {

engine::LazyLibrary& curl() {
    static engine::LazyLibrary library("libcurl.so.4");
    return library;
}

// Every option and every piece of information takes exactly one argument (a long, a pointer, a
// curl_off_t or a function), which travels in one 64-bit register whatever its type.
using OneArgument = void*;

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
    va_list arguments;
    va_start(arguments, option);
    const OneArgument value = va_arg(arguments, OneArgument);
    va_end(arguments);
    return real ? real(easy, option, value) : CURLE_FAILED_INIT;
}

extern "C" CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    static const auto real = curl().find<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    va_list arguments;
    va_start(arguments, info);
    const OneArgument where = va_arg(arguments, OneArgument);
    va_end(arguments);
    return real ? real(easy, info, where) : CURLE_FAILED_INIT;
}
