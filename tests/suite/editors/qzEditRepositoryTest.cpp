// Edit repositories and their items with listeners, the registry of editor properties classes,
// the unit's start and end, and the unit's shared routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Resources.h"
#include "platform/runtime/Streams.h"
#include "platform/winapi/Cursor.h"
#include "suite/editors/qzEdit.h"

namespace {

// Logs what it hears as "<name>:removed" and "<name>:changed".
class Listener : public TObject, public IqzEditRepositoryItemListener {
public:
    // The listener keeps only a pointer to the log, so the log must outlive the listener.
    Listener(std::vector<std::string>* log, std::string name) : FLog(log), FName(std::move(name)) {}
    void ItemRemoved(TqzEditRepositoryItem*) override { FLog->push_back(FName + ":removed"); }
    void PropertiesChanged(TqzEditRepositoryItem*) override { FLog->push_back(FName + ":changed"); }
    // AddRef and Release return -1 and do nothing, so each listener lives exactly as long as its
    // stack scope.
    Integer AddRef() override { return -1; }
    Integer Release() override { return -1; }

private:
    std::vector<std::string>* FLog;
    std::string FName;
};

using Log = std::vector<std::string>;

TEST(EditRepository, ListenersAreKeptOnceAndHearChangesLastFirst) {
    Log log;
    Listener first(&log, "first"), second(&log, "second");
    // The item has no owner; it and the listeners are all stack objects of this test.
    TqzEditRepositoryItem item(nullptr);
    item.AddListener(&first);
    item.AddListener(&second);
    // Adding first a second time leaves the count at 2, so duplicate adds are ignored.
    item.AddListener(&first);
    EXPECT_EQ(2, item.GetListenerCount());
    // Removing null leaves both listeners in place.
    item.RemoveListener(nullptr);
    EXPECT_EQ(2, item.GetListenerCount());

    // One setter call gives each listener one notice, the last-added listener first.
    item.GetProperties()->SetReadOnly(true);
    EXPECT_EQ((Log{"second:changed", "first:changed"}), log);

    // Nothing while the properties are updating; one notice at the end.
    log.clear();
    item.GetProperties()->BeginUpdate();
    item.GetProperties()->SetAutoSelect(false);
    // Two properties change here, yet EndUpdate gives each listener a single notice.
    item.GetProperties()->SetTransparent(true);
    EXPECT_TRUE(log.empty());
    item.GetProperties()->EndUpdate();
    EXPECT_EQ((Log{"second:changed", "first:changed"}), log);

    // Copying other properties in is one change as well.
    log.clear();
    // An unowned properties object with ReadOnly false is copied in, which turns the item's
    // ReadOnly back from true to false.
    TqzCustomEditProperties other(nullptr);
    other.SetReadOnly(false);
    item.SetProperties(&other);
    EXPECT_EQ((Log{"second:changed", "first:changed"}), log);
    EXPECT_FALSE(item.GetProperties()->GetReadOnly());

    // After second is removed only first hears changes. Removing first too leaves the item with no
    // listeners.
    item.RemoveListener(&second);
    log.clear();
    item.GetProperties()->SetTransparent(true);
    EXPECT_EQ((Log{"first:changed"}), log);
    item.RemoveListener(&first);
}

TEST(EditRepository, FreeingARepositoryFreesItsItemsAndTellsTheirListeners) {
    Log log;
    Listener a(&log, "a"), b(&log, "b"), c(&log, "c");
    TComponent form(nullptr);
    // The form owns the repository, and deleting the repository is checked against the form's
    // component list.
    auto* repository = new TqzEditRepository(&form);
    // CreateItem makes the repository the owner, while CreateItemEx takes the given owner. Both
    // items are listed in the repository in creation order.
    TqzEditRepositoryItem* owned = repository->CreateItem(TqzEditRepositoryItem::StaticClass());
    TqzEditRepositoryItem* placed = repository->CreateItemEx(TqzEditRepositoryItem::StaticClass(), &form);
    EXPECT_EQ(repository, owned->GetOwner());
    EXPECT_EQ(&form, placed->GetOwner());
    ASSERT_EQ(2, repository->Count());
    EXPECT_EQ(owned, repository->Items(0));
    EXPECT_EQ(placed, repository->Items(1));
    // The form-owned item reports the repository as its parent, so it is nested under the
    // repository.
    EXPECT_TRUE(placed->HasParent());
    EXPECT_EQ(repository, placed->GetParentComponent());
    owned->AddListener(&a);
    owned->AddListener(&b);
    placed->AddListener(&c);

    // Streaming the form hands over the items it owns.
    std::vector<TComponent*> children;
    // With the form as root, only the item the form owns is reported; the repository-owned item is
    // left out.
    repository->GetChildren([&](TComponent* child) { children.push_back(child); }, &form);
    EXPECT_EQ((std::vector<TComponent*>{placed}), children);

    // Deleting the repository frees both items. Placed's listener hears first, then owned's
    // listeners, last added first, giving c, b, a. The form is left with no components.
    delete repository;
    EXPECT_EQ((Log{"c:removed", "b:removed", "a:removed"}), log);
    EXPECT_EQ(0, form.GetComponentCount());
}

TEST(EditRepository, AnItemMovesBetweenRepositoriesAndOutlivesOne) {
    // Both repositories are unowned stack objects; the item is on the heap and deleted by the
    // test.
    TqzEditRepository first(nullptr), second(nullptr);
    auto* item = new TqzEditRepositoryItem(nullptr);
    EXPECT_FALSE(item->HasParent());
    item->SetRepository(&first);
    // Setting the same repository again keeps a single entry.
    item->SetRepository(&first);
    EXPECT_EQ(1, first.Count());
    // Moving the item to a second repository removes it from the first.
    item->SetRepository(&second);
    EXPECT_EQ(0, first.Count());
    EXPECT_EQ(1, second.Count());
    // RemoveItem also clears the item's repository.
    second.RemoveItem(item);
    EXPECT_EQ(nullptr, item->GetRepository());
    EXPECT_EQ(0, second.Count());
    item->SetRepository(&first);
    // Deleting an item takes it out of its repository, so Items(0) on the now-empty list throws
    // EListError.
    delete item;
    EXPECT_EQ(0, first.Count());
    EXPECT_THROW(first.Items(0), EListError);
}

// A root that stores the components it owns and that have no parent of their own, as a form
// does.
class TRepositoryRoot : public TComponent {
    KOV_CLASS(TRepositoryRoot, TComponent)
public:
    using TComponent::TComponent;
    // Only owned components with no parent of their own are reported. The repository is therefore
    // written at the top level, while items whose parent is the repository are written inside it.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override {
        for (Integer i = 0; i < GetComponentCount(); ++i)
            if (!GetComponents(i)->HasParent()) proc(GetComponents(i));
    }
};

