#pragma once

/** Loops that vectorise well are written with SSE2 on x86 (KORVO_SSE2) and plain C++ elsewhere,
    giving the same bits. A portable build (CMake's KORVO_PORTABLE) compiles the plain C++ on x86
    too, so the build every other CPU runs is compiled and tested here. */
#if !defined(KORVO_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define KORVO_SSE2 1
#else
#define KORVO_SSE2 0
#endif

/** Loops that vectorise well may carry a second, AVX2 build of themselves, chosen at run time, so
    the plug-ins still load on any x86-64 CPU. The wide build is compiled without FMA, so both
    builds round every operation alike and give bit-identical results; tests run both. */
#if KORVO_SSE2 && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KORVO_WIDE_VECTORS 1
#define KORVO_TARGET_WIDE __attribute__ ((target ("avx2")))
#else
#define KORVO_WIDE_VECTORS 0
#define KORVO_TARGET_WIDE
#endif

namespace kwfx::wideVectors
{
/** True when the CPU runs AVX2 and no test has turned the wide builds off. */
bool available() noexcept;

/** For tests: false makes available() report false until set back to true. */
void setAllowed (bool allowed) noexcept;
} // namespace kwfx::wideVectors
