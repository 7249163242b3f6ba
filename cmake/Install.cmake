include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Components, one per Debian package (cmake/Package.cmake): runtime (the
# library), dev (headers, CMake package, pkg-config file), tools.
install(TARGETS zel_login EXPORT ZelLoginTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/login/include/zel_login
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/include/zel_login/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zel_login COMPONENT dev)
install(EXPORT ZelLoginTargets NAMESPACE ZelLogin::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZelLoginConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelLoginConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelLoginConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZelLoginConfig.cmake ${PROJECT_BINARY_DIR}/ZelLoginConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin COMPONENT dev)
# The .pc file is relocatable: its prefix is the path from its own directory.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zel_login.pc.in ${PROJECT_BINARY_DIR}/zel_login.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zel_login.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The command-line client and the simulator, with their man pages and the
# simulator's answer files, accounts and example scenarios.
if(ZEL_BUILD_TOOLS)
  install(TARGETS zel-login zel-login-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # Man pages install compressed, as Debian's policy asks.
  set(_pages)
  foreach(page zel-login.1 zel-login-sim.1)
    set(_gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/tools/man/${page} > ${_gz}
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/man/${page} VERBATIM)
    list(APPEND _pages ${_gz})
  endforeach()
  add_custom_target(zel_man_pages ALL DEPENDS ${_pages})
  install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sim/data ${PROJECT_SOURCE_DIR}/tools/sim/scenarios
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zel-login-sim COMPONENT tools FILES_MATCHING PATTERN "*.json")
  install(FILES ${PROJECT_SOURCE_DIR}/tools/sim/demo_users.json ${PROJECT_SOURCE_DIR}/tools/sim/demo_conferences.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zel-login-sim COMPONENT tools)
endif()