TEST(EditRepository, ItemsAreStoredInsideTheirRepositoryAndReadBackIntoIt) {
    // The class is registered so that the class name in the text can be resolved while reading.
    RegisterClass(TRepositoryRoot::StaticClass());
    const String text = "object Main: TRepositoryRoot\n"
                        "  object Repo: TqzEditRepository\n"
                        "    object Shared: TqzEditRepositoryItem\n"
                        "    end\n"
                        "    object Other: TqzEditRepositoryItem\n"
                        "    end\n"
                        "  end\n"
                        "end\n";
    TRepositoryRoot root(nullptr);
    // Reading makes the root the owner of all three components, and the two items join Repo in
    // text order.
    ReadComponentText(text, &root);
    auto* repository = dynamic_cast<TqzEditRepository*>(root.FindComponent("Repo"));
    auto* shared = dynamic_cast<TqzEditRepositoryItem*>(root.FindComponent("Shared"));
    ASSERT_NE(nullptr, repository);
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(&root, shared->GetOwner());
    EXPECT_EQ(repository, shared->GetRepository());
    ASSERT_EQ(2, repository->Count());
    EXPECT_EQ(shared, repository->Items(0));

    // Writing the root back yields the same text, so the nesting survives a round trip.
    EXPECT_EQ(text, WriteComponentText(&root));
}

// Stand-ins for the properties classes of the editors, each its own class.
template <int N> class TStandInProperties : public TqzCustomEditProperties {
    KOV_CLASS(TStandInProperties, TqzCustomEditProperties)
public:
    using TqzCustomEditProperties::TqzCustomEditProperties;
};

// The index pack is expanded into one distinct instantiation per index; for example,
// index_sequence<0, 1, 2> gives three different classes.
template <std::size_t... I> std::vector<TClass> StandInClasses(std::index_sequence<I...>) {
    return {TStandInProperties<int(I)>::StaticClass()...};
}

