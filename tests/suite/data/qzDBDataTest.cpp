// The data controller over a data set: value types of fields, data fields, loading and editing
// through the provider, keys, the mode controller, the detail filter adapter, the data-set filter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/classlib/ActnList.h"
#include "platform/classlib/DB.h"
#include "platform/classlib/MemDataSet.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/Streams.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "suite/data/qzDBData.h"
#include "suite/foundation/qzVariants.h"
#include "tests/support/LinesQuery.h"
#include "tests/support/TestSupport.h"

namespace {

// Exercises the database-bound data controller over in-memory data sets and a line query. Most
// tests build a TTable, bind a controller's ID, Name and Amount items to it through TBound, then
// drive either the data set or the controller and check that both agree on records, focus, edit
// state, keys, filters and selection. TRefusedEdit holds a data set in an edit that cannot post,
// and TMasterDetail wires a master over three IDs to detail clones of a pattern controller reading
// the line query. Call order matters throughout: items are usually added before SetDataSource so
// the first load reads every field, and grid mode, key names and smart refresh behave differently
// when set before or after binding. The last tests cover loading under a streaming owner, actions
// routed through the data link, and published properties written to and read from component
// streams.
class TTestItem : public TObject {};

// A controller whose items are plain objects, each bound to a data-set field by name.
class TTestDBController : public TqzDBDataController {
public:
    explicit TTestDBController(TComponent* owner = nullptr) : TqzDBDataController(owner) {}
    // Items owns the item objects that AddFieldItem creates and that tests push directly, so each
    // one is deleted here; this body runs before the base controller's destructor.
    ~TTestDBController() override {
        for (TObject* item : Items) delete item;
    }
    // Maps an item index to its object with bounds-checked at(), so an index past Items throws
    // std::out_of_range rather than reading past the vector.
    TObject* GetItem(Integer index) const override { return Items.at(std::size_t(index)); }
    // Relies on Items and the controller's own item list growing by one per call, so the returned
    // Items position is also the controller's item index; on a fresh controller the third call
    // returns 2.
    Integer AddFieldItem(const String& fieldName) {
        auto* item = new TTestItem();
        Items.push_back(item);
        // The controller must know the item before SetItemFieldName can address it by index, so
        // registration comes before naming.
        AddItem(item);
        const Integer index = Integer(Items.size()) - 1;
        SetItemFieldName(index, fieldName);
        return index;
    }
    // Records which item a data-set field's FocusControl reached and reports it handled, so a test
    // can check the index without any visible control.
    void FocusControlOfItem(Integer itemIndex, bool& handled) override {
        FocusedItem = itemIndex;
        handled = true;
    }
    // Owned item objects, in the same order as the controller's items.
    std::vector<TObject*> Items;
    // Stays -1 until some item is asked to take focus.
    Integer FocusedItem = -1;
};

// Rows (ID, Name, Amount): ID 1..count, Name "N<id>", Amount id * 1.5.
struct TTable {
    // Defines the three fields, creates the data set, appends count rows and rewinds to the first
    // row before attaching the source, so a controller bound later starts focused on record 0.
    // With count 3 the rows are (1, "N1", 1.5), (2, "N2", 3.0) and (3, "N3", 4.5).
    explicit TTable(Integer count = 0) {
        DataSet.GetFieldDefs()->Add("ID", ftInteger);
        DataSet.GetFieldDefs()->Add("Name", ftString, 20);
        DataSet.GetFieldDefs()->Add("Amount", ftFloat);
        DataSet.CreateDataSet();
        for (Integer id = 1; id <= count; ++id) DataSet.AppendRecord({id, "N" + IntToStr(id), id * 1.5});
        DataSet.First();
        Source.SetDataSet(&DataSet);
    }
    // Declared before Source, so it is constructed first and destroyed after the source that
    // points to it.
    TMemDataSet DataSet{nullptr};
    TDataSource Source{nullptr};
};

// Binds a test controller to a table's ID, Name and Amount columns and keeps the three item
// indices for GetValue calls.
struct TBound {
    explicit TBound(TTable& table) {
        ID = Controller.AddFieldItem("ID");
        Name = Controller.AddFieldItem("Name");
        Amount = Controller.AddFieldItem("Amount");
        // The source is set only after all three items exist, so the first load reads every field
        // at once; an item added after binding costs a reload, as
        // ItemsNamedAfterLoadingReadTheirValuesAtOnce counts.
        Controller.SetDataSource(&table.Source);
    }
    TTestDBController Controller;
    // Filled by the constructor; with a fresh controller they come out 0, 1 and 2.
    Integer ID = -1, Name = -1, Amount = -1;
};

// A changed record being edited that the data set refuses to post while this lives.
struct TRefusedEdit {
    // Installs the refusing BeforePost handler before entering edit and changing Name, so the data
    // set is modified and any attempt to post it, by the controller or by the filter, throws
    // EDatabaseError.
    explicit TRefusedEdit(TMemDataSet& dataSet) : DataSet(dataSet) {
        DataSet.BeforePost = TDataSetNotifyEvent(this, &TRefusedEdit::Refuse);
        DataSet.Edit();
        DataSet.FieldByName("Name")->SetAsString("changed");
    }
    // Removes the handler, then cancels, so the data set is back in browse with its old Name for
    // the rest of the test.
    ~TRefusedEdit() {
        DataSet.BeforePost = TDataSetNotifyEvent();
        DataSet.Cancel();
    }
    void Refuse(TDataSet*) { throw EDatabaseError("refused"); }
    // A reference, so the data set must outlive this guard; both users scope the guard inside a
    // block.
    TMemDataSet& DataSet;
};

// A field of any type, as the class library has no field class for some.
class TTypedField : public TField {
public:
    // Sets the data type directly, so GetValueTypeClassForField can be fed every TFieldType,
    // including those without a concrete field class; the field belongs to no data set.
    explicit TTypedField(TFieldType type) : TField(nullptr) { SetDataType(type); }
};

using kovtest::TLinesQuery;

} // namespace


// ---- Field types and data fields -----------------------------------------------------------------

TEST(DBDataFieldTest, EveryFieldTypeHasItsValueType) {
    // Held once because many field types map to the string or variant value type.
    const TqzValueTypeClass stringType = ValueTypeClass<TqzStringValueType>();
    const TqzValueTypeClass variantType = ValueTypeClass<TqzVariantValueType>();
    // Indexed by TFieldType's ordinal, one entry per field type in enumeration order, as the
    // trailing names mark.
    const std::vector<TqzValueTypeClass> expected = {
        variantType,                                // ftUnknown
        stringType,                                 // ftString
        ValueTypeClass<TqzSmallintValueType>(),     // ftSmallint
        ValueTypeClass<TqzIntegerValueType>(),      // ftInteger
        ValueTypeClass<TqzWordValueType>(),         // ftWord
        ValueTypeClass<TqzBooleanValueType>(),      // ftBoolean
        ValueTypeClass<TqzFloatValueType>(),        // ftFloat
        ValueTypeClass<TqzFloatValueType>(),        // ftCurrency
        ValueTypeClass<TqzCurrencyValueType>(),     // ftBCD
        ValueTypeClass<TqzDateTimeValueType>(),     // ftDate
        ValueTypeClass<TqzDateTimeValueType>(),     // ftTime
        ValueTypeClass<TqzDateTimeValueType>(),     // ftDateTime
        variantType, variantType,                   // ftBytes, ftVarBytes
        ValueTypeClass<TqzIntegerValueType>(),      // ftAutoInc
        variantType, variantType, variantType, variantType, variantType, variantType, variantType, variantType,
        variantType,                                // ftBlob .. ftFixedChar
        ValueTypeClass<TqzWideStringValueType>(),   // ftWideString
        ValueTypeClass<TqzLargeIntValueType>(),     // ftLargeint
        variantType, variantType, variantType, variantType, variantType, variantType, variantType, variantType,
        variantType, variantType, variantType,      // ftADT .. ftTimeStamp
        ValueTypeClass<TqzFMTBcdValueType>(),       // ftFMTBcd
    };
    // Guards the table's length against the enumeration, so a field type added or removed fails
    // here instead of indexing past expected.
    ASSERT_EQ(expected.size(), std::size_t(FieldTypeCount));
    for (Integer type = 0; type < FieldTypeCount; ++type) {
        // Names the failing field type in the output, since the loop otherwise reports only an
        // index.
        SCOPED_TRACE(FieldTypeNames[type]);
        TTypedField field(static_cast<TFieldType>(type));
        EXPECT_EQ(GetValueTypeClassForField(&field), expected[std::size_t(type)]);
    }
    // A null field gets the string value type rather than the variant one used for ftUnknown.
    EXPECT_EQ(GetValueTypeClassForField(nullptr), stringType);
}

TEST(DBDataFieldTest, StoredTextAndCurrencyFollowTheField) {
    // One field setup and the two answers expected from it.
    struct TCase {
        TFieldType Type;
        bool Currency;
        String DisplayFormat;
        bool CanEdit;
        bool StoresText;
        bool CurrencyValues;
    };
    // Traced cases: an ftInteger with no format stores no text but with DisplayFormat "0.00" it
    // does; an ftFloat with Currency both stores text and holds currency values, while adding
    // DisplayFormat "0.0" keeps the stored text but drops the currency values; an ftBoolean stores
    // text only when CanEdit is true.
    const TCase cases[] = {
        {ftString, false, "", true, false, false},   {ftInteger, false, "", true, false, false},
        {ftInteger, false, "0.00", true, true, false}, {ftFloat, true, "", true, true, true},
        {ftFloat, true, "0.0", true, true, false},   {ftBoolean, false, "", true, true, false},
        {ftBoolean, false, "", false, false, false}, {ftDateTime, false, "", true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(String(FieldTypeNames[c.Type]) + " " + c.DisplayFormat);
        // DefaultFieldClass yields the concrete field class for the type; the instance has no
        // owner, so unique_ptr frees it at the end of each pass.
        std::unique_ptr<TObject> object(DefaultFieldClass(c.Type)->Create(nullptr));
        auto* field = static_cast<TField*>(object.get());
        // Currency and DisplayFormat are set through RTTI by name because the concrete class
        // differs from case to case.
        if (c.Currency) SetOrdProp(field, "Currency", 1);
        if (!c.DisplayFormat.empty()) SetStrProp(field, "DisplayFormat", c.DisplayFormat);
        EXPECT_EQ(FieldNeedsStoredText(field, c.CanEdit), c.StoresText);
        EXPECT_EQ(FieldHoldsCurrencyValues(field), c.CurrencyValues);
    }
}

TEST(DBDataFieldTest, ChildrenBelongToOneCompoundField) {
    TTestDBController controller;
    // Internal fields are created without an item, so this test owns all three and deletes two
    // itself.
    auto* compound = static_cast<TqzDBDataField*>(controller.CreateInternalField());
    auto* other = static_cast<TqzDBDataField*>(controller.CreateInternalField());
    auto* child = static_cast<TqzDBDataField*>(controller.CreateInternalField());
    compound->AddChild(child);
    compound->AddChild(child); // already there: ignored
    EXPECT_EQ(compound->ChildCount(), 1);
    // The inner try checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                other->AddChild(child);
            } catch (const EqzInvalidDataControllerOperation& e) {
                EXPECT_EQ(e.Message, "ADataField.FParentField <> nil");
                throw;
            }
        },
        EqzInvalidDataControllerOperation);
    // The refused add leaves the second compound empty and the child with its first parent.
    EXPECT_EQ(other->ChildCount(), 0);
    EXPECT_EQ(child->GetCompoundField(), compound);
    delete compound; // frees its child too
    delete other;
}

TEST(DBDataFieldTest, AnUnboundFieldIsAKeyFieldAndAFreedFieldUnlinks) {
    TTable table(3);
    TBound bound(table);
    auto* idField = static_cast<TqzDBDataField*>(bound.Controller.GetItemField(bound.ID));
    // A field bound to a data-set field is not treated as a key field.
    EXPECT_FALSE(idField->IsKeyField());
    EXPECT_EQ(idField->GetField(), table.DataSet.FindField("ID"));

    // Pushed into Items so the destructor frees it, but added without a field name, so its data
    // field has no data-set field.
    auto* item = new TTestItem();
    bound.Controller.Items.push_back(item);
    bound.Controller.AddItem(item);
    auto* unbound = static_cast<TqzDBDataField*>(bound.Controller.FindItemField(item));
    // With no data-set field to derive it from, the value type is set by hand before IsKeyField is
    // asked.
    unbound->SetValueTypeClass(ValueTypeClass<TqzIntegerValueType>());
    EXPECT_TRUE(unbound->IsKeyField());

    // A persistent field freed while the data set is closed: the data field lets it go.
    table.DataSet.Close();
    TTable persistent;
    persistent.DataSet.Close();
    // Creates a persistent field of the closed data set; the unique_ptr owns it so the field can
    // be freed while the data field still points to it.
    std::unique_ptr<TField> name(static_cast<TFieldDef*>(persistent.DataSet.GetFieldDefs()->GetItems(1))->CreateField(nullptr, &persistent.DataSet));
    TTestDBController other;
    const Integer nameItem = other.AddFieldItem("Name");
    other.SetDataSource(&persistent.Source);
    auto* nameField = static_cast<TqzDBDataField*>(other.GetItemField(nameItem));
    // Binds the data field to the persistent field explicitly rather than by the name lookup done
    // at bind time.
    nameField->SetField(name.get());
    EXPECT_EQ(nameField->GetField(), name.get());
    // Freeing the field must reach the data field, which then reports no field instead of a
    // dangling pointer.
    name.reset();
    EXPECT_EQ(nameField->GetField(), nullptr);
}

// ---- Loading and editing -------------------------------------------------------------------------

TEST(DBDataControllerTest, LoadsEveryRecordAndFollowsTheDataSet) {
    // 200 rows, so the controller must load all of them, not a window.
    TTable table(200);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    ASSERT_EQ(c.GetRecordCount(), 200);
    EXPECT_EQ(c.GetValue(0, bound.ID).AsInteger(), 1);
    EXPECT_EQ(c.GetValue(199, bound.Name), Variant("N200"));
    // Record 9 is ID 10, whose Amount is 10 * 1.5 = 15.0.
    EXPECT_DOUBLE_EQ(c.GetValue(9, bound.Amount).AsDouble(), 15.0);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);

    // Scrolling the data set moves the focus; focusing a row moves the data set.
    table.DataSet.MoveBy(5);
    // From the first row, MoveBy(5) lands on ID 6, which is record index 5.
    EXPECT_EQ(c.GetFocusedRecordIndex(), 5);
    c.GetInfo()->FocusRow(42);
    // Record index 42 is ID 43, so focusing that row must move the data set's cursor there.
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 43);
}

