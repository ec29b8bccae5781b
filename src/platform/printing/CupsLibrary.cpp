// libcups, opened the first time the print system is asked anything rather than when the program
// starts. It brings Kerberos, GnuTLS and Avahi's client, a dozen libraries that a run writing a
// sheet file never calls and that would otherwise be loaded and relocated at every start. The
// functions the printing room calls are defined here under libcups's own names, each forwarding
// to the library's: the callers are written against the plain API and cannot tell. Hidden, so no
// library, libcups itself or Qt's CUPS plugin, ever binds to these instead of libcups's own.
//
// Should libcups not be there, every call answers as the print system does when it cannot be
// reached (no queues, no connection, nothing found), and cupsLastErrorString() says why.

#include <dlfcn.h>

#include <string>

#pragma GCC visibility push(hidden)
#include <cups/cups.h>
#include <cups/ppd.h>
#pragma GCC visibility pop

namespace {

// Resolves libcups functions by name at run time and passes calls on to them. A forwarder's first
// call goes through Lookup, which has OpenLibcups load the library, and the pointer found stays in
// a static of that forwarder, so later calls skip both steps. The outcome of loading is one object
// shared by all forwarders. Neither result is ever looked for again: a load that failed, or a name
// that was not found, stays so until the process ends. A forwarder without a pointer answers with
// Unavailable, while cupsLastErrorString reads the stored reason instead.
constexpr const char* kLibcups = "libcups.so.2";

// The outcome of the one attempt to load. It has no destructor that closes the handle, so it can
// be returned by value without the library being closed behind the copy that is kept.
struct Libcups {
  // Null means the load failed. It is never passed to dlclose, because the pointers kept in the
  // forwarders' statics point into the library and would dangle once it was unloaded.
  void* handle = nullptr;
  std::string failure;  // why it could not be opened
};

const Libcups& OpenLibcups() {
  // Initialising a local static runs once even when several threads make their first call
  // together: the others wait until it is done and then see the same result. The reference
  // returned stays good until static objects are destroyed at exit.
  static const Libcups library = [] {
    Libcups opened;
    // RTLD_NOW resolves the library's undefined symbols here, so one that cannot be resolved shows
    // up as a failed load with a reason rather than ending the process at some later call.
    // RTLD_LOCAL keeps its names out of the lookup of libraries loaded afterwards.
    opened.handle = ::dlopen(kLibcups, RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
      // Must be read before any other dl call: dlerror reports only the latest failure and clears
      // it when read.
      const char* why = ::dlerror();
      // Copied into a string of our own, since the text belongs to the loader and a later dl call
      // may overwrite it. The other branch covers dlerror having nothing to say, so that failure
      // is not left empty.
      opened.failure = why != nullptr ? why : std::string(kLibcups) + " cannot be opened";
    }
    return opened;
  }();
  return library;
}

// libcups's own function of this name, or nullptr when libcups or the function is not there.
template <typename Function>
Function Lookup(const char* name) {
  const Libcups& library = OpenLibcups();
  // This test cannot be left to dlsym: with glibc a null handle is RTLD_DEFAULT, which searches
  // everything loaded globally instead of failing.
  if (library.handle == nullptr) return nullptr;
  // Searching through the handle reaches libcups and what it depends on, not this program, so a
  // forwarder cannot find itself and recurse. Only the name is matched; the cast trusts that
  // Function is the library's real signature.
  return reinterpret_cast<Function>(::dlsym(library.handle, name));
}

// What a function answers without libcups: nothing, zero, no object.
template <typename Result>
Result Unavailable() {
  // Value-initialised, so pointers come out null, numbers 0 and enums their zero value. A
  // cupsGetDestMediaCount of 0, for example, gives QueueMedia's loop no turns and an empty list.
  return Result{};
}
// There is no void value to build, so the body is empty. The macro's return of this call is still
// legal in a void function, which lets one macro serve both kinds. It has to stand before the
// first forwarder that returns void.
template <>
void Unavailable<void>() {}

}  // namespace

