// What a reader takes from its caller's progress record: where to report a failed decode, and
// where to report why the read ended as it did (optional). The parse reports both from its one
// outcome (TImageRead::Status; Aborting when IsAborting says so).
#pragma once

#include "TReadStatus.h"

namespace calyxa {

struct TProgressRec {
    bool* Aborting = nullptr;
    TReadStatus* Status = nullptr;
};

} // namespace calyxa
