# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
#
# Removes every file and link an install recorded (under $DESTDIR when the
# install had one: the manifest lists paths without it), then the package's own
# folders (named sarvelo) once they are empty. Shared folders such as bin/ or
# share/man/man1/ stay, even when empty: other software may use them.
cmake_minimum_required(VERSION 3.22)
if(NOT MANIFEST)
    set(MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt)
endif()
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "No hay manifiesto de instalación: ${MANIFEST} (¿se instaló con cmake --install?)")
endif()

file(STRINGS "${MANIFEST}" installed)
set(own_folders)
foreach(entry IN LISTS installed)
    set(path "$ENV{DESTDIR}${entry}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
        message(STATUS "Uninstalling: ${path}")
        file(REMOVE "${path}")
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    while(folder MATCHES "/sarvelo$")
        list(APPEND own_folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(IS_DIRECTORY "${folder}" AND NOT left)
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
