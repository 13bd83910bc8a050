// The editor control: construction, the active properties, the edit value and its change
// events, editing permission, validation, posting and revert, focus and keys; the data binding,
// the in-place edit data and the change-events catcher.
#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/classlib/Menus.h"
#include "platform/runtime/FlagScope.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinCore.h"
#include "suite/editors/qzEdit.h"
#include "suite/foundation/qzVariants.h"

namespace {

// The modified flags of an editor saved for a scope.
class TModifiedStateScope {
public:
    // Pushes the editor's FModified and FModifiedAfterEnter as one pair, so whatever the scope's
    // code does to either flag is undone when the scope ends. The liveness token is taken first,
    // so the destructor can tell whether the editor still exists.
    explicit TModifiedStateScope(TqzCustomEdit* editor) : FEditor(editor), FAlive(editor->LivenessToken()) {
        FEditor->PushModifiedState();
    }
    ~TModifiedStateScope() {
        // The pop is skipped once the editor has gone, because its stack went with it. Scopes
        // nest, and each pops the pair its own constructor pushed.
        if (FAlive) FEditor->PopModifiedState();
    }
    TModifiedStateScope(const TModifiedStateScope&) = delete;
    TModifiedStateScope& operator=(const TModifiedStateScope&) = delete;

private:
    TqzCustomEdit* FEditor;
    TLivenessToken FAlive;
};

// Change events of an editor locked for a scope; they fire on unlock.
class TChangeEventsLock {
public:
    // While a lock is held, CatchChange and CatchEditValueChanged record events instead of firing
    // them. With fireEvents false, the outermost unlock drops whatever was recorded.
    explicit TChangeEventsLock(TqzCustomEdit* editor, bool fireEvents = true)
        : FEditor(editor), FAlive(editor->LivenessToken()), FFire(fireEvents) {
        FEditor->LockChangeEvents(true);
    }
    // Declared noexcept(false) because the unlock can fire change handlers, and those may throw
    // from the destructor. During stack unwinding (uncaught_exceptions() non-zero) the lock is
    // released without firing, so a second exception is never thrown mid-unwind.
    ~TChangeEventsLock() noexcept(false) {
        if (FAlive) FEditor->LockChangeEvents(false, FFire && std::uncaught_exceptions() == 0);
    }
    TChangeEventsLock(const TChangeEventsLock&) = delete;
    TChangeEventsLock& operator=(const TChangeEventsLock&) = delete;

private:
    TqzCustomEdit* FEditor;
    TLivenessToken FAlive;
    bool FFire;
};

} // namespace

// ---- Data binding ------------------------------------------------------------------------------

namespace {
// This is the factory that GetDefaultValuesProviderClass hands out. The binding passes itself as
// the owner.
TqzCustomEditDefaultValuesProvider* MakeDefaultValuesProvider(TPersistent* owner) {
    return new TqzCustomEditDefaultValuesProvider(owner);
}
} // namespace

// The provider exists as soon as the binding does. Initialize relies on this when it gives the
// provider to the properties of a stand-alone editor.
TqzEditDataBinding::TqzEditDataBinding(TqzCustomEdit* editor) : FEditor(editor) {
    CreateDefaultValuesProvider();
}

TqzEditDataBinding::~TqzEditDataBinding() = default;

void TqzEditDataBinding::CreateDefaultValuesProvider() {
    // The unique_ptr owns the provider, and reset frees any earlier one. A subclass can supply a
    // different provider by overriding GetDefaultValuesProviderClass.
    FDefaultValuesProvider.reset(GetDefaultValuesProviderClass()(this));
}

TqzEditDefaultValuesProviderClass TqzEditDataBinding::GetDefaultValuesProviderClass() {
    return &MakeDefaultValuesProvider;
}

IqzEditDefaultValuesProvider* TqzEditDataBinding::GetDefaultValuesProvider() const {
    return FDefaultValuesProvider.get();
}

bool TqzEditDataBinding::IsSourceActive() const {
    // A binding with no provider counts as an active source. When a provider reports an inactive
    // source, IsValueReadOnly makes the editor's value read-only.
    return !FDefaultValuesProvider || FDefaultValuesProvider->IsSourceActive();
}

void TqzEditDataBinding::DefaultValuesChanged() {
    // An editor linked to a repository item re-applies the item's properties. Otherwise only the
    // properties in use are told they changed.
    if (TqzEditRepositoryItem* item = FEditor->GetRepositoryItem())
        FEditor->ApplyActiveProperties(item->GetProperties());
    else
        FEditor->GetPropertiesInUse()->Changed();
}

void TqzEditDataBinding::GetDisplayValue(Variant& value) {
    // The display value is always the inner text wrapped as a string Variant, whatever type the
    // edit value has.
    String text;
    FEditor->ReadDisplayText(text);
    value = Variant(text);
}

// This reports the modified-since-enter flag. Because of it, RequestEditing, AllowsKeyDown and
// FilterKeyPress stop asking for permission once the user has changed the value in this visit.
bool TqzEditDataBinding::IsModified() { return FEditor->GetModifiedAfterEnter(); }

void TqzEditDataBinding::GetStoredValue(Variant& value) { FEditor->GetEditValue(value); }

// Reset only has an effect when the value was modified after enter and the properties allow a
// reset, because RevertEditValue checks both.
void TqzEditDataBinding::Reset() { FEditor->RevertEditValue(); }

void TqzEditDataBinding::SetDisplayValue(const Variant& value) { FEditor->DisplayValueToInnerEdit(value); }

bool TqzEditDataBinding::IsEditorDesigning() { return FEditor->IsDesigning(); }

void TqzEditDataBinding::UpdateDisplayValue() { FEditor->SynchronizeDisplayValue(); }

// ---- In-place edit data ------------------------------------------------------------------------

TqzCustomEditData::TqzCustomEditData(TqzCustomEdit* editor)
    : FEditor(editor), FFreeNotificator(std::make_unique<TqzFreeNotificator>(nullptr)) {
    // The notificator is given no owner and watches the editor. When the editor is freed,
    // EditorFreed clears FEditor, so the destructor never unwatches a freed component.
    FFreeNotificator->OnComponentFreed = MakeEvent(this, &TqzCustomEditData::EditorFreed);
    FFreeNotificator->WatchComponent(editor);
}

TqzCustomEditData::~TqzCustomEditData() {
    if (FEditor) FFreeNotificator->UnwatchComponent(FEditor);
}

void TqzCustomEditData::EditorFreed(TObject*, TComponent* component) {
    // Only the watched editor clears the pointer; other freed components are ignored.
    if (component == FEditor) FEditor = nullptr;
}

// ---- Change events catcher ---------------------------------------------------------------------