TEST(DBDataControllerTest, EditsThroughTheProviderReachTheDataSetAndTheRows) {
    TTable table(200);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // The provider is the controller's bridge to the data set; the edits below go through it
    // rather than through the data set.
    TqzDBDataProvider* provider = c.GetDBProvider();

    // Append.
    provider->Append();
    // Append on the provider puts the data set itself into insert.
    EXPECT_EQ(table.DataSet.GetState(), dsInsert);
    table.DataSet.FieldByName("ID")->SetAsInteger(201);
    table.DataSet.FieldByName("Name")->SetAsString("new");
    provider->Post();
    EXPECT_EQ(table.DataSet.GetState(), dsBrowse);
    ASSERT_EQ(c.GetRecordCount(), 201);
    EXPECT_EQ(c.GetValue(200, bound.Name), Variant("new"));
    // The posted record is appended as record 200 and takes the focus.
    EXPECT_EQ(c.GetFocusedRecordIndex(), 200);

    // Edit a value through the provider, then cancel: nothing changes.
    c.GetInfo()->FocusRow(10);
    provider->Edit();
    // The new value is visible through GetValue before anything is posted.
    ASSERT_TRUE(provider->SetEditingFieldValue(10, c.GetItemField(bound.Name), 0, Variant("edited")));
    EXPECT_EQ(c.GetValue(10, bound.Name), Variant("edited"));
    provider->Cancel();
    // Cancel restores both the data set's field and the controller's copy.
    EXPECT_EQ(table.DataSet.FieldByName("Name")->GetAsString(), "N11");
    EXPECT_EQ(c.GetValue(10, bound.Name), Variant("N11"));

    // Edit and post.
    provider->Edit();
    provider->SetEditingFieldValue(10, c.GetItemField(bound.Name), 1, Variant("posted"));
    provider->Post();
    EXPECT_EQ(table.DataSet.FieldByName("Name")->GetAsString(), "posted");
    EXPECT_EQ(c.GetValue(10, bound.Name), Variant("posted"));

    // Insert before the focused record.
    c.GetInfo()->FocusRow(3);
    // Inserts before record 3, so after the post ID 1000 sits at index 3 and the count is 202.
    provider->Insert();
    table.DataSet.FieldByName("ID")->SetAsInteger(1000);
    provider->Post();
    ASSERT_EQ(c.GetRecordCount(), 202);
    EXPECT_EQ(c.GetValue(3, bound.ID).AsInteger(), 1000);

    // Delete the focused record.
    c.GetInfo()->FocusRow(0);
    // Deleting record 0 removes ID 1; the next record, ID 2, becomes record 0.
    provider->DeleteFocused();
    ASSERT_EQ(c.GetRecordCount(), 201);
    EXPECT_EQ(table.DataSet.GetRecordCount(), 201);
    EXPECT_EQ(c.GetValue(0, bound.ID).AsInteger(), 2);
}

TEST(DBDataControllerTest, ClosingTheDataSetUnbindsAndOpeningReloads) {
    TTable table(5);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // Closing empties the controller and unbinds each item from its data-set field.
    table.DataSet.Close();
    EXPECT_EQ(c.GetRecordCount(), 0);
    EXPECT_EQ(c.GetItemDataSetField(bound.ID), nullptr);
    // The reopened in-memory data set holds no rows, so the one appended record is the only one
    // loaded.
    table.DataSet.Open();
    table.DataSet.AppendRecord({7, "seven", 1.0});
    EXPECT_EQ(c.GetRecordCount(), 1);
    EXPECT_EQ(c.GetValue(0, bound.Name), Variant("seven"));
}

// ---- Keys ----------------------------------------------------------------------------------------

TEST(DBDataControllerTest, KeysOfOneAndTwoFields) {
    TTable table(20);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // A single key name makes the controller compare by source values.
    c.SetKeyFieldNames("ID");
    EXPECT_TRUE(c.UsesSourceValues());
    // Record indices start at 0 and IDs at 1, so key 7 is record 6; an absent key gives -1.
    EXPECT_EQ(c.FindRecordIndexByKey(7), 6);
    EXPECT_EQ(c.FindRecordIndexByKey(99), -1);
    // From the first row MoveBy(3) lands on ID 4, the data set's current key.
    table.DataSet.MoveBy(3);
    EXPECT_EQ(c.GetDataSetKeyValue().AsInteger(), 4);
    // LocateByKey moves both the controller's focus (record 11) and the data set's cursor (ID 12).
    EXPECT_TRUE(c.LocateByKey(12));
    EXPECT_EQ(c.GetFocusedRecordIndex(), 11);
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 12);

    // Two names build a compound key field with one child per name; key values are then variant
    // arrays in name order.
    c.SetKeyFieldNames("ID;Name");
    ASSERT_NE(c.GetKeyField(), nullptr);
    EXPECT_EQ(c.GetKeyField()->ChildCount(), 2);
    EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(5), Variant("N5")})), 4);
    EXPECT_EQ(c.FindRecordIndexByKey(5), -1); // not an array
    // GetRecordId returns the same array form that FindRecordIndexByKey accepts.
    EXPECT_TRUE(VariantValuesEqual(c.GetRecordId(4), VarArrayOf({Variant(5), Variant("N5")})));

    c.SetKeyFieldNames("ID;Missing");
    // A name the data set lacks surfaces as an error only when the key value is read.
    EXPECT_THROW(c.GetDataSetKeyValue(), EqzInvalidDataControllerOperation);

    // An empty name list removes the key field and stops source-value comparison.
    c.SetKeyFieldNames("");
    EXPECT_EQ(c.GetKeyField(), nullptr);
    EXPECT_FALSE(c.UsesSourceValues());
}

// Key fields no item shows, named after the records were loaded, find their records at once.
TEST(DBDataControllerTest, KeyFieldsNamedAfterLoadingFindTheirRecords) {
    // Key names to set, a key to look up, and the record it must be found in.
    struct Case {
        const char* Names;
        Variant Key;
        Integer Record;
    };
    // Traced: "ID;Amount" with (5, 7.5) is record 4, since ID 5 has Amount 5 * 1.5 = 7.5; "Amount"
    // 3.0 is record 1, ID 2 * 1.5.
    const Case cases[] = {{"ID", Variant(7), 6},
                          {"ID;Amount", VarArrayOf({Variant(5), Variant(7.5)}), 4},
                          {"Amount", Variant(3.0), 1}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.Names);
        TTable table(10);
        // Shows only Name, so none of the key fields is an item field and naming them must read
        // them in.
        TTestDBController c;
        c.AddFieldItem("Name");
        c.SetDataSource(&table.Source);
        ASSERT_EQ(c.GetRecordCount(), 10);
        // Focus is moved away from record 0 first, so keeping it shows the key change did not
        // reset the focus.
        c.ChangeFocusedRecordIndex(3);
        c.SetKeyFieldNames(t.Names);
        EXPECT_EQ(c.GetFocusedRecordIndex(), 3) << "the focus stays";
        EXPECT_EQ(c.FindRecordIndexByKey(t.Key), t.Record);
        EXPECT_TRUE(VariantValuesEqual(c.GetRecordId(t.Record), t.Key));
        // Record r holds Name "N" followed by r + 1.
        EXPECT_EQ(c.GetValue(t.Record, 0), Variant("N" + IntToStr(t.Record + 1))) << "the items keep their values";
    }
    // In grid mode the key is searched in the loaded buffer.
    TTable table(10);
    TTestDBController c;
    c.AddFieldItem("Name");
    c.GetDataModeController()->SetGridMode(true);
    c.SetDataSource(&table.Source);
    c.SetKeyFieldNames("ID");
    EXPECT_EQ(c.FindRecordIndexByKey(4), 3);
}

TEST(DBDataControllerTest, TheControllerErrors) {
    TTable table(3);
    TBound bound(table);
    try {
        // Selected bookmarks exist only in grid mode, and this controller is not in it.
        bound.Controller.GetSelectedBookmark(0);
        FAIL();
    } catch (const EqzInvalidDataControllerOperation& e) {
        EXPECT_EQ(e.Message, "DataController not in GridMode");
    }
    EXPECT_THROW(bound.Controller.GetSelectionAnchorBookmark(), EqzInvalidDataControllerOperation);
    // A bound controller hands out a detail filter adapter.
    EXPECT_NE(bound.Controller.GetDetailFilterAdapter(), nullptr);
    TTestDBController unbound;
    try {
        // A controller with no data source has no adapter to hand out and throws instead.
        unbound.GetDetailFilterAdapter();
        FAIL();
    } catch (const EqzInvalidDataControllerOperation& e) {
        EXPECT_EQ(e.Message, "DetailFilterController not found");
    }
}

TEST(DBDataControllerTest, TwoControllersOnOneDataSetBothFollowIt) {
    TTable table(10);
    TBound first(table);
    TBound second(table);
    // RegistryCount is a static count of live providers, so it also requires every earlier test to
    // have freed its providers.
    EXPECT_EQ(TqzDBDataProvider::RegistryCount(), 2);
    table.DataSet.AppendRecord({11, "eleven", 0.0});
    EXPECT_EQ(first.Controller.GetRecordCount(), 11);
    EXPECT_EQ(second.Controller.GetRecordCount(), 11);
    first.Controller.GetInfo()->FocusRow(4);
    // Focusing a row in the first controller moves the shared data set, and the second controller
    // follows the data set.
    EXPECT_EQ(second.Controller.GetFocusedRecordIndex(), 4);
}

TEST(DBDataControllerTest, FocusControlReachesTheItem) {
    TTable table(3);
    TBound bound(table);
    // Asks the data-set field for focus; the controller finds the item bound to Name and passes
    // its index to FocusControlOfItem.
    table.DataSet.FieldByName("Name")->FocusControl();
    EXPECT_EQ(bound.Controller.FocusedItem, bound.Name);
}

// ---- Mode controller and the detail filter adapter -----------------------------------------------

TEST(DBDataModeControllerTest, SettersAndAssign) {
    TTestDBController controller;
    TqzDBDataModeController* mode = controller.GetDataModeController();
    // A negative buffer count is stored as 0.
    mode->SetGridModeBufferCount(-3);
    EXPECT_EQ(mode->GetGridModeBufferCount(), 0);
    // The default count of 100 is separate from the stored setting and stays unchanged.
    EXPECT_EQ(controller.GetDefaultGridModeBufferCount(), 100);

    TTestDBController other;
    // Each setting is changed on the source, so Assign is seen to copy every one of them.
    TqzDBDataModeController* source = other.GetDataModeController();
    source->DetailInSQLMode = true;
    source->DetailSyncActive = false;
    source->SetGridModeBufferCount(7);
    source->SetSmartRefresh(true);
    source->InsertInSync = false;
    source->SetSyncMode(false);
    mode->Assign(source);
    EXPECT_TRUE(mode->DetailInSQLMode);
    EXPECT_FALSE(mode->DetailSyncActive);
    EXPECT_EQ(mode->GetGridModeBufferCount(), 7);
    EXPECT_TRUE(mode->GetSmartRefresh());
    EXPECT_FALSE(mode->InsertInSync);
    EXPECT_FALSE(mode->GetSyncMode());
}

TEST(DBDataModeControllerTest, GridModeOnAUnidirectionalDataSetIsStoredOnly) {
    // Reports itself as unidirectional while behaving otherwise as an in-memory data set.
    class TOneWay : public TMemDataSet {
    public:
        using TMemDataSet::TMemDataSet;
        bool IsUnidirectional() const override { return true; }
    };
    TOneWay dataSet(nullptr);
    dataSet.GetFieldDefs()->Add("ID", ftInteger);
    dataSet.CreateDataSet();
    TDataSource source(nullptr);
    source.SetDataSet(&dataSet);
    TTestDBController controller;
    controller.SetDataSource(&source);
    // Grid mode is requested after binding.
    controller.GetDataModeController()->SetGridMode(true);
    EXPECT_TRUE(controller.GetDataModeController()->GetGridMode());
    // The requested setting is kept while the provider stays out of grid mode on a unidirectional
    // data set.
    EXPECT_FALSE(controller.GetDBProvider()->IsGridMode());
}

TEST(DBProviderDetailFilterAdapterTest, CurrentQueryAndReopening) {
    // A query-like data set with a Params property and an Openings counter; its lines are 11; 21,
    // 22; 31, 32, 33 across masters 1 to 3.
    TLinesQuery query(nullptr);
    query.CreateDataSet();
    // The adapter is registered for TDataSet, so it serves any data set class.
    TqzDBProviderDetailFilterAdapter adapter(TDataSet::StaticClass());
    const Integer openings = query.Openings;

    bool reopened = false;
    // Parameter value 2 differs from what the query holds, so the adapter re-opens it once and
    // sets reopened.
    adapter.ReopenWithParams(&query, "Master", reopened, 2);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(query.Openings, openings + 1);
    // Master 2 has two lines, so the re-opened query holds two rows.
    EXPECT_EQ(query.GetRecordCount(), 2);
    // Controls disabled around the re-open are enabled again once it finishes.
    EXPECT_FALSE(query.ControlsDisabled());
    // The query counts as current only for the parameter value it was last opened with.
    EXPECT_TRUE(adapter.IsCurrentQuery(&query, "Master", 2));
    EXPECT_FALSE(adapter.IsCurrentQuery(&query, "Master", 3));

    // The same parameters: only a move to the first record.
    query.Last();
    reopened = false;
    adapter.ReopenWithParams(&query, "Master", reopened, 2);
    EXPECT_FALSE(reopened);
    EXPECT_EQ(query.Openings, openings + 1);
    EXPECT_TRUE(query.Bof());

    // A data set without "Params" is never current and never re-queried.
    TMemDataSet plain(nullptr);
    plain.GetFieldDefs()->Add("Master", ftInteger);
    plain.CreateDataSet();
    // Without Params a data set never counts as current, even for a Null value.
    EXPECT_FALSE(adapter.IsCurrentQuery(&plain, "Master", Null()));
    reopened = false;
    adapter.ReopenWithParams(&plain, "Master", reopened, 1);
    EXPECT_FALSE(reopened);

    // Outside SQL mode the detail is located.
    plain.AppendRecord({1});
    plain.AppendRecord({2});
    // With SQL mode off, DetailFirst locates the first record whose Master is 2 instead of
    // re-querying.
    adapter.DetailFirst(&plain, "Master", reopened, false, 2);
    EXPECT_EQ(plain.FieldByName("Master")->GetAsInteger(), 2);
}

