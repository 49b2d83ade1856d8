# The browser page in three engines, Debian's chromium (playwright-core),
# firefox-esr (puppeteer-core over WebDriver BiDi) and WebKitGTK (its
# WebKitWebDriver, under an Xvfb of the test's own), all through one driver
# and one judge: DOS boots, the clock keeps time, a typed rejection shows its
# Cyrillic message, no request leaves 127.0.0.1 and the page reports no
# error.

find_program(NODE_EXECUTABLE node)
if(NOT NODE_EXECUTABLE)
    message(WARNING "node not found: the browser tests will fail (tools/install-deps.sh test installs it)")
    set(NODE_EXECUTABLE node)
endif()
# Each judge's cases, in every engine it runs in, are named by the judge
# itself (tests/browser/page_site.py has the engines): browser.ENGINE.page,
# .recovery.HOW, .transfer, a scenario of keys (altgr, more, ...), and
# browser.chromium.freeze.HOW and .stall.HOW, Chromium's alone: its DevTools
# freeze a page as the browser itself does, and slow it down. The driver
# runs the engine's Debian program from PATH; one that is missing fails its
# cases in one line that says so, rather than passing by leaving them out.
#   page       about 25 s: DOS boots, the clock keeps time, a typed rejection
#              shows its Cyrillic message, no request leaves 127.0.0.1
#   recovery   8 to 20 s each: the emulator's first downloads spoiled by the
#              test's server; the page boots again
#   transfer   about 25 s: visits in one profile, judged by the bytes sent;
#              .transfer.plain-host the same on a host of no headers of ours
#   keys       5 to 25 s each: how the page takes keys; restart: the page
#              gives up, with a Restart that works
#   freeze     the page frozen as a hidden tab, 20 s (about 30 s in all) and
#              75 s (about 85 s); stall 10 s or so each
# The timeouts are for a page that never boots: each driver is killed sooner.
# The longest first: ctest, with no times of an earlier run, starts cases in
# the order they come, and a 75 s freeze begun last would end the run alone.
include(${CMAKE_CURRENT_LIST_DIR}/JudgedCases.cmake)

# add_browser_tests(SITE folder PROGRAMS name file...): the built page, and
# the DOS programs the cases may run, by the option that names each.
function(add_browser_tests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SITE" "PROGRAMS")
    set(folder ${CMAKE_SOURCE_DIR}/tests/browser)
    set(all)
    foreach(judge freeze page transfer recovery keys)
        # A browser test keeps about two cores busy (the emulator's thread
        # and the browser's own): ctest is told, so that it starts no more
        # at once than the machine has cores for; emulators starved of time
        # stop now and then.
        add_judged_cases(SCRIPT ${folder}/test_${judge}.py DEPENDS ${folder}/page_site.py ${folder}/judging.py
            ARGUMENTS --site ${arg_SITE} --out ${CMAKE_BINARY_DIR}/browser --node ${NODE_EXECUTABLE}
            PROGRAMS ${arg_PROGRAMS} FILES site ${arg_SITE}/index.html
            LABELS browser TIMEOUT 400 PROCESSORS 2 CASES cases)
        list(APPEND all ${cases})
    endforeach()
    # Without times of an earlier run ctest starts the highest COST first:
    # the long freeze and the recovery that waits for a silent download
    # (its seconds, about) begin with the run instead of ending it alone.
    list(FILTER all INCLUDE REGEX "[.]freeze[.]|[.]recovery[.]silent$")
    set_tests_properties(${all} PROPERTIES COST 60)
    set_tests_properties(browser.chromium.freeze.overslept PROPERTIES COST 85)
endfunction()