void TqzEditChangeEventsCatcher::Lock(bool lock, bool fireEvents) {
    if (lock) {
        // Only the outermost lock clears the pending flags. The outermost unlock therefore fires
        // just what was caught during this lock, and nothing left from an earlier one.
        if (FLockCount == 0) {
            ChangePending = false;
            EditValueChangedPending = false;
        }
        ++FLockCount;
        return;
    }
    // An unlock without a matching lock is ignored, so the count never goes below zero.
    if (FLockCount == 0) return;
    --FLockCount;
    // Only the final unlock can fire. For example, after two locks the first unlock leaves the
    // count at 1 and returns at once.
    if (!fireEvents || FLockCount > 0) return;
    // While loading, or while a container is being destroyed, nothing fires. The flags remain set
    // until the next outermost lock clears them.
    if (FEditor->GetComponentState().Contains(csLoading) || IsContainerDestroying(FEditor)) return;
    TqzCustomEditProperties* own = FEditor->GetProperties();
    const TLivenessToken alive = FEditor->LivenessToken();
    // The flag is cleared before the handler runs, so a change caught again from inside the
    // handler is not lost. Without a handler on either properties object, the flag simply remains
    // set.
    if (ChangePending && (own->OnChange || FEditor->GetPropertiesInUse()->OnChange)) {
        ChangePending = false;
        FEditor->FireChangeEvent();
        // The change handler may free the editor. In that case the pending edit-value event is not
        // fired either.
        if (!alive) return;
    }
    // Change always fires before EditValueChanged, matching the order of the unlocked path in
    // NotifyChange.
    if (EditValueChangedPending &&
        (FEditor->GetProperties()->OnEditValueChanged || FEditor->GetPropertiesInUse()->OnEditValueChanged)) {
        EditValueChangedPending = false;
        FEditor->FireEditValueChangedEvent();
    }
}

bool TqzEditChangeEventsCatcher::CatchChange() {
    // False means the events are not locked and the caller must fire the event at once. True means
    // it was recorded for the outermost unlock.
    if (FLockCount == 0) return false;
    ChangePending = true;
    return true;
}

bool TqzEditChangeEventsCatcher::CatchEditValueChanged() {
    if (FLockCount == 0) return false;
    EditValueChangedPending = true;
    return true;
}

// ---- Construction ------------------------------------------------------------------------------

TqzCustomEdit::TqzCustomEdit(TComponent* owner) : TqzCustomEdit(owner, false) {}

// The three-argument form sets only the plain fields. This form adds the full initialisation.
TqzCustomEdit::TqzCustomEdit(TComponent* owner, bool isInplace) : TqzCustomEdit(owner, isInplace, true) {
    InitializeEditor();
}

TqzCustomEdit::TqzCustomEdit(TComponent* owner, bool isInplace, bool) : TqzContainer(owner, true) {
    FIsInplace = isInplace;
    FEditAutoSize = !isInplace;
    // The edit value starts as Null, so ShouldStoreEditValue keeps it out of the stream until a
    // value is set.
    FEditValue = Null();
}

void TqzCustomEdit::InitializeEditor() {
    InitializeContainer();
    // FInitializing stays true while Initialize runs and goes back to its old value afterwards,
    // also when Initialize throws.
    TFlagScope initializing(FInitializing, true);
    Initialize();
}

void TqzCustomEdit::Initialize() {
    FChangeEventsCatcher = std::make_unique<TqzEditChangeEventsCatcher>(this);
    {
        // The properties class comes from the overridable GetPropertiesClass, with the editor as
        // owner. An object of any other class is deleted before the exception, so FProperties only
        // ever holds editor properties.
        TqzInterfacedPersistent* made = TqzInterfacedPersistent::Create(GetPropertiesClass(), this);
        auto* properties = dynamic_cast<TqzCustomEditProperties*>(made);
        if (!properties) {
            delete made;
            throw EInvalidOperation("The properties class of an editor is not an editor properties class");
        }
        FProperties.reset(properties);
    }
    InitializeContentParams();
    TControlStyle style = GetControlStyle();
    style.Include(csCaptureMouse);
    style.Include(csSetCaption);
    style.Include(csReplicatable);
    SetControlStyle(style);
    SetTabStop(true);
    // CreateInnerEdit leaves FInnerEdit null when GetInnerEditClass gives no class. Such an editor
    // then has no inner control, and IsInnerEditUnavailable stays false.
    CreateInnerEdit(FInnerEdit);
    if (FInnerEdit) {
        InitializeInnerEdit();
        FInnerEditControl = FInnerEdit->GetControl();
        SetInnerControl(FInnerEditControl);
    }
    // This runs after the inner edit is parented, so the recursion over child controls marks the
    // inner control as well.
    MarkReplicatable(this);
    // The binding is created after the properties because its provider is handed to them a few
    // steps below.
    FDataBinding.reset(GetDataBindingClass()(this));
    FEditAutoSize = !FIsInplace;
    FCapturedButtonIndex = -1;
    FEditValue = Null();
    // From here on, any change of the editor's own properties re-applies them. ReadState removes
    // this handler while streaming, and Loaded restores it.
    FProperties->SetOnPropertiesChanged(MakeEvent(this, &TqzCustomEdit::ApplyActiveProperties));
    if (FIsInplace) {
        // An in-place editor wants all keys and the arrows. It also wants Tab only when it has no
        // inner edit class to process Tab itself.
        TqzControlWantedKeys keys{wantAllKeys, wantArrows};
        if (GetInnerEditClass() == nullptr) keys.Include(wantTab);
        SetWantedKeys(keys);
    }
    // The timer has no owner, so the destructor deletes it. It runs with the system double-click
    // time, and firing only switches it off again.
    FDblClickTimer = new TqzTimer(nullptr);
    FDblClickTimer->SetEnabled(false);
    FDblClickTimer->SetInterval(Integer(GetDoubleClickTime()));
    FDblClickTimer->SetOnTimer(MakeEvent(this, &TqzCustomEdit::DblClickTimerFired));
    FDblClickTimer->SetEnabled(false);
    // Only a stand-alone editor connects its provider to the properties. The destructor
    // disconnects it on the same condition.
    if (!FIsInplace) FProperties->SetDefaultValuesProvider(FDataBinding->GetDefaultValuesProvider());
    // This makes the first SetParent with a real parent apply the binding state, the properties
    // and the display value once.
    FNotYetParented = true;
}

