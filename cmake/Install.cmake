include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS zel_login EXPORT ZelLoginTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/login/include/zel_login
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_BINARY_DIR}/include/zel_login/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zel_login)
install(EXPORT ZelLoginTargets NAMESPACE ZelLogin::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZelLoginConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelLoginConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelLoginConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZelLoginConfig.cmake ${PROJECT_BINARY_DIR}/ZelLoginConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZelLogin)
# The .pc file is relocatable: its prefix is the path from its own directory.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zel_login.pc.in ${PROJECT_BINARY_DIR}/zel_login.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zel_login.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