TEST(EditPropertiesRegistry, ListsTheClassesByShortNameIgnoringCase) {
    const char* texts[] = {
        "TextEdit|Represents a single line text editor",
        "MaskEdit|Represents a generic masked edit control.",
        "ComboBox|Represents the combo box editor",
        "PopupEdit|Represents an edit control with a dropdown list",
        "CheckBox|Represents a check box control that allows selecting an option",
        "RadioGroup|Represents a group of radio buttons",
        "SpinEdit|Represents a spin editor",
        "CurrencyEdit|Represents an editor enabling editing currency data",
        "Image|Represents an image editor",
        "Memo|Represents an edit control that allows editing memo data",
        "BlobEdit|Represents the BLOB editor",
        "ButtonEdit|Represents an edit control with embedded buttons",
        "CalcEdit|Represents an edit control with a dropdown calculator window",
        "TimeEdit|Represents an editor displaying time values",
        "DateEdit|Represents an edit control with a dropdown calendar",
        "HyperLink|Represents a text editor with hyperlink functionality",
        "ImageComboBox|Represents an editor displaying the list of images and text strings within the "
        "dropdown "
        "window",
        "MRUEdit|Represents a text editor displaying the list of most recently used items (MRU) within a "
        "dropdown "
        "window",
        "LookupComboBox|Represents a lookup combo box control",
        "ProgressBar|Represents a ProgressBar",
        "TrackBar|Represents a TrackBar",
    };
    // The 21 here must equal the number of texts, since both are indexed together.
    const std::vector<TClass> classes = StandInClasses(std::make_index_sequence<21>());
    TqzRegisteredClasses* registry = GetEditPropertiesRegistry();
    // The registry is one shared object, returned unchanged on each call.
    ASSERT_EQ(registry, GetEditPropertiesRegistry());
    for (std::size_t i = 0; i < classes.size(); ++i)
        registry->Register(classes[i], texts[i]);

    std::vector<std::string> names;
    for (Integer i = 0; i < registry->GetCount(); ++i)
        if (std::find(classes.begin(), classes.end(), registry->GetItems(i)) != classes.end())
            names.push_back(registry->GetDescription(i));
    // GetDescription yields the part before '|', in order ignoring case. "Memo" comes before
    // "MRUEdit" because 'e' < 'r', whereas a case-sensitive order would put "MRUEdit" first since
    // 'R' < 'e'.
    EXPECT_EQ((std::vector<std::string>{
                  "BlobEdit", "ButtonEdit", "CalcEdit",  "CheckBox",      "ComboBox",       "CurrencyEdit",
                  "DateEdit", "HyperLink",  "Image",     "ImageComboBox", "LookupComboBox", "MaskEdit",
                  "Memo",     "MRUEdit",    "PopupEdit", "ProgressBar",   "RadioGroup",     "SpinEdit",
                  "TextEdit", "TimeEdit",   "TrackBar"}),
              names);
    // classes[8] was registered with texts[8]. IndexOfClass finds its place in the sorted list,
    // and GetText returns the whole text.
    EXPECT_EQ("Image|Represents an image editor", registry->GetText(registry->IndexOfClass(classes[8])));
    for (TClass cls : classes)
        registry->Unregister(cls);
}

TEST(EditUnit, StartsWithTheWheelCursorLiveListAndHookAndEndsInReverse) {
    // Finalizing first makes the test start from a stopped unit whatever earlier tests did.
    EditUnitFinalize();
    EXPECT_FALSE(IsEditUnitStarted());
    EXPECT_EQ(nullptr, GetFilterTextHook());
    EXPECT_TRUE(GetLivePropertiesList().empty());
    String text;
    // With no hook set, the text comes back unchanged.
    LocalizeFilterText("blank", text);
    EXPECT_EQ("blank", text);

    EditUnitInitialize();
    ASSERT_TRUE(IsEditUnitStarted());
    // Starting the unit installs the cursor resource named QZEDIT_MOUSEWHEEL in Screen under
    // crqzEditMouseWheel.
    HCURSOR wheel = LoadCursorA(HInstance, "QZEDIT_MOUSEWHEEL");
    ASSERT_NE(nullptr, wheel);
    EXPECT_EQ(wheel, Screen->GetCursors(crqzEditMouseWheel));
    EXPECT_EQ(&LocalizeSuiteText, GetFilterTextHook());
    LocalizeFilterText("and", text);
    EXPECT_EQ("and", text);

    // Every properties object is in the live list for its whole life.
    {
        // A loose properties object and an item's properties are both listed while in scope, and
        // the list is empty once the block ends.
        TqzCustomEditProperties a(nullptr);
        TqzEditRepositoryItem item(nullptr);
        TqzCustomEditProperties* b = item.GetProperties();
        const std::vector<TqzCustomEditProperties*>& live = GetLivePropertiesList();
        EXPECT_NE(live.end(), std::find(live.begin(), live.end(), &a));
        EXPECT_NE(live.end(), std::find(live.begin(), live.end(), b));
    }
    EXPECT_TRUE(GetLivePropertiesList().empty());

    // The end frees the default repository (telling its items' listeners) and the registry.
    Log log;
    Listener listener(&log, "editor");
    // The default repository is a single shared object, returned unchanged on each call.
    TqzEditRepository* repository = GetDefaultEditRepository();
    EXPECT_EQ(repository, GetDefaultEditRepository());
    repository->CreateItem(TqzEditRepositoryItem::StaticClass())->AddListener(&listener);
    GetEditPropertiesRegistry()->Register(TStandInProperties<99>::StaticClass(), "Probe|A probe");
    EditUnitFinalize();
    EXPECT_EQ((Log{"editor:removed"}), log);
    EXPECT_EQ(nullptr, GetFilterTextHook());
    // After a restart the registry no longer holds the probe, and the default repository is empty.
    EditUnitInitialize();
    EXPECT_EQ(-1, GetEditPropertiesRegistry()->IndexOfClass(TStandInProperties<99>::StaticClass()));
    EXPECT_EQ(0, GetDefaultEditRepository()->Count());
}