// The PPD functions are marked deprecated; these only pass the calls on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#define VIGNEL_CUPS_FORWARD(Result, name, parameters, arguments)   \
  extern "C" Result name parameters {                              \
    static const auto function = Lookup<decltype(&::name)>(#name); \
    if (function == nullptr) return Unavailable<Result>();         \
    return function arguments;                                     \
  }

// Parameters and arguments are bracketed so that their commas reach the macro as one argument
// each. Both lists must keep the same order: swapping two of one type, such as width and length in
// cupsGetDestMediaBySize, would still compile. Without a function to call, out parameters are not
// written, so callers set them first: QueuePpd::Conflicts starts with options null and count 0,
// and gets 0 back.
VIGNEL_CUPS_FORWARD(int, cupsAddOption,
                    (const char* name, const char* value, int num_options, cups_option_t** options),
                    (name, value, num_options, options))
VIGNEL_CUPS_FORWARD(int, cupsCopyDestConflicts,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* info, int num_options,
                     cups_option_t* options, const char* new_option, const char* new_value,
                     int* num_conflicts, cups_option_t** conflicts, int* num_resolved,
                     cups_option_t** resolved),
                    (http, dest, info, num_options, options, new_option, new_value, num_conflicts,
                     conflicts, num_resolved, resolved))
VIGNEL_CUPS_FORWARD(cups_dinfo_t*, cupsCopyDestInfo, (http_t * http, cups_dest_t* dest),
                    (http, dest))
VIGNEL_CUPS_FORWARD(ipp_t*, cupsDoRequest, (http_t * http, ipp_t* request, const char* resource),
                    (http, request, resource))
VIGNEL_CUPS_FORWARD(http_encryption_t, cupsEncryption, (), ())
VIGNEL_CUPS_FORWARD(ipp_attribute_t*, cupsFindDestDefault,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, const char* option),
                    (http, dest, dinfo, option))
VIGNEL_CUPS_FORWARD(ipp_attribute_t*, cupsFindDestSupported,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, const char* option),
                    (http, dest, dinfo, option))
VIGNEL_CUPS_FORWARD(void, cupsFreeDestInfo, (cups_dinfo_t * dinfo), (dinfo))
VIGNEL_CUPS_FORWARD(void, cupsFreeDests, (int num_dests, cups_dest_t* dests), (num_dests, dests))
VIGNEL_CUPS_FORWARD(void, cupsFreeOptions, (int num_options, cups_option_t* options),
                    (num_options, options))
VIGNEL_CUPS_FORWARD(int, cupsGetDestMediaByIndex,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, int n, unsigned flags,
                     cups_size_t* size),
                    (http, dest, dinfo, n, flags, size))
VIGNEL_CUPS_FORWARD(int, cupsGetDestMediaByName,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, const char* media,
                     unsigned flags, cups_size_t* size),
                    (http, dest, dinfo, media, flags, size))
VIGNEL_CUPS_FORWARD(int, cupsGetDestMediaBySize,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, int width, int length,
                     unsigned flags, cups_size_t* size),
                    (http, dest, dinfo, width, length, flags, size))
VIGNEL_CUPS_FORWARD(int, cupsGetDestMediaCount,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, unsigned flags),
                    (http, dest, dinfo, flags))
VIGNEL_CUPS_FORWARD(int, cupsGetDestMediaDefault,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* dinfo, unsigned flags,
                     cups_size_t* size),
                    (http, dest, dinfo, flags, size))
VIGNEL_CUPS_FORWARD(int, cupsGetDests2, (http_t * http, cups_dest_t** dests), (http, dests))
VIGNEL_CUPS_FORWARD(cups_dest_t*, cupsGetNamedDest,
                    (http_t * http, const char* name, const char* instance), (http, name, instance))
VIGNEL_CUPS_FORWARD(const char*, cupsGetPPD2, (http_t * http, const char* name), (http, name))
VIGNEL_CUPS_FORWARD(const char*, cupsLocalizeDestMedia,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags,
                     cups_size_t* size),
                    (http, dest, info, flags, size))
VIGNEL_CUPS_FORWARD(const char*, cupsLocalizeDestValue,
                    (http_t * http, cups_dest_t* dest, cups_dinfo_t* info, const char* option,
                     const char* value),
                    (http, dest, info, option, value))
VIGNEL_CUPS_FORWARD(int, cupsMarkOptions,
                    (ppd_file_t * ppd, int num_options, cups_option_t* options),
                    (ppd, num_options, options))