TEST(DBProviderDetailFilterAdapterTest, AFailingReopenEnablesTheControlsAgain) {
    TLinesQuery query(nullptr);
    query.CreateDataSet();
    struct TRefuse {
        // Makes every open of the query fail.
        void Open(TDataSet*) { throw EDatabaseError("cannot open"); }
    } refuse;
    query.BeforeOpen = TDataSetNotifyEvent(&refuse, &TRefuse::Open);
    TqzDBProviderDetailFilterAdapter adapter(TDataSet::StaticClass());
    bool reopened = false;
    // The open fails inside ReopenWithParams and its EDatabaseError reaches the caller.
    EXPECT_THROW(adapter.ReopenWithParams(&query, "Master", reopened, 3), EDatabaseError);
    EXPECT_FALSE(reopened);
    // The failure leaves reopened false and the query's controls enabled, so later updates still
    // reach its links.
    EXPECT_FALSE(query.ControlsDisabled());
}

// ---- Data-set filter -----------------------------------------------------------------------------

TEST(DBDataFilterCriteriaTest, TheDataSetFiltersWhenAsked) {
    TTable table(10);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    TqzDBDataFilterCriteria* filter = c.GetDBFilter();
    ASSERT_NE(filter, nullptr);
    // IgnoreOrigin starts true.
    EXPECT_TRUE(filter->GetIgnoreOrigin());

    // With no active criteria, turning on the data-set filter leaves the data set unfiltered with
    // an empty filter text.
    filter->SetAutoDataSetFilter(true);
    EXPECT_FALSE(table.DataSet.GetFiltered());
    EXPECT_EQ(table.DataSet.GetFilter(), "");

    struct TWatch {
        // Records the data set and filter text passed to OnBeforeChange, so they can be compared
        // with what the data set ends up holding.
        void BeforeChange(TObject*, TDataSet* dataSet, const String& text) {
            DataSet = dataSet;
            Text = text;
        }
        TDataSet* DataSet = nullptr;
        String Text;
    } watch;
    filter->OnBeforeChange = TqzDBDataFilterBeforeChangeEvent(&watch, &TWatch::BeforeChange);
    // The bracket makes the condition and activation apply together at EndUpdate.
    filter->BeginUpdate();
    // ID > 7 keeps IDs 8, 9 and 10, which is the count of 3 checked below.
    filter->AddCondition(filter->GetRoot(), c.GetItemField(bound.ID), fokGreater, 7);
    filter->SetActive(true);
    filter->EndUpdate();
    EXPECT_EQ(watch.DataSet, &table.DataSet);
    EXPECT_FALSE(watch.Text.empty());
    EXPECT_TRUE(table.DataSet.GetFiltered());
    // The text announced to OnBeforeChange is the text the data set was given.
    EXPECT_EQ(table.DataSet.GetFilter(), watch.Text);
    EXPECT_FALSE(filter->IsFiltering());
    // The controller does not filter on its own here; its 3 records are the ones the filtered data
    // set still holds.
    EXPECT_EQ(c.GetRecordCount(), 3);
}

// ---- What the controller hears of the data set ---------------------------------------------------

namespace {

// Counts the records read from the data set.
class TCountingController : public TTestDBController {
public:
    using TTestDBController::TTestDBController;
    // Counts every record read and remembers its index, then lets the base class load it, so tests
    // can tell a full reload from a single-record read.
    void RecordLoaded(Integer recordIndex) override {
        ++Reads;
        ReadRecords.insert(recordIndex);
        TTestDBController::RecordLoaded(recordIndex);
    }
    Integer Reads = 0;
    std::set<Integer> ReadRecords;
};

// Collects the ID of each visible row in row order, going from row to record index to value, so
// filtering and grouping show in the result.
std::vector<Integer> RowIDs(TqzCustomDataController& c, Integer idItem) {
    std::vector<Integer> ids;
    for (Integer row = 0; row < c.GetRowCount(); ++row)
        ids.push_back(c.GetValue(c.GetInfo()->GetRowRecordIndex(row), idItem).AsInteger());
    return ids;
}

} // namespace

TEST(DBDataControllerTest, DataSetActionsReachTheController) {
    // A data-set action and the record count, focused record and edit state the controller must
    // show after it.
    struct TCase {
        const char* Name;
        void (*Action)(TMemDataSet&);
        Integer Records;
        Integer Focused;
        bool Editing;
    };
    // Traced: insert at the first row adds a pending record at index 0, so the count is 11 and the
    // edit record is 0; append then cancel drops the pending row and leaves focus on record 9;
    // close leaves 0 records and focus -1.
    const TCase cases[] = {
        {"scroll", [](TMemDataSet& d) { d.MoveBy(3); }, 10, 3, false},
        {"last", [](TMemDataSet& d) { d.Last(); }, 10, 9, false},
        {"edit", [](TMemDataSet& d) { d.Edit(); }, 10, 0, true},
        {"edit and post",
         [](TMemDataSet& d) {
             d.Edit();
             d.FieldByName("Name")->SetAsString("x");
             d.Post();
         },
         10, 0, false},
        {"insert", [](TMemDataSet& d) { d.Insert(); }, 11, 0, true},
        {"append and cancel",
         [](TMemDataSet& d) {
             d.Append();
             d.Cancel();
         },
         10, 9, false},
        {"append and post", [](TMemDataSet& d) { d.AppendRecord({11, "eleven", 0.0}); }, 11, 10, false},
        {"delete", [](TMemDataSet& d) { d.Delete(); }, 9, 0, false},
        {"close", [](TMemDataSet& d) { d.Close(); }, 0, -1, false},
        {"layout change while disabled",
         [](TMemDataSet& d) {
             d.DisableControls();
             d.Close();
             d.Open();
             d.AppendRecord({1, "one", 0.0});
             d.EnableControls();
         },
         1, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTable table(10);
        TBound bound(table);
        // Each case starts from a fresh table and controller, so the actions do not build on each
        // other.
        c.Action(table.DataSet);
        EXPECT_EQ(bound.Controller.GetRecordCount(), c.Records);
        EXPECT_EQ(bound.Controller.GetFocusedRecordIndex(), c.Focused);
        EXPECT_EQ(bound.Controller.GetDBProvider()->IsEditing(), c.Editing);
        if (c.Editing) {
            // While editing, the edit record is the focused one.
            EXPECT_EQ(bound.Controller.GetDBProvider()->GetEditRecordIndex(), c.Focused);
        }
    }
}

TEST(DBDataControllerTest, SmartRefreshReadsOnlyTheChangedRecord) {
    TTable table(50);
    TCountingController c;
    const Integer name = c.AddFieldItem("Name");
    // ID is an item and the key, so the controller can find a changed record by its key.
    c.AddFieldItem("ID");
    c.SetKeyFieldNames("ID");
    // Smart refresh is set before binding.
    c.GetDataModeController()->SetSmartRefresh(true);
    c.SetDataSource(&table.Source);
    ASSERT_EQ(c.GetRecordCount(), 50);
    // Smart refresh with a key needs the original values of records.
    ASSERT_TRUE(c.NeedsOriginalValues());
    // Key 20 is record 19.
    ASSERT_TRUE(c.LocateByKey(20));

    // Cleared only after the initial load, so the set holds only what the edit and post read.
    c.ReadRecords.clear();
    table.DataSet.Edit();
    table.DataSet.FieldByName("Name")->SetAsString("twenty");
    table.DataSet.Post();
    EXPECT_EQ(c.ReadRecords, std::set<Integer>{19}); // the field change and the post re-read it
    EXPECT_EQ(c.GetValue(19, name), Variant("twenty"));
    EXPECT_EQ(c.GetRecordCount(), 50);

    // Without smart refresh every record is read again.
    c.GetDataModeController()->SetSmartRefresh(false);
    c.Reads = 0;
    table.DataSet.Edit();
    table.DataSet.FieldByName("Name")->SetAsString("again");
    table.DataSet.Post();
    // At least 50: each of the 50 records is read again, possibly more than once.
    EXPECT_GE(c.Reads, 50);
    EXPECT_EQ(c.GetValue(19, name), Variant("again"));
}

// Items named after the records loaded show their values at once: one name reloads the records
// once; names set inside an update bracket reload them once, when the bracket closes.
TEST(DBDataControllerTest, ItemsNamedAfterLoadingReadTheirValuesAtOnce) {
    TTable table(10);
    TCountingController c;
    const Integer id = c.AddFieldItem("ID");
    c.SetDataSource(&table.Source);
    ASSERT_EQ(c.GetRecordCount(), 10);

    c.Reads = 0;
    // Added after loading, the Name item makes the controller read all 10 records once.
    const Integer name = c.AddFieldItem("Name");
    EXPECT_EQ(c.Reads, 10);
    EXPECT_EQ(c.GetValue(3, name), Variant("N4"));
    // The earlier item keeps its values across that reload.
    EXPECT_EQ(c.GetValue(3, id), Variant(4));

    c.Reads = 0;
    // Inside the bracket the item and name changes below only accumulate.
    c.LockUpdates();
    const Integer amount = c.AddFieldItem("Amount");
    // A lowercase name still binds to Name, as the value "N4" checked below shows.
    const Integer second = c.AddFieldItem("name");
    const Integer renamed = c.AddFieldItem("ID");
    // Renamed within the bracket, so only the final name, Amount, is read at unlock.
    c.SetItemFieldName(renamed, "Amount");
    EXPECT_EQ(c.Reads, 0) << "nothing is read inside the bracket";
    c.UnlockUpdates();
    EXPECT_EQ(c.Reads, 10) << "the records are read once";
    // Record 3 is ID 4, whose Amount is 4 * 1.5 = 6.0.
    EXPECT_EQ(c.GetValue(3, amount), Variant(6.0));
    EXPECT_EQ(c.GetValue(3, second), Variant("N4"));
    EXPECT_EQ(c.GetValue(3, renamed), Variant(6.0)) << "a renamed item shows its new field";

    // Renamed after loading: the new field's values, or Null for a name the data set lacks.
    c.SetItemFieldName(renamed, "ID");
    EXPECT_EQ(c.GetValue(3, renamed), Variant(4));
    // The data set has no such field, so the item's values become Null.
    c.SetItemFieldName(amount, "Missing");
    EXPECT_TRUE(VarIsNull(c.GetValue(3, amount)));
    EXPECT_EQ(c.GetValue(3, id), Variant(4));

    // Key fields named after loading: a field an item shows is not read again; another reads
    // the records once.
    c.Reads = 0;
    // ID is already read for the item, so naming it as the key reads nothing.
    c.SetKeyFieldNames("ID");
    EXPECT_EQ(c.Reads, 0);
    EXPECT_EQ(c.FindRecordIndexByKey(Variant(4)), 3);
    // No item shows Amount any more, since that item was renamed to a missing field, so the key
    // costs one reload of the 10 records.
    c.SetKeyFieldNames("Amount");
    EXPECT_EQ(c.Reads, 10);
    EXPECT_EQ(c.FindRecordIndexByKey(Variant(6.0)), 3);
    c.Reads = 0;
    c.LockUpdates();
    // Key and item changes made inside one bracket cost a single reload at unlock.
    c.SetKeyFieldNames("ID;Amount");
    c.SetItemFieldName(amount, "Amount");
    EXPECT_EQ(c.Reads, 0) << "nothing is read inside the bracket";
    c.UnlockUpdates();
    EXPECT_EQ(c.Reads, 10);
    EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(5), Variant(7.5)})), 4);
    EXPECT_EQ(c.GetValue(4, amount), Variant(7.5));
}

TEST(DBDataControllerTest, GridModeKeepsAWindowOfTheDataSet) {
    TTable table(1000);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // A window of 100 of the 1000 rows; it must be set before grid mode is switched on.
    c.GetDataModeController()->SetGridModeBufferCount(100);
    c.GetDataModeController()->SetGridMode(true);
    ASSERT_TRUE(c.GetDBProvider()->IsGridMode());
    // In grid mode the record count is the window size, not the data set's size.
    EXPECT_EQ(c.GetRecordCount(), 100);
    EXPECT_EQ(c.GetValue(0, bound.ID).AsInteger(), 1);
    EXPECT_EQ(c.GetValue(99, bound.ID).AsInteger(), 100);

    // Scrolling past the window's end moves the window.
    table.DataSet.MoveBy(150);
    EXPECT_EQ(c.GetRecordCount(), 100);
    const Integer focused = c.GetFocusedRecordIndex();
    ASSERT_GE(focused, 0);
    EXPECT_EQ(c.GetValue(focused, bound.ID).AsInteger(), 151);
    table.DataSet.Last();
    // After Last the window ends at ID 1000, so that record sits at the window's last index, 99.
    EXPECT_EQ(c.GetValue(c.GetFocusedRecordIndex(), bound.ID).AsInteger(), 1000);
    EXPECT_EQ(c.GetValue(99, bound.ID).AsInteger(), 1000);
    table.DataSet.First();
    EXPECT_EQ(c.GetValue(0, bound.ID).AsInteger(), 1);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);

    // A remembered position comes back to the same row of the window.
    table.DataSet.MoveBy(500);
    TqzDBDataProvider* provider = c.GetDBProvider();
    // Remembers both the record and the row it occupies in the window.
    provider->RememberPosition();
    // The data set's active buffer row, which restoring must reproduce as well as the record.
    const Integer row = table.DataSet.GetActiveRecord();
    table.DataSet.First();
    provider->RestorePosition();
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 501);
    EXPECT_EQ(table.DataSet.GetActiveRecord(), row);

    // A remembered record that was deleted leaves the data set where it is.
    provider->RememberPosition();
    // Deletes ID 501, the record just remembered.
    table.DataSet.Delete();
    table.DataSet.First();
    provider->RestorePosition();
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 1);

    // Bookmark answers.
    EXPECT_EQ(c.GetSelectedBookmark(0), table.DataSet.GetBookmark());
    EXPECT_FALSE(c.SaveFocus());
    EXPECT_TRUE(c.HasSavedFocus());
}

