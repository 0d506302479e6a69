# The unit tests of the Windows build, run under wine by scripts/test-windows. Left out: the
# tests that drive commands against the in-process local service (it is built for Linux only; the
# Windows program meets the same service from scripts/test-windows), the archive tests, which
# check the archive with GNU tar, gzip and Python, and the scan test, whose cases are execute bits,
# symbolic links and unreadable folders made with POSIX calls (the smoke tests scan and pack on
# Windows), and the test of the bound on what a socket holds unsent, which Windows does not set.
if(NOT VESK_TESTS)
    return()
endif()
find_package(GTest REQUIRED)

set(WINDOWS_UNIT_EXCLUDED
    api_client_test.cpp archive_test.cpp follow_test.cpp login_test.cpp
    notices_freshness_test.cpp parallel_gzip_test.cpp project_lookup_test.cpp scan_test.cpp
    send_bound_test.cpp
    token_expiry_test.cpp token_refresh_test.cpp)
file(GLOB WINDOWS_UNIT_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
foreach(name ${WINDOWS_UNIT_EXCLUDED})
    list(REMOVE_ITEM WINDOWS_UNIT_SOURCES ${CMAKE_SOURCE_DIR}/tests/unit/${name})
endforeach()

add_executable(unit_tests ${WINDOWS_UNIT_SOURCES} tests/support/sandbox.cpp
    tests/support/archive_reader.cpp
    tests/support/fifo_windows.cpp tests/support/file_lock_windows.cpp
    tests/support/file_modes_windows.cpp
    tests/support/time_zone_windows.cpp)
target_include_directories(unit_tests PRIVATE tests/support)
target_link_libraries(unit_tests PRIVATE vesk_lib GTest::gmock GTest::gtest GTest::gtest_main)
target_link_options(unit_tests PRIVATE -static -static-libgcc -static-libstdc++)
