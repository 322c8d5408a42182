#pragma once

/** Loops that vectorise well may carry a second, AVX2 build of themselves, chosen at run time, so
    the plug-ins still load on any x86-64 CPU. The wide build is compiled without FMA, so both
    builds round every operation alike and give bit-identical results; tests run both. */
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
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