TEST(EditUnit, SharedRoutines) {
    EXPECT_EQ(TShiftState{ssLeft}, MouseButtonToShiftState(mbLeft));
    EXPECT_EQ(TShiftState{ssRight}, MouseButtonToShiftState(mbRight));
    EXPECT_EQ(TShiftState{ssMiddle}, MouseButtonToShiftState(mbMiddle));
    // Codes 1, 2 and 3 map to left, right and middle; codes 0 and 4 give an empty state.
    const TShiftState byCode[] = {TShiftState(), TShiftState{ssLeft}, TShiftState{ssRight},
                                  TShiftState{ssMiddle}, TShiftState()};
    for (Integer code = 0; code <= 4; ++code)
        EXPECT_EQ(byCode[code], MouseButtonCodeToShiftState(code)) << code;
    EXPECT_EQ(0x08u, MouseButtonToShiftState(mbLeft).Mask());
    // These flags match the Windows MK_ values: left 1, right 2, shift 4, ctrl 8, middle 16. Alt
    // and double add nothing, so the first call gives 1 + 4 + 16 = 21 and the second 2 + 8 = 10.
    EXPECT_EQ(1 + 4 + 16, ShiftStateToMouseKeyFlags(TShiftState{ssLeft, ssShift, ssMiddle, ssAlt}));
    EXPECT_EQ(2 + 8, ShiftStateToMouseKeyFlags(TShiftState{ssRight, ssCtrl, ssDouble}));

    TSize a{3, 9};
    // MaxSize keeps the larger value of each component in place: (3, 9) and (7, 2) give (7, 9).
    MaxSize(a, TSize{7, 2});
    EXPECT_EQ(7, a.cx);
    EXPECT_EQ(9, a.cy);

    // NUL counts as a space, while vertical tab and the ideographic space do not.
    for (char32_t ch : {U'\0', U'\t', U'\n', U'\f', U'\r', U' '})
        EXPECT_TRUE(IsSpaceChar(ch)) << int(ch);
    for (char32_t ch : {U'\v', U'a', U'\u3000'})
        EXPECT_FALSE(IsSpaceChar(ch)) << int(ch);

    EXPECT_TRUE(VariantsEqualSameType(Variant(Integer(2)), Variant(Integer(2))));
    // An integer 2 and a double 2.0 compare unequal because their types differ.
    EXPECT_FALSE(VariantsEqualSameType(Variant(Integer(2)), Variant(2.0)));
    EXPECT_FALSE(VariantsEqualSameType(Variant(Integer(2)), Variant(Integer(3))));

    TqzRegion empty, box(0, 0, 4, 4);
    EXPECT_TRUE(IsRegionEmpty(&empty));
    // Adding the box into the empty region makes it non-empty.
    AddRegion(&empty, &box);
    EXPECT_FALSE(IsRegionEmpty(&empty));

    TComponent owner(nullptr);
    // The item is owned by the stack component and freed with it.
    TqzEditRepositoryItem* item = new TqzEditRepositoryItem(&owner);
    TqzEditButtons* buttons = item->GetProperties()->GetButtons();
    // Asked about the item's buttons, GetOwnerComponent returns the item; for unowned properties
    // or null it returns null.
    EXPECT_EQ(item, GetOwnerComponent(buttons));
    EXPECT_EQ(item, GetOwnerComponent(item));
    EXPECT_EQ(nullptr, GetOwnerComponent(nullptr));
    TqzCustomEditProperties loose(nullptr);
    EXPECT_EQ(nullptr, GetOwnerComponent(&loose));
}

} // namespace
