# The Debian package: `cpack -G DEB` in the build folder makes one .deb of
# everything `cmake --install` installs, under /usr.
#
# Depends is worked out by dpkg-shlibdeps from the libraries the programs
# really link (Qt, the C++ runtime), so it follows the build instead of a list
# kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME geoweave)
set(CPACK_PACKAGE_VENDOR "The Geoweave developers")
set(CPACK_PACKAGE_CONTACT "${GEOWEAVE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GEOWEAVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generator of imaginary planets and their maps")
# One paragraph, wrapped for the package's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Geoweave builds imaginary planets from a seed: fractal terrain on a\n"
  "geodesic grid, a sea level, temperatures, climate turns in which rain\n"
  "falls and water runs downhill and erodes, and rivers. The same seed and\n"
  "settings always give the same planet. geoweave writes its maps in any\n"
  "map projection as PNG, with a 16-bit heightmap, GeoTIFF data layers,\n"
  "GeoJSON rivers and a JSON summary; GeoweaveTest is the classic console\n"
  "program with BMP maps; Terravox is the desktop program, which shows the\n"
  "planet on a globe and also opens, prints and saves bitmaps.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only variables named CPACK_* reach the script.
set(CPACK_GEOWEAVE_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/GeoweaveStripComments.cmake)
include(CPack)
