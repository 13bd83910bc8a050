// A form freed with the focus inside a styled editor on a panel: the editors after it must not
// read the form's pointer to the focused control once that control is gone. A drop-down editor
// freed with its list's show still queued takes nothing in on its way out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/SyncObjs.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/support/DrawingObjects.h"
#include "tests/support/FormFixture.h"

namespace {

using EditorTeardownTest = testsupport::TFormFixture;

TEST_F(EditorTeardownTest, AFormFreedWithTheFocusInAnEditorOnAPanelFreesCleanly) {
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(8, 8, 200, 60);
    auto* first = new TqzComboBox(Form);
    first->SetParent(panel);
    first->SetBounds(4, 4, 120, 21);
    auto* second = new TqzComboBox(Form);
    second->SetParent(Form);
    second->SetBounds(8, 90, 120, 21);
    Form->Show();
    first->SetFocus();
    ASSERT_TRUE(first->ContainsControl(Form->GetFocusedControl()));
    Form->Hide();
    delete Form;
    Form = nullptr;
}

TEST_F(EditorTeardownTest, ADropDownEditorFreedWithItsShowQueuedServesNothing) {
    auto* box = new TqzComboBox(Form);
    box->SetParent(Form);
    box->SetBounds(8, 8, 120, 21);
    box->GetProperties()->GetItems()->Add("one");
    Form->Show();
    App->ProcessMessages();
    box->DropDown(); // the popup's window is made and its show queued
    ASSERT_NE(box->GetPopupWindow(), nullptr);
    ASSERT_TRUE(box->GetPopupWindow()->HandleAllocated());

    // Another thread's send to the form waits to be served while the editor goes.
    static std::atomic<bool> served{false};
    served = false;
    const HWND form = Form->GetHandle();
    const TWndMethod oldProc = Form->WindowProc;
    struct TServed : TObject {
        TWndMethod Old;
        void Proc(TMessage& message) {
            if (message.Msg == WM_USER + 7) served = true;
            Old(message);
        }
    } hook;
    hook.Old = oldProc;
    Form->WindowProc = TWndMethod(&hook, &TServed::Proc);
    const Integer blocked = BlockedWaitCount();
    std::thread worker([form] { SendMessageA(form, WM_USER + 7, 0, 0); });
    while (BlockedWaitCount() == blocked)
        std::this_thread::yield();

    delete box;
    EXPECT_FALSE(served) << "the editor's destructor served another thread's send";
    App->ProcessMessages();
    worker.join();
    EXPECT_TRUE(served);
    Form->WindowProc = oldProc;
}

// Freed with its list shown or its show still queued, a hundred times: the drawing objects the
// process holds come back to what they were.
TEST_F(EditorTeardownTest, DropDownEditorsFreedWithTheirListsKeepNoDrawingObjects) {
    Form->Show();
    auto dropAndFree = [&](bool shown) {
        auto* box = new TqzComboBox(Form);
        box->SetParent(Form);
        box->SetBounds(8, 8, 120, 21);
        box->GetProperties()->GetItems()->Add("one");
        box->DropDown();
        if (shown) App->ProcessMessages();
        delete box;
        App->ProcessMessages();
    };
    dropAndFree(true);
    dropAndFree(false);
    const long before = testsupport::DrawingObjects();
    for (int i = 0; i < 100; ++i)
        dropAndFree(i % 2 == 0);
    EXPECT_EQ(before, testsupport::DrawingObjects());
}

} // namespace
