// The window shows a picture once the read-ahead's worker has read it (TImageStack): a test that
// looks at the picture after a step waits for it here, with the event loop running.
#pragma once

#include "MainUnit.h"
#include "TImageStack.h"

#include <QTest>

namespace calyxa::test {

// True once the picture the window wants is in its view (or the notice of why it cannot be).
inline bool WaitShown(TForm1& form, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&form] { return !form.Stack || form.Stack->Settled(); }, timeoutMs);
}

} // namespace calyxa::test
