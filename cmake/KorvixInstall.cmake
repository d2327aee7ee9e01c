# Where `cmake --install` puts things: the GNU directories, with libraries in the multiarch
# directory, which Debian's dynamic linker, pkg-config and CMake search also below /usr/local.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries")
endif()
set(CMAKE_INSTALL_DOCDIR "share/doc/korvix" CACHE PATH "Documentation")
include(GNUInstallDirs)

# Installed programs that link libnxb find it through a path relative to their own place, so
# an installed tree works under any prefix and also unpacked anywhere.
file(RELATIVE_PATH _bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(KORVIX_LIBNXB_RPATH "$ORIGIN/${_bin_to_lib}")