TEST(DBDataSelectionTest, SelectAllAndDeleteSelectionInGridMode) {
    TTable table(1000);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // Selection of several rows must be enabled before SelectAll selects more than one.
    c.MultiSelect = true;
    c.GetDataModeController()->SetGridModeBufferCount(100);
    c.GetDataModeController()->SetGridMode(true);
    // From the first row this lands on ID 301, the position SelectAll must restore.
    table.DataSet.MoveBy(300);
    // Selects every record of the data set, not only the 100 in the window.
    c.SelectAll();
    TqzDBDataSelection* selection = c.GetDBSelection();
    TStringList* bookmarks = selection->GetBookmarks();
    ASSERT_EQ(bookmarks->GetCount(), 1000);
    EXPECT_EQ(c.GetSelectedCount(), 1000);
    // Bookmarks are kept in the data set's order: each one compares below the next.
    for (Integer i = 1; i < bookmarks->GetCount(); ++i)
        ASSERT_LT(table.DataSet.CompareBookmarks(bookmarks->GetStrings(i - 1), bookmarks->GetStrings(i)), 0);
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 301); // the position is kept

    // A selected row outside the window has no row index.
    EXPECT_EQ(c.GetSelectedRowIndex(0), -1);

    // Select a range from the anchor, then delete it.
    c.ClearSelection();
    EXPECT_EQ(bookmarks->GetCount(), 0);
    table.DataSet.First();
    // Row indices are window rows; after First, row 2 is ID 3.
    c.SetSelectionAnchor(2);
    // Rows 2 to 5 inclusive give four bookmarks.
    c.SelectFromAnchor(5, false);
    ASSERT_EQ(bookmarks->GetCount(), 4);
    c.SelectFromAnchor(6, false); // grows by one row: the end moves
    ASSERT_EQ(bookmarks->GetCount(), 5);
    c.SelectFromAnchor(2, false); // a range from a row to itself
    ASSERT_EQ(bookmarks->GetCount(), 1);
    // Rows 2 to 4 inclusive, IDs 3, 4 and 5.
    c.SelectFromAnchor(4, false);
    ASSERT_EQ(bookmarks->GetCount(), 3);
    // Deleting the three selected records leaves 997 and empties the selection.
    c.GetDBProvider()->DeleteSelection();
    EXPECT_EQ(table.DataSet.GetRecordCount(), 997);
    EXPECT_EQ(bookmarks->GetCount(), 0);
    table.DataSet.First();
    // With IDs 3, 4 and 5 gone the first rows are IDs 1, 2 and 6, so row 2 is ID 6.
    EXPECT_EQ(RowIDs(c, bound.ID)[2], 6);
}

TEST(DBDataControllerTest, AutomaticallyAssignedValuesDoNotModifyANewRecord) {
    TTable table(3);
    TBound bound(table);
    TqzDBDataProvider* provider = bound.Controller.GetDBProvider();
    table.DataSet.Append();
    // A value assigned by the controller to the new record, not typed by a user.
    provider->SetNewRecordFieldValue(0, bound.Controller.GetItemField(bound.ID), 99);
    EXPECT_TRUE(table.DataSet.GetModified());
    // The data set counts the assigned value as a change, but the provider does not.
    EXPECT_FALSE(provider->IsDataSetModified());
    table.DataSet.FieldByName("Name")->SetAsString("typed");
    // A value set directly on the data set's field does count as a modification.
    EXPECT_TRUE(provider->IsDataSetModified());
    table.DataSet.Cancel();
}

// ---- The filter text means to the data set what the criteria mean to the controller ---------------

TEST(DBDataFilterCriteriaTest, TheDataSetAcceptsTheRecordsTheControllerAccepts) {
    struct TCase {
        // One condition on one field, with optional IN translation and a comma decimal separator.
        const char* Name;
        TqzFilterOperatorKind Operator;
        const char* Field;
        Variant Value;
        bool TranslateIn = false;
        bool Comma = false;
    };
    // Traced: between 3 and 6 keeps IDs 3 to 6; "decimal comma" keeps Amount <= 4.5, IDs 1 to 3,
    // under comma format settings, so the filter text must write the number in a form the data set
    // reads.
    const TCase cases[] = {
        {"in", fokInList, "ID", VarArrayOf({Variant(2), Variant(5), Variant(9)})},
        {"in translated", fokInList, "ID", VarArrayOf({Variant(2), Variant(5), Variant(9)}), true},
        {"not in", fokNotInList, "ID", VarArrayOf({Variant(2), Variant(5)})},
        {"between", fokBetween, "ID", VarArrayOf({Variant(3), Variant(6)})},
        {"decimal comma", fokLessEqual, "Amount", Variant(4.5), false, true},
        {"equal", fokEqual, "ID", Variant(4)},
        {"not equal", fokNotEqual, "ID", Variant(4)},
        {"less", fokLess, "Amount", Variant(6.0)},
        {"like begins", fokLike, "Name", Variant("N1%")},
        {"contains", fokLike, "Name", Variant("%1%")},
        {"name null", fokEqual, "Name", Null()},
        {"quote", fokEqual, "Name", Variant("O'Brien")},
        {"decimal", fokGreaterEqual, "Amount", Variant(7.5)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Format settings are swapped for the case and restored when the scope ends.
        testsupport::ScopedFormatSettings settings(c.Comma ? testsupport::CommaSettings() : testsupport::DotSettings());
        TTable table(12);
        // Before binding, the last record (ID 12) gets Name "O'Brien" and the one before it (ID
        // 11) a null Name, so the quote and null cases each have a record to match.
        table.DataSet.Last();
        table.DataSet.Edit();
        table.DataSet.FieldByName("Name")->SetAsString("O'Brien");
        table.DataSet.Post();
        table.DataSet.Prior();
        table.DataSet.Edit();
        table.DataSet.FieldByName("Name")->Clear();
        table.DataSet.Post();
        table.DataSet.First();
        TBound bound(table);
        TTestDBController& controller = bound.Controller;
        TqzDBDataFilterCriteria* filter = controller.GetDBFilter();
        // Picks the item whose field the case filters on.
        const Integer item = c.Field == String("ID") ? bound.ID : (c.Field == String("Name") ? bound.Name : bound.Amount);
        filter->BeginUpdate();
        // Whether IN is translated into other operators; only the "in translated" case turns it
        // on.
        filter->SetTranslateIn(c.TranslateIn);
        filter->AddCondition(filter->GetRoot(), controller.GetItemField(item), c.Operator, c.Value);
        filter->SetActive(true);
        filter->EndUpdate();
        // The controller's own result, taken before the data set is involved.
        const std::vector<Integer> own = RowIDs(controller, bound.ID);
        EXPECT_FALSE(own.empty()); // every condition accepts some records and refuses others
        EXPECT_LT(own.size(), std::size_t(12));
        // Switched on after the controller has filtered, so the same criteria are rewritten as
        // data-set filter text.
        filter->SetAutoDataSetFilter(true);
        EXPECT_TRUE(table.DataSet.GetFiltered());
        // The filter text is printed on failure, so a mismatch shows what the data set was given.
        EXPECT_EQ(RowIDs(controller, bound.ID), own) << table.DataSet.GetFilter();
        EXPECT_EQ(controller.GetRecordCount(), Integer(own.size()));
    }
}

// Lists without conditions: the controller and the data set's filter text agree on every shape.
TEST(DBDataFilterCriteriaTest, ListsWithoutConditionsMeanTheSameToTheDataSet) {
    struct TCase {
        const char* Name;
        // Builds a criteria tree under the root list, given the ID field for conditions.
        std::function<void(TqzFilterCriteriaItemList* root, TqzCustomDataField* id)> Build;
        std::vector<Integer> Accepted;
    };
    const std::vector<Integer> all = {1, 2, 3, 4, 5, 6};
    // The expected IDs fix what empty lists mean on both sides: in "() or (ID < 3)" the empty list
    // makes the or accept all six, while in "() and (ID < 3)" only IDs 1 and 2 remain.
    const TCase cases[] = {
        {"not (())", [](TqzFilterCriteriaItemList* r, TqzCustomDataField*) { r->AddList(fboNotAnd)->AddList(fboAnd); },
         all},
        {"not or (())", [](TqzFilterCriteriaItemList* r, TqzCustomDataField*) { r->AddList(fboNotOr)->AddList(fboOr); },
         all},
        {"not ((()))",
         [](TqzFilterCriteriaItemList* r, TqzCustomDataField*) {
             r->AddList(fboNotAnd)->AddList(fboAnd)->AddList(fboNotOr);
         },
         all},
        {"not (() and ())",
         [](TqzFilterCriteriaItemList* r, TqzCustomDataField*) {
             TqzFilterCriteriaItemList* n = r->AddList(fboNotAnd);
             n->AddList(fboAnd);
             n->AddList(fboAnd);
         },
         {}},
        {"not (() and (ID < 3))",
         [](TqzFilterCriteriaItemList* r, TqzCustomDataField* id) {
             TqzFilterCriteriaItemList* n = r->AddList(fboNotAnd);
             n->AddList(fboAnd);
             // The last argument is the value's display text.
             n->AddCondition(id, fokLess, 3, "3");
         },
         {3, 4, 5, 6}},
        {"() or (ID < 3)",
         [](TqzFilterCriteriaItemList* r, TqzCustomDataField* id) {
             TqzFilterCriteriaItemList* n = r->AddList(fboOr);
             n->AddList(fboAnd);
             n->AddCondition(id, fokLess, 3, "3");
         },
         all},
        {"() and (ID < 3)",
         [](TqzFilterCriteriaItemList* r, TqzCustomDataField* id) {
             r->AddList(fboAnd);
             r->AddCondition(id, fokLess, 3, "3");
         },
         {1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTable table(6);
        TBound bound(table);
        TTestDBController& controller = bound.Controller;
        TqzDBDataFilterCriteria* filter = controller.GetDBFilter();
        filter->BeginUpdate();
        // The tree is built inside the bracket, so it is applied once at EndUpdate.
        c.Build(filter->GetRoot(), controller.GetItemField(bound.ID));
        filter->SetActive(true);
        filter->EndUpdate();
        // The controller's own filtering, checked before the data set takes the text.
        EXPECT_EQ(RowIDs(controller, bound.ID), c.Accepted);
        filter->SetAutoDataSetFilter(true);
        EXPECT_EQ(RowIDs(controller, bound.ID), c.Accepted) << table.DataSet.GetFilter();
    }
}

// ---- Master and detail data sets -----------------------------------------------------------------

namespace {

// A master controller over masters 1 to 3 whose detail clones show the lines of their master.
struct TMasterDetail {
    class TMaster : public TTestDBController {
    public:
        // Builds a detail for one master record by cloning the relation's pattern: the clone gets
        // its own two items, copies the pattern's settings, then attaches to the relation for that
        // record.
        TqzCustomDataController* MakeDetailController(Integer relationIndex, Integer recordIndex) override {
            auto* relation = GetRelations()->GetItems(relationIndex);
            auto* pattern = static_cast<TTestDBController*>(relation->GetDetailDataController());
            auto* clone = new TTestDBController();
            clone->AddFieldItem("Master");
            clone->AddFieldItem("Line");
            clone->Assign(pattern);
            clone->AttachToMaster(relation, recordIndex);
            return clone;
        }
        // The detail links here are the detail controllers themselves; the cast gives null for any
        // other object.
        TqzCustomDataController* ControllerOfDetailLink(TObject* link) override {
            return dynamic_cast<TqzCustomDataController*>(link);
        }
    };

    // The master is keyed by ID over masters 1 to 3; the pattern is keyed by Master;Line, with its
    // detail key Master matched to the master's key ID, and binds to the line query last.
    explicit TMasterDetail(bool sqlMode) {
        Masters.GetFieldDefs()->Add("ID", ftInteger);
        Masters.CreateDataSet();
        for (Integer id = 1; id <= 3; ++id) Masters.AppendRecord({id});
        Masters.First();
        MasterSource.SetDataSet(&Masters);
        Master.AddFieldItem("ID");
        Master.SetKeyFieldNames("ID");
        Master.SetDataSource(&MasterSource);

        Lines.CreateDataSet();
        LineSource.SetDataSet(&Lines);
        Pattern.AddFieldItem("Master");
        Pattern.AddFieldItem("Line");
        Pattern.SetKeyFieldNames("Master;Line");
        // Chooses between re-querying the lines per master (SQL mode) and locating them in the
        // open query.
        Pattern.GetDataModeController()->DetailInSQLMode = sqlMode;
        // Created on the master's relations with Level as its item.
        Relation = new TqzDBDataRelation(Master.GetRelations(), &Level);
        // Record -1 ties the pattern to the relation without making it the detail of any one
        // master record.
        Pattern.AttachToMaster(Relation, -1);
        Pattern.SetDetailKeyFieldNames("Master");
        Pattern.SetMasterKeyFieldNames("ID");
        Pattern.SetDataSource(&LineSource);
    }
    // Frees the detail clones while the master, the pattern and the data sets still exist.
    ~TMasterDetail() { Master.DropAllDetailLinks(); }

    // Relation 0 is the only relation; the controller returned is the clone made for that master
    // record.
    TqzDBDataController* Detail(Integer masterRecord) {
        return static_cast<TqzDBDataController*>(Master.DetailControllerOf(masterRecord, 0));
    }

    // Data sets are declared before their sources, so each outlives the source that points to it.
    TMemDataSet Masters{nullptr};
    TDataSource MasterSource{nullptr};
    TLinesQuery Lines{nullptr};
    TDataSource LineSource{nullptr};
    TMaster Master;
    TTestDBController Pattern;
    TTestItem Level;
    TqzDBDataRelation* Relation = nullptr;
};

// Reads the values of one item in record order, ignoring row layout.
std::vector<Integer> Values(TqzCustomDataController* c, Integer item) {
    std::vector<Integer> values;
    for (Integer r = 0; r < c->GetRecordCount(); ++r) values.push_back(c->GetValue(r, item).AsInteger());
    return values;
}

} // namespace

TEST(DBDataMasterDetailTest, DetailsInKeyModeShowTheirMastersLines) {
    TMasterDetail md(false);
    // Detail and master key names together give the relation a key link.
    ASSERT_TRUE(md.Relation->HasKeyLink());
    // Master record 1 has ID 2, which is its key value.
    EXPECT_TRUE(VariantValuesEqual(md.Relation->MasterKeyValuesOf(1), Variant(2)));
    TqzDBDataController* second = md.Detail(1);
    TqzDBDataController* third = md.Detail(2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // Master 2's lines are 21 and 22; master 3's are 31, 32 and 33.
    EXPECT_EQ(Values(second, 1), (std::vector<Integer>{21, 22}));
    EXPECT_EQ(Values(third, 1), (std::vector<Integer>{31, 32, 33}));
    EXPECT_EQ(md.Lines.Openings, 1); // located, never re-queried

    // Focusing a detail row moves the detail data set to that line.
    third->FocusRow(2);
    EXPECT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 33);
    second->FocusRow(1);
    EXPECT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 22);
}

// A master preparing for a change prepares its details too: the edit in a detail's data set is
// posted.
TEST(DBDataMasterDetailTest, PreparingTheMasterPostsTheEditOfADetail) {
    TMasterDetail md(false);
    TqzDBDataController* third = md.Detail(2);
    ASSERT_NE(third, nullptr);
    third->FocusRow(2);
    md.Lines.Edit();
    md.Lines.FieldByName("Line")->SetAsInteger(39);
    // Posts the edit pending in the detail's data set before the master changes.
    md.Master.PrepareDetailChange();
    EXPECT_EQ(md.Lines.GetState(), dsBrowse);
    EXPECT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 39);
}

TEST(DBDataMasterDetailTest, DetailsInSQLModeRequeryOnlyForOtherParameters) {
    TMasterDetail md(true);
    // Openings already made while building the fixture.
    const Integer openings = md.Lines.Openings;
    TqzDBDataController* third = md.Detail(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Values(third, 1), (std::vector<Integer>{31, 32, 33}));
    // Master 3's detail re-opens the query once with its key as parameter.
    EXPECT_EQ(md.Lines.Openings, openings + 1);
    // The query now holds only master 3's lines.
    EXPECT_EQ(md.Lines.GetRecordCount(), 3);

    // The same master again: the query already holds its parameters.
    third->LayoutChanged(1);
    // Reloading with the same master needs no new query.
    EXPECT_EQ(md.Lines.Openings, openings + 1);

    TqzDBDataController* first = md.Detail(0);
    // Master 1's detail re-opens the query for its key; its only line is 11.
    EXPECT_EQ(Values(first, 1), (std::vector<Integer>{11}));
    EXPECT_EQ(md.Lines.Openings, openings + 2);
    // The third detail keeps the rows it loaded, although the query now holds master 1's lines.
    EXPECT_EQ(Values(third, 1), (std::vector<Integer>{31, 32, 33})); // kept its rows

    // Focusing a row of the other detail re-queries for its master.
    third->FocusRow(1);
    EXPECT_EQ(md.Lines.Openings, openings + 3);
    EXPECT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 32);
}

