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

if(GEOWEAVE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
