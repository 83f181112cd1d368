# Helper functions shared by every folder's CMakeLists.txt.

function(orlix_apply_build_flavour)
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
    if(ORLIX_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                            -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
        if(ORLIX_FUZZ_TARGETS)
            # One instrumented build serves the sanitizer tests and the fuzz
            # targets: every library also carries libFuzzer's coverage.
            add_compile_options(-fsanitize=fuzzer-no-link)
        endif()
    endif()
    if(ORLIX_FUZZ)
        if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            message(FATAL_ERROR "ORLIX_FUZZ needs clang (configure with CXX=clang++-14)")
        endif()
        # Instrument every library for coverage; only the fuzz targets link libFuzzer's main.
        add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endfunction()

# orlix_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every TEST becomes its own CTest test.
function(orlix_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orlix_testsupport GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   TIMEOUT 600)
endfunction()

# orlix_add_screen_test(<name> <test target> <width> <height> <gtest filter>)
# The tests of <gtest filter> once more on an offscreen screen of the given
# size (the offscreen platform's own is 800 x 800).
function(orlix_add_screen_test name target width height filter)
    set(screen ${CMAKE_CURRENT_BINARY_DIR}/screen${width}x${height}.json)
    file(WRITE ${screen} "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${screen}")
endfunction()

# orlix_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# The source defines LLVMFuzzerTestOneInput. In the fuzzing build it becomes a
# libFuzzer binary; in every other build a replay program that feeds the
# committed corpus tests/fuzz/corpus/<name>/ to it as a regression test; the
# sanitizer build with clang makes both, from one compilation of the source
# (fuzzsrc_<name>). The replay programs share one compiled main
# (orlix_fuzzreplay, made in tests/fuzz).
function(orlix_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    add_library(fuzzsrc_${name} OBJECT ${ARG_SOURCES})
    target_link_libraries(fuzzsrc_${name} PUBLIC ${ARG_LIBS})
    if(ORLIX_FUZZ_TARGETS)
        add_executable(fuzz_${name} $<TARGET_OBJECTS:fuzzsrc_${name}>)
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ORLIX_FUZZERS "fuzz_${name}:${corpus}")
        add_dependencies(orlix_fuzzers fuzz_${name})
    endif()
    if(NOT ORLIX_FUZZ)
        add_executable(replay_${name} $<TARGET_OBJECTS:fuzzsrc_${name}>
                                      $<TARGET_OBJECTS:orlix_fuzzreplay>)
        target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS})
        add_test(NAME fuzz_corpus.${name} COMMAND replay_${name} ${corpus})
    endif()
endfunction()

# orlix_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(orlix_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()


# orlix_automoc_only_where_needed(<dir>)
# AUTOMOC costs every target a generator run and a compiled file even when
# nothing in it needs moc. Turns it off for each target under <dir> whose
# sources, and the headers beside them that AUTOMOC would scan, hold no
# meta-object macro.
function(orlix_automoc_only_where_needed dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(automoc ${target} AUTOMOC)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR NOT automoc)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(needs_moc OFF)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")    # generator expressions: object files of other targets
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
            cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
            foreach(file IN ITEMS ${path} ${stem}.h ${stem}.hpp)
                if(EXISTS ${file})
                    file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
                    if(hits)
                        set(needs_moc ON)
                        break()
                    endif()
                endif()
            endforeach()
            if(needs_moc)
                break()
            endif()
        endforeach()
        if(NOT needs_moc)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        orlix_automoc_only_where_needed(${subdir})
    endforeach()
endfunction()