TEST(DBDataControllerTest, AChangeWhileAnotherProviderIsLockedWaitsForItsLoad) {
    TTable table(10);
    TBound first(table);
    // Held by pointer so it can be freed in the middle of the test.
    auto second = std::make_unique<TBound>(table);
    TqzDBDataProvider* locker = first.Controller.GetDBProvider();

    // While the first provider is locked, data-set changes reaching the second wait for the first
    // to load.
    locker->LockNotifications();
    table.DataSet.AppendRecord({11, "eleven", 0.0});
    locker->UnlockNotifications();
    EXPECT_EQ(second->Controller.GetRecordCount(), 10); // skipped, waiting for the first to load
    // The second provider is queued behind the locked one.
    EXPECT_EQ(locker->WaitingProviderCount(), 1);
    // Reloading the first controller also releases the waiting provider, which then loads the
    // appended record.
    first.Controller.LayoutChanged(1);
    EXPECT_EQ(first.Controller.GetRecordCount(), 11);
    EXPECT_EQ(second->Controller.GetRecordCount(), 11);
    EXPECT_EQ(locker->WaitingProviderCount(), 0);

    // A waiting provider that is freed leaves the list: nobody tells a freed provider anything.
    locker->LockNotifications();
    table.DataSet.AppendRecord({12, "twelve", 0.0});
    locker->UnlockNotifications();
    EXPECT_EQ(locker->WaitingProviderCount(), 1);
    // Freeing the waiting controller's provider removes it from the queue.
    second.reset();
    EXPECT_EQ(locker->WaitingProviderCount(), 0);
    first.Controller.LayoutChanged(1);
    EXPECT_EQ(first.Controller.GetRecordCount(), 12);
    // Only the first controller's provider is left registered.
    EXPECT_EQ(TqzDBDataProvider::RegistryCount(), 1);
}

TEST(DBDataControllerTest, AFailingPostLeavesTheControlsEnabledAndTheControllerUsable) {
    TTable table(5);
    TBound bound(table);
    {
        // The data set is in a modified edit that any post attempt fails.
        TRefusedEdit refused(table.DataSet);
        // Preparing for a detail change tries to post and lets the refusal propagate.
        EXPECT_THROW(bound.Controller.PrepareDetailChange(), EDatabaseError);
        EXPECT_FALSE(table.DataSet.ControlsDisabled());
        // The controller's Posting flag is cleared even though the post failed.
        EXPECT_FALSE(bound.Controller.Posting);
    }
    table.DataSet.Last();
    // After the guard cancels, the controller still follows the data set: Last focuses record 4.
    EXPECT_EQ(bound.Controller.GetFocusedRecordIndex(), 4);
}

TEST(DBDataControllerTest, IncrementalSearchInGridModeSearchesTheDataSet) {
    TTable table(300);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // A window of 50 of the 300 rows.
    c.GetDataModeController()->SetGridModeBufferCount(50);
    c.GetDataModeController()->SetGridMode(true);
    TqzDataControllerSearch* search = c.GetSearch();

    // The search ignores case and matches from the start of the name: "n25" finds N25.
    ASSERT_TRUE(search->Locate(bound.Name, "n25"));
    EXPECT_EQ(table.DataSet.FieldByName("Name")->GetAsString(), "N25");
    // The next name starting with N25 in data-set order is N250, outside the first window.
    EXPECT_TRUE(search->LocateNext(true));
    EXPECT_EQ(table.DataSet.FieldByName("Name")->GetAsString(), "N250");
    // The window moves so the focused record is the match, ID 250.
    EXPECT_EQ(c.GetValue(c.GetFocusedRecordIndex(), bound.ID).AsInteger(), 250);

    // From the last row a new search wraps to the first; searching on from it stops.
    table.DataSet.Last();
    // From the last row a new search wraps round to the first match, ID 1.
    ASSERT_TRUE(search->Locate(bound.Name, "N1"));
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 1);
    table.DataSet.Last();
    // Searching on from the last row finds nothing further and leaves the cursor on ID 300.
    EXPECT_FALSE(search->LocateNext(true));
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 300);
    // A failed search leaves the cursor where it was.
    EXPECT_FALSE(search->Locate(bound.Name, "none"));
    EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), 300);
}

// Every step of a grid-mode search goes on from the last match, and a match is the one row
// selected.
TEST(DBDataControllerTest, GridModeSearchStepsOnAndSelectsTheMatchAlone) {
    TTable table(300);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    c.GetDataModeController()->SetGridModeBufferCount(50);
    c.GetDataModeController()->SetGridMode(true);
    c.MultiSelect = true;
    TqzDataControllerSearch* search = c.GetSearch();
    auto name = [&] { return table.DataSet.FieldByName("Name")->GetAsString(); };

    // Two rows are selected before the search, so a match must clear them.
    c.ChangeRowSelection(3, true);
    c.ChangeRowSelection(4, true);
    ASSERT_TRUE(search->Locate(bound.Name, "n2"));
    EXPECT_EQ(name(), "N2");
    EXPECT_EQ(c.GetSelectedCount(), 1);
    // After N2 the next names starting with N2 are N20, N21 and N22, since IDs 3 to 19 do not
    // start with it; row 0 is selected again before each step.
    for (const char* next : {"N20", "N21", "N22"}) {
        c.ChangeRowSelection(0, true);
        ASSERT_TRUE(search->LocateNext(true)) << next;
        EXPECT_TRUE(search->IsSearching());
        EXPECT_EQ(name(), next);
        EXPECT_EQ(c.GetSelectedCount(), 1) << next;
    }
    // Searching backwards from N22 steps back to N21.
    EXPECT_TRUE(search->LocateNext(false));
    EXPECT_EQ(name(), "N21");
}

// Outside grid mode a key is found by the controller's own comparison.
TEST(DBDataControllerTest, KeyLookupComparesAsTheController) {
    struct THandler : public TObject {
        // Texts compare by their last character.
        void Compare(TqzCustomDataController*, Integer, Integer, Integer, const Variant& a, const Variant& b,
                     Integer& result) {
            // Compares by the last character's code, an empty text counting as 0: "x4" and "N4"
            // compare equal.
            const String x = VarToStr(a), y = VarToStr(b);
            result = Integer(x.empty() ? 0 : x.back()) - Integer(y.empty() ? 0 : y.back());
        }
    } handler;
    TTable table(5);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    c.SetKeyFieldNames("Name");
    // Key comparison is case-sensitive by default, so "n3" misses "N3".
    EXPECT_EQ(c.FindRecordIndexByKey("n3"), -1);
    // Adding dcoCaseInsensitive makes "n3" find record 2.
    c.SetOptions(c.GetOptions() | dcoCaseInsensitive);
    EXPECT_EQ(c.FindRecordIndexByKey("n3"), 2);
    EXPECT_EQ(c.FindRecordIndexByKey("n9"), -1);
    c.OnCompare = TqzDataControllerCompareEvent(&handler, &THandler::Compare);
    // With the handler only the last characters are compared, so "x4" finds N4, record 3.
    EXPECT_EQ(c.FindRecordIndexByKey("x4"), 3);
    // The handler is removed before the compound-key lookups.
    c.OnCompare = TqzDataControllerCompareEvent();
    c.SetKeyFieldNames("ID;Name");
    // The Name part still compares without case, so ("n4", ID 4) finds record 3.
    EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(4), Variant("n4")})), 3);
    EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(4), Variant("n5")})), -1);
    EXPECT_EQ(c.FindRecordIndexByKey(4), -1); // not an array
}

TEST(DBDataFilterCriteriaTest, AQueryFiltersNullsWithIsNull) {
    TLinesQuery query(nullptr);
    query.CreateDataSet();
    // Clears Line on the last of the query's six rows.
    query.Last();
    query.Edit();
    query.FieldByName("Line")->Clear();
    query.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&query);
    TTestDBController c;
    const Integer line = c.AddFieldItem("Line");
    c.AddFieldItem("Master");
    c.SetDataSource(&source);
    TqzDBDataFilterCriteria* filter = c.GetDBFilter();
    filter->BeginUpdate();
    // A not-equal condition against Null keeps the five rows with a line.
    filter->AddCondition(filter->GetRoot(), c.GetItemField(line), fokNotEqual, Null());
    filter->SetActive(true);
    filter->EndUpdate();
    ASSERT_EQ(c.GetRowCount(), 5);
    filter->SetAutoDataSetFilter(true);
    // For this query the Null comparison becomes IS NOT NULL in the filter text.
    EXPECT_NE(query.GetFilter().find("IS NOT NULL"), String::npos) << query.GetFilter();
    EXPECT_EQ(c.GetRecordCount(), 5);
}

TEST(DBDataControllerTest, ValuesOfALookupFieldByKind) {
    TMemDataSet models(nullptr);
    models.GetFieldDefs()->Add("Code", ftString, 4);
    models.GetFieldDefs()->Add("Name", ftString, 20);
    models.CreateDataSet();
    models.AppendRecord({"U571", "KOV-571(UHF)"});
    models.AppendRecord({"V571", "KOV-571(VHF)"});

    TMemDataSet channels(nullptr);
    channels.GetFieldDefs()->Add("No", ftInteger);
    channels.GetFieldDefs()->Add("Model", ftString, 4);
    // Persistent fields for No and Model, so the data set keeps them and the lookup field below
    // instead of default fields.
    for (const char* name : {"No", "Model"}) channels.GetFieldDefs()->Find(name)->CreateField(&channels);
    // Owned by channels as a component, yet deleted explicitly at the end of the test.
    auto* modelName = new TStringField(&channels);
    modelName->SetFieldName("ModelName");
    modelName->SetFieldKind(fkLookup);
    modelName->SetDataSet(&channels);
    modelName->SetLookupDataSet(&models);
    modelName->SetKeyFields("Model");
    modelName->SetLookupKeyFields("Code");
    modelName->SetLookupResultField("Name");
    // The data set is created only after all its fields are defined.
    channels.CreateDataSet();
    channels.AppendRecord({1, "V571"});
    channels.AppendRecord({2, "U571"});
    channels.First();
    TDataSource source(nullptr);
    source.SetDataSet(&channels);

    TTestDBController c;
    const Integer item = c.AddFieldItem("ModelName");
    c.SetDataSource(&source);
    auto* field = static_cast<TqzDBDataField*>(c.GetItemField(item));
    ASSERT_TRUE(field->IsLookup());
    ASSERT_EQ(field->ChildCount(), 1); // a sub-field for the key field
    EXPECT_EQ(field->GetChild(0)->GetField(), channels.FindField("Model"));
    // Record 0 has Model V571, so the lookup yields the Name stored for V571.
    EXPECT_EQ(c.GetValue(0, item), Variant("KOV-571(VHF)"));
    // The lookup value itself cannot be edited, but edit value index 2 can.
    EXPECT_FALSE(field->CanEdit(0));
    EXPECT_TRUE(field->CanEdit(2));

    TqzDBDataProvider* provider = c.GetDBProvider();
    EXPECT_EQ(provider->ReadEditValue(0, field, 0), Variant("KOV-571(VHF)"));
    EXPECT_EQ(provider->ReadEditValue(0, field, 1), Variant("KOV-571(VHF)"));
    // Indices 0 and 1 read the looked-up text, index 2 the key field's value.
    EXPECT_EQ(provider->ReadEditValue(0, field, 2), Variant("V571"));

    channels.Edit();
    // Writing index 2 sets the key field, and the lookup then yields U571's name.
    EXPECT_TRUE(provider->SetEditingFieldValue(0, field, 2, Variant("U571")));
    EXPECT_EQ(channels.FieldByName("Model")->GetAsString(), "U571");
    EXPECT_EQ(provider->ReadEditValue(0, field, 0), Variant("KOV-571(UHF)"));
    channels.Post();
    EXPECT_EQ(c.GetValue(0, item), Variant("KOV-571(UHF)"));
    // Freed while channels still exists.
    delete modelName;
}