void TqzCustomEdit::MarkReplicatable(TControl* control) {
    TControlStyle style = control->GetControlStyle();
    style.Include(csReplicatable);
    control->SetControlStyle(style);
    // The recursion reaches every nested child of a windowed control, so the style reaches the
    // whole tree under the editor.
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        for (Integer i = 0; i < windowed->GetControlCount(); ++i)
            MarkReplicatable(windowed->GetControls(i));
    // Scroll bars and the size grip are only checked for the editor itself, not for each child the
    // recursion visits.
    if (control != this) return;
    if (HasScrollBars()) {
        if (GetHScrollBar()) MarkReplicatable(GetHScrollBar());
        if (GetVScrollBar()) MarkReplicatable(GetVScrollBar());
        if (GetSizeGrip()) MarkReplicatable(GetSizeGrip());
    }
}

void TqzCustomEdit::DblClickTimerFired(TObject*) { FDblClickTimer->SetEnabled(false); }

TqzCustomEdit::~TqzCustomEdit() {
    // Set first, so IsEditorDestroying is already true while the members go.
    // ApplyActiveProperties, NotifyChange, Click and the focus handlers then return early during
    // teardown.
    FEditorDestroying = true;
    delete FDblClickTimer;
    FDblClickTimer = nullptr;
    if (FRepositoryItem) FRepositoryItem->RemoveListener(this);
    FRepositoryItem = nullptr;
    // The inner edit goes while the editor is whole: its messages reach the editor first.
    FInnerEdit = nullptr;
    // Only an inner control that the editor owns is deleted here.
    if (FInnerEditControl && FInnerEditControl->GetOwner() == this) {
        TWinControl* inner = FInnerEditControl;
        FInnerEditControl = nullptr;
        // Nothing gives the focus back to it while it goes.
        SetInnerControl(nullptr);
        // A form that is going no longer moves its focus off leaving controls itself.
        TCustomForm* form = GetParentForm(this);
        // A focused control inside the inner edit is moved off explicitly, and only while the
        // parent form itself is being destroyed.
        if (form && form->GetComponentState().Contains(csDestroying) &&
            inner->ContainsControl(form->GetFocusedControl()))
            form->DefocusControl(inner, true);
        delete inner;
    }
    FInnerEditControl = nullptr;
    if (FProperties) {
        // The properties are detached before anything is freed, so they cannot call back into the
        // half-destroyed editor. The provider reference is cleared at this point because freeing
        // the binding below also frees the provider.
        FProperties->SetOnPropertiesChanged(nullptr);
        if (!FIsInplace) FProperties->SetDefaultValuesProvider(nullptr);
    }
    FDataBinding.reset();
    FModifiedStack.clear();
    FProperties.reset();
    FChangeEventsCatcher.reset();
}

bool TqzCustomEdit::IsEditorDestroying() const {
    // True either from the editor's own flag, which is set at the start of the destructor, or from
    // the component's csDestroying state.
    return FEditorDestroying || GetComponentState().Contains(csDestroying);
}

TClass TqzCustomEdit::GetPropertiesClass() { return TqzCustomEditProperties::StaticClass(); }

TqzEditDataBindingClass TqzCustomEdit::GetDataBindingClass() { return &TqzEditDataBinding::CreateInstance; }

void TqzCustomEdit::CreateInnerEdit(IqzCustomInnerEdit*& innerEdit) {
    innerEdit = nullptr;
    TClass cls = GetInnerEditClass();
    if (!cls) return;
    // The class is created with the editor as owner. Anything other than a windowed control is
    // deleted, and EInvalidOperation is raised.
    TObject* made = cls->Create(this);
    auto* control = dynamic_cast<TWinControl*>(made);
    if (!control) {
        delete made;
        throw EInvalidOperation("The inner edit class of an editor is not a windowed control");
    }
    auto* source = dynamic_cast<IqzInnerEditHelperSource*>(control);
    // The interface is taken from the control's helper when it has a helper source; otherwise the
    // control must implement it itself.
    innerEdit = source ? source->GetHelper() : nullptr;
    if (!innerEdit) innerEdit = dynamic_cast<IqzCustomInnerEdit*>(control);
    if (!innerEdit) {
        delete control;
        throw EInvalidOperation("The inner edit of an editor answers no inner-edit interface");
    }
    // Parenting comes last, so only a control that passed both checks ever joins the editor.
    control->SetParent(this);
}

void TqzCustomEdit::InitializeInnerEdit() {
    FInnerEdit->SetEditOwner(this);
    FInnerEdit->SetOnChange(MakeEvent(this, &TqzCustomEdit::HandleContentChange));
    FInnerEdit->GetControl()->SetParentShowHint(false);
}

void TqzCustomEdit::SetParent(TWinControl* value) {
    // This runs once, for the first non-null parent, and not during destruction. Later calls only
    // pass the parent on to the container.
    if (FNotYetParented && value != nullptr && !IsEditorDestroying()) {
        FNotYetParented = false;
        FDataBinding->UpdateBindingState();
        ApplyActiveProperties(FProperties.get());
        FDataBinding->UpdateDisplayValue();
    }
    TqzContainer::SetParent(value);
}

void TqzCustomEdit::SetName(const String& value) {
    TqzContainer::SetName(value);
    // The check is needed because the binding may not exist yet when a name is set.
    if (FDataBinding) FDataBinding->UpdateBindingState();
}

void TqzCustomEdit::ReadState(TReader* reader) {
    // The properties-changed handler is removed while streaming, so each property read does not
    // re-apply the properties. Loaded attaches it again and applies once.
    FProperties->SetOnPropertiesChanged(nullptr);
    TqzContainer::ReadState(reader);
}

void TqzCustomEdit::Loaded() {
    TqzContainer::Loaded();
    // Change events and clicks are locked while the loaded state is applied. Both unlocks pass
    // fireEvents false, so changes made while loading never reach the handlers.
    LockChangeEvents(true);
    LockClick(true);
    try {
        FDataBinding->UpdateBindingState();
        UpdateViewAtCursor();
        // With a repository item, the editor's own properties stay unhooked.
        if (!FRepositoryItem)
            FProperties->SetOnPropertiesChanged(MakeEvent(this, &TqzCustomEdit::ApplyActiveProperties));
        ApplyActiveProperties(GetPropertiesInUse());
        TqzContainer::GetViewInfo()->Shadow = false;
        StyleChanged(GetStyle());
    } catch (...) {
        // The exception path releases both locks in the same way before rethrowing, so the
        // counters stay balanced.
        LockClick(false);
        LockChangeEvents(false, false);
        throw;
    }
    LockClick(false);
    LockChangeEvents(false, false);
}

// ---- Active properties -------------------------------------------------------------------------

TqzCustomEditProperties* TqzCustomEdit::GetPropertiesInUse() {
    // Without a repository item, the editor's own properties are the ones in use.
    if (!FRepositoryItem) return FProperties.get();
    TqzCustomEditProperties* properties = FRepositoryItem->GetProperties();
    // A repository item's properties object is shared, and each call gives it this editor's
    // provider, or null. The shared object therefore carries the provider of whichever editor
    // asked last.
    properties->SetDefaultValuesProvider(FDataBinding ? FDataBinding->GetDefaultValuesProvider() : nullptr);
    return properties;
}

