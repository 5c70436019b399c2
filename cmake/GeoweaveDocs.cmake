# The documentation installed in share/doc/geoweave, as a Debian package
# carries it:
#   README.md, with the pictures it links to under docs/, so that its links
#     work where it is installed;
#   copyright, the licence in Debian's machine-readable format (DEP-5), made
#     from LICENSE;
#   changelog.gz, a Debian changelog entry for the project's version.
#
# copyright and the changelog are made from packaging/*.in when CMake
# configures. Any third-party file the package ships or embeds gets a
# "Files:" paragraph of its own in packaging/copyright.in, with its
# copyright and licence (an MIT-licensed one can name the "License: Expat"
# paragraph already there).
set(GEOWEAVE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/geoweave)
# The Debian packages: the programs, the shared library (named after its
# SONAME, as Debian names library packages) and the development files.
set(GEOWEAVE_PACKAGE_programs geoweave)
set(GEOWEAVE_PACKAGE_library libgeoweave${PROJECT_VERSION_MAJOR})
set(GEOWEAVE_PACKAGE_development geoweave-dev)
set(GEOWEAVE_PACKAGE_python python3-geoweave)
set(GEOWEAVE_LIBRARY_COMPONENTS library development)
if(GEOWEAVE_PYTHON)
  list(APPEND GEOWEAVE_LIBRARY_COMPONENTS python)
endif()
set(GEOWEAVE_MAINTAINER "Geoweave developers <geoweave@example.org>")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)

# The README's pictures: every link of the form ](docs/NAME).
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "\\]\\(docs/[^)]+" links "${readme}")
# Their "](" goes before the matches are used as a list: a bracket in a
# CMake list keeps the semicolons after it from separating its items.
string(REPLACE "](" "" links "${links}")
set(pictures)
foreach(link IN LISTS links)
  list(APPEND pictures ${PROJECT_SOURCE_DIR}/${link})
endforeach()
list(REMOVE_DUPLICATES pictures)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${GEOWEAVE_DOC_DIR})
install(FILES ${pictures} DESTINATION ${GEOWEAVE_DOC_DIR}/docs)

# copyright: the holder from LICENSE's "Copyright (c)" line, and the text
# after it as a DEP-5 licence paragraph (each line indented by one space, an
# empty line written as " ."). "Expat" is Debian's name for this MIT text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^MIT License\n" OR NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT licence with one \"Copyright (c)\" line: "
                      "packaging/copyright.in names its licence Expat")
endif()
set(GEOWEAVE_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_text)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(GEOWEAVE_LICENSE_TEXT " ${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${GEOWEAVE_DOC_DIR})

# changelog.gz. Its date is SOURCE_DATE_EPOCH when that is set, else the
# time of the source's last commit, else now: the same source gives the same
# bytes, and gzip -n leaves out the file's own name and time for the same reason.
set(epoch_from_git OFF)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_status ERROR_QUIET)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
      set(epoch_from_git ON)
    endif()
  endif()
endif()
string(TIMESTAMP GEOWEAVE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(epoch_from_git)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${GEOWEAVE_GZIP} -9nkf ${changelog}
  DEPENDS ${changelog}
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(geoweave_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${GEOWEAVE_DOC_DIR})

# The library's packages carry the same copyright and changelog in their own
# documentation folders, as every Debian package must.
foreach(component IN LISTS GEOWEAVE_LIBRARY_COMPONENTS)
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GEOWEAVE_PACKAGE_${component}} COMPONENT ${component})
endforeach()
