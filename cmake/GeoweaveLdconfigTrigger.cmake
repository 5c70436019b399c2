# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS). CPack
# gives a package with a shared library in /usr/lib maintainer scripts that
# call ldconfig; Debian has the linker cache rebuilt by dpkg's ldconfig
# trigger instead, which the library's package declares (its triggers
# file). So the scripts come out again: the package is unpacked, they are
# removed, and it is built anew with root as the owner of every file.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "^libgeoweave[0-9]+_")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
