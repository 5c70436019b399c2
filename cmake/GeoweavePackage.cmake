# The Debian packages: `cpack -G DEB` in the build folder makes one .deb per
# install component of what `cmake --install` installs, under /usr:
#   geoweave       the programs, their manual pages and documentation;
#   libgeoweave1   the shared library;
#   geoweave-dev   its headers, link name, CMake package and pkg-config file;
#   python3-geoweave  the Python module (when built).
#
# Depends is worked out by dpkg-shlibdeps from the libraries the programs
# really link (Qt, the C++ runtime), so it follows the build instead of a list
# kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME geoweave)
set(CPACK_PACKAGE_VENDOR "The Geoweave developers")
set(CPACK_PACKAGE_CONTACT "${GEOWEAVE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GEOWEAVE_MAINTAINER}")
# The synopsis is each package's own first line of its description below
# (CPack would put one common summary in front of every package's).
set(GEOWEAVE_SUMMARY "generator of imaginary planets and their maps")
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
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs ${GEOWEAVE_LIBRARY_COMPONENTS})
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${GEOWEAVE_PACKAGE_${component}})
endforeach()
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${GEOWEAVE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "generator of imaginary planets (shared library)\n"
  "Geoweave builds imaginary planets from a seed: fractal terrain on a\n"
  "geodesic grid, a sea level, temperatures, climate turns and rivers.\n"
  "This package holds the shared library libgeoweave, which makes planets,\n"
  "their data layers, maps in any projection and their files in other\n"
  "programs.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "generator of imaginary planets (development files)\n"
  "Geoweave builds imaginary planets from a seed: fractal terrain on a\n"
  "geodesic grid, a sea level, temperatures, climate turns and rivers.\n"
  "This package holds what a C++ program needs to use libgeoweave: the\n"
  "header geoweave/geoweave.h, the CMake package (find_package(Geoweave),\n"
  "target Geoweave::geoweave) and the pkg-config file geoweave.pc.")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
  "generator of imaginary planets (Python 3 module)\n"
  "Geoweave builds imaginary planets from a seed: fractal terrain on a\n"
  "geodesic grid, a sea level, temperatures, climate turns and rivers.\n"
  "This package holds the Python module geoweave: planets from a seed and\n"
  "settings, their layers as numpy arrays, maps in any projection, rivers\n"
  "for shapely and geopandas, and the files of the geoweave program.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is made for Debian's python3 and its numpy. dpkg-shlibdeps
# cannot find libgeoweave, which no installed package holds yet, so the
# module's libraries are named here: the library of this build and the C++
# runtime it shares with it.
execute_process(COMMAND ${PYTHON_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PYTHON_EXECUTABLE} -c "import sys; print('%d.%d' % (sys.version_info[0], sys.version_info[1] + 1))"
  OUTPUT_VARIABLE python_next OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "${GEOWEAVE_PACKAGE_library} (= ${PROJECT_VERSION}), python3 (>= ${python_version}~), python3 (<< ${python_next}), python3-numpy, libc6, libgcc-s1, libstdc++6")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The library's package tells dpkg-shlibdeps of other packages what to
# depend on (shlibs) and has the dynamic linker's cache rebuilt through
# dpkg's ldconfig trigger rather than by maintainer scripts.
set(control ${CMAKE_BINARY_DIR}/packaging/library)
file(WRITE ${control}/shlibs
  "libgeoweave ${PROJECT_VERSION_MAJOR} ${GEOWEAVE_PACKAGE_library} (>= ${PROJECT_VERSION})\n")
file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${control}/shlibs ${control}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${GEOWEAVE_PACKAGE_library} (= ${PROJECT_VERSION})")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Only variables named CPACK_* reach the script.
set(CPACK_GEOWEAVE_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/GeoweaveStripComments.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/GeoweaveLdconfigTrigger.cmake)
include(CPack)
