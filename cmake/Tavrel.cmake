# tvl_test(NAME SOURCES ... LIBS ... [SANITIZE address thread] [LABELS ...] [TIMEOUT seconds] [WAITS])
#
# One GoogleTest binary per library. SANITIZE names the sanitizer
# configurations that run this suite; in such a configuration only those
# suites are built (target `sanitize_tests`) and run (ctest -L sanitize).
# TIMEOUT (600 s unless given) ends a test that hangs; a suite whose tests
# run long conversions gives a bound far above what a slow run needs.
#
# WAITS marks a suite whose tests spend most of their time waiting, not
# computing: on an X server's answers and a window manager, on timers, on a
# disk held or slowed on purpose. ctest counts such a test as one processor
# and every other test as two, and `make test` runs twice as many processors
# as there are jobs: a machine's cores stay busy with the suites that
# compute, and the waiting suites run beside them instead of in their turn.
#
# Every suite runs in the plain tree, where the C library checks the heap: a
# chunk freed twice or a write past a chunk into the allocator's own records
# ends the program, and freed and fresh memory are filled with a pattern, so
# that reading a freed object or an unset field shows. What that cannot see
# (a read past the end of a buffer, a use of freed memory that still looks
# right, a race) is left to the sanitizers, so "address" is asked for by the
# suites of the code that works on raw memory itself: the run-time library,
# pictures and their codecs, the window system, the shell's notifications,
# the forms' text and message buffers, the engine with FFmpeg's frames and
# packets, the player, the skin's files and pictures, the resources and the
# tables of the program. Controls, forms and dialogs built on top of those
# own their memory through owned components and standard containers, and
# the plain run covers them. "thread" is asked for by the suites of the code
# that runs threads of its own (the run-time library's threads and queues,
# the window system's and the forms' cross-thread calls, the shell's
# notifier, the engine's workers and the player); the forms and views that
# take their events on the GUI thread are checked in the plain run for doing
# nothing on the thread that hands them over.
#
# A suite's files are compiled eight to a unit: most of a test file's compile
# time is reading GoogleTest's and the libraries' headers, once per unit, so
# a cold build of the suites takes well under half the time. The helpers a
# test file keeps to itself therefore need names of their own within its
# suite (what files share goes in the suite's header). -DTVL_UNITY_TESTS=OFF
# compiles each file alone, which rebuilds faster after editing one.
option(TVL_UNITY_TESTS "Compile each test suite's files several to a unit" ON)

