# Profile-guided optimisation of the simulator (GCC, release host builds).
#
# The simulator's time goes to many short, branchy functions run millions of
# times (a register access, an event, a pin change). Told by a profile of real
# runs which way each branch goes and which calls are hot, GCC lays them out
# and inlines them for that: an idle board runs 10-15 % faster (docs/speed.md).
#
# A sub-build in pgo-train/ builds boardsim instrumented and runs the bench
# scenarios with it; the profile it leaves in pgo-profile/ then compiles the
# simulator's targets here. Code the scenarios never reach is optimised as
# without a profile. The firmware module is left out: power-up restores its
# statics and the fast-forward of repeating passes compares them, which
# counters inside it would disturb.
#
# Only the `release` preset turns it on (-DVBOARD_PGO=ON): the everyday
# `host` build compiles each file once, not twice.

# Set by the main build for its sub-build only.
set(VBOARD_PGO_STAGE "" CACHE STRING "'train' in the instrumented sub-build")
set(VBOARD_PGO_PROFILE_DIR "" CACHE PATH "where the sub-build's runs leave the profile")
mark_as_advanced(VBOARD_PGO_STAGE VBOARD_PGO_PROFILE_DIR)

# `targets` are compiled with the profile; `programs` also link with it (LTO
# optimises them again at the link).
function(vboard_profile_guided)
    cmake_parse_arguments(PGO "" "" "TARGETS;PROGRAMS" ${ARGN})
    # Both builds name the profile of an object by its path below their own
    # build directory, so the one finds what the other wrote.
    set(prefix -fprofile-prefix-path=${CMAKE_BINARY_DIR})
    if(VBOARD_PGO_STAGE STREQUAL "train")
        set(generate -fprofile-generate=${VBOARD_PGO_PROFILE_DIR} -fprofile-update=single)
        foreach(target ${PGO_TARGETS})
            target_compile_options(${target} PRIVATE ${generate} ${prefix})
        endforeach()
        foreach(target ${PGO_PROGRAMS})
            target_link_options(${target} PRIVATE ${generate})
        endforeach()
        return()
    endif()

    set(train_dir ${CMAKE_BINARY_DIR}/pgo-train)
    set(profile_dir ${CMAKE_BINARY_DIR}/pgo-profile)
    set(stamp ${profile_dir}.stamp)
    include(ExternalProject)
    ExternalProject_Add(pgo_instrumented
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${train_dir}
        # The same compiler and flags: a profile fits only the code it was taken of.
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                   -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}
                   -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
                   -DVBOARD_PGO=ON
                   -DVBOARD_LTO=${VBOARD_LTO}
                   -DVBOARD_PGO_STAGE=train
                   -DVBOARD_PGO_PROFILE_DIR=${profile_dir}
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${train_dir} --target boardsim
        BUILD_BYPRODUCTS ${train_dir}/tools/boardsim
        BUILD_ALWAYS TRUE
        INSTALL_COMMAND "")
    file(GLOB scenarios CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/scenarios/*.yaml)
    list(APPEND scenarios ${PROJECT_SOURCE_DIR}/examples/demo.yaml)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DBOARDSIM=${train_dir}/tools/boardsim -DPROFILE_DIR=${profile_dir}
                "-DSCENARIOS=${scenarios}" -P ${PROJECT_SOURCE_DIR}/cmake/profile_training.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${train_dir}/tools/boardsim ${scenarios} ${PROJECT_SOURCE_DIR}/cmake/profile_training.cmake
        COMMENT "Running the bench scenarios on the instrumented simulator"
        VERBATIM)
    add_custom_target(pgo_profile DEPENDS ${stamp})
    add_dependencies(pgo_profile pgo_instrumented)

    set(use -fprofile-use=${profile_dir} -fprofile-partial-training)
    foreach(target ${PGO_TARGETS})
        add_dependencies(${target} pgo_profile)
        target_compile_options(${target} PRIVATE ${use} ${prefix})
        # GCC 12 links the objects with link-time optimisation wherever they
        # go, the tests included, and there, with the profile's inlining,
        # misjudges a std::string copy whose length it cannot bound
        # (-Wstringop-overflow in <bits/char_traits.h>, a false positive).
        target_link_options(${target} INTERFACE -Wno-stringop-overflow)
        # A new profile compiles the target again.
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set_source_files_properties(${sources} DIRECTORY ${source_dir} PROPERTIES OBJECT_DEPENDS ${stamp})
    endforeach()
    foreach(target ${PGO_PROGRAMS})
        add_dependencies(${target} pgo_profile)
        target_link_options(${target} PRIVATE ${use})
    endforeach()
endfunction()
