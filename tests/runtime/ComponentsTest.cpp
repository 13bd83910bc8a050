/*
 * Tests how components own and free one another, keep names unique among one owner's components,
 * and pass notices of insertion and removal between each other. They also cover how a click
 * handler may free its own sender, how Assign falls back to the source's AssignTo, how name paths
 * are built, and how interface pointers count references. Small helper classes record what they
 * observe: a destruction log, a list of notifications heard, a count of finished clicks or
 * changes. Each test builds its own owners, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/Closures.h"
#include "platform/runtime/Components.h"
#include "platform/runtime/TypInfo.h"

namespace {

// Records its own end, with the state it was in, in a shared log.
class TCmpPart : public TComponent {
    KOV_CLASS(TCmpPart, TComponent)
public:
    // The base constructor has already put the part into its owner, so SetName checks the name
    // against that owner's other components.
    TCmpPart(TComponent* owner, const String& name, std::vector<String>* log = nullptr)
        : TComponent(owner), FLog(log) {
        SetName(name);
    }
    // With no log this part records nothing when it is destroyed.
    explicit TCmpPart(TComponent* owner) : TComponent(owner) {}
    // Runs before the base destructor. As the tests below show, the part is marked csDestroying
    // only when its owner is being deleted; a direct delete or DestroyComponents logs " alive".
    ~TCmpPart() override {
        if (FLog == nullptr) return;
        FLog->push_back(GetName() + (GetComponentState().Contains(csDestroying) ? " destroying" : " alive"));
    }

private:
    std::vector<String>* FLog = nullptr;
};

// Holds a reference to another component and lets go of it when told.
class TCmpWatcher : public TComponent {
    KOV_CLASS(TCmpWatcher, TComponent)
public:
    explicit TCmpWatcher(TComponent* owner) : TComponent(owner) {}

    // Drops the old target's free notification before switching, so the old target will not report
    // back later. It then registers with the new target, so deleting that target reaches
    // Notification. Null clears the link.
    void SetLink(TComponent* value) {
        if (FLink != nullptr) FLink->RemoveFreeNotification(this);
        FLink = value;
        if (FLink != nullptr) FLink->FreeNotification(this);
    }
    TComponent* GetLink() const { return FLink; }

    // Calls the base first and records every notice, including opInsert for siblings. It clears
    // FLink only on removal of the linked component, so GetLink never returns a freed object.
    void Notification(TComponent* component, TOperation operation) override {
        inherited::Notification(component, operation);
        Heard.push_back({component, operation});
        if (operation == opRemove && component == FLink) FLink = nullptr;
    }

    std::vector<std::pair<TComponent*, TOperation>> Heard;

private:
    TComponent* FLink = nullptr;
};

// A button whose click handler may free it.
class TCmpButton : public TComponent {
    KOV_CLASS(TCmpButton, TComponent)
public:
    explicit TCmpButton(TComponent* owner) : TComponent(owner) {}
    // The token is taken before the handler runs. If the handler deletes this button, the liveness
    // check stops Click from writing ClicksFinished into freed memory.
    void Click() {
        const TLivenessToken alive = LivenessToken();
        OnClick(this);
        if (!alive) return;  // the handler freed this button
        ++ClicksFinished;
    }
    TNotifyEvent OnClick;
    int ClicksFinished = 0;
};

class TCmpForm : public TComponent {
    KOV_CLASS(TCmpForm, TComponent)
public:
    explicit TCmpForm(TComponent* owner) : TComponent(owner) {}
    // Deleting the sender also takes it out of this form's components; the test below checks the
    // count drops to 1.
    void CloseButtonClick(TObject* sender) { delete static_cast<TComponent*>(sender); }
    void CountClick(TObject*) { ++Counted; }
    int Counted = 0;
};

// A, B and C go into the owner in that order and are freed in reverse. C goes first, then B, whose
// own log line precedes B1's because B1 is freed by B's base destructor, and A goes last.
TEST(Components, OwnerFreesWhatItOwnsLastFirst) {
    std::vector<String> log;
    auto* owner = new TComponent(nullptr);
    new TCmpPart(owner, "A", &log);
    auto* b = new TCmpPart(owner, "B", &log);
    new TCmpPart(b, "B1", &log);
    new TCmpPart(owner, "C", &log);
    EXPECT_EQ(owner->GetComponentCount(), 3);
    EXPECT_EQ(b->GetOwner(), owner);

    delete owner;
    // B's own destructor logs before the base part frees what B owns.
    EXPECT_EQ(log, (std::vector<String>{"C destroying", "B destroying", "B1 destroying", "A destroying"}));
}

TEST(Components, DeletingAnOwnedComponentTakesItOutOfItsOwner) {
    std::vector<String> log;
    // The owner lives on the stack, so whatever it still owns is freed when it goes out of scope.
    TComponent owner(nullptr);
    auto* a = new TCmpPart(&owner, "A", &log);
    auto* b = new TCmpPart(&owner, "B", &log);
    // A direct delete does not mark A csDestroying, hence "A alive".
    delete a;
    EXPECT_EQ(log, std::vector<String>{"A alive"});
    ASSERT_EQ(owner.GetComponentCount(), 1);
    EXPECT_EQ(owner.GetComponents(0), b);
    EXPECT_EQ(owner.FindComponent("A"), nullptr);
    // DestroyComponents frees B without marking it csDestroying either.
    owner.DestroyComponents();
    EXPECT_EQ(owner.GetComponentCount(), 0);
    EXPECT_EQ(log, (std::vector<String>{"A alive", "B alive"}));
}

TEST(Components, InsertRemoveAndIndex) {
    TComponent first(nullptr), second(nullptr);
    auto* a = new TCmpPart(&first, "A");
    auto* b = new TCmpPart(&first, "B");
    auto* c = new TCmpPart(&first, "C");
    EXPECT_EQ(c->GetComponentIndex(), 2);
    // Moving C to the front shifts the others: the order becomes C, A, B.
    c->SetComponentIndex(0);
    EXPECT_EQ(first.GetComponents(0), c);
    EXPECT_EQ(a->GetComponentIndex(), 1);
    b->SetComponentIndex(99);  // clamps to the end
    EXPECT_EQ(b->GetComponentIndex(), 2);

    // After the move the first owner holds C and B, so its count is 2.
    second.InsertComponent(a);  // moves from the first owner
    EXPECT_EQ(a->GetOwner(), &second);
    EXPECT_EQ(first.GetComponentCount(), 2);
    // The lookup ignores case: "a" finds the part named "A".
    EXPECT_EQ(second.FindComponent("a"), a);

    second.RemoveComponent(a);
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_EQ(a->GetComponentIndex(), -1);
    EXPECT_EQ(second.GetComponentCount(), 0);
    delete a;

    // The first owner now has two components, so index 2 is one past the end.
    try {
        first.GetComponents(2);
        FAIL() << "index past the end";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (2)");
    }
    EXPECT_THROW(first.GetComponents(-1), EListError);
    // Ownership never becomes a circle.
    EXPECT_THROW(b->InsertComponent(&first), EComponentError);
    EXPECT_THROW(b->InsertComponent(b), EComponentError);
}

TEST(Components, NamesMustBeValidIdentifiers) {
    struct Case {
        const char* Name;
        bool Valid;
    };
    // An empty name is valid: it means the component is unnamed. The last case is made of
    // non-ASCII bytes and is refused.
    const std::vector<Case> cases = {
        {"Edit1", true},      {"_x", true},  {"a", true},     {"", true},         {"fMainFrm", true},
        {"1Edit", false},     {"Edit 1", false}, {"Edit-1", false}, {"Edit.1", false},
        {"\xc3\xa9t\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponent component(nullptr);
        // Setting a known name first lets each refused case check that the previous name survives.
        component.SetName("Start");
        if (c.Valid) {
            component.SetName(c.Name);
            EXPECT_EQ(component.GetName(), c.Name);
        } else {
            try {
                component.SetName(c.Name);
                ADD_FAILURE() << "accepted";
            } catch (const EComponentError& e) {
                EXPECT_EQ(e.Message, "'" + String(c.Name) + "' is not a valid component name");
            }
            EXPECT_EQ(component.GetName(), "Start");
        }
    }
}

TEST(Components, NamesAreUniqueAmongTheOwnersComponents) {
    TComponent owner(nullptr);
    auto* edit = new TCmpPart(&owner, "Edit1");
    auto* other = new TCmpPart(&owner, "Other");
    try {
        // "EDIT1" clashes with "Edit1" because names compare without regard to case; the message
        // quotes the requested spelling.
        other->SetName("EDIT1");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, "A component named EDIT1 already exists");
    }
    EXPECT_EQ(other->GetName(), "Other");

    // A component does not clash with itself, so it may change only the case of its own name.
    edit->SetName("EDIT1");  // a change of case only
    EXPECT_EQ(owner.FindComponent("edit1"), edit);
    // Empty names do not clash; components of other owners do not either.
    new TCmpPart(&owner, "");
    new TCmpPart(&owner, "");
    TComponent elsewhere(nullptr);
    auto* stranger = new TCmpPart(&elsewhere, "Edit1");
    // Two unnamed parts exist, yet an empty name finds nothing.
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    // Taking over a component whose name is taken is refused, and nothing moves.
    try {
        // The stranger's "Edit1" clashes with edit's "EDIT1". The owner keeps its four components:
        // EDIT1, Other and two unnamed parts.
        owner.InsertComponent(stranger);
        FAIL() << "duplicate inserted";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, "A component named Edit1 already exists");
    }
    EXPECT_EQ(stranger->GetOwner(), &elsewhere);
    EXPECT_EQ(owner.GetComponentCount(), 4);

    // Published as Name (not stored: definitions write it in the object header) and Tag.
    SetPropText(other, "Name", "Renamed");
    EXPECT_EQ(other->GetName(), "Renamed");
    // The published setter applies the same uniqueness check, and edit still holds EDIT1.
    EXPECT_THROW(SetPropText(other, "Name", "edit1"), EComponentError);
    SetOrdProp(other, "Tag", -7);
    EXPECT_EQ(other->GetTag(), -7);
    EXPECT_FALSE(IsStoredProp(other, "Name"));
    // The owner has no name, so the path is just the component's own name.
    EXPECT_EQ(other->GetNamePath(), "Renamed");
}

TEST(Components, FreeNotificationReachesTheWatcher) {
    TComponent formA(nullptr), formB(nullptr);
    auto* watcher = new TCmpWatcher(&formA);
    auto* target = new TCmpPart(&formB, "Target");
    watcher->SetLink(target);
    // Clears what was heard during setup, so only the deletion below is counted.
    watcher->Heard.clear();

    // The target has a different owner, so only the free-notification link from SetLink tells the
    // watcher.
    delete target;
    EXPECT_EQ(watcher->GetLink(), nullptr);
    ASSERT_EQ(watcher->Heard.size(), 1u);
    EXPECT_EQ(watcher->Heard[0].second, opRemove);

    // After RemoveFreeNotification nothing is heard.
    auto* quiet = new TCmpPart(&formB, "Quiet");
    quiet->FreeNotification(watcher);
    quiet->RemoveFreeNotification(watcher);
    watcher->Heard.clear();
    delete quiet;
    EXPECT_TRUE(watcher->Heard.empty());

    // A watcher that goes first is forgotten by what it watched (no dangling reference).
    auto* lasting = new TCmpPart(&formB, "Lasting");
    watcher->SetLink(lasting);
    // Deleting the watcher ends its link. Otherwise deleting lasting would call Notification on a
    // freed watcher.
    delete watcher;
    delete lasting;
}

TEST(Components, OwnedComponentsHearOfTheirSiblings) {
    TComponent form(nullptr);
    auto* watcher = new TCmpWatcher(&form);
    auto* label = new TCmpPart(&form, "Label");
    watcher->SetLink(label);  // same owner: no free-notification link is needed
    auto* extra = new TCmpPart(&form, "Extra");
    // What was heard is told apart by address: the label's is kept as a number before it goes.
    using THeard = std::vector<std::pair<std::uintptr_t, TOperation>>;
    // Addresses are kept as numbers because the label pointer dangles once it is deleted.
    const auto address = [](const TComponent* c) { return reinterpret_cast<std::uintptr_t>(c); };
    const std::uintptr_t labelAt = address(label);
    delete label;
    EXPECT_EQ(watcher->GetLink(), nullptr);

    THeard heard;
    for (const auto& [component, operation] : watcher->Heard) heard.emplace_back(address(component), operation);
    // The watcher was created first, so it hears only later arrivals: the label inserted, extra
    // inserted, then the label removed.
    const THeard expected = {{labelAt, opInsert}, {address(extra), opInsert}, {labelAt, opRemove}};
    EXPECT_EQ(heard, expected);
}

TEST(Components, StateFlagsAndLoaded) {
    TComponent component(nullptr);
    EXPECT_TRUE(component.GetComponentState().empty());
    component.IncludeComponentState(csLoading);
    component.IncludeComponentState(csReading);
    EXPECT_EQ(component.GetComponentState(), (TComponentState{csLoading, csReading}));
    component.ExcludeComponentState(csReading);
    // Loaded clears csLoading; csReading was already excluded above, so the state ends empty.
    component.Loaded();
    EXPECT_TRUE(component.GetComponentState().empty());
    component.Updating();
    EXPECT_TRUE(component.GetComponentState().Contains(csUpdating));
    component.Updated();
    EXPECT_TRUE(component.GetComponentState().empty());

    auto* child = new TCmpPart(&component, "Child");
    // Destroying marks not only the component but also what it owns.
    component.Destroying();
    EXPECT_TRUE(child->GetComponentState().Contains(csDestroying));
}

TEST(Components, HandlerFreeingItsSenderIsDetected) {
    TCmpForm form(nullptr);
    auto* close = new TCmpButton(&form);
    auto* count = new TCmpButton(&form);
    close->OnClick = MakeEvent(&form, &TCmpForm::CloseButtonClick);
    count->OnClick = MakeEvent(&form, &TCmpForm::CountClick);

    count->Click();
    EXPECT_EQ(count->ClicksFinished, 1);
    EXPECT_EQ(form.Counted, 1);

    // The handle is taken before the click because the pointer becomes invalid. Afterwards, the
    // handle no longer resolves to an object.
    const Cardinal handle = ObjectToHandle(close);
    close->Click();  // frees the button; Click must not touch it afterwards
    EXPECT_EQ(form.GetComponentCount(), 1);
    EXPECT_EQ(HandleToObject(handle), nullptr);
}

// ---- Assign ----------------------------------------------------------------------------------

class TCmpColour : public TPersistent {
    KOV_CLASS(TCmpColour, TPersistent)
public:
    Integer Value = 0;
    // Copies directly from another colour. Any other source goes to the base Assign, which, as the
    // tests below show, tries the source's AssignTo and otherwise throws EConvertError.
    void Assign(TPersistent* source) override {
        if (auto* colour = dynamic_cast<TCmpColour*>(source)) {
            Value = colour->Value;
            return;
        }
        inherited::Assign(source);
    }
};

class TCmpBrush : public TPersistent {
    KOV_CLASS(TCmpBrush, TPersistent)
public:
    Integer Colour = 0;

protected:
    // A brush knows how to turn into a colour.
    void AssignTo(TPersistent* dest) override {
        if (auto* colour = dynamic_cast<TCmpColour*>(dest)) {
            colour->Value = Colour;
            return;
        }
        inherited::AssignTo(dest);
    }
};

class TCmpPen : public TPersistent {
    KOV_CLASS(TCmpPen, TPersistent)
public:
    explicit TCmpPen(TPersistent* owner = nullptr) : FOwner(owner) {}
    // GetNamePath uses this owner. With a named owner, the pen's path is the owner's name, a dot,
    // then its class name, because a pen has no name of its own.
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};

TEST(Components, AssignCopiesOrNamesBothClasses) {
    TCmpColour target, source;
    source.Value = 5;
    target.Assign(&source);
    EXPECT_EQ(target.Value, 5);

    TCmpBrush brush;
    brush.Colour = 9;
    target.Assign(&brush);  // through the brush's AssignTo
    EXPECT_EQ(target.Value, 9);

    struct Case {
        TPersistent* Dest;
        TPersistent* Source;
        const char* Message;
    };
    TCmpPen pen;
    // Messages name the source's class first, then the destination's; a null source appears as
    // "nil". A pen handles neither Assign nor AssignTo, so even pen to pen fails.
    const std::vector<Case> cases = {
        {&target, &pen, "Cannot assign a TCmpPen to a TCmpColour"},
        {&target, nullptr, "Cannot assign a nil to a TCmpColour"},
        {&brush, &target, "Cannot assign a TCmpColour to a TCmpBrush"},
        {&pen, &pen, "Cannot assign a TCmpPen to a TCmpPen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            c.Dest->Assign(c.Source);
            ADD_FAILURE() << "assigned";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    // Failed assigns leave the target unchanged at the value the brush gave it.
    EXPECT_EQ(target.Value, 9);
}

TEST(Components, NamePathFollowsTheOwner) {
    TComponent form(nullptr);
    form.SetName("Form1");
    TCmpPen owned(&form);
    TCmpPen loose;
    EXPECT_EQ(owned.GetNamePath(), "Form1.TCmpPen");
    EXPECT_EQ(loose.GetNamePath(), "TCmpPen");
}

// ---- Interfaces --------------------------------------------------------------------------------

class ICmpListener : public virtual IInterface {
public:
    virtual void Changed() = 0;
};

class ICmpProvider : public virtual IInterface {
public:
    virtual Integer DefaultValue() = 0;
};

// Both interfaces share this one object's reference count. The object deletes itself when the last
// interface pointer lets go, and the destructor then bumps the caller's counter.
class TCmpProvider : public TInterfacedObject, public ICmpProvider, public ICmpListener {
    KOV_CLASS(TCmpProvider, TInterfacedObject)
public:
    explicit TCmpProvider(int* destroyed) : FDestroyed(destroyed) {}
    ~TCmpProvider() override { ++*FDestroyed; }
    Integer DefaultValue() override { return 42; }
    void Changed() override {}

private:
    int* FDestroyed;
};

class TCmpController : public TComponent, public ICmpListener {
    KOV_CLASS(TCmpController, TComponent)
public:
    explicit TCmpController(TComponent* owner) : TComponent(owner) {}
    void Changed() override { ++Changes; }
    int Changes = 0;
};

TEST(Components, InterfacesCountReferencesOnInterfacedObjects) {
    int destroyed = 0;
    {
        TInterfacePtr<ICmpProvider> provider(new TCmpProvider(&destroyed));
        EXPECT_EQ(provider->DefaultValue(), 42);
        TInterfacePtr<ICmpListener> listener;
        ASSERT_TRUE(Supports(provider.get(), listener));
        // The count is 2: one from provider and one from the listener that Supports filled.
        EXPECT_EQ(dynamic_cast<TCmpProvider*>(provider.get())->GetRefCount(), 2);
        provider.reset();
        EXPECT_EQ(destroyed, 0);  // the listener reference keeps it
        EXPECT_EQ(dynamic_cast<TCmpProvider*>(listener.get())->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);

    // Components answer interfaces but are not counted: their owner frees them.
    TComponent owner(nullptr);
    auto* controller = new TCmpController(&owner);
    TObject* asObject = controller;
    ICmpListener* listener = nullptr;
    ASSERT_TRUE(Supports(asObject, listener));
    EXPECT_FALSE(Supports<ICmpProvider>(asObject));
    {
        // A component answers interfaces without reference counting. Releasing this pointer at the
        // end of the block leaves the controller owned and alive.
        TInterfacePtr<ICmpListener> reference(listener);
        reference->Changed();
    }
    EXPECT_EQ(controller->Changes, 1);
    EXPECT_EQ(owner.GetComponentCount(), 1);
}

}  // namespace
