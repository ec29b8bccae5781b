# The hardening Debian builds its own packages with (dpkg-buildflags with hardening=+all): a stack
# protector, checked string and memory functions, format-string checks, and a read-only relocation
# table resolved in full at start-up. The sanitizer and fuzz builds check memory themselves, and
# the checked functions would hide what they are there to see; they keep the rest.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-Wl,-z,relro -Wl,-z,now)
if(NOT VIGNEL_SANITIZE AND NOT VIGNEL_FUZZ)
  # glibc checks the calls only in optimised code, and warns when asked to in a debug build.
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