void TqzCustomEdit::ApplyActiveProperties(TObject*) {
    if (!FProperties || IsEditorDestroying()) return;
    // The active properties may have changed the validation rules, so the value must be validated
    // again.
    FIsEditValidated = false;
    UpdateInnerEditReadOnly();
    // A value that has become read-only can no longer count as a pending user modification.
    if (FModifiedAfterEnter && IsValueReadOnly()) FModifiedAfterEnter = false;
    // This only switches transparency on; turning the property off never clears it here.
    if (GetPropertiesInUse()->GetTransparent()) SetTransparent(true);
    UpdateViewAtCursor();
}

void TqzCustomEdit::UpdateInnerEditReadOnly() {
    if (FInnerEdit) FInnerEdit->SetReadOnly(IsValueReadOnly());
}

bool TqzCustomEdit::IsValueReadOnly() {
    // The value is read-only when the properties say so, or when the binding's source is not
    // active.
    return GetPropertiesInUse()->GetReadOnly() || !FDataBinding->IsSourceActive();
}

void TqzCustomEdit::SetTransparent(bool value) {
    // The view is only refreshed on a real change, and only repainted once a window handle exists.
    if (FTransparent == value) return;
    FTransparent = value;
    UpdateViewAtCursor();
    if (HandleAllocated()) Invalidate();
}

// An in-place editor never uses its Transparent property.
bool TqzCustomEdit::UsesTransparentProperty() { return FTransparent && !FIsInplace; }

bool TqzCustomEdit::IsTransparent() { return HasOwnBackground() || UsesTransparentProperty(); }

// ---- Modified flags ----------------------------------------------------------------------------

void TqzCustomEdit::SetModifiedFlag(bool value) {
    // Clearing the modified flag also clears modified-after-enter. The reverse is not true.
    FModified = value;
    if (!value) FModifiedAfterEnter = false;
}

void TqzCustomEdit::SetModifiedAfterEntry(bool value) {
    // A user modification implies a general modification, and the value then needs validating
    // again.
    FModifiedAfterEnter = value;
    if (value) {
        FModified = true;
        FIsEditValidated = false;
    }
}

// The pair pushed here is restored by PopModifiedState. A pop from an empty stack does nothing.
void TqzCustomEdit::PushModifiedState() { FModifiedStack.emplace_back(FModified, FModifiedAfterEnter); }

void TqzCustomEdit::PopModifiedState() {
    if (FModifiedStack.empty()) return;
    FModified = FModifiedStack.back().first;
    FModifiedAfterEnter = FModifiedStack.back().second;
    FModifiedStack.pop_back();
}

// ---- Edit value --------------------------------------------------------------------------------

void TqzCustomEdit::GetEditValue(Variant& value) { value = FEditValue; }

Variant TqzCustomEdit::GetEditValue() {
    Variant value;
    GetEditValue(value);
    return value;
}

// EditValue is streamed only when it is not Null.
bool TqzCustomEdit::ShouldStoreEditValue() { return !VarIsNull(GetEditValue()); }

void TqzCustomEdit::SetEditValue(const Variant& value) {
    // The value cannot be changed while RequestEditing holds the edit-value-changing lock, so
    // OnEditing handlers and the binding's Edit cannot set it. Clicks stay locked while the value
    // is applied.
    if (FEditValueChangingLockCount > 0) return;
    const TLivenessToken alive = LivenessToken();
    LockClick(true);
    try {
        if (!FUserChange || RequestEditing()) ApplyEditValue(value, true);
    } catch (...) {
        if (alive) LockClick(false);
        throw;
    }
    if (alive) LockClick(false);
}

// Same as SetEditValue but without the click lock. RevertEditValue and the clear key use it.
void TqzCustomEdit::SetEditValueAsUser(const Variant& value) {
    if (FEditValueChangingLockCount > 0) return;
    if (!FUserChange || RequestEditing()) ApplyEditValue(value, true);
}

void TqzCustomEdit::ApplyEditValue(const Variant& value, bool) {
    if (FUserChange && !RequestEditing()) return;
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    bool changed = false;
    // A change is only detected when the properties compare values; otherwise changed stays false,
    // and no event fires from here. For example, integer 5 against string "5" differs by VType and
    // counts as changed, while 5 against 5 compares equal and fires nothing.
    if (properties->ComparesEditValues())
        changed = value.VType() != FEditValue.VType() || !VariantValuesEqualBoolAsText(value, FEditValue);
    // The value is stored before the display is synchronised, so the display always reflects the
    // new value.
    FEditValue = value;
    const TLivenessToken alive = LivenessToken();
    SynchronizeDisplayValue();
    if (!alive) return;
    // A user change marks the value as modified after enter. A programmatic one clears both
    // modified flags.
    if (FUserChange)
        SetModifiedAfterEntry(true);
    else
        SetModifiedFlag(false);
    if (!changed) return;
    NotifyEditValueChanged();
    // With separate change events, only EditValueChanged fires here, and OnChange comes from
    // content changes instead.
    if (alive && !GetPropertiesInUse()->HasSeparateChangeEvents()) NotifyChange();
}

void TqzCustomEdit::StoreDisplayValue(const Variant& value) {
    // Whatever ApplyDisplayValue does to the modified flags is undone when this scope ends.
    TModifiedStateScope saved(this);
    ApplyDisplayValue(value);
}

void TqzCustomEdit::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editing) {
    GetPropertiesInUse()->PrepareDisplayValue(editValue, displayValue, editing);
}

void TqzCustomEdit::ClearValue() { SetEditValue(Null()); }

// ---- Change notification -----------------------------------------------------------------------

void TqzCustomEdit::NotifyChange() {
    // Nothing happens while loading or destroying, or before the properties exist.
    if (GetComponentState().Contains(csLoading) || IsEditorDestroying() || !FProperties) return;
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    // Without an OnChange handler on either properties object, the method also skips the
    // EditValueChanged notification below.
    if (!FProperties->OnChange && !properties->OnChange) return;
    const TLivenessToken alive = LivenessToken();
    if (!FChangeEventsCatcher->CatchChange()) {
        // In place, the handler sees the editor as modified. The flags return to their previous
        // values right after the handler.
        if (FIsInplace) {
            TModifiedStateScope saved(this);
            FModified = true;
            FModifiedAfterEnter = true;
            FireChangeEvent();
        } else {
            FireChangeEvent();
        }
        if (!alive) return;
    }
    properties = GetPropertiesInUse();
    // Properties that neither separate the events nor compare values turn every change into an
    // EditValueChanged as well.
    if (!properties->HasSeparateChangeEvents() && !properties->ComparesEditValues()) NotifyEditValueChanged();
}

