# qtquick_compiler_add_resources as Qt 5.15 ships it, except that the filtered
# "<name>_qmlcache.qrc" is replaced only when its content changes. Qt's own version rewrites
# it at every configure, which makes rcc, moc, the cache and the link run again on every
# "cmake -S . -B build" although nothing changed. Same arguments and results as Qt's, and one
# more: EXPLICIT <qrc base name>... names bundles that are registered only when their
# Q_INIT_RESOURCE is called. Qt's generated code registers every bundle of a linked object while
# the program loads; for these, that registration is taken out of rcc's and the loader's output
# (the clean-up at exit is the caller's).
set(_sonvex_drop_registration ${CMAKE_CURRENT_LIST_DIR}/DropStaticRegistration.cmake)

function(qtquick_compiler_add_resources outfiles)
    cmake_parse_arguments(_RCC "" "" "OPTIONS;EXPLICIT" ${ARGN})
    find_package(Qt5 COMPONENTS Qml Core)

    set(compiler_path "${_qt5Core_install_prefix}/lib/qt5/bin/qmlcachegen")
    if(NOT EXISTS "${compiler_path}")
        message(FATAL_ERROR "qmlcachegen not found at ${compiler_path}")
    endif()
    get_target_property(rcc_path ${Qt5Core_RCC_EXECUTABLE} IMPORTED_LOCATION)

    set(filtered_rcc_files)
    set(compiler_output)
    set(rcc_files_with_compilation_units)
    set(loader_flags)
    foreach(_resource ${_RCC_UNPARSED_ARGUMENTS})
        get_filename_component(resource_base ${_resource} NAME_WE)
        set(new_resource_file ${CMAKE_CURRENT_BINARY_DIR}/${resource_base}_qmlcache.qrc)
        get_filename_component(input_resource ${_resource} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input_resource})

        execute_process(COMMAND ${compiler_path} --filter-resource-file ${input_resource}
                                -o ${new_resource_file}.new)
        file(COPY_FILE ${new_resource_file}.new ${new_resource_file} ONLY_IF_DIFFERENT)
        file(REMOVE ${new_resource_file}.new)
        list(APPEND filtered_rcc_files ${new_resource_file})
        list(APPEND loader_flags "--resource-file-mapping=${_resource}=${new_resource_file}")

        execute_process(COMMAND ${rcc_path} -list "${input_resource}" OUTPUT_VARIABLE rcc_contents)
        if(NOT rcc_contents STREQUAL "")
            string(REGEX REPLACE "[\r\n]+" ";" rcc_contents ${rcc_contents})
            set(has_units FALSE)
            foreach(it ${rcc_contents})
                get_filename_component(extension ${it} EXT)
                if(extension MATCHES "^\\.(qml|js|ui\\.qml|mjs)$")
                    qtquick_compiler_determine_output_filename(output_file ${it})
                    add_custom_command(OUTPUT ${output_file}
                                       COMMAND ${compiler_path}
                                       ARGS --resource=${input_resource} ${it} -o ${output_file}
                                       DEPENDS ${it} ${input_resource})
                    list(APPEND compiler_output ${output_file})
                    set(has_units TRUE)
                endif()
            endforeach()
            if(has_units)
                list(APPEND rcc_files_with_compilation_units ${input_resource})
            endif()
        endif()
    endforeach()

    if(rcc_files_with_compilation_units)
        set(loader_source ${CMAKE_CURRENT_BINARY_DIR}/qmlcache_loader.cpp)
        set(drop_loader_registration)
        foreach(name ${_RCC_EXPLICIT})
            list(APPEND drop_loader_registration
                 COMMAND ${CMAKE_COMMAND} -DKIND=loader -DNAME=${name} -DINPUT=${loader_source}
                         -DOUTPUT=${loader_source} -P ${_sonvex_drop_registration})
        endforeach()
        add_custom_command(OUTPUT ${loader_source}
                           COMMAND ${compiler_path}
                           ARGS ${loader_flags} ${rcc_files_with_compilation_units} -o ${loader_source}
                           ${drop_loader_registration}
                           DEPENDS ${rcc_files_with_compilation_units} ${_sonvex_drop_registration}
                           VERBATIM)
        list(APPEND compiler_output ${loader_source})
    endif()

    qt5_add_resources(output_resources ${filtered_rcc_files} OPTIONS ${_RCC_OPTIONS})
    foreach(name ${_RCC_EXPLICIT})
        set(generated ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}_qmlcache.cpp)
        set(explicit ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}_qmlcache_explicit.cpp)
        list(FIND output_resources ${generated} at)
        if(at EQUAL -1)
            message(FATAL_ERROR "EXPLICIT ${name}: no bundle ${name}.qrc among the resources")
        endif()
        add_custom_command(OUTPUT ${explicit}
                           COMMAND ${CMAKE_COMMAND} -DKIND=rcc -DNAME=${name}_qmlcache
                                   -DINPUT=${generated} -DOUTPUT=${explicit}
                                   -P ${_sonvex_drop_registration}
                           DEPENDS ${generated} ${_sonvex_drop_registration}
                           VERBATIM)
        set_source_files_properties(${explicit} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
        list(REMOVE_AT output_resources ${at})
        list(APPEND output_resources ${explicit})
    endforeach()
    set(${outfiles} ${output_resources} ${compiler_output} PARENT_SCOPE)
endfunction()
