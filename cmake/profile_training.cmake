# Runs SCENARIOS (a list of YAML files) on the instrumented BOARDSIM, leaving a
# fresh profile in PROFILE_DIR. A run that fails still trains: the scenario's
# own tests report the failure.
file(REMOVE_RECURSE ${PROFILE_DIR})
foreach(scenario ${SCENARIOS})
    execute_process(COMMAND ${BOARDSIM} ${scenario} --quiet RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(STATUS "profile training: ${scenario} ended with ${result}")
    endif()
endforeach()
if(NOT EXISTS ${PROFILE_DIR})
    message(FATAL_ERROR "profile training left no profile in ${PROFILE_DIR}")
endif()
