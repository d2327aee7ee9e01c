# Run by CPack after it made the .deb files: replaces the postinst and postrm scripts that only
# call ldconfig with libc's ldconfig trigger, the way Debian packages update the linker cache.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/trigger-tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    foreach(script postinst postrm)
        file(STRINGS "${tree}/DEBIAN/${script}" lines)
        # CPack's script: the shell line, set -e, and ldconfig when configuring or removing.
        list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|)$")
        if(lines)
            message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig: ${lines}")
        endif()
        file(REMOVE "${tree}/DEBIAN/${script}")
    endforeach()
    file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
