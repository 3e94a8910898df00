// Waiting on a condition in a gtest test. QTest's QTRY_* macros report through QTest's own
// logger, which gtest never hears, so a failed wait would pass silently.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#define KX_WAIT_TRUE(expr)                                                                                   \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(expr); }, 5000)) << "waited for " #expr
#define KX_WAIT_EQ(actual, expected)                                                                         \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000);                                 \
        EXPECT_EQ(actual, expected);                                                                         \
    } while (false)