void TqzCustomEdit::NotifyEditValueChanged() {
    if (GetComponentState().Contains(csLoading) || IsEditorDestroying() || !FProperties) return;
    if (!FProperties->OnEditValueChanged && !GetPropertiesInUse()->OnEditValueChanged) return;
    // While events are locked, this only records the event.
    if (FChangeEventsCatcher->CatchEditValueChanged()) return;
    if (FIsInplace) {
        TModifiedStateScope saved(this);
        FModified = true;
        FModifiedAfterEnter = true;
        FireEditValueChangedEvent();
    } else {
        FireEditValueChangedEvent();
    }
}

void TqzCustomEdit::FireChangeEvent() {
    const TLivenessToken alive = LivenessToken();
    // The editor's own handler comes first. The repository item's properties follow only if the
    // editor survived.
    FProperties->OnChange(this);
    if (alive && FRepositoryItem) GetPropertiesInUse()->OnChange(this);
}

void TqzCustomEdit::FireEditValueChangedEvent() {
    const TLivenessToken alive = LivenessToken();
    FProperties->OnEditValueChanged(this);
    if (alive && FRepositoryItem) GetPropertiesInUse()->OnEditValueChanged(this);
}

void TqzCustomEdit::FireClosePopupEvent(TqzEditCloseUpReason reason) {
    const TLivenessToken alive = LivenessToken();
    FProperties->OnClosePopup(this, reason);
    if (alive && FRepositoryItem) GetPropertiesInUse()->OnClosePopup(this, reason);
}

bool TqzCustomEdit::HasValidateHandler() {
    // A handler on either the editor's own properties or the properties in use counts.
    return bool(FProperties->OnValidate) || bool(GetPropertiesInUse()->OnValidate);
}

void TqzCustomEdit::LockChangeEvents(bool lock, bool fireEvents) {
    // The null check is needed because the catcher is freed at the end of the destructor.
    if (FChangeEventsCatcher) FChangeEventsCatcher->Lock(lock, fireEvents);
}

void TqzCustomEdit::LockClick(bool lock) {
    // The counter never drops below zero, so extra unlocks are ignored.
    if (lock)
        ++FClickLockCount;
    else if (FClickLockCount > 0)
        --FClickLockCount;
}

void TqzCustomEdit::LockEditValueChanging(bool lock) {
    if (lock)
        ++FEditValueChangingLockCount;
    else if (FEditValueChangingLockCount > 0)
        --FEditValueChangingLockCount;
}

void TqzCustomEdit::Click() {
    // Clicks are dropped while locked or destroying. During loading they are dropped unless
    // ClicksWhileLoading allows them.
    if (IsEditorDestroying() || FClickLockCount > 0) return;
    if (GetComponentState().Contains(csLoading) && !ClicksWhileLoading()) return;
    TqzContainer::Click();
}

void TqzCustomEdit::SetModifiedAndClick() {
    SetModifiedAfterEntry(true);
    Click();
}

// ---- Editing permission ------------------------------------------------------------------------

bool TqzCustomEdit::RequestEditing() {
    // A value already modified in the binding is allowed without asking again. Otherwise
    // CanModify, then OnEditing, and, stand-alone only, the binding's Edit must each agree.
    bool canEdit = IsEditable();
    if (!canEdit) return false;
    if (FDataBinding->IsModified()) return true;
    {
        TFlagScope requesting(FRequestingEditing, true);
        canEdit = CanModify();
    }
    const TLivenessToken alive = LivenessToken();
    // This blocks SetEditValue while the handler and Edit run. Every exit path releases the block
    // again.
    LockEditValueChanging(true);
    try {
        if (canEdit && OnEditing) OnEditing(this, canEdit);
        if (alive && !FIsInplace && canEdit) canEdit = FDataBinding->Edit();
    } catch (...) {
        if (alive) LockEditValueChanging(false);
        throw;
    }
    if (alive) LockEditValueChanging(false);
    return canEdit;
}

bool TqzCustomEdit::CanModify() {
    // In place, the properties decide alone. Stand-alone, an explicitly assigned ReadOnly decides;
    // otherwise the provider, if any, and the binding must both allow changes.
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    if (FIsInplace) return properties->CanModify();
    if (properties->GetAssignedValues()->GetReadOnly()) return !properties->GetReadOnly();
    IqzEditDefaultValuesProvider* provider = FDataBinding->GetDefaultValuesProvider();
    return (!provider || provider->CanModifyValue()) && FDataBinding->CanModify();
}

bool TqzCustomEdit::HasPendingModification() { return FDataBinding->IsModified() && !IsDesigning(); }

bool TqzCustomEdit::IsDataBound() {
    IqzEditDefaultValuesProvider* provider =
        FDataBinding ? FDataBinding->GetDefaultValuesProvider() : nullptr;
    return provider && provider->IsDataBound();
}

bool TqzCustomEdit::IsInnerEditUnavailable() {
    // The inner edit is unavailable when a class is declared but no inner edit exists, or while
    // the editor is going.
    return IsEditorDestroying() || (GetInnerEditClass() != nullptr && FInnerEdit == nullptr);
}

bool TqzCustomEdit::CanUseMouseWheel(TShiftState shift) {
    // A stand-alone editor always uses the wheel. In place, it needs InPlaceMouseWheel or Ctrl
    // held down.
    return !FIsInplace || GetPropertiesInUse()->InPlaceMouseWheel || shift.Contains(ssCtrl);
}

// ---- Content changes, validation, posting, revert ----------------------------------------------

void TqzCustomEdit::HandleContentChange(TObject*) {
    // An inner text change only counts as a user modification while the editor is focused.
    // Unfocused, it is only notified.
    if (Focused()) SetModifiedAfterEntry(true);
    NotifyChange();
}