TEST(DBDataFilterCriteriaTest, FailuresOfTheDataSetLeaveItUsable) {
    // A data set that cannot end its edit: the criteria become inactive and the error propagates.
    TTable table(5);
    TBound bound(table);
    TqzDBDataFilterCriteria* filter = bound.Controller.GetDBFilter();
    filter->BeginUpdate();
    filter->AddCondition(filter->GetRoot(), bound.Controller.GetItemField(bound.ID), fokGreater, 2);
    // The condition is added while the criteria stay inactive.
    filter->EndUpdate();
    {
        TRefusedEdit refused(table.DataSet);
        // Activating needs the pending edit ended; the refused post throws, so activation is
        // abandoned.
        EXPECT_THROW(filter->SetActive(true), EDatabaseError);
        EXPECT_FALSE(filter->GetActive());
        EXPECT_FALSE(table.DataSet.ControlsDisabled());
    }

    // A data set that rejects the filter text: its error, and its controls enabled again.
    class TNoFilter : public TMemDataSet {
    public:
        using TMemDataSet::TMemDataSet;
    protected:
        // Throws for any non-empty filter text, so the first real filter sent to the data set
        // fails.
        void PrepareFilterText() override {
            if (!GetFilter().empty()) throw EDatabaseError("no filter here");
        }
    };
    TNoFilter plain(nullptr);
    plain.GetFieldDefs()->Add("ID", ftInteger);
    plain.CreateDataSet();
    plain.AppendRecord({1});
    TDataSource source(nullptr);
    source.SetDataSet(&plain);
    TTestDBController c;
    const Integer id = c.AddFieldItem("ID");
    c.SetDataSource(&source);
    TqzDBDataFilterCriteria* own = c.GetDBFilter();
    // Turned on before any condition, so the text reaches the data set at EndUpdate.
    own->SetAutoDataSetFilter(true);
    own->BeginUpdate();
    own->AddCondition(own->GetRoot(), c.GetItemField(id), fokEqual, 1);
    own->SetActive(true);
    // The data set's error propagates out of EndUpdate, where the text is applied.
    EXPECT_THROW(own->EndUpdate(), EDatabaseError);
    EXPECT_FALSE(plain.ControlsDisabled());
    // The controller keeps its one record after the failure.
    EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST(DBDataFilterCriteriaTest, AssignCopiesTheDataSetSettings) {
    TTestDBController a;
    TTestDBController b;
    TqzDBDataFilterCriteria* source = a.GetDBFilter();
    source->SetAutoDataSetFilter(true);
    source->SetIgnoreOrigin(false);
    struct TWatch {
        void BeforeChange(TObject*, TDataSet*, const String&) {}
    } watch;
    source->OnBeforeChange = TqzDBDataFilterBeforeChangeEvent(&watch, &TWatch::BeforeChange);
    TqzDBDataFilterCriteria* target = b.GetDBFilter();
    // Assign copies the settings but not OnBeforeChange.
    target->Assign(source);
    EXPECT_TRUE(target->GetAutoDataSetFilter());
    EXPECT_FALSE(target->GetIgnoreOrigin());
    // Events are copied separately by CopyEvents.
    target->CopyEvents(source);
    EXPECT_TRUE(target->OnBeforeChange.Assigned());
    // RestoreDefaults turns the data-set filter off and IgnoreOrigin back on.
    target->RestoreDefaults();
    EXPECT_FALSE(target->GetAutoDataSetFilter());
    EXPECT_TRUE(target->GetIgnoreOrigin());
}

TEST(DBDataControllerTest, AssignCopiesTheDataSetBinding) {
    TTable table(4);
    TBound source(table);
    source.Controller.SetKeyFieldNames("ID");
    // The table has no Master field; the detail key here is only a stored name.
    source.Controller.SetDetailKeyFieldNames("Master");
    source.Controller.SetMasterKeyFieldNames("ID");
    source.Controller.GetDataModeController()->SetSmartRefresh(true);
    TTestDBController target;
    target.AddFieldItem("ID");
    // Assign copies the data source too, so the target loads the table's 4 records through its own
    // ID item.
    target.Assign(&source.Controller);
    EXPECT_EQ(target.GetDataSource(), &table.Source);
    EXPECT_EQ(target.GetKeyFieldNames(), "ID");
    EXPECT_EQ(target.GetDetailKeyFieldNames(), "Master");
    EXPECT_EQ(target.GetMasterKeyFieldNames(), "ID");
    // With a master key name present, the detail key name takes effect.
    EXPECT_EQ(target.EffectiveDetailKeyFieldNames(), "Master");
    EXPECT_TRUE(target.GetDataModeController()->GetSmartRefresh());
    EXPECT_EQ(target.GetRecordCount(), 4);

    // Detail key names without master key names are no detail key at all.
    target.SetMasterKeyFieldNames("");
    EXPECT_EQ(target.EffectiveDetailKeyFieldNames(), "");
}

TEST(DBDataMasterDetailTest, ScrollingThePatternsDataSetMovesTheMaster) {
    TMasterDetail md(false);
    EXPECT_EQ(md.Master.GetFocusedRecordIndex(), 0);
    ASSERT_TRUE(md.Lines.Locate("Master;Line", VarArrayOf({Variant(3), Variant(32)}), TLocateOptions()));
    EXPECT_EQ(md.Masters.FieldByName("ID")->GetAsInteger(), 3);
    // The master follows to master 3, record 2, and makes relation 0 its active relation.
    EXPECT_EQ(md.Master.GetFocusedRecordIndex(), 2);
    EXPECT_EQ(md.Master.ActiveRelationOf(2), 0);
    // The first line belongs to master 1, so the master's focus returns to record 0.
    md.Lines.First();
    EXPECT_EQ(md.Master.GetFocusedRecordIndex(), 0);
}

// ---- Edge cases ----------------------------------------------------------------------------------

TEST(DBDataFieldTest, UpdateFromAnUnchangedFieldChangesNothing) {
    TTable table(3);
    TBound bound(table);
    struct TWatch {
        void Handle(TqzUpdateControlInfo*) { ++Notices; }
        int Notices = 0;
    } watch;
    // Counts every control update the controller raises.
    bound.Controller.UpdateControlHandler = TqzUpdateControlEvent(&watch, &TWatch::Handle);
    auto* field = static_cast<TqzDBDataField*>(bound.Controller.GetItemField(bound.Name));
    TqzValueDef* def = field->GetValueDef();
    // The data field is bound to this very field already, so nothing about it changes.
    field->UpdateFromField(table.DataSet.FindField("Name"));
    // The same value definition object shows the storage was kept rather than rebuilt.
    EXPECT_EQ(field->GetValueDef(), def); // the storage was not rebuilt
    EXPECT_EQ(watch.Notices, 0);
    EXPECT_EQ(bound.Controller.GetValue(1, bound.Name), Variant("N2"));
}

TEST(DBDataFieldTest, ARelationWithoutKeyLinkHasUnassignedMasterKeys) {
    TTable table(2);
    TBound bound(table);
    TTestItem level;
    // Created without detail or master key names.
    auto* relation = new TqzDBDataRelation(bound.Controller.GetRelations(), &level);
    EXPECT_FALSE(relation->HasKeyLink());
    const Variant keys = relation->MasterKeyValuesOf(0);
    // Without a key link the master key value is Unassigned, which is distinct from Null.
    EXPECT_TRUE(VarIsEmpty(keys));
    EXPECT_FALSE(VarIsNull(keys));
}

TEST(DBDataControllerTest, ANewRecordWithOnlyAssignedValuesIsCancelledInsteadOfPosted) {
    TTable table(3);
    TBound bound(table);
    TqzDBDataProvider* provider = bound.Controller.GetDBProvider();
    // While the link is active, bookmark comparison is the data set's own.
    EXPECT_EQ(provider->CompareBookmarks("a", "b"), table.DataSet.CompareBookmarks("a", "b"));
    table.DataSet.Append();
    // The only value of the new record is one the controller assigned.
    provider->SetNewRecordFieldValue(0, bound.Controller.GetItemField(bound.ID), 42);
    // The appended record holds no user change, so it is cancelled rather than posted, and the
    // count stays 3.
    bound.Controller.PrepareDetailChange();
    EXPECT_EQ(table.DataSet.GetState(), dsBrowse);
    EXPECT_EQ(table.DataSet.GetRecordCount(), 3);
    EXPECT_EQ(bound.Controller.GetRecordCount(), 3);

    // Without an active link bookmarks do not compare.
    bound.Controller.SetDataSource(nullptr);
    // Without an active link even a bookmark compared with itself gives -1.
    EXPECT_EQ(provider->CompareBookmarks(table.DataSet.GetBookmark(), table.DataSet.GetBookmark()), -1);
}

TEST(DBDataSelectionTest, InvalidBookmarksAndTheAnchor) {
    TTable table(30);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    c.MultiSelect = true;
    c.GetDataModeController()->SetGridMode(true);
    // Grid mode is on but all 30 rows fit in the default window.
    EXPECT_EQ(c.GetRecordCount(), 30); // the default window of 100 holds them all
    // Anchor at row 3, ID 4.
    c.SetSelectionAnchor(3);
    EXPECT_TRUE(c.IsSelectionAnchorSet());
    // The anchor is set yet has no row index.
    EXPECT_EQ(c.GetSelectionAnchorRowIndex(), -1);
    // Rows 3 to 6 give four selected bookmarks.
    c.SelectFromAnchor(6, false);
    TqzDBDataSelection* selection = c.GetDBSelection();
    ASSERT_EQ(selection->GetBookmarks()->GetCount(), 4);
    EXPECT_EQ(c.GetSelectedRowIndex(0), 3);
    // A selected row's key is its bookmark string.
    EXPECT_EQ(c.GetSelectedRowKey(3), Variant(selection->GetBookmarks()->GetStrings(0)));

    // A deleted row's bookmark is dropped and the count follows.
    table.DataSet.DisableControls();
    table.DataSet.First();
    // From the first row this lands on ID 5, row 4, one of the selected rows.
    table.DataSet.MoveBy(4);
    table.DataSet.Delete();
    table.DataSet.EnableControls();
    // The deleted row's bookmark is dropped from the selection.
    EXPECT_EQ(selection->GetBookmarks()->GetCount(), 3);
    EXPECT_EQ(c.GetSelectedCount(), 3);

    // Removing the anchor's entry clears the anchor.
    selection->RemoveEntry(0);
    EXPECT_FALSE(c.IsSelectionAnchorSet());
    EXPECT_EQ(selection->GetBookmarks()->GetCount(), 2);
}

TEST(DBDataSelectionTest, ForEachRowOverAllRowsInGridModeEndsAtTheEnd) {
    TTable table(250);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // Grid mode with the default 100-row window over 250 rows.
    c.GetDataModeController()->SetGridMode(true);
    struct TCount {
        // Increments the int counter passed through the opaque data pointer.
        static void Visit(void* data, Integer, const TqzDataRowInfo&) { ++*static_cast<int*>(data); }
    };
    EXPECT_EQ(c.GetRecordCount(), 100); // the default window
    int visits = 0;
    // false asks for all rows, not only selected ones; the walk covers every data-set record, not
    // just the window.
    c.ForEachRow(false, &TCount::Visit, &visits);
    EXPECT_EQ(visits, 250);
    // The walk leaves the data set past its last record.
    EXPECT_TRUE(table.DataSet.Eof());
}

TEST(DBDataControllerTest, EditingThroughTheControllersOwnOperations) {
    TTable table(200);
    TBound bound(table);
    TTestDBController& c = bound.Controller;

    // Append, fill and post.
    c.AppendNewRecord();
    ASSERT_EQ(table.DataSet.GetState(), dsInsert);
    EXPECT_TRUE(c.SetEditingValue(bound.ID, 201));
    // The value is given with edit value index 1; both calls report success.
    EXPECT_TRUE(c.SetEditingValue(bound.Name, "appended", 1));
    EXPECT_EQ(c.GetEditingValue(bound.Name), Variant("appended"));
    // The new record, ID 201, becomes record 200 and is focused.
    c.PostEditing();
    ASSERT_EQ(c.GetRecordCount(), 201);
    EXPECT_EQ(table.DataSet.GetRecordCount(), 201);
    EXPECT_EQ(c.GetValue(c.GetFocusedRecordIndex(), bound.Name), Variant("appended"));

    // Edit a value of another row, then cancel it.
    c.FocusRow(7);
    // Setting a value on a browsing record puts the data set into edit by itself.
    EXPECT_TRUE(c.SetEditingValue(bound.Name, "typed"));
    EXPECT_EQ(table.DataSet.GetState(), dsEdit);
    EXPECT_EQ(c.GetValue(7, bound.Name), Variant("typed"));
    // Cancel restores both the controller's copy and the data set's field.
    c.Cancel();
    EXPECT_EQ(table.DataSet.GetState(), dsBrowse);
    EXPECT_EQ(c.GetValue(7, bound.Name), Variant("N8"));
    EXPECT_EQ(table.DataSet.FieldByName("Name")->GetAsString(), "N8");

    // Edit and post.
    c.EditRecord();
    c.SetEditingValue(bound.Amount, 99.5);
    c.PostEditing();
    EXPECT_DOUBLE_EQ(table.DataSet.FieldByName("Amount")->GetAsFloat(), 99.5);
    EXPECT_DOUBLE_EQ(c.GetValue(7, bound.Amount).AsDouble(), 99.5);

    // Insert before the focused row.
    c.InsertNewRecord();
    c.SetEditingValue(bound.ID, 500);
    c.PostEditing();
    EXPECT_EQ(c.GetRecordCount(), 202);
    EXPECT_EQ(c.GetValue(7, bound.ID).AsInteger(), 500);

    // Delete the focused row.
    c.FocusRow(0);
    // Deleting record 0 removes ID 1; ID 2 becomes record 0 and keeps the focus.
    c.DeleteFocused();
    EXPECT_EQ(c.GetRecordCount(), 201);
    EXPECT_EQ(table.DataSet.GetRecordCount(), 201);
    EXPECT_EQ(c.GetValue(0, bound.ID).AsInteger(), 2);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
}

TEST(DBDataControllerTest, DeletingKeepsTheDataSetAndTheFocusTogether) {
    struct TCase {
        // Deletion by position, by key, or by key with smart refresh, on an inner or the last row.
        const char* Name;
        bool Key;
        bool Smart;
        Integer Row;
    };
    const TCase cases[] = {
        {"by position", false, false, 3}, {"by key", true, false, 3},    {"smart refresh", true, true, 3},
        {"last by position", false, false, 9}, {"last by key", true, false, 9}, {"last, smart refresh", true, true, 9},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TTable table(10);
        TBound bound(table);
        TTestDBController& c = bound.Controller;
        if (t.Key) c.SetKeyFieldNames("ID");
        c.GetDataModeController()->SetSmartRefresh(t.Smart);
        c.FocusRow(t.Row);
        c.DeleteFocused();
        ASSERT_EQ(c.GetRecordCount(), 9);
        const Integer focused = c.GetFocusedRecordIndex();
        ASSERT_GE(focused, 0);
        // The focused record and the data set's cursor must be the same record.
        EXPECT_EQ(c.GetValue(focused, bound.ID), table.DataSet.FieldByName("ID")->GetValue());
        // Deleting record 3 (ID 4) leaves the cursor on ID 5, Row + 2; deleting the last record
        // (ID 10) leaves it on ID 9.
        EXPECT_EQ(table.DataSet.FieldByName("ID")->GetAsInteger(), t.Row == 9 ? 9 : t.Row + 2);
    }
}

TEST(DBDataControllerTest, TheDataSetDeletesUnderAnExpandedGroup) {
    TTable table(3);
    TBound bound(table);
    TTestDBController& c = bound.Controller;
    // Groups by Name; each of the three names is its own group.
    c.ChangeItemGroupIndex(bound.Name, 0);
    TqzCustomDataControllerInfo* info = c.GetInfo();
    // Describes the visible rows: group rows are prefixed "g", and each row shows its position.
    auto rows = [&] {
        std::string s;
        for (Integer row = 0; row < info->GetRowCount(); ++row) {
            const TqzDataRowInfo ri = info->GetRowInfo(row);
            s += (s.empty() ? "" : ",") + std::string(ri.Level == 0 ? "g" : "") + std::to_string(ri.Position);
        }
        return s;
    };
    info->GetGroups()->MakeGroupVisible(2, true); // N3
    // Rebuilds the rows so the expanded group shows its record.
    c.Refresh();
    ASSERT_EQ(rows(), "g0,g1,g2,2");
    table.DataSet.First();
    String raised;
    // The message is kept instead of failing at once, so a failure shows what was raised.
    try {
        table.DataSet.Delete();
    } catch (const Exception& e) {
        raised = e.Message;
    }
    EXPECT_EQ(raised, "");
    // With N1 gone, two groups remain and N3's expanded record moves to position 1.
    EXPECT_EQ(rows(), "g0,g1,1");
    EXPECT_EQ(table.DataSet.GetRecordCount(), 2);
}

// ---- Summary item --------------------------------------------------------------------------------

TEST(DBDataSummaryItemTest, TheFieldIsNamedByItsDataSetFieldName) {
    TTable table(10);
    // Marks Amount as currency through RTTI, before any controller binds.
    SetOrdProp(table.DataSet.FieldByName("Amount"), "Currency", 1);
    TTestDBController c;
    // Only ID is an item; Amount is reached through the summary item's field name alone.
    c.AddFieldItem("ID");
    c.SetDataSource(&table.Source);
    TqzDataSummaryItems* footer = c.GetSummary()->GetFooterSummaryItems();
    // The dynamic_cast confirms that footer items of this controller are DB summary items.
    auto* item = dynamic_cast<TqzDBDataSummaryItem*>(footer->AddItem());
    ASSERT_NE(item, nullptr);
    item->SetKind(skSum);
    item->SetFieldName("Amount");
    ASSERT_NE(item->GetDataField(), nullptr);
    // The item's field is the data field created for its name.
    EXPECT_EQ(item->ItemField(), item->GetDataField());
    EXPECT_DOUBLE_EQ(c.GetSummary()->GetFooterSummaryValue(0).AsDouble(), 82.5); // 1.5 * (1 + ... + 10)
    // The sum counts as currency because its field is a currency field.
    EXPECT_TRUE(item->IsCurrencyValueType(varDouble));

    // A summary of a field without currency is not shown as currency.
    auto* count = dynamic_cast<TqzDBDataSummaryItem*>(footer->AddItem());
    count->SetKind(skMax);
    count->SetFieldName("ID");
    // The maximum of IDs 1 to 10 is 10.
    EXPECT_EQ(c.GetSummary()->GetFooterSummaryValue(1).AsInteger(), 10);
    EXPECT_FALSE(count->IsCurrencyValueType(varInteger));

    // Assigned, the name comes along; an empty name frees the data field.
    auto* copy = dynamic_cast<TqzDBDataSummaryItem*>(footer->AddItem());
    // Assign carries the field name, and with it a data field of its own.
    copy->Assign(item);
    EXPECT_EQ(copy->GetFieldName(), "Amount");
    EXPECT_NE(copy->GetDataField(), nullptr);
    // An empty name frees that data field.
    copy->SetFieldName("");
    EXPECT_EQ(copy->GetDataField(), nullptr);
    EXPECT_EQ(copy->ItemField(), nullptr);
}

TEST(DBDataControllerTest, AnInsertInTheDataSetThroughTheNewItemRowWithSmartRefresh) {
    TTable table(5);
    TCountingController c;
    // Enabled before binding.
    c.NewItemRowEnabled = true;
    const Integer id = c.AddFieldItem("ID");
    const Integer name = c.AddFieldItem("Name");
    c.SetKeyFieldNames("ID");
    c.GetDataModeController()->SetSmartRefresh(true);
    c.SetDataSource(&table.Source);
    ASSERT_EQ(c.GetRecordCount(), 5);
    table.DataSet.Append();
    // An append in the data set puts the controller's focus on its new item row.
    EXPECT_TRUE(c.IsNewItemRowFocused());
    table.DataSet.FieldByName("ID")->SetAsInteger(6);
    table.DataSet.FieldByName("Name")->SetAsString("six");
    // Reset after the typing, so only what the post reads is counted.
    c.Reads = 0;
    table.DataSet.Post();
    ASSERT_EQ(c.GetRecordCount(), 6);
    EXPECT_EQ(c.GetValue(5, id).AsInteger(), 6);
    EXPECT_EQ(c.GetValue(5, name), Variant("six"));
    // Under five reads, so the five existing records were not all read again.
    EXPECT_LT(c.Reads, 5); // the new record alone was read
}

TEST(DBDataMasterDetailTest, WhetherAMasterRecordHasDetailRows) {
    TMasterDetail md(false);
    // Master 4 is added and has no lines in the query.
    md.Masters.AppendRecord({4});
    ASSERT_EQ(md.Master.GetRecordCount(), 4);
    TqzCustomDataProvider* provider = md.Master.GetProvider();
    // Record indices 0 and 2 are masters 1 and 3, both with lines.
    EXPECT_TRUE(provider->DetailHasData(0, 0));
    EXPECT_TRUE(provider->DetailHasData(2, 0));
    EXPECT_FALSE(provider->DetailHasData(3, 0)); // master 4 has no lines
    // Checking for detail rows leaves the line query's controls enabled.
    EXPECT_FALSE(md.Lines.ControlsDisabled());

    // The application may answer instead.
    struct TAnswer {
        // Answers yes only for master key 4 and records the detail key names it was given.
        void HasChildren(TqzDBDataController*, Integer, bool& has, const Variant& keys, const String& names, Integer) {
            has = keys.AsInteger() == 4;
            Names = names;
        }
        String Names;
    } answer;
    md.Master.OnDetailHasChildren = TqzDBDataDetailHasChildrenEvent(&answer, &TAnswer::HasChildren);
    // The handler's answer replaces the data-set check: master 4 now has rows and master 1 has
    // none.
    EXPECT_TRUE(provider->DetailHasData(3, 0));
    EXPECT_FALSE(provider->DetailHasData(0, 0));
    EXPECT_EQ(answer.Names, "Master");
}

TEST(DBDataFilterCriteriaTest, DateConditionsMeanTheSameToTheDataSet) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    // The clock stands still at 10:30 on a Friday.
    struct TManualDay {
        // Saves the clock's mode, then fixes it at the given day.
        explicit TManualDay(TDateTime day) : OldMode(ClockGetMode()) {
            ClockSetMode(TClockMode::Manual);
            // The day is shifted by a fixed offset, scaled by 86,400 s * 1e6 microseconds per day,
            // and 10.5 hours are added.
            ClockSetLocalMicros(Int64((day - 25569.0) * 86400.0 * 1e6 + 10.5 * 3600.0 * 1e6));
        }
        // Restores the clock's previous mode.
        ~TManualDay() { ClockSetMode(OldMode); }
        TClockMode OldMode;
    };
    const TDateTime today = EncodeDate(2026, 12, 11);
    TManualDay clock(today);
    const TqzFilterOperatorKind kinds[] = {fokYesterday, fokToday, fokThisWeek, fokLastMonth, fokThisYear};
    for (TqzFilterOperatorKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        TMemDataSet dataSet(nullptr);
        dataSet.GetFieldDefs()->Add("ID", ftInteger);
        dataSet.GetFieldDefs()->Add("Day", ftDateTime);
        dataSet.CreateDataSet();
        // Day offsets around today: -0.25 is 18:00 the day before, 0.5 is noon today, and the
        // whole-day offsets reach into earlier and later weeks, months and years.
        const double offsets[] = {-400, -40, -20, -6, -1, -0.25, 0, 0.5, 1, 3, 30};
        Integer id = 0;
        for (double offset : offsets) dataSet.AppendRecord({++id, VarFromDateTime(today + offset)});
        // One record with a null Day.
        dataSet.AppendRecord({++id, Null()});
        dataSet.First();
        TDataSource source(nullptr);
        source.SetDataSet(&dataSet);
        TTestDBController c;
        const Integer idItem = c.AddFieldItem("ID");
        const Integer day = c.AddFieldItem("Day");
        c.SetDataSource(&source);
        TqzDBDataFilterCriteria* filter = c.GetDBFilter();
        filter->BeginUpdate();
        // Date operators take no value; the range comes from the fixed clock.
        filter->AddCondition(filter->GetRoot(), c.GetItemField(day), kind, Null());
        filter->SetActive(true);
        filter->EndUpdate();
        const std::vector<Integer> own = RowIDs(c, idItem);
        EXPECT_FALSE(own.empty());
        filter->SetAutoDataSetFilter(true);
        EXPECT_TRUE(dataSet.GetFiltered());
        EXPECT_EQ(RowIDs(c, idItem), own) << dataSet.GetFilter();
    }
}

