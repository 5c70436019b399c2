# Installing the programs the way a Debian system expects them: the program in
# bin, its manual page in share/man/man1 and its bash completion in
# share/bash-completion/completions, where bash-completion loads it on the
# first completion of the command's name.
#
# geoweave_install_program(TARGET target
#                          DESCRIPTION "what it does, for the NAME line"
#                          [HELP_OPTION option]       # default --help
#                          [VERSION_OPTION option]    # default: the project's version
#                          [PLAIN_HELP]
#                          [MAN_SECTIONS file]        # help2man --include file
#                          [BASH_COMPLETION file])    # installed under the target's name
#
# The manual page is made at build time by help2man from the built program's
# own help, so it always lists the options the program really has; what the
# help does not say (EXIT STATUS, FILES, EXAMPLES) comes from MAN_SECTIONS. A
# program without a version option gets the project's version. PLAIN_HELP is
# for a help text that is not laid out the GNU way (synopsis on the first
# line, options at the start of their lines): plain-help-for-help2man.sh
# reshapes it.
# Libraries go into the multiarch folder (lib/x86_64-linux-gnu) wherever
# the toolchain names one, as Debian keeps them, whatever the prefix.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)

find_program(GEOWEAVE_HELP2MAN help2man REQUIRED)
find_program(GEOWEAVE_GZIP gzip REQUIRED)

function(geoweave_install_program)
  cmake_parse_arguments(ARG "PLAIN_HELP" "TARGET;DESCRIPTION;HELP_OPTION;VERSION_OPTION;MAN_SECTIONS;BASH_COMPLETION"
    "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "geoweave_install_program needs TARGET and DESCRIPTION")
  endif()
  if(NOT ARG_HELP_OPTION)
    set(ARG_HELP_OPTION --help)
  endif()

  install(TARGETS ${ARG_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(ARG_VERSION_OPTION)
    set(version_argument --version-option=${ARG_VERSION_OPTION})
  else()
    set(version_argument "--version-string=${ARG_TARGET} ${PROJECT_VERSION}")
  endif()
  # help2man runs this through the shell, followed by the help or version option.
  set(program "$<TARGET_FILE:${ARG_TARGET}>")
  if(ARG_PLAIN_HELP)
    set(program "sh ${PROJECT_SOURCE_DIR}/cmake/plain-help-for-help2man.sh ${program}")
  endif()

  set(include_argument)
  set(include_file)
  if(ARG_MAN_SECTIONS)
    set(include_file ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_MAN_SECTIONS})
    set(include_argument --include=${include_file})
  endif()

  set(page ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.1)
  # gzip -n leaves out the time stamp so that the package's bytes repeat.
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${GEOWEAVE_HELP2MAN} --no-info --section=1 --help-option=${ARG_HELP_OPTION} ${version_argument}
            --name=${ARG_DESCRIPTION} ${include_argument} --output=${page} ${program}
    COMMAND ${GEOWEAVE_GZIP} -9nf ${page}
    DEPENDS ${ARG_TARGET} ${PROJECT_SOURCE_DIR}/cmake/plain-help-for-help2man.sh ${include_file}
    COMMENT "Making the manual page of ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(${ARG_TARGET}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  if(ARG_BASH_COMPLETION)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_BASH_COMPLETION}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${ARG_TARGET})
  endif()
endfunction()