bool TqzCustomEdit::ValidateEditing(bool raiseOnError) {
    // There is nothing to validate unless the user changed the value since enter and it is not yet
    // validated. A second call therefore returns true at once.
    if (!FModifiedAfterEnter || FIsEditValidated) return true;
    String text;
    ReadDisplayText(text);
    Variant displayValue(text);
    String errorText;
    bool error = false;
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    const TLivenessToken alive = LivenessToken();
    // The handler may rewrite displayValue and set errorText and error.
    if (properties->CanValidate()) properties->ValidateDisplayValue(displayValue, errorText, error, this);
    if (!alive) return !error;
    // On error, true is never returned. With raiseOnError false, there is no focusing, beep or
    // exception; only the corrected text is put back.
    if (error) {
        // The handler's corrected text goes back into the editor, also when the error is raised.
        auto putBack = [&] {
            String now;
            ReadDisplayText(now);
            if (now == VarToStr(displayValue)) return;
            DisplayValueToInnerEdit(displayValue);
            if (IsControlWindowVisible(this)) {
                SelectAll();
                if (!ShowsInnerEdit()) UpdateDrawValue();
            }
        };
        try {
            if (raiseOnError) {
                HandleValidationError(errorText);
                Application->ProcessMessages();
            }
        } catch (...) {
            if (alive) putBack();
            throw;
        }
        if (alive) putBack();
        return false;
    }
    if (FUserChange && !RequestEditing()) return true;
    StoreDisplayValue(displayValue);
    if (!alive) return true;
    // A stand-alone editor that has already lost the focus no longer holds a pending user
    // modification once the value is stored.
    if (!FIsInplace && !Focused()) FModifiedAfterEnter = false;
    FIsEditValidated = true;
    return true;
}

bool TqzCustomEdit::ValidateAndSynchronize() {
    // The display is only synchronised from the edit value when validation passed.
    const bool valid = ValidateEditing(true);
    if (valid) {
        SynchronizeDisplayValue();
        FIsEditValidated = true;
    }
    return valid;
}

void TqzCustomEdit::HandleValidationError(const String& errorText) {
    const bool visible = IsControlWindowVisible(this);
    if (!Focused() && visible) {
        // While this flag is set, HandleEnter, ExitProcessing and HandleFocusChange skip their
        // work for this focus move. The focus goes to the inner edit when it can take it.
        TFlagScope focusing(FFocusingForError, true);
        if (FInnerEditControl && FInnerEditControl->CanFocus())
            FInnerEdit->SetFocus();
        else if (CanFocus())
            TqzContainer::SetFocus();
    }
    if (visible) SelectAll();
    if (GetPropertiesInUse()->BeepOnError) MessageBeep(0);
    // With empty text there is no exception. PostEditValue uses this to focus, select and beep
    // before rethrowing its own exception.
    if (!errorText.empty()) throw Exception(errorText);
}

void TqzCustomEdit::BeginPosting() { FPosting = true; }

void TqzCustomEdit::EndPosting() { FPosting = false; }

void TqzCustomEdit::PostEditValue(bool validateFirst) {
    const TLivenessToken alive = LivenessToken();
    if (validateFirst) {
        bool valid;
        {
            // Validation runs with the user-change flag off, so it does not ask for editing
            // permission. The flag is restored afterwards.
            TFlagScope noUserChange(FUserChange, false);
            valid = ValidateEditing(true);
        }
        if (!valid || !alive) return;
    }
    try {
        BeginPosting();
        try {
            if (FIsInplace) {
                // In place, the host stores the value through OnPostEditValue, and the value is
                // then no longer modified.
                if (OnPostEditValue) OnPostEditValue(this);
                if (alive) SetModifiedFlag(false);
            } else {
                Variant value;
                GetEditValue(value);
                FDataBinding->StoreValue(value);
            }
        } catch (...) {
            if (alive) EndPosting();
            throw;
        }
        // FPosting is true exactly while the value is being handed over, also when the hand-over
        // throws.
        if (alive) EndPosting();
    } catch (const Exception&) {
        // In place the host's failure is dropped; the value stays modified.
        if (FIsInplace) return;
        if (alive) HandleValidationError(String());
        throw;
    }
}

void TqzCustomEdit::RevertEditValue() {
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    // Revert only acts when the user changed the value since enter and the properties allow a
    // reset.
    if (!FModifiedAfterEnter || !properties->CanResetEditValue()) return;
    const TLivenessToken alive = LivenessToken();
    // Change events wait while the value is reset and fire when the lock leaves scope, also after
    // the early return below.
    TChangeEventsLock locked(this);
    FModifiedAfterEnter = false;
    Variant value;
    // A data-bound editor goes back to the binding's stored value. Otherwise it returns to the
    // value remembered when focus entered.
    if (IsDataBound())
        FDataBinding->GetStoredValue(value);
    else
        value = FPrevEditValue;
    SetEditValueAsUser(value);
    if (!alive) return;
    // Setting the value with FUserChange off cleared FModified, so it is set again: the editor
    // still differs from what it held before.
    FModified = true;
    SelectAll();
    // With ImmediatePost, the reverted value is posted without validating it again.
    if (GetPropertiesInUse()->ImmediatePost && HasPendingModification()) PostEditValue(false);
}

// ---- Focus -------------------------------------------------------------------------------------

bool TqzCustomEdit::IsEditFocused() { return Focused(); }

bool TqzCustomEdit::IsActiveControl() {
    if (Focused()) return true;
    TCustomForm* form = GetParentForm(this);
    if (!form) return false;
    TWinControl* active = form->GetActiveControl();
    // The editor also counts as active when the form's active control is its inner edit.
    return active == this || (active != nullptr && active == FInnerEditControl);
}

void TqzCustomEdit::FocusInnerControl() {
    if (FInnerEdit && FInnerEditControl && FInnerEditControl->CanFocus()) FInnerEdit->SetFocus();
}

void TqzCustomEdit::DoEnter() { HandleEnter(); }

void TqzCustomEdit::DoExit() { HandleExit(); }

void TqzCustomEdit::HandleEnter() {
    if (IsEditorDestroying()) return;
    const TLivenessToken alive = LivenessToken();
    // A focus taken for a validation error leaves the modified state and the remembered value
    // alone.
    if (!FFocusingForError) {
        {
            // The container's enter handling and the refresh run inside a scope, so the modified
            // flags come out unchanged. The value remembered here is the one Escape reverts to.
            TModifiedStateScope saved(this);
            TqzContainer::DoEnter();
            if (!alive) return;
            if (RefreshOnEnter()) FDataBinding->UpdateDisplayValue();
            if (GetPropertiesInUse()->CanResetEditValue()) FPrevEditValue = GetEditValue();
            if (RefreshOnEnter()) SynchronizeDisplayValue();
        }
        if (!alive) return;
        // A fresh visit starts without a pending user modification.
        FModifiedAfterEnter = false;
    }
    UpdateViewAtCursor();
}

void TqzCustomEdit::HandleExit() {
    // On exit, validation and posting never ask for editing permission.
    TFlagScope noUserChange(FUserChange, false);
    ExitProcessing();
}