TEST(DBDataMasterDetailTest, AnInsertThroughOneDetailIsNotTakenUpByAnother) {
    TMasterDetail md(false);
    TqzDBDataController* second = md.Detail(1);
    TqzDBDataController* third = md.Detail(2);
    second->AppendNewRecord();
    ASSERT_EQ(md.Lines.GetState(), dsInsert);
    // Only the appending detail treats the new line as its edit record.
    EXPECT_NE(second->GetDBProvider()->GetEditRecordIndex(), qzNoRecord);
    EXPECT_EQ(third->GetDBProvider()->GetEditRecordIndex(), qzNoRecord);
    // The new line gets its master's key, which alone does not make it modified.
    EXPECT_EQ(md.Lines.FieldByName("Master")->GetAsInteger(), 2);
    EXPECT_FALSE(second->GetDBProvider()->IsDataSetModified());
    // The new line holds only its assigned key, so it is cancelled and the query keeps its 6 rows.
    second->PrepareDetailChange();
    EXPECT_EQ(md.Lines.GetState(), dsBrowse);
    EXPECT_EQ(md.Lines.GetRecordCount(), 6);
    EXPECT_EQ(Values(second, 1), (std::vector<Integer>{21, 22}));
    EXPECT_EQ(Values(third, 1), (std::vector<Integer>{31, 32, 33}));
}

TEST(DBDataControllerTest, TheDataSetAndItsSourceMayGoFirst) {
    TTestDBController c;
    const Integer name = c.AddFieldItem("Name");
    // The key is named before any data source exists.
    c.SetKeyFieldNames("ID");
    {
        TTable table(5);
        // The table lives only inside this block.
        c.SetDataSource(&table.Source);
        ASSERT_EQ(c.GetRecordCount(), 5);
        ASSERT_NE(c.GetItemDataSetField(name), nullptr);
    }
    // Destroying the data set and its source unbinds the controller completely: no source, no
    // fields, no records.
    EXPECT_EQ(c.GetDataSource(), nullptr);
    EXPECT_EQ(c.GetItemDataSetField(name), nullptr);
    EXPECT_EQ(c.GetKeyField()->GetField(), nullptr);
    EXPECT_EQ(c.GetRecordCount(), 0);
    TTable again(2);
    // Binding a new table works after that and reloads.
    c.SetDataSource(&again.Source);
    EXPECT_EQ(c.GetRecordCount(), 2);
    EXPECT_EQ(c.GetValue(1, name), Variant("N2"));
    // Unbinds before again is destroyed; it is declared after c, so it goes first.
    c.SetDataSource(nullptr);
}

