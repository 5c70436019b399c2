# Flags shared by every target of the project.
#
# Results must be reproducible to the bit on every machine, so floating-point
# contraction is off (no fused multiply-add changing a rounding) and nothing
# like -ffast-math or -march=native is ever added.
add_library(geoweave_flags INTERFACE)
target_compile_options(geoweave_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -ffp-contract=off)
if(GEOWEAVE_WERROR)
  target_compile_options(geoweave_flags INTERFACE -Werror)
endif()

# Debian's hardening, the set dpkg-buildflags gives a package, for every
# program: checked buffer functions, stack canaries, a read-only relocation
# table bound at start-up, and a position-independent executable. None of it
# touches arithmetic, so a planet's bytes stay the same.
#
# _FORTIFY_SOURCE works only in an optimised build (glibc warns otherwise),
# and is left out of the sanitizer build: AddressSanitizer checks the same
# calls itself and misses some of them once they go through the checked
# versions. A compiler that defines it already is overridden, not warned about.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT GEOWEAVE_SANITIZE)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
# -fPIE is enough for the static libraries too, as they only ever go into
# programs. Code that uses Qt gets Qt's -fPIC after these options, and the
# later flag wins, as Qt needs.
add_compile_options(-fPIE)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)

if(GEOWEAVE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