void TqzCustomEdit::ExitProcessing() {
    if (IsEditorDestroying() || FFocusingForError) return;
    const TLivenessToken alive = LivenessToken();
    // The scope pushes the flags (M, A). On every early return, its destructor restores them, so a
    // failed validation keeps A true and DoExit is not called.
    TModifiedStateScope saved(this);
    if (FModifiedAfterEnter) {
        // Events caught during validation and posting fire once when this block ends.
        TChangeEventsLock locked(this);
        if (!ValidateEditing(true)) return;
        if (!alive) return;
        if (!FIsInplace && HasPendingModification()) PostEditValue(false);
        if (!alive) return;
    }
    if (RefreshOnEnter()) FDataBinding->UpdateDisplayValue();
    UpdateDrawValue();
    UpdateViewAtCursor();
    // This pops (M, A), so the container's DoExit sees the flags as they were on entry. The push
    // below gives the scope's destructor the pair (M, false) to restore, so only the after-enter
    // flag ends up cleared.
    PopModifiedState();
    TqzContainer::DoExit();
    if (!alive) return;
    FModifiedAfterEnter = false;
    PushModifiedState();
}

void TqzCustomEdit::HandleFocusChange() {
    if (IsEditorDestroying() || FFocusingForError) return;
    const bool focusedAndActive = Focused() && Application->GetActive();
    // The method only reacts when focused-and-application-active flips. For example, deactivating
    // the application while the editor has focus turns true into false.
    if (focusedAndActive == FFocusedAndAppActive) return;
    FFocusedAndAppActive = focusedAndActive;
    const TLivenessToken alive = LivenessToken();
    TqzContainer::HandleFocusChange();
    if (!alive) return;
    UpdateDrawValue();
    if (!alive) return;
    TCustomForm* form = GetParentForm(this);
    // A modal form that is being closed with a result other than mrNone or mrCancel gets a quiet
    // validation, without an exception.
    if (form && !form->GetVisible() && form->GetFormState().Contains(fsModal) &&
        form->GetModalResult() != mrNone && form->GetModalResult() != mrCancel)
        ValidateEditing(false);
}

void TqzCustomEdit::CreateHandle() {
    TqzContainer::CreateHandle();
    // After the window is recreated, the inner edit takes the focus back if the editor holds it.
    if (FInnerEdit && TqzControl::Focused()) FInnerEdit->SetFocus();
}

// ---- Keys --------------------------------------------------------------------------------------

bool TqzCustomEdit::IsClickKey(Word key, TShiftState shift) {
    // The click key only counts when there is a default button.
    return GetDefaultButtonIndex() != -1 && ShortCut(key, shift) == GetPropertiesInUse()->ClickKey;
}

void TqzCustomEdit::FireAfterKeyDownEvent(Word& key, TShiftState shift) {
    if (OnAfterKeyDown) OnAfterKeyDown(this, key, shift);
}

bool TqzCustomEdit::AllowsKeyDown(Word key, TShiftState shift) {
    // A key is allowed when the value is already modified in the binding, when it does not edit,
    // or when editing is granted.
    return FDataBinding->IsModified() || !IsEditingKey(key, shift) || RequestEditing();
}

void TqzCustomEdit::HandleKeyDown(Word& key, TShiftState shift) {
    // The flag lives for a single key stroke. Only an Escape that reverts the value sets it again,
    // below.
    FEscapeHandled = false;
    const TLivenessToken alive = LivenessToken();
    // The click key bypasses the container's key handling.
    if (!IsClickKey(key, shift)) TqzContainer::HandleKeyDown(key, shift);
    if (alive && key != 0) HandleEditKeyDown(key, shift);
}

void TqzCustomEdit::HandleEditKeyDown(Word& key, TShiftState shift) {
    const TShortCut shortCut = ShortCut(key, shift);
    const TLivenessToken alive = LivenessToken();
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    // The clear key.
    if (key != 0 && properties->ClearKey != 0 && shortCut == properties->ClearKey) {
        {
            // The clear key is a user change, so it asks for editing permission. The flag is
            // restored when this block ends.
            TFlagScope user(FUserChange, true);
            SetEditValueAsUser(Null());
        }
        if (!alive) return;
        // A cleared value needs no further validation of the display text.
        FIsEditValidated = true;
        key = 0;
    }
    // The click key: its character must not reach the editor.
    if (key != 0 && GetDefaultButtonIndex() != -1 && shortCut == GetPropertiesInUse()->ClickKey) {
        // This removes the WM_CHAR already queued for the click key, so the character is not
        // typed.
        RemoveQueuedChar();
        ClickDefaultButton();
        if (!alive) return;
        key = 0;
    }
    if (key == 0) return;
    // When editing is refused, OnAfterKeyDown still fires, and the key is then swallowed.
    if (!AllowsKeyDown(key, shift)) {
        if (!alive) return;
        FireAfterKeyDownEvent(key, shift);
        key = 0;
        return;
    }
    if (!alive) return;
    properties = GetPropertiesInUse();
    if (key == VK_TAB) {
        // The editor moves the focus itself only for Tab without Alt or Ctrl, and only when the
        // properties do not want Tab. An OnAfterKeyDown handler that zeroes the key cancels the
        // move.
        if (Focused() && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl) && !properties->WantsTabKey()) {
            BeforeTabFocusMove(shift);
            if (!alive) return;
            FireAfterKeyDownEvent(key, shift);
            if (!alive) return;
            if (key != 0) {
                key = 0;
                if (TCustomForm* form = GetParentForm(this)) {
                    // Shift moves backwards. When the focus ends up on the editor's own window, it
                    // is handed on to the inner edit.
                    form->SelectNext(form->GetActiveControl(), !shift.Contains(ssShift), true);
                    if (alive && HandleAllocated() && ::GetFocus() == GetHandle() && FInnerEdit)
                        FInnerEdit->SetFocus();
                }
            }
        }
    } else if (key == VK_RETURN) {
        if (properties->ValidateOnEnter) {
            bool valid = false;
            {
                TChangeEventsLock locked(this);
                // The alive check makes a handler that frees the editor count as a failed
                // validation.
                valid = ValidateEditing(true) && alive;
                if (valid && HasPendingModification()) PostEditValue(false);
            }
            if (!alive) return;
            if (valid && !IsInplace()) {
                // The value Enter took is the one Escape goes back to from now on: Escape
                // afterwards reaches the window instead of undoing the entry.
                FModifiedAfterEnter = false;
                if (GetPropertiesInUse()->CanResetEditValue()) FPrevEditValue = GetEditValue();
            }
            // A value taken leaves Enter to a stand-alone editor's window, where it presses the
            // default button as in any other control; a grid's editor keeps it.
            if (!valid || IsInplace()) key = 0;
        }
    } else if (key == VK_ESCAPE) {
        if (FModifiedAfterEnter) {
            // Escape only acts on a pending user modification. FEscapeHandled then lets
            // HandleKeyPress swallow the character 27 that follows.
            RevertEditValue();
            if (!alive) return;
            FEscapeHandled = true;
            key = 0;
        }
    }
    if (!alive || key == 0) return;
    // VK_PRIOR through VK_DOWN covers Page Up, Page Down, End, Home and the four arrows. An editor
    // that does not handle them reports them through OnAfterKeyDown and then consumes them.
    if (!HandlesNavigationKeys() && key >= VK_PRIOR && key <= VK_DOWN) {
        FireAfterKeyDownEvent(key, shift);
        key = 0;
    }
}

