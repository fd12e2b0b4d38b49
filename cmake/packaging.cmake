# Install rules and the Debian package. `cmake --install` lays the suite out
# as on the board: every program in usr/sbin, the demo boards and the demo
# configurations in usr/share/korvex (with the simulated board built in), the
# documentation in usr/share/doc/korvex. `cpack -G DEB` in the build directory packs the same
# tree for the architecture built (armel when cross-built, else the host's).

include(GNUInstallDirs)

# Every executable of the program directories, whichever way the directory
# made it (tests and benchmarks live elsewhere and stay out).
function(korvex_collect_programs dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found ${${out}})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    if(NOT sub MATCHES "/(tests|bench)$")
      korvex_collect_programs(${sub} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(korvex_installed_programs "")
korvex_collect_programs(${CMAKE_SOURCE_DIR} korvex_installed_programs)
install(TARGETS ${korvex_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
if(KORVEX_SIM)
  file(GLOB korvex_boards ${CMAKE_SOURCE_DIR}/sim/boards/*.board)
  install(FILES ${korvex_boards} ${CMAKE_SOURCE_DIR}/scripts/demo-installer.conf
                ${CMAKE_SOURCE_DIR}/scripts/demo-configured.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/korvex)
endif()
file(GLOB korvex_docs ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${korvex_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(korvex_deb_arch armel)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE korvex_deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT korvex_deb_arch)
    set(korvex_deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "korvex maintainers <maintainers@korvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "home-automation controller suite: sensor daemon, device daemons and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${korvex_deb_arch})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# What the dynamically linked programs load (the same on the board's Debian
# armel and on a Debian 12 host); the shell tools that tessad and fetchad
# call are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12), libsqlite3-0 (>= 3.35)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sqlite3, wget")
include(CPack)
