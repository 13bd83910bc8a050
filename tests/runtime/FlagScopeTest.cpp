#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Objects.h"

namespace {

// Scopes nest: an inner one ends with the flag as the outer one set it, whether it set or
// cleared the flag, and also when an exception leaves it.
TEST(FlagScope, GivesTheFlagBackTheValueItHadBefore) {
    bool flag = false;
    {
        TFlagScope outer(flag);
        EXPECT_TRUE(flag);
        {
            TFlagScope inner(flag);
        }
        EXPECT_TRUE(flag) << "the outer scope still holds it";
        try {
            TFlagScope cleared(flag, false);
            EXPECT_FALSE(flag);
            throw std::runtime_error("left early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
}

// With the liveness of the flag's owner, a scope whose owner was freed meanwhile leaves the
// flag alone (it would be the freed object's memory); while the owner lives, it is given back.
TEST(FlagScope, LeavesTheFlagOfAFreedOwnerAlone) {
    bool flag = false;
    auto owner = std::make_unique<TObject>();
    {
        TFlagScope scope(flag, true, owner->LivenessToken());
    }
    EXPECT_FALSE(flag);
    {
        TFlagScope scope(flag, true, owner->LivenessToken());
        owner.reset();
    }
    EXPECT_TRUE(flag);
}

} // namespace