void TqzCustomEdit::RemoveQueuedChar() {
    // Each call takes at most one WM_CHAR from the editor's queue and at most one from the inner
    // window's queue.
    ++FQueuedCharRemovals;
    auto removeFrom = [](HWND window) {
        MSG message{};
        if (window && PeekMessageA(&message, window, WM_CHAR, WM_CHAR, PM_REMOVE) &&
            message.message == WM_QUIT)
            PostQuitMessage(int(message.wParam));
    };
    if (HandleAllocated()) removeFrom(GetHandle());
    if (FInnerEditControl && FInnerEditControl->HandleAllocated()) removeFrom(FInnerEditControl->GetHandle());
}

void TqzCustomEdit::HandleKeyPress(char32_t& key) {
    // This is the Escape character whose key-down already reverted the value. It is swallowed
    // once, and the flag is reset.
    if (key == 27 && FEscapeHandled) {
        FEscapeHandled = false;
        key = 0;
        return;
    }
    const TLivenessToken alive = LivenessToken();
    TqzContainer::HandleKeyPress(key);
    if (alive && key != 0) HandleEditKeyPress(key);
}

void TqzCustomEdit::HandleEditKeyPress(char32_t& ch) {
    // Any character the filter rejects is zeroed, so it never reaches the text.
    if (!FilterKeyPress(ch)) ch = 0;
}

bool TqzCustomEdit::FilterKeyPress(char32_t& ch) {
    // A printable character the source rejects is dropped. An editing character also needs editing
    // permission unless the binding is already modified.
    if (IsPrintableChar(ch) && !AcceptsChar(ch)) {
        ch = 0;
        return false;
    }
    if (!FDataBinding->IsModified() && IsEditingChar(ch) && !RequestEditing()) {
        ch = 0;
        return false;
    }
    return true;
}

bool TqzCustomEdit::AcceptsChar(char32_t ch) {
    // Without a provider, every character is accepted.
    IqzEditDefaultValuesProvider* provider = GetPropertiesInUse()->GetDefaultValuesProvider();
    return provider ? provider->IsValidCharForSource(ch) : true;
}

void TqzCustomEdit::HandleKeyUp(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    TqzContainer::HandleKeyUp(key, shift);
    if (alive && key != 0) HandleEditKeyUp(key, shift);
}

// ---- Inner edit window procedure ---------------------------------------------------------------

void TqzCustomEdit::InnerEditWndProc(TMessage& message) {
    // Messages are passed on only while the hook holds a previous procedure; otherwise they are
    // dropped.
    if (FPrevInnerEditWndProc) FPrevInnerEditWndProc(message);
}

void TqzCustomEdit::HookInnerEditWndProc() {
    // The hook is installed at most once, and the previous procedure is saved for unhooking.
    if (!FInnerEditControl || FInnerEditHooked) return;
    FPrevInnerEditWndProc = FInnerEditControl->WindowProc;
    FInnerEditControl->WindowProc = MakeEvent(this, &TqzCustomEdit::InnerEditWindowProc);
    FInnerEditHooked = true;
}

void TqzCustomEdit::UnhookInnerEditWndProc() {
    // Unhooking only restores the procedure if the hook was installed. If the inner control is
    // already gone, the saved procedure is just cleared.
    if (!FInnerEditHooked) return;
    if (FInnerEditControl) FInnerEditControl->WindowProc = FPrevInnerEditWndProc;
    FPrevInnerEditWndProc = TWndMethod();
    FInnerEditHooked = false;
}

void TqzCustomEdit::InnerEditWindowProc(TMessage& message) { InnerEditWndProc(message); }

// ---- Published properties ----------------------------------------------------------------------

KOV_PUBLISHED(TqzCustomEdit) {
    Property("AutoSize", &TqzCustomEdit::GetAutoSize, &TqzCustomEdit::SetAutoSize).Default(true);
    // The cast picks the no-argument GetEditValue overload. Through ShouldStoreEditValue, a Null
    // value is not streamed.
    Property("EditValue", static_cast<Variant (TqzCustomEdit::*)()>(&TqzCustomEdit::GetEditValue),
             &TqzCustomEdit::SetEditValue)
        .Stored(&TqzCustomEdit::ShouldStoreEditValue);
    Property("Height", &TqzCustomEdit::GetHeight, &TqzCustomEdit::SetHeight)
        .Stored(&TqzCustomEdit::IsHeightStored);
    Property("Width", &TqzCustomEdit::GetWidth, &TqzCustomEdit::SetWidth)
        .Stored(&TqzCustomEdit::IsWidthStored);
    Property("Properties", &TqzCustomEdit::GetProperties, &TqzCustomEdit::SetProperties);
    Property("RepositoryItem", &TqzCustomEdit::GetRepositoryItem, &TqzCustomEdit::SetRepositoryItem);
    Property("Style", &TqzCustomEdit::GetStyle, &TqzCustomEdit::SetStyle);
    Property("StyleDisabled", &TqzCustomEdit::GetStyleDisabled, &TqzCustomEdit::SetStyleDisabled);
    Property("StyleFocused", &TqzCustomEdit::GetStyleFocused, &TqzCustomEdit::SetStyleFocused);
    Property("StyleHot", &TqzCustomEdit::GetStyleHot, &TqzCustomEdit::SetStyleHot);
    Property("Transparent", &TqzCustomEdit::GetTransparent, &TqzCustomEdit::SetTransparent).Default(false);
    Property("OnEditing", &TqzCustomEdit::OnEditing);
    Property("OnFocusChanged", &TqzCustomEdit::OnFocusChange);
}

// ---- Actions -----------------------------------------------------------------------------------

bool TqzCustomEdit::ExecuteAction(TBasicAction* action) {
    const TLivenessToken alive = LivenessToken();
    // The container gets the first chance; the binding is asked only if the container declined and
    // the editor survived.
    if (TqzContainer::ExecuteAction(action)) return true;
    return alive && FDataBinding && FDataBinding->ExecuteAction(action);
}

bool TqzCustomEdit::UpdateAction(TBasicAction* action) {
    const TLivenessToken alive = LivenessToken();
    if (TqzContainer::UpdateAction(action)) return true;
    return alive && FDataBinding && FDataBinding->UpdateAction(action);
}
