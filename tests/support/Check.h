#pragma once

// What every test helper shares: waits that last longer where the build runs slower, and a
// way for a helper's failed check to end the test that called it.

#include <QTest>
#include <utility>

#ifndef KELDROW_TEST_TIME_FACTOR
#define KELDROW_TEST_TIME_FACTOR 1
#endif

// Under the sanitizers everything runs several times slower; a bound on a wait is multiplied
// by this, never the time a test measures.
inline constexpr int kTimeFactor = KELDROW_TEST_TIME_FACTOR;

inline constexpr int Scaled(int ms) {
    return ms * kTimeFactor;
}

// QtTest's checks return from the function they stand in, so a failed check in a helper's
// lambda returns from the lambda alone. A helper runs its checks through this and hands back
// whether every check of the test so far has held; the caller's QVERIFY then ends the test.
template <typename Checks>
[[nodiscard]] bool Checked(Checks&& checks) {
    std::forward<Checks>(checks)();
    return !QTest::currentTestFailed();
}