TEST(DBDataMasterDetailTest, CancellingAnAppendLeavesTheDetailOnItsMastersLastLine) {
    TMasterDetail md(false);
    TqzDBDataController* second = md.Detail(1);
    second->FocusRow(1);
    ASSERT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 22);
    second->FocusRow(0);
    ASSERT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 21);
    second->AppendNewRecord();
    ASSERT_EQ(md.Lines.GetState(), dsInsert);
    // Cancelling the append leaves the query on master 2's last line, 22, with the detail's focus
    // on record 1.
    second->Cancel();
    EXPECT_EQ(md.Lines.GetState(), dsBrowse);
    EXPECT_EQ(md.Lines.FieldByName("Line")->GetAsInteger(), 22);
    EXPECT_EQ(Values(second, 1), (std::vector<Integer>{21, 22}));
    EXPECT_EQ(second->GetFocusedRecordIndex(), 1);
}

TEST(DBDataModeControllerTest, GridModeWhileGroupedOrAsAPatternIsStoredOnly) {
    struct TCount : TTestDBController {
        // Counts structure updates, so a test can show that a stored-only grid mode request
        // changed nothing.
        void StructureChangedUpdate() override {
            ++Updates;
            TTestDBController::StructureChangedUpdate();
        }
        int Updates = 0;
    };
    TTable table(20);
    TCount grouped;
    const Integer id = grouped.AddFieldItem("ID");
    grouped.SetDataSource(&table.Source);
    grouped.ChangeItemGroupIndex(id, 0);
    grouped.Updates = 0;
    // Requested while grouped: the setting is stored, but the provider stays out of grid mode with
    // all 20 records and no structure update.
    grouped.GetDataModeController()->SetGridMode(true);
    EXPECT_TRUE(grouped.GetDataModeController()->GetGridMode());
    EXPECT_FALSE(grouped.GetDBProvider()->IsGridMode());
    EXPECT_EQ(grouped.Updates, 0);
    EXPECT_EQ(grouped.GetRecordCount(), 20);
    // Ungrouped, the window is taken.
    grouped.ChangeItemGroupIndex(id, -1);
    EXPECT_TRUE(grouped.GetDBProvider()->IsGridMode());
    EXPECT_GE(grouped.Updates, 1);

    TCount pattern;
    pattern.AddFieldItem("ID");
    // Pattern mode set before binding.
    pattern.SetPatternMode(true);
    pattern.SetDataSource(&table.Source);
    pattern.Updates = 0;
    // A pattern controller also only stores the grid mode request.
    pattern.GetDataModeController()->SetGridMode(true);
    EXPECT_FALSE(pattern.GetDBProvider()->IsGridMode());
    EXPECT_EQ(pattern.Updates, 0);
}

// ---- Loading and actions -------------------------------------------------------------------------

namespace {

// An owner being read from a stream until Finish.
struct TLoadingOwner {
    // The owner stays in csLoading until Finish.
    TLoadingOwner() { Owner.IncludeComponentState(csLoading); }
    void Finish() { Owner.ExcludeComponentState(csLoading); }
    TComponent Owner{nullptr};
};

// An action for an open data set's source, as the data-set navigation actions are.
class TOpenSourceAction : public TBasicAction {
public:
    using TBasicAction::TBasicAction;
    // Takes only a data source whose data set exists and is active.
    bool HandlesTarget(TObject* target) override {
        auto* source = dynamic_cast<TDataSource*>(target);
        return source && source->GetDataSet() && source->GetDataSet()->GetActive();
    }
    void ExecuteTarget(TObject* target) override { Executed = target; }
    void UpdateTarget(TObject* target) override { Updated = target; }
    TObject* Executed = nullptr;
    TObject* Updated = nullptr;
};

// Opens the (emptied) in-memory data set again with four rows.
void Refill(TMemDataSet& dataSet) {
    // Reopens the data set and appends IDs 1 to 4, then rewinds.
    dataSet.Open();
    for (Integer id = 1; id <= 4; ++id) dataSet.AppendRecord({id, "N" + IntToStr(id), 0.0});
    dataSet.First();
}

} // namespace

// While the owner loads, the data link's activation waits; the controller's Loaded applies the
// link's final state once, loading the records a single time.
TEST(DBDataControllerTest, AnActivationWhileTheOwnerLoadsWaitsForLoaded) {
    struct TCase {
        const char* Name;
        bool OpenWhenBound;
        // What happens to the data set while the owner is loading.
        void (*WhileLoading)(TMemDataSet&);
        Integer Records;
        bool Active;
        Integer Focused = 0;
    };
    const TCase cases[] = {
        {"bound to an open data set", true, [](TMemDataSet&) {}, 10, true},
        {"scrolled while loading", true, [](TMemDataSet& d) { d.MoveBy(3); }, 10, true, 3},
        {"opened while loading", false, [](TMemDataSet& d) { Refill(d); }, 4, true},
        {"closed again while loading", true, [](TMemDataSet& d) { d.Close(); }, 0, false, -1},
        {"closed and opened while loading", true,
         [](TMemDataSet& d) {
             d.Close();
             Refill(d);
         },
         4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTable table(10);
        // Only the "opened while loading" case starts from a closed data set.
        if (!c.OpenWhenBound) table.DataSet.Close();
        TLoadingOwner loading;
        // Owned by the loading owner, so binding during loading only marks the activation as
        // pending.
        TCountingController controller(&loading.Owner);
        controller.AddFieldItem("ID");
        controller.SetDataSource(&table.Source);
        c.WhileLoading(table.DataSet);
        EXPECT_TRUE(controller.ActivationPending);
        EXPECT_FALSE(controller.GetActive());
        EXPECT_EQ(controller.GetRecordCount(), 0);
        // Nothing is read before Loaded, whatever the data set does meanwhile.
        EXPECT_EQ(controller.Reads, 0);

        loading.Finish();
        // Loaded applies only the link's final state, so each case reads its records once.
        controller.Loaded();
        EXPECT_FALSE(controller.ActivationPending);
        EXPECT_EQ(controller.GetActive(), c.Active);
        EXPECT_EQ(controller.GetRecordCount(), c.Records);
        EXPECT_EQ(controller.Reads, c.Records) << "the records are read once";
        // Traced: "scrolled while loading" ends focused on record 3; "closed again" ends inactive
        // with no focus, -1.
        EXPECT_EQ(controller.GetFocusedRecordIndex(), c.Focused);
    }
}

// Without a loading owner the activation runs at once; after loading, the link is followed
// directly again.
TEST(DBDataControllerTest, TheLinkIsFollowedDirectlyOutsideLoading) {
    TTable table(5);
    TLoadingOwner loading;
    TTestDBController controller(&loading.Owner);
    controller.AddFieldItem("ID");
    // The owner finishes loading and Loaded runs before any binding.
    loading.Finish();
    controller.Loaded();
    // Bound after loading, the link is followed at once.
    controller.SetDataSource(&table.Source);
    EXPECT_FALSE(controller.ActivationPending);
    EXPECT_EQ(controller.GetRecordCount(), 5);
    table.DataSet.Close();
    // Closing the data set deactivates the controller directly.
    EXPECT_FALSE(controller.GetActive());
    EXPECT_EQ(controller.GetRecordCount(), 0);
}

// Actions the controller does not take itself go to its data link, which hands them the data
// source when they handle it.
TEST(DBDataControllerTest, ActionsGoThroughTheDataLink) {
    TTable table(3);
    TBound bound(table);
    TOpenSourceAction action(nullptr);
    // The data link gives the action its data source.
    EXPECT_TRUE(bound.Controller.ExecuteAction(&action));
    EXPECT_TRUE(bound.Controller.UpdateAction(&action));
    EXPECT_EQ(action.Executed, &table.Source);
    EXPECT_EQ(action.Updated, &table.Source);

    TOpenSourceAction declined(nullptr);
    // A closed data set makes the action decline the data source.
    table.DataSet.Close();
    EXPECT_FALSE(bound.Controller.ExecuteAction(&declined));
    EXPECT_FALSE(bound.Controller.UpdateAction(&declined));
    EXPECT_EQ(declined.Executed, nullptr);
    EXPECT_EQ(declined.Updated, nullptr);

    TObject notAnAction;
    // An object that is not an action is not taken.
    EXPECT_FALSE(bound.Controller.ExecuteAction(&notAnAction));
    TTestDBController unbound;
    table.DataSet.Open();
    // The data set is active again, but this controller has no source to offer.
    EXPECT_FALSE(unbound.ExecuteAction(&action)) << "no data source";
}

// ---- Published properties --------------------------------------------------------------------------

namespace {

std::vector<String> PublishedNames(TClass cls) {
    std::vector<String> names;
    // Properties are collected in the order the class reports them, so the tests compare that
    // order exactly.
    for (PPropInfo p : GetPropList(cls)) names.push_back(p->Name);
    return names;
}

// Carries a controller's mode settings and summary in a component stream.
class TPartsHolder : public TComponent {
    KOV_CLASS(TPartsHolder, TComponent)
public:
    explicit TPartsHolder(TComponent* owner = nullptr) : TComponent(owner) {}
    // Reads through Controller, which must be set before the holder is written or read.
    TqzDBDataModeController* GetMode() const { return Controller->GetDataModeController(); }
    // Copies into the controller's existing mode controller rather than replacing it.
    void SetMode(TqzDBDataModeController* value) { GetMode()->Assign(value); }
    TqzDataSummary* GetSummary() const { return Controller->GetSummary(); }
    void SetSummary(TqzDataSummary* value) { GetSummary()->Assign(value); }
    TTestDBController* Controller = nullptr;
};

} // namespace

// Publishes Mode and Summary, so the component writer and reader visit both.
KOV_PUBLISHED(TPartsHolder) {
    Property("Mode", &TPartsHolder::GetMode, &TPartsHolder::SetMode);
    Property("Summary", &TPartsHolder::GetSummary, &TPartsHolder::SetSummary);
}

TEST(DBDataPublishedTest, TheDataSetClassesPublishTheirSettings) {
    // The exact names and order are compared, so any added, removed or reordered property changes
    // the expected list.
    EXPECT_EQ(PublishedNames(TqzDBDataFilterCriteria::StaticClass()),
              (std::vector<String>{"MaxValueListCount", "Options", "PercentWildcard", "UnderscoreWildcard", "OnChanged",
                                   "Active", "OnGetValueList", "DateTimeFormat", "TranslateBetween", "TranslateIn",
                                   "SupportedLike", "AutoDataSetFilter", "IgnoreOrigin", "OnBeforeChange",
                                   "OnFormatFilterTextValue"}));
    EXPECT_EQ(PublishedNames(TqzDBDataModeController::StaticClass()),
              (std::vector<String>{"DetailInSQLMode", "GridMode", "GridModeBufferCount", "SmartRefresh", "SyncMode",
                                   "OnDetailFirst", "OnDetailIsCurrentQuery"}));
    EXPECT_EQ(PublishedNames(TqzDBDataSummaryItem::StaticClass()),
              (std::vector<String>{"Format", "Kind", "Position", "OnGetText", "FieldName"}));

    // The filter's settings travel in a component stream.
    TTable table(3);
    TBound source(table);
    TqzDBDataFilterCriteria* filter = source.Controller.GetDBFilter();
    filter->SetDateTimeFormat("yyyy-mm-dd");
    filter->SetTranslateBetween(true);
    filter->SetTranslateIn(true);
    filter->SetSupportedLike(false);
    filter->SetIgnoreOrigin(false);
    filter->SetAutoDataSetFilter(true);
    // Active is written along with the other settings and read back below.
    filter->SetActive(true);
    TMemoryStream filterStream;
    filter->WriteToComponentStream(&filterStream);
    TTestDBController target;
    TqzDBDataFilterCriteria* read = target.GetDBFilter();
    // Rewound, so the reader starts where the writer began.
    filterStream.Seek(0, soBeginning);
    read->ReadFromComponentStream(&filterStream);
    EXPECT_EQ(read->GetDateTimeFormat(), "yyyy-mm-dd");
    EXPECT_TRUE(read->GetTranslateBetween());
    EXPECT_TRUE(read->GetTranslateIn());
    EXPECT_FALSE(read->GetSupportedLike());
    EXPECT_FALSE(read->GetIgnoreOrigin());
    EXPECT_TRUE(read->GetAutoDataSetFilter());
    EXPECT_TRUE(read->GetActive());

    // So do the mode settings and a summary item's field name.
    TTestDBController modes;
    TqzDBDataModeController* mode = modes.GetDataModeController();
    mode->DetailInSQLMode = true;
    mode->SetGridMode(true);
    mode->SetGridModeBufferCount(7);
    mode->SetSmartRefresh(true);
    mode->SetSyncMode(false);
    auto* item = dynamic_cast<TqzDBDataSummaryItem*>(modes.GetSummary()->GetFooterSummaryItems()->AddItem());
    ASSERT_NE(item, nullptr);
    item->SetFieldName("Amount");
    // The holder writes the mode settings and summary of modes.
    TPartsHolder holder;
    holder.Controller = &modes;
    TMemoryStream stream;
    {
        // Scoped, so the writer is destroyed and its buffer written out before the stream is
        // rewound.
        TWriter writer(&stream);
        writer.WriteRootComponent(&holder);
    }
    TTestDBController copy;
    TPartsHolder copyHolder;
    copyHolder.Controller = &copy;
    stream.Seek(0, soBeginning);
    {
        // Reads into copyHolder, whose setters assign into copy's mode controller and summary.
        TReader reader(&stream);
        reader.ReadRootComponent(&copyHolder);
    }
    TqzDBDataModeController* copied = copy.GetDataModeController();
    EXPECT_TRUE(copied->DetailInSQLMode);
    EXPECT_TRUE(copied->GetGridMode());
    EXPECT_EQ(copied->GetGridModeBufferCount(), 7);
    EXPECT_TRUE(copied->GetSmartRefresh());
    EXPECT_FALSE(copied->GetSyncMode());
    // The summary comes back with exactly its one footer item.
    ASSERT_EQ(copy.GetSummary()->GetFooterSummaryItems()->GetCount(), 1);
    auto* copiedItem = dynamic_cast<TqzDBDataSummaryItem*>(copy.GetSummary()->GetFooterSummaryItems()->GetItems(0));
    ASSERT_NE(copiedItem, nullptr);
    EXPECT_EQ(copiedItem->GetFieldName(), "Amount");
}
