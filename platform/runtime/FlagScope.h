// A flag set for the length of a scope.
#pragma once

#include <utility>

#include "platform/runtime/Objects.h"

// Sets a flag for as long as it lives and gives the flag back the value it had before when it
// ends, also when an exception leaves the scope; scopes on one flag nest. A flag that belongs to
// an object the scope's code may free is given that object's liveness token: the value goes
// back only while the object lives.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag, bool value = true) : FFlag(flag), FOld(flag) { FFlag = value; }
    TFlagScope(bool& flag, bool value, TLivenessToken owner)
        : FFlag(flag), FOld(flag), FOwner(std::move(owner)), FOwned(true) {
        FFlag = value;
    }
    ~TFlagScope() {
        if (!FOwned || FOwner) FFlag = FOld;
    }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
    TLivenessToken FOwner;
    bool FOwned = false;
};
