// The result type: a value or the error, and a loud failure when the caller asks for the
// other one.
#include "core/base/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>

namespace {

Result<std::unique_ptr<int>> Make(bool ok)
{
    if (!ok)
        return Error{ErrorKind::CannotOpen, "Access was denied.", "/x/y.png"};
    return std::make_unique<int>(7);
}

} // namespace

TEST(Result, HoldsAMoveOnlyValueOrTheWholeError)
{
    Result<std::unique_ptr<int>> good = Make(true);
    ASSERT_TRUE(good);
    std::unique_ptr<int> taken = std::move(good).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);

    const Result<std::unique_ptr<int>> bad = Make(false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::CannotOpen);
    EXPECT_EQ(bad.error().why, "Access was denied.");
    EXPECT_EQ(bad.error().path, "/x/y.png");
    // An error passes on to a result of another type as it is.
    const Result<void> passed = bad.error();
    ASSERT_FALSE(passed);
    EXPECT_EQ(passed.error().path, "/x/y.png");
}

TEST(Result, AskingForTheOtherSideFailsLoudly)
{
    const Result<int> bad = Error{ErrorKind::TooLarge, "too large", {}};
    EXPECT_THROW(static_cast<void>(bad.value()), std::bad_variant_access);
    const Result<int> good = 3;
    EXPECT_THROW(static_cast<void>(good.error()), std::bad_variant_access);
    const Result<void> fine;
    EXPECT_TRUE(fine);
    EXPECT_THROW(static_cast<void>(fine.error()), std::bad_optional_access);
}
