# The Debian package korvix_<version>_<arch>.deb, made by `cmake --build --preset release
# --target package` from what `cmake --install` puts in place. Its dependencies are computed by
# dpkg-shlibdeps from the installed programs; libnxb's shlibs file is generated. libc's
# ldconfig trigger brings the linker cache up to date, so the package has no maintainer
# scripts: cmake/KorvixDebTrigger.cmake puts the trigger in place of the ldconfig calls that
# CPack writes for a shared library.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvix)
set(CPACK_PACKAGE_VENDOR "the Korvix authors")
set(CPACK_PACKAGE_CONTACT "${KORVIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live trace monitor for NXB modules")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's toolbar icons are SVG, which Qt reads through a plugin that dpkg-shlibdeps does
# not see; the computed dependencies are added to this one.
if(KORVIX_BUILD_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
endif()
# The fleet export's server; the client library comes through the computed dependencies.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS nats-server)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Korvix shows the trace lines of NXB modules live, switches their debug
categories, levels and debug output while they run, runs their actions and
keeps the lines in log and row files. NXB is a tracing framework: modules
link the client library libnxb, register with the core service nxbcored and
write trace lines in categories.
.
This package holds the desktop monitor korvix with its menu entry and the
file type of row files (.nxb), the console monitor korvix-console, the core
service nxbcored with a systemd user unit, the shell module nxb-emit, the
demo modules nxb-demo, and libnxb with its headers, pkg-config and CMake
files and example modules in C and C++. License: MIT.")

set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KorvixDebTrigger.cmake)

include(CPack)
