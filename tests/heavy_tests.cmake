# Read by ctest once the test programs have listed their cases (tests/CMakeLists.txt adds it after
# them). The cases that cost far more than the rest get a timeout of their own, with a wide margin
# for a machine as busy as a shared CI runner: at load 25 to 40 on eight cores a case takes three to
# five times as long as at load 10 (11 s took 45 s, 9 s took 40 s), which would put the heaviest
# of them near the 300 s every case has. Each row: the case (a regular expression over the names
# ctest lists), its timeout in seconds; the comment gives what it took in a run of every test three
# at a time at load 10 to 15.
set(korvo_heavy_tests
    "^ProEditorLifecycle\\." 900 # 17.1 s
    "^ProReliability\\.DestroyedOffTheMessageThreadWhileItsCallbacksRun$" 900 # 13.6 s
    "^ProSound\\.EveryModeOfEveryModuleAloneAtMidSettingsStaysFiniteAndNearTheInputLevel$" 900 # 12.4 s
    "^HostileInput\\.DocumentsBuiltToCrashHangOrBloatAreRefusedOrAppliedSafelyOnASmallStack$" 900 # 11.3 s
    "^Sessions/MaxSound\\.EveryOutputSampleEqualsKorvoProSoloedOnMax/96000" 900 # 11.1 s, 10.9 s
    "^TransientAssetCatalogue\\.SharedPicturesAndTheStartUpDocumentAreKorvoProsBytesAndKnobIsKnobBipolar$" 900 # 9.1 s
    "^PitchDrifter\\.BlockPassesGiveTheBitsOfThePerSampleLoop$" 900 # 8.9 s
    "^ProEditor\\.OpenedBeforeTheProcessorEverPlayedItShowsMetersAtRestAndNoAnalyserCurve$" 900 # 8.2 s
    "^ProFuzz\\.DamagedPresetFilesAreLoadedSafelyOrRefusedWithoutChangingAnything$" 900 # 59.7 s at load 25
    "^EditorWindow\\.OpeningAndClosingAHundredTimesUnderAudioAndAutomationLeavesNothingBehind$" 900 # 19.3 s
    "^EditorPicturesX11\\." 900 # 43.5 s at load 25
    "^UIScaleWalkX11\\." 900 # 106 s at load 35, Pro 191 s at load 45: each watch of the switch keeps every core busy
)

# The names each program listed, as gtest_discover_tests leaves them for this file.
set(korvo_listed_tests ${korvo_tests_TESTS} ${korvo_snapshot_tests_TESTS} ${korvo_x11_tests_TESTS})
while(korvo_heavy_tests)
    list(POP_FRONT korvo_heavy_tests pattern timeout)
    foreach(test IN LISTS korvo_listed_tests)
        if(test MATCHES "${pattern}")
            set_tests_properties("${test}" PROPERTIES TIMEOUT ${timeout})
        endif()
    endforeach()
endwhile()

# The cases that keep every core busy on purpose run one at a time: several at once, each spinning a
# thread per core, starve one another's windows and X servers far past what any host sees (on a clean
# clone, with no costs recorded, ctest starts all of them together).
foreach(test IN LISTS korvo_listed_tests)
    if(test MATCHES "^UIScaleWalkX11\\.")
        set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK korvo_busy_machine)
    endif()
endforeach()
