// Brackets the data-set binding closes on every exit.
#pragma once

#include <exception>

#include "platform/classlib/DB.h"
#include "platform/runtime/FlagScope.h"

namespace qzdbdata {

// Disables a data set's controls (none without a data set or when not asked) and enables them
// again.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet* dataSet, bool disable = true) : FDataSet(disable ? dataSet : nullptr) {
        if (FDataSet) FDataSet->DisableControls();
    }
    // A failure while enabling them propagates, unless another error is already on its way.
    ~TControlsDisabled() noexcept(false) {
        if (!FDataSet) return;
        if (std::uncaught_exceptions() <= FExceptions) {
            FDataSet->EnableControls();
            return;
        }
        try {
            FDataSet->EnableControls();
        } catch (...) {
        }
    }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet* FDataSet;
    int FExceptions = std::uncaught_exceptions();
};

} // namespace qzdbdata
