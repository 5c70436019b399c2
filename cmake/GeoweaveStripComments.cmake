# Run by CPack on its staging folder before it makes the package
# (CPACK_PRE_BUILD_SCRIPTS): takes the .comment section, which only names the
# compiler versions, out of the stripped programs, the shared library and the
# Python module, as
# Debian's own packaging does when it strips them. Each package's files are
# staged in a folder of its own under the staging folder.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
  message(FATAL_ERROR "No programs in CPack's staging folder ${CPACK_TEMPORARY_DIRECTORY}")
endif()
# The library file itself, not its links (objcopy would put a copy in their place).
file(GLOB libraries "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/lib/libgeoweave.so.*.*.*"
  "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/lib/*/libgeoweave.so.*.*.*"
  "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/lib/python3/dist-packages/geoweave/*.so")
foreach(program IN LISTS programs libraries)
  execute_process(COMMAND ${CPACK_GEOWEAVE_OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
