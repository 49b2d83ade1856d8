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
# Registered either way, so that a machine without a browser fails its test
# rather than passing by leaving it out: the driver, given the bare name,
# says in one line that it is not installed.
foreach(engine_program chromium:chromium firefox:firefox-esr webkit:WebKitWebDriver)
    string(REPLACE ":" ";" engine_program ${engine_program})
    list(GET engine_program 0 engine)
    list(GET engine_program 1 program)
    find_program(BROWSER_${engine} ${program})
    set(executable ${BROWSER_${engine}})
    if(NOT executable)
        message(WARNING "${program} not found: the browser.${engine} tests will fail "
                        "(tools/install-deps.sh test installs it)")
        set(executable ${program})
    endif()
    set(BROWSER_PROGRAM_${engine} ${executable})
    add_test(NAME browser.${engine}.page
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_page.py --engine ${engine}
                --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser/${engine}
                --executable ${executable} --node ${NODE_EXECUTABLE})
    # About 20 s; the timeout is for a page that never boots.
    set_tests_properties(browser.${engine}.page PROPERTIES
        LABELS browser
        TIMEOUT 300
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
    # The emulator's first downloads spoiled by the test's server: the page
    # boots again on its own, or gives up with a Restart that works; its
    # WebAssembly given another type boots at once.
    add_test(NAME browser.${engine}.recovery
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_recovery.py --engine ${engine}
                --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser/${engine}-recovery
                --executable ${executable} --node ${NODE_EXECUTABLE})
    # About 40 s, a third of it the page's wait for an emulated PC that never
    # starts.
    set_tests_properties(browser.${engine}.recovery PROPERTIES
        LABELS browser
        TIMEOUT 400
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
    # Visits in one profile: a first and a second, judged by the bytes the
    # server sent (in Chromium by the bytes on the wire too), one with the
    # network cut, and two while the server has a new release of the site.
    add_test(NAME browser.${engine}.transfer
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_transfer.py --engine ${engine}
                --site ${WEB_SITE_DIR} --out ${CMAKE_BINARY_DIR}/browser/${engine}-transfer
                --executable ${executable} --node ${NODE_EXECUTABLE})
    # About 40 s; the timeout is for a page that never boots.
    set_tests_properties(browser.${engine}.transfer PROPERTIES
        LABELS browser
        TIMEOUT 400
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html")
endforeach()

# The page frozen, as browsers freeze a hidden tab, for 20 s and for longer
# than it catches up on, then shown again; and slowed as a phone, frozen
# while DOS boots (tests/browser/test_freeze.py says what each must do).
# Chromium only: its DevTools freeze a page as the browser itself does, and
# slow it down; the other drivers cannot.
foreach(test freeze stall)
    add_test(NAME browser.chromium.${test}
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_freeze.py ${test}
                --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser/chromium-${test}
                --executable ${BROWSER_PROGRAM_chromium} --node ${NODE_EXECUTABLE})
    # freeze about 2 minutes, 95 s of them frozen; stall about 20 s.
    set_tests_properties(browser.chromium.${test} PROPERTIES
        LABELS browser
        TIMEOUT 400
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
endforeach()

# How the page takes keys (tests/browser/test_keys.py says what each
# scenario shows), in every engine; each about 15 s. The phone and the
# desktop's pixel scale are Chromium's alone: only it emulates them. MORE
# also in Chromium without JavaScript Promise Integration (more-nojspi):
# DOSBox-X's usual build, which WebKit runs, waits for MORE's key otherwise
# than the other (web/emulator-worker.js).
foreach(engine chromium firefox webkit)
    set(scenarios altgr shortcuts restart more)
    if(engine STREQUAL "chromium")
        list(APPEND scenarios more-nojspi phone screen)
    endif()
    foreach(scenario ${scenarios})
        add_test(NAME browser.${engine}.${scenario}
            COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_keys.py ${scenario}
                    --engine ${engine} --site ${WEB_SITE_DIR} --snap ${SNAP_COM}
                    --out ${CMAKE_BINARY_DIR}/browser/${engine}-${scenario}
                    --executable ${BROWSER_PROGRAM_${engine}} --node ${NODE_EXECUTABLE})
        set_tests_properties(browser.${engine}.${scenario} PROPERTIES
            LABELS browser
            TIMEOUT 300
            REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
    endforeach()
endforeach()

# A browser test keeps about two cores busy (the emulator's thread and the
# browser's own): ctest is told, so that it starts no more at once than the
# machine has cores for; emulators starved of time stop now and then.
get_property(browser_tests DIRECTORY PROPERTY TESTS)
list(FILTER browser_tests INCLUDE REGEX "^browser\\.")
set_tests_properties(${browser_tests} PROPERTIES PROCESSORS 2)