# A test program's own code (checks and fixtures, compiled without
# optimisation) is compiled by clang in a tree whose compiler is gcc, where
# clang is installed (the test set of scripts/install-deps installs it): clang
# compiles it in about half of gcc's time, and the test programs are most of a
# cold build. The libraries under test keep the tree's compiler and flags;
# both compilers follow the same C++ ABI and use the same standard library.
# The sanitizer trees keep one compiler throughout, whose runtime checks
# every object. -DTVL_TESTS_WITH_CLANG=OFF compiles the tests with gcc too.
option(TVL_TESTS_WITH_CLANG "Compile the test programs' own code with clang in a gcc tree" ON)
set(TVL_TEST_CXX_LAUNCHER "")
if(TVL_TESTS_WITH_CLANG AND NOT TVL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(TVL_TEST_CLANGXX clang++)
  if(TVL_TEST_CLANGXX)
    set(TVL_TEST_CXX_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-with ${CMAKE_CXX_COMPILER} ${TVL_TEST_CLANGXX}
                              ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

# Where the media the tests make from lavfi sources is kept: the build
# folder's own, unless a tree names another. What is kept there depends only
# on the command and the ffmpeg that made it, not on the tree whose test asked
# for it, so the sanitizer trees name the plain tree's (Makefile) and make
# none of it again.
set(TVL_TEST_MEDIA_CACHE "${CMAKE_BINARY_DIR}/test-media" CACHE PATH "Folder of the media the tests make from lavfi sources")

define_property(GLOBAL PROPERTY TVL_SANITIZE_TARGETS
  BRIEF_DOCS "test targets of the sanitizer run" FULL_DOCS "see tvl_test")

# tvl_test_children(target): a test or bench program that starts programs
# through tests/support/ChildProcess.h, which starts each through the small
# guard program built here (tests/support/TestGuard.cpp). The guard carries
# no sanitizer: it checks nothing of ours, and is linked statically, so that
# its start costs next to nothing beside the program it runs.
function(tvl_test_children target)
  if(NOT TARGET tvl_test_guard)
    add_executable(tvl_test_guard ${PROJECT_SOURCE_DIR}/tests/support/TestGuard.cpp)
    set_target_properties(tvl_test_guard PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/support
                                                    UNITY_BUILD OFF)
    target_compile_options(tvl_test_guard PRIVATE -fno-sanitize=all -O2)
    target_link_options(tvl_test_guard PRIVATE -fno-sanitize=all -static)
  endif()
  add_dependencies(${target} tvl_test_guard)
  target_compile_definitions(${target} PRIVATE TVL_TEST_GUARD="$<TARGET_FILE:tvl_test_guard>")
endfunction()

function(tvl_test name)
  cmake_parse_arguments(T "WAITS" "TIMEOUT" "SOURCES;LIBS;SANITIZE;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TVL_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  if(TVL_TEST_CXX_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${TVL_TEST_CXX_LAUNCHER}")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main pthread)
  # Media the tests make from lavfi sources is made once per folder of made
  # media (tests/support/MediaCache.h).
  target_compile_definitions(${name} PRIVATE TVL_TEST_MEDIA_CACHE="${TVL_TEST_MEDIA_CACHE}")
  tvl_test_children(${name})
  if(NOT TVL_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    # A test program's own code is checks and fixtures: a failing check names
    # its line without debug info, and it gains nothing from optimisation
    # that pays for the time it takes. The libraries it tests keep their
    # flags.
    target_compile_options(${name} PRIVATE -O0 -g0)
  elseif(TVL_SANITIZE STREQUAL "address" OR TVL_SANITIZE STREQUAL "thread")
    # In a sanitizer tree the libraries under test carry every check and the
    # light optimisation the runs need. A test's own code keeps the memory
    # (or race) instrumentation of its accesses, unoptimised and without the
    # undefined-behaviour checks, which tripled its compile time.
    target_compile_options(${name} PRIVATE -O0)
    if(TVL_SANITIZE STREQUAL "address")
      target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
  set(labels ${T_LABELS} ${name})
  if(TVL_SANITIZE AND TVL_SANITIZE IN_LIST T_SANITIZE)
    list(APPEND labels sanitize)
    set_property(GLOBAL APPEND PROPERTY TVL_SANITIZE_TARGETS ${name})
  endif()
  set(more "")
  if(T_WAITS)
    list(APPEND more WAITS)
  endif()
  if(T_TIMEOUT)
    list(APPEND more TIMEOUT ${T_TIMEOUT})
  endif()
  # The properties are not handed to gtest_discover_tests: its script writes
  # each value unquoted, so that a list (a suite's two labels) comes apart
  # into words that set_tests_properties pairs off anew, and every property
  # after it is lost. They are set by a script of the suite's own, which
  # ctest reads after the discovered tests, over the list of their names.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  tvl_test_properties(${name} DISCOVERED LABELS ${labels} ${more})
endfunction()

# tvl_test_properties(SUITE [DISCOVERED | TESTS names...] LABELS ... [TIMEOUT seconds] [WAITS])
#
# Gives the tests of SUITE the properties every test of the tree carries:
# its labels, its bound (TIMEOUT, 600 s unless given), the processors ctest
# counts for it (WAITS, see tvl_test) and the heap checks of the plain run.
# TESTS names tests added by add_test; DISCOVERED, those a GoogleTest
# program of that name lists when ctest runs (tvl_test), set when ctest has
# read them. What each suite declares is written to tests/suites.json for
# the check that ctest finds it (tests/support/CheckRegistration.sh).
function(tvl_test_properties suite)
  cmake_parse_arguments(P "WAITS;DISCOVERED" "TIMEOUT" "TESTS;LABELS" ${ARGN})
  if(NOT P_TIMEOUT)
    set(P_TIMEOUT 600)
  endif()
  set(processors 2)
  if(P_WAITS)
    set(processors 1)
  endif()
  set(environment "")
  if(NOT TVL_SANITIZE)
    # The heap checks of the plain run (see above): without the per-thread
    # cache every free goes through the allocator's checks and is filled.
    # A block the allocator maps on its own (a picture's pixels, a file read
    # whole) is asked for in huge pages, where the kernel gives them on
    # request: its first touch, the fill included, then takes one page fault
    # per 2 MB instead of one per 4 KB, which was most of the picture
    # suites' time. What is filled and checked is the same.
    set(environment "GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.perturb=165:glibc.malloc.hugetlb=1")
  endif()
  if(P_DISCOVERED)
    # Bracket arguments: each value is one argument, whatever it holds.
    set(values "LABELS [==[${P_LABELS}]==] TIMEOUT ${P_TIMEOUT} PROCESSORS ${processors}")
    if(environment)
      string(APPEND values " ENVIRONMENT [==[${environment}]==]")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${suite}_properties.cmake")
    file(WRITE "${script}"
      "# The properties of ${suite}'s tests (tvl_test_properties), once ctest has\n"
      "# read the tests the program lists; a program not built has a stand-in test.\n"
      "if(DEFINED ${suite}_TESTS)\n"
      "  if(${suite}_TESTS)\n"
      "    set_tests_properties(\${${suite}_TESTS} PROPERTIES ${values})\n"
      "  endif()\n"
      "else()\n"
      "  set_tests_properties(${suite}_NOT_BUILT PROPERTIES ${values})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    set(tests "")
    set(command "$<TARGET_FILE:${suite}>")
  else()
    set_tests_properties(${P_TESTS} PROPERTIES LABELS "${P_LABELS}" TIMEOUT ${P_TIMEOUT} PROCESSORS ${processors})
    if(environment)
      set_tests_properties(${P_TESTS} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    set(tests ${P_TESTS})
    set(command "")
  endif()
  # One line of JSON (names, labels and the environment hold no quote or
  # backslash).
  list(JOIN P_LABELS "\",\"" labelText)
  list(JOIN tests "\",\"" testText)
  set(entry "{\"suite\":\"${suite}\",\"command\":\"${command}\",\"tests\":[")
  if(tests)
    string(APPEND entry "\"${testText}\"")
  endif()
  string(APPEND entry "],\"labels\":[\"${labelText}\"],\"timeout\":${P_TIMEOUT},\"processors\":${processors},\"environment\":[")
  if(environment)
    string(APPEND entry "\"${environment}\"")
  endif()
  string(APPEND entry "]}")
  set_property(GLOBAL APPEND PROPERTY TVL_TEST_SUITES "${entry}")
endfunction()

# tvl_write_suites(): tests/suites.json, what every suite declared, once
# every suite has been declared.
function(tvl_write_suites)
  get_property(entries GLOBAL PROPERTY TVL_TEST_SUITES)
  list(JOIN entries ",\n" body)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/tests/suites.json" CONTENT "[\n${body}\n]\n")
endfunction()
