# Each part of the module is a layer: it includes only the folders of the parts it links. A part's
# headers are included as "folder/File.h"; the folder is reached through an include root of the
# part's own in the build tree, which holds nothing but a link to the part's source folder. So
# "dialog/DialogRunner.h" resolves only for targets that link veltane_dialog, and an include that
# runs back up to a higher layer fails to build.
function(veltane_part_root target folder)
    string(REPLACE "/" "_" name ${folder})
    set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