VIGNEL_CUPS_FORWARD(int, cupsPrintFile2,
                    (http_t * http, const char* name, const char* filename, const char* title,
                     int num_options, cups_option_t* options),
                    (http, name, filename, title, num_options, options))
VIGNEL_CUPS_FORWARD(const char*, cupsServer, (), ())
VIGNEL_CUPS_FORWARD(void, httpClose, (http_t * http), (http))
VIGNEL_CUPS_FORWARD(http_t*, httpConnect2,
                    (const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel),
                    (host, port, addrlist, family, encryption, blocking, msec, cancel))
VIGNEL_CUPS_FORWARD(void, httpSetTimeout,
                    (http_t * http, double timeout, http_timeout_cb_t cb, void* user_data),
                    (http, timeout, cb, user_data))
VIGNEL_CUPS_FORWARD(void, ippDelete, (ipp_t * ipp), (ipp))
VIGNEL_CUPS_FORWARD(ipp_attribute_t*, ippFindAttribute,
                    (ipp_t * ipp, const char* name, ipp_tag_t value_tag), (ipp, name, value_tag))
VIGNEL_CUPS_FORWARD(ipp_t*, ippGetCollection, (ipp_attribute_t * attr, int element),
                    (attr, element))
VIGNEL_CUPS_FORWARD(int, ippGetCount, (ipp_attribute_t * attr), (attr))
VIGNEL_CUPS_FORWARD(int, ippGetInteger, (ipp_attribute_t * attr, int element), (attr, element))
VIGNEL_CUPS_FORWARD(const char*, ippGetName, (ipp_attribute_t * attr), (attr))
VIGNEL_CUPS_FORWARD(int, ippGetResolution,
                    (ipp_attribute_t * attr, int element, int* yres, ipp_res_t* units),
                    (attr, element, yres, units))
VIGNEL_CUPS_FORWARD(const char*, ippGetString,
                    (ipp_attribute_t * attr, int element, const char** language),
                    (attr, element, language))
VIGNEL_CUPS_FORWARD(ipp_tag_t, ippGetValueTag, (ipp_attribute_t * attr), (attr))
VIGNEL_CUPS_FORWARD(ipp_t*, ippNewRequest, (ipp_op_t op), (op))
VIGNEL_CUPS_FORWARD(int, ippPort, (), ())
VIGNEL_CUPS_FORWARD(void, ppdClose, (ppd_file_t * ppd), (ppd))
VIGNEL_CUPS_FORWARD(int, ppdConflicts, (ppd_file_t * ppd), (ppd))
VIGNEL_CUPS_FORWARD(ppd_option_t*, ppdFindOption, (ppd_file_t * ppd, const char* keyword),
                    (ppd, keyword))
VIGNEL_CUPS_FORWARD(void, ppdMarkDefaults, (ppd_file_t * ppd), (ppd))
VIGNEL_CUPS_FORWARD(int, ppdMarkOption, (ppd_file_t * ppd, const char* keyword, const char* option),
                    (ppd, keyword, option))
VIGNEL_CUPS_FORWARD(ppd_file_t*, ppdOpenFile, (const char* filename), (filename))

VIGNEL_CUPS_FORWARD(pwg_media_t*, pwgMediaForPWG, (const char* pwg), (pwg))
VIGNEL_CUPS_FORWARD(pwg_media_t*, pwgMediaForSize, (int width, int length), (width, length))

#undef VIGNEL_CUPS_FORWARD

extern "C" const char* cupsLastErrorString() {
  // Written out rather than made by the macro, whose answer here would be a null pointer and would
  // lose the reason.
  static const auto function = Lookup<decltype(&::cupsLastErrorString)>("cupsLastErrorString");
  if (function == nullptr) {
    // Lookup has already tried the load, so this only fetches the stored result.
    const Libcups& library = OpenLibcups();
    // An empty failure means the library did open and only this name was missing from it. Either
    // text is a literal or held by the static, so it outlives the call and is not the caller's to
    // free.
    return library.failure.empty() ? "cupsLastErrorString is not in libcups"
                                   : library.failure.c_str();
  }
  return function();
}

#pragma GCC diagnostic pop
