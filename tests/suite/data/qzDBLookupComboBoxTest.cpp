// The lookup combo box over in-memory data sets: the data-set lookup grid's columns, the
// data-set editor registry, the key and list field properties, lookup-field binding and its
// errors, the grid-mode text cache, and the combo box chosen from by keys.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/MemDataSet.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"
#include "suite/data/qzDBEditRepository.h"
#include "suite/data/qzDBLookupComboBox.h"
#include "suite/data/qzEditDBRegisteredRepositoryItems.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts its locates.
class TCountingDataSet : public TMemDataSet {
public:
    using TMemDataSet::TMemDataSet;
    // Counts every call before passing it on unchanged to TMemDataSet::Locate. The grid-mode test
    // resets the count and checks that two requests for the same key reach the data set only once.
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override {
        ++Locates;
        return TMemDataSet::Locate(keyFields, keyValues, options);
    }
    // Number of Locate calls so far. Tests set it to 0 just before the lookups they measure, so
    // the rows appended in SetUp and any earlier lookups do not count.
    int Locates = 0;
};

// A data set with a master source.
class TMasteredDataSet : public TMemDataSet {
public:
    using TMemDataSet::TMemDataSet;
    // Reports Master as this data set's source. A test can then make another data source the
    // master of the editor's data set without building a real master-detail link.
    TDataSource* GetDataSource() const override { return Master; }
    // Null by default, so the data set has no master. The circular-link test points it at the
    // list's source and sets it back to null before binding the list again.
    TDataSource* Master = nullptr;
};

// SetUp builds two data sets. Channels is the list: five records with IDs 1 to 5, the first two
// UHF and the rest VHF. Memory is the editor's data: its ChannelName lookup field maps Channel
// through Channels.ID to Name. Each test then binds the combo's properties in its own order.
class DBLookupComboBox : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Channels.GetFieldDefs()->Add("ID", ftInteger);
        Channels.GetFieldDefs()->Add("Name", ftString, 10);
        Channels.GetFieldDefs()->Add("Band", ftString, 4);
        // CreateDataSet comes after the field defs and before AppendRecord; the records need the
        // data set to exist.
        Channels.CreateDataSet();
        const char* names[] = {"ALPHA", "BRAVO", "CHANNEL", "CHARLIE", "DELTA"};
        // Each record is {i + 1, names[i], band}. For example i = 2 appends {3, "CHANNEL", "VHF"},
        // and only i = 0 and 1 get "UHF".
        for (Integer i = 0; i < 5; ++i) Channels.AppendRecord({i + 1, String(names[i]), String(i < 2 ? "UHF" : "VHF")});
        // The appends leave the cursor on the last record, so First moves it back to record 1
        // before any list reads from it.
        Channels.First();
        ChannelSource.SetDataSet(&Channels);

        TFieldDefs* defs = Memory.GetFieldDefs();
        defs->Add("Slot", ftInteger);
        defs->Add("Channel", ftInteger);
        defs->Add("Price", ftFloat);
        defs->Add("Wide", ftBoolean);
        // Every def gets a field made explicitly. This lets the lookup field created next join
        // Memory's field list before CreateDataSet runs.
        for (Integer i = 0; i < defs->GetCount(); ++i) defs->GetItems(i)->CreateField(&Memory);
        // The field is owned by Memory. LookupFieldDefinesTheList deletes it early and nulls this
        // pointer to test the editor letting go of it.
        Lookup = new TStringField(&Memory);
        Lookup->SetFieldName("ChannelName");
        Lookup->SetFieldKind(fkLookup);
        Lookup->SetDataSet(&Memory);
        Lookup->SetLookupDataSet(&Channels);
        // Channel in Memory is matched against ID in Channels, and the matching record's Name
        // becomes the field's value.
        Lookup->SetKeyFields("Channel");
        Lookup->SetLookupKeyFields("ID");
        Lookup->SetLookupResultField("Name");
        Memory.CreateDataSet();
        // The one record has Channel 3, so its ChannelName resolves through ID 3 to "CHANNEL".
        Memory.AppendRecord({1, 3, 1.5, true});

        // The combo is owned by and parented to the form, and TearDown deletes it explicitly.
        Combo = new TqzLookupComboBox(Form);
        Combo->SetParent(Form);
        Combo->SetBounds(10, 10, 150, 21);
    }
    void TearDown() override {
        // The combo is deleted before TFormFixture::TearDown runs, so it goes before the fixture's
        // own cleanup.
        delete Combo;
        TFormFixture::TearDown();
    }
    TqzLookupComboBoxProperties* Props() { return Combo->GetProperties(); }
    // Sends key down, then key up, and processes messages after each. The focused control has then
    // handled the whole keystroke before the test checks its state or sends the next key.
    void Press(Word key) {
        WinInputKey(key, false, true);
        App->ProcessMessages();
        WinInputKey(key, false, false);
        App->ProcessMessages();
    }
    // Binds key ID and list Name before the source. The tests below also cover setting the source
    // first.
    void BindList() {
        Props()->SetKeyFieldNames("ID");
        Props()->SetListFieldNames("Name");
        Props()->SetListSource(&ChannelSource);
    }
    // Installs the provider carrying the field, then calls Changed so the properties re-read their
    // binding. The lookup tests show the key and list field names changing only after this.
    void BindEditorTo(TField* field) {
        Provider.AttachField(field);
        Props()->SetDefaultValuesProvider(&Provider);
        Props()->Changed();
    }

    // Dot decimal format settings held for the fixture's lifetime.
    testsupport::ScopedFormatSettings Settings{testsupport::DotSettings()};
    // Members are destroyed in reverse order of declaration. ChannelSource therefore goes before
    // Channels, the data set it points to.
    TCountingDataSet Channels{nullptr};
    TDataSource ChannelSource{nullptr};
    TMasteredDataSet Memory{nullptr};
    TStringField* Lookup = nullptr;
    TqzCustomDBEditDefaultValuesProvider Provider{nullptr};
    TqzLookupComboBox* Combo = nullptr;
};

TEST_F(DBLookupComboBox, DefaultEditorsByField) {
    // Finalize is called at the start and again at the end. The registry this test reads is then
    // not shaped by earlier tests, and it leaves none behind.
    EditDBRegisteredRepositoryItemsFinalize();
    TqzEditDBRegisteredRepositoryItems* registry = GetDBDefaultEditors();
    auto* price = static_cast<TFloatField*>(Memory.FieldByName("Price"));
    struct TCase {
        const char* Name;
        TField* Field;
        bool Currency;
        TClass ItemClass;
    };
    const TCase cases[] = {
        {"no field", nullptr, false, TqzEditRepositoryMaskItem::StaticClass()},
        {"integer", Memory.FieldByName("Slot"), false, TqzEditRepositoryMaskItem::StaticClass()},
        {"Boolean", Memory.FieldByName("Wide"), false, TqzEditRepositoryCheckBoxItem::StaticClass()},
        {"float", price, false, TqzEditRepositoryMaskItem::StaticClass()},
        {"float with currency", price, true, TqzEditRepositoryCurrencyItem::StaticClass()},
        {"lookup", Lookup, false, TqzEditRepositoryLookupComboBoxItem::StaticClass()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set for every case, so only the "float with currency" case sees true. The next case
        // resets it.
        price->SetCurrency(c.Currency);
        // The "no field" case passes nullptr and still expects the mask item.
        TqzEditRepositoryItem* item = registry->ItemForField(c.Field);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ClassType(), c.ItemClass);
    }
    // The date, time, binary, memo and graphic types have editors of their own, an item per type.
    struct TTypeCase {
        TFieldType Type;
        TClass ItemClass;
    };
    const TTypeCase types[] = {
        {ftDate, TqzEditRepositoryDateItem::StaticClass()},      {ftDateTime, TqzEditRepositoryDateItem::StaticClass()},
        {ftTimeStamp, TqzEditRepositoryDateItem::StaticClass()}, {ftTime, TqzEditRepositoryTimeItem::StaticClass()},
        {ftBytes, TqzEditRepositoryBlobItem::StaticClass()},     {ftVarBytes, TqzEditRepositoryBlobItem::StaticClass()},
        {ftBlob, TqzEditRepositoryBlobItem::StaticClass()},      {ftFmtMemo, TqzEditRepositoryBlobItem::StaticClass()},
        {ftParadoxOle, TqzEditRepositoryBlobItem::StaticClass()}, {ftDBaseOle, TqzEditRepositoryBlobItem::StaticClass()},
        {ftTypedBinary, TqzEditRepositoryBlobItem::StaticClass()}, {ftMemo, TqzEditRepositoryMemoItem::StaticClass()},
        {ftGraphic, TqzEditRepositoryImageItem::StaticClass()},
    };
    std::set<TqzEditRepositoryItem*> distinct;
    for (const TTypeCase& t : types) {
        TqzEditRepositoryItem* item = registry->ItemForFieldType(t.Type);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ClassType(), t.ItemClass) << Integer(t.Type);
        distinct.insert(item);
    }
    // The set's size equals the table's 13 entries. Types sharing a class, such as ftDate,
    // ftDateTime and ftTimeStamp, therefore still get separate item objects.
    EXPECT_EQ(distinct.size(), std::size(types));
    // A lookup field of Boolean type still gets the lookup item.
    TBooleanField flag(nullptr);
    flag.SetFieldKind(fkLookup);
    // The field kind decides before the data type: a Boolean lookup field gets the lookup item,
    // not the check box item.
    EXPECT_EQ(registry->ItemForField(&flag), registry->LookupItem());
    auto* lookupItem = static_cast<TqzEditRepositoryLookupComboBoxItem*>(registry->LookupItem());
    // Default settings of the lookup item: no grid lines, no header, and a fixed list that can
    // still be typed into.
    EXPECT_EQ(lookupItem->GetProperties()->GetListOptions()->GetGridLines(), glNone);
    EXPECT_FALSE(lookupItem->GetProperties()->GetListOptions()->GetShowHeader());
    EXPECT_EQ(lookupItem->GetProperties()->GetDropDownListStyle(), lsEditFixedList);
    EditDBRegisteredRepositoryItemsFinalize();
}

TEST_F(DBLookupComboBox, GridColumnsByFieldName) {
    TqzLookupDBGrid* grid = Props()->GetGrid();
    grid->SetDataSource(&ChannelSource);
    // "Missing" is not a field of Channels, yet both names become columns, in the order given.
    grid->SetColumnsByFieldNames("Name;Missing");
    ASSERT_EQ(grid->GetColumns()->GetCount(), 2);
    TqzLookupDBGridColumn* name = grid->GetDBColumns()->Columns(0);
    TqzLookupDBGridColumn* missing = grid->GetDBColumns()->Columns(1);
    EXPECT_EQ(name->GetFieldName(), "Name");
    EXPECT_EQ(missing->GetFieldName(), "Missing");
    // A column without a field shows its field name and the lookup grid's width.
    EXPECT_EQ(missing->GetCaption(), "Missing");
    // 64 is the width a column gets when it has no field to measure.
    EXPECT_EQ(missing->GetWidth(), 64);
    // A string field of display width 10: ten zeros plus 4, or the header's width when larger.
    TqzCanvas* canvas = grid->GetPainter()->GetCanvas();
    canvas->SelectFont(grid->GetFont());
    // The string field's display width is 10. If "0" measured 7 pixels in the grid's font, the
    // width would be 7 * 10 + 4 = 74.
    const Integer zeros = canvas->TextWidthOf("0") * 10 + 4;
    // While the header shows, the width may grow to fit the caption, so only a lower bound holds
    // here.
    EXPECT_GE(name->GetWidth(), zeros);
    grid->GetOptions()->SetShowHeader(false);
    // With the header hidden the caption no longer counts, and the width is exactly the ten zeros
    // plus 4.
    EXPECT_EQ(name->GetWidth(), zeros);
    // The search by field name ignores case: "name" finds the "Name" column.
    EXPECT_EQ(grid->GetDBColumns()->FindColumnByFieldName("name"), name);
}

TEST_F(DBLookupComboBox, ListFieldNamesAndIndex) {
    BindList();
    EXPECT_EQ(Props()->GetListFieldNames(), "Name");
    // Key 4 is CHARLIE. A key with no record, such as 40, gives an empty text.
    EXPECT_EQ(Props()->GetDisplayText(Variant(4)), "CHARLIE");
    EXPECT_EQ(Props()->GetDisplayText(Variant(40)), "");
    Props()->SetListFieldNames("Band;Name");
    EXPECT_EQ(Props()->GetListColumnCount(), 2);
    // An index of 7 with two list columns is clamped to 1, the last column.
    Props()->SetListFieldIndex(7);
    EXPECT_EQ(Props()->GetListFieldIndex(), 1);
    Props()->SetListFieldNames("Band");
    // Cutting the list to one column pulls the stored index of 1 down to 0.
    EXPECT_EQ(Props()->GetListFieldIndex(), 0);
    Props()->SetListFieldNames("Name");
    // Comparison is by field names: the key ID differs from the list field Name, then the key set
    // to Name matches it.
    EXPECT_FALSE(Props()->IsKeyTheListField());
    Props()->SetKeyFieldNames("Name");
    EXPECT_TRUE(Props()->IsKeyTheListField());
}

// The key built on the list column's field: renaming the column leaves the key finding its
// records, so the text follows the column's new field.
TEST_F(DBLookupComboBox, ARenamedListColumnKeepsTheKeyOnItsField) {
    Props()->SetListSource(&ChannelSource);
    Props()->SetListFieldNames("ID");
    Props()->SetKeyFieldNames("ID");
    // With ID as the list field, key 2 shows as "2". Renaming the column's field then changes the
    // text for the same key, without rebinding.
    EXPECT_EQ(Props()->GetDisplayText(Variant(2)), "2");
    Props()->GetListColumns()->Columns(0)->SetFieldName("Name");
    EXPECT_EQ(Props()->GetDisplayText(Variant(2)), "BRAVO");
    Props()->GetListColumns()->Columns(0)->SetFieldName("Band");
    EXPECT_EQ(Props()->GetDisplayText(Variant(2)), "UHF");
}

// Key and list fields set after the list source still load their values, for every list over
// one data set: alone, through a second source, through the same source, set up after the
// others, and as a copy of working properties.
TEST_F(DBLookupComboBox, EveryListOverOneDataSetHasTheTexts) {
    TDataSource otherSource(nullptr);
    otherSource.SetDataSet(&Channels);
    auto bind = [](TqzLookupComboBoxProperties& p, TDataSource* source) {
        p.SetListSource(source);
        p.SetKeyFieldNames("ID");
        p.SetListFieldNames("Name");
    };
    // first checks its text before any other list over Channels is bound. second, third, the
    // editor's and later are bound after it, and copy takes first's settings through Assign.
    TqzLookupComboBoxProperties first(nullptr), second(nullptr), third(nullptr);
    bind(first, &ChannelSource);
    EXPECT_EQ(first.GetDisplayText(Variant(2)), "BRAVO");
    bind(second, &ChannelSource);
    bind(third, &otherSource);
    BindList();
    TqzLookupComboBoxProperties later(nullptr), copy(nullptr);
    bind(later, &ChannelSource);
    copy.Assign(&first);
    const struct {
        const char* Name;
        TqzLookupComboBoxProperties* Properties;
    } cases[] = {{"first", &first}, {"second", &second}, {"other source", &third},
                 {"editor's", Props()}, {"set up later", &later}, {"copy", &copy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Properties->GetDisplayText(Variant(2)), "BRAVO");
        EXPECT_EQ(c.Properties->GetDisplayText(Variant(5)), "DELTA");
    }
}

TEST_F(DBLookupComboBox, NullKeyAndUnmatchedTextWithTwoKeyFields) {
    // Two key fields make the key a two-element variant array, index 0 for ID and 1 for Band.
    Props()->SetKeyFieldNames("ID;Band");
    Props()->SetListFieldNames("Name");
    Props()->SetListSource(&ChannelSource);
    const Variant nullKey = Props()->GetNullKey();
    // The null key is an array as well, with high bound 1: one slot per key field.
    ASSERT_TRUE(VarIsArray(nullKey));
    EXPECT_EQ(VarArrayHighBound(nullKey, 1), 1);
    Variant value;
    bool valid = true;
    // Text matching no name still yields a two-element array, not a scalar.
    Combo->DisplayToEditValue(Variant(String("NOBODY")), value, valid);
    ASSERT_TRUE(VarIsArray(value));
    EXPECT_EQ(VarArrayHighBound(value, 1), 1);
    // The lower-case "delta" matches DELTA, and the key's element 1 carries that record's Band,
    // "VHF".
    Combo->DisplayToEditValue(Variant(String("delta")), value, valid);
    ASSERT_TRUE(VarIsArray(value));
    EXPECT_EQ(VarToStr(VarArrayGet(value, {1})), "VHF");
}

TEST_F(DBLookupComboBox, LookupFieldDefinesTheList) {
    Props()->SetListFieldNames("Band;Name");
    // The lookup field's result field Name is already the second list column. The column list
    // stays as it was and the index moves to Name.
    BindEditorTo(Lookup);
    EXPECT_TRUE(Props()->IsLookupFieldBound());
    // The result field was a column already: the columns stay, and the index follows it.
    EXPECT_EQ(Props()->GetListFieldNames(), "Band;Name");
    EXPECT_EQ(Props()->GetListFieldIndex(), 1);
    EXPECT_EQ(Props()->GetKeyFieldNames(), "ID");
    // No list source is set: the list comes from the lookup field's own data set, and key 2 still
    // resolves to BRAVO.
    EXPECT_EQ(Props()->GetListSource(), nullptr);
    EXPECT_EQ(Props()->GetDisplayText(Variant(2)), "BRAVO");
    const char* const expected = "Property already defined by lookup field";
    // The unary + turns each capture-free lambda into a plain function pointer, so the initializer
    // list has one element type. Each setter must raise EDatabaseError with the message above.
    for (auto set : {+[](TqzLookupComboBoxProperties* p) { p->SetKeyFieldNames("Name"); },
                     +[](TqzLookupComboBoxProperties* p) { p->SetListFieldIndex(0); },
                     +[](TqzLookupComboBoxProperties* p) { p->SetListSource(nullptr); }}) {
        try {
            set(Props());
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message, expected);
        }
    }
    // The field freed: the properties are their own again.
    delete Lookup;
    Lookup = nullptr;
    EXPECT_FALSE(Props()->IsLookupFieldBound());
    Props()->SetKeyFieldNames("ID");
}

TEST_F(DBLookupComboBox, BindingAddsTheResultColumnWhenMissing) {
    Props()->SetListFieldNames("Band");
    BindEditorTo(Lookup);
    // Band did not contain the result field Name, so binding replaces the columns with Name alone,
    // at index 0.
    EXPECT_EQ(Props()->GetListFieldNames(), "Name");
    EXPECT_EQ(Props()->GetListFieldIndex(), 0);
}

TEST_F(DBLookupComboBox, CircularDataLinkIsRefused) {
    TDataSource memorySource(nullptr);
    memorySource.SetDataSet(&Memory);
    // The editor is bound to a field of Memory, so a list over Memory would link the data set to
    // itself.
    BindEditorTo(Memory.FieldByName("Channel"));
    // The list is the editor's own data set.
    try {
        Props()->SetListSource(&memorySource);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Circular datalinks are not allowed");
    }
    // The refused source is not kept: the list source stays null.
    EXPECT_EQ(Props()->GetListSource(), nullptr);
    // A list that is the master of the editor's data set.
    TMemDataSet master(nullptr);
    master.GetFieldDefs()->Add("ID", ftInteger);
    master.CreateDataSet();
    TDataSource masterSource(nullptr);
    masterSource.SetDataSet(&master);
    // With masterSource as Memory's master, using it as the list would also close a loop, and the
    // setter raises.
    Memory.Master = &masterSource;
    EXPECT_THROW(Props()->SetListSource(&masterSource), EDatabaseError);
    // Clearing the master lets the final, unrelated source be accepted.
    Memory.Master = nullptr;
    Props()->SetListSource(&ChannelSource);
    EXPECT_EQ(Props()->GetListSource(), &ChannelSource);
}

TEST_F(DBLookupComboBox, GridModeCachesTextsUntilChanged) {
    BindList();
    Props()->SetGridMode(true);
    // Reset after BindList, so only the lookups below are counted.
    Channels.Locates = 0;
    EXPECT_EQ(Props()->GetDisplayText(Variant(99)), "");
    EXPECT_EQ(Props()->GetDisplayText(Variant(99)), "");
    // One Locate for two requests: key 99 has no record, yet its empty result is cached too.
    EXPECT_EQ(Channels.Locates, 1);
    EXPECT_EQ(Props()->GetDisplayText(Variant(5)), "DELTA");
    Integer index = 0;
    // The cache holds both the miss (99) and the hit (5).
    EXPECT_TRUE(Props()->GetLookupTextCache()->Locate(Variant(99), index));
    EXPECT_TRUE(Props()->GetLookupTextCache()->Locate(Variant(5), index));
    // Changed empties the cache; neither key is found afterwards.
    Props()->Changed();
    EXPECT_FALSE(Props()->GetLookupTextCache()->Locate(Variant(99), index));
    EXPECT_FALSE(Props()->GetLookupTextCache()->Locate(Variant(5), index));
    EXPECT_FALSE(Props()->UsesIncrementalFiltering());
}

TEST_F(DBLookupComboBox, ChosenByKeysFromTheDropDown) {
    BindList();
    Form->Show();
    App->ProcessMessages();
    Combo->SetFocus();
    App->ProcessMessages();
    // The pointer away from the list, which tracks it.
    SetCursorPos(0, 0);
    // Setting the value fills the text, ALPHA for key 1, before the list opens.
    Combo->SetEditValue(Variant(1));
    EXPECT_EQ(Combo->GetText(), "ALPHA");
    Combo->SetDroppedDown(true);
    App->ProcessMessages();
    ASSERT_TRUE(Combo->GetDroppedDown());
    // From ALPHA, two Down presses reach CHANNEL (ID 3), and Enter takes it and closes the list.
    for (Word key : {Word(VK_DOWN), Word(VK_DOWN), Word(VK_RETURN)}) Press(key);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetEditValue().AsInteger(), 3);
    EXPECT_EQ(Combo->GetText(), "CHANNEL");
    // Escape closes without a change.
    Combo->SetDroppedDown(true);
    App->ProcessMessages();
    // A row the pointer went over is not taken on Escape.
    Props()->GetGrid()->FocusRow(4);
    Press(VK_ESCAPE);
    EXPECT_EQ(Combo->GetEditValue().AsInteger(), 3);
    EXPECT_FALSE(Combo->GetDroppedDown());
}

// Keys move the open list and the value with it at once; Escape gives back the value, text and
// modified state from before the moves, as it does after the pointer moved over the rows. Enter and
// F4 keep what the moves chose.
TEST_F(DBLookupComboBox, EscapeAfterKeyMovesGivesBackTheValueFromBefore) {
    BindList();
    Form->Show();
    App->ProcessMessages();
    Combo->SetFocus();
    App->ProcessMessages();
    SetCursorPos(0, 0);
    struct Case {
        const char* Name;
        std::vector<Word> Moves;
        // Kept is the value after the closing key; every case starts from 2.
        Integer Moved;  // the value while the list is still open
        Word Close;
        Integer Kept;
    };
    const Case cases[] = {
        {"one move down", {VK_DOWN}, 3, VK_ESCAPE, 2},
        {"several moves", {VK_DOWN, VK_DOWN, VK_NEXT}, 5, VK_ESCAPE, 2},
        {"one move up", {VK_UP}, 1, VK_ESCAPE, 2},
        {"down and back up", {VK_DOWN, VK_UP}, 2, VK_ESCAPE, 2},
        {"accepted with Enter", {VK_DOWN, VK_DOWN}, 4, VK_RETURN, 4},
        {"accepted with F4", {VK_UP}, 1, VK_F4, 1},
    };
    // Indexed by ID, so names[c.Moved] is the text for that key. Index 0 is never used as a key
    // here.
    const char* names[] = {"", "ALPHA", "BRAVO", "CHANNEL", "CHARLIE", "DELTA"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case restarts on BRAVO, not modified, so a change in the modified flag comes from
        // that case alone.
        Combo->SetEditValue(Variant(2));
        ASSERT_FALSE(Combo->GetModifiedAfterEnter());
        Combo->SetDroppedDown(true);
        App->ProcessMessages();
        ASSERT_TRUE(Combo->GetDroppedDown());
        for (Word key : c.Moves) Press(key);
        EXPECT_TRUE(Combo->GetDroppedDown());
        EXPECT_EQ(Combo->GetEditValue().AsInteger(), c.Moved);
        EXPECT_EQ(Combo->GetText(), names[c.Moved]);
        Press(c.Close);
        EXPECT_FALSE(Combo->GetDroppedDown());
        EXPECT_EQ(Combo->GetEditValue().AsInteger(), c.Kept);
        EXPECT_EQ(Combo->GetText(), names[c.Kept]);
        // The flag is set only when the kept value differs from the starting 2: the Enter and F4
        // cases.
        EXPECT_EQ(Combo->GetModifiedAfterEnter(), c.Kept != 2);
        // The list opens again on the value kept.
        Combo->SetDroppedDown(true);
        App->ProcessMessages();
        Press(VK_DOWN);
        // The list opens on the kept value. For the F4 case, kept 1, one Down gives 2, and Escape
        // returns to 1.
        EXPECT_EQ(Combo->GetEditValue().AsInteger(), c.Kept + 1);
        Press(VK_ESCAPE);
        EXPECT_EQ(Combo->GetEditValue().AsInteger(), c.Kept);
    }
    // Text typed after the moves is the editor's own: Escape keeps it, and leaving takes it.
    Combo->SetEditValue(Variant(2));
    Combo->SetDroppedDown(true);
    App->ProcessMessages();
    Press(VK_DOWN);
    // After a Down move, typing D gives DELTA, the only name starting with D.
    Press('D');
    EXPECT_EQ(Combo->GetText(), "DELTA");
    Press(VK_ESCAPE);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(Combo->GetText(), "DELTA");
    // Leaving the editor turns the typed text into its key, 5.
    ASSERT_TRUE(Combo->ValidateEditing());
    EXPECT_EQ(Combo->GetEditValue().AsInteger(), 5);
}

// With ImmediatePost each move in the open list is posted at once (a grid cell's editor posts
// through OnPostEditValue): Escape posts the value it gives back, so the record does not keep the
// value the moves left behind.
TEST_F(DBLookupComboBox, EscapeAfterPostedKeyMovesPostsTheValueGivenBack) {
    // Records the editor's value each time OnPostEditValue fires, so the test sees the full
    // sequence of posts.
    struct Posts {
        TqzLookupComboBox* Editor = nullptr;
        std::vector<Integer> Values;
        void Post(TObject*) { Values.push_back(Editor->GetEditValue().AsInteger()); }
    } posts;
    auto* cell = new TqzLookupComboBox(Form, true);
    cell->SetParent(Form);
    cell->SetBounds(10, 40, 150, 21);
    cell->GetProperties()->SetKeyFieldNames("ID");
    cell->GetProperties()->SetListFieldNames("Name");
    cell->GetProperties()->SetListSource(&ChannelSource);
    // Set directly on the properties before the event is wired. Each key move in the open list
    // then fires OnPostEditValue.
    cell->GetProperties()->ImmediatePost = true;
    posts.Editor = cell;
    cell->OnPostEditValue = MakeEvent(&posts, &Posts::Post);
    Form->Show();
    App->ProcessMessages();
    cell->SetFocus();
    App->ProcessMessages();
    SetCursorPos(0, 0);
    cell->SetEditValue(Variant(2));
    cell->SetDroppedDown(true);
    App->ProcessMessages();
    ASSERT_TRUE(cell->GetDroppedDown());
    Press(VK_DOWN);
    Press(VK_DOWN);
    // Two Down moves post 3 and then 4 while the list stays open.
    EXPECT_EQ(posts.Values, (std::vector<Integer>{3, 4}));
    Press(VK_ESCAPE);
    EXPECT_FALSE(cell->GetDroppedDown());
    EXPECT_EQ(cell->GetEditValue().AsInteger(), 2);
    EXPECT_EQ(cell->GetText(), "BRAVO");
    // Escape posts the restored 2 as a third post, so a record that took 4 gets 2 back.
    EXPECT_EQ(posts.Values, (std::vector<Integer>{3, 4, 2}));
    delete cell;
}

TEST_F(DBLookupComboBox, RegisteredAsAnEditor) {
    TqzRegisteredClasses* registry = GetEditPropertiesRegistry();
    bool found = false;
    // The entry for the lookup properties class must have this text. If the class appeared more
    // than once, the last entry would decide.
    for (Integer i = 0; i < registry->GetCount(); ++i)
        if (registry->GetItems(i) == TqzLookupComboBoxProperties::StaticClass())
            found = registry->GetText(i) == "LookupComboBox|Represents a lookup combo box control";
    EXPECT_TRUE(found);
}

} // namespace

namespace {

// The settings of the lookup combo box and of its properties survive a stored window definition.
TEST_F(DBLookupComboBox, AStoredWindowKeepsTheComboAndPropertySettings) {
    // The name lets FindComponent locate the combo in the form read back from text.
    Combo->SetName("ChannelCombo");
    TqzLookupComboBoxProperties* p = Props();
    p->SetKeyFieldNames("ID");
    p->SetListFieldNames("Name");
    p->GetAlignment()->SetHorz(taRightJustify);
    TBitmap glyph;
    // A 7 x 5 glyph. The read-back check compares only its width and height.
    glyph.SetSize(7, 5);
    glyph.GetCanvas()->GetBrush()->SetColor(clRed);
    glyph.GetCanvas()->FillRect(TRect{0, 0, 7, 5});
    p->SetButtonGlyph(&glyph);
    p->SetCharCase(ecUpperCase);
    p->SetImeMode(imSAlpha);
    p->SetImeName("Kana");
    p->SetOEMConvert(true);
    p->SetPopupAlignment(taRightJustify);
    p->SetUseLeftAlignmentOnEditing(false);
    Combo->SetBeepOnEnter(false);
    Combo->SetAnchors(TAnchors{akLeft, akRight});
    Combo->SetTabOrder(0);

    // The whole form is written to text and read into a fresh form. Each setting below must
    // survive that round trip.
    const String written = WriteComponentText(Form);
    std::unique_ptr<TForm> copy(TForm::CreateNew(nullptr));
    ReadComponentText(written, copy.get());
    auto* read = dynamic_cast<TqzLookupComboBox*>(copy->FindComponent("ChannelCombo"));
    ASSERT_NE(nullptr, read) << written;
    TqzLookupComboBoxProperties* q = read->GetProperties();
    EXPECT_EQ("ID", q->GetKeyFieldNames());
    EXPECT_EQ("Name", q->GetListFieldNames()) << "the list column is stored with the columns";
    EXPECT_EQ(taRightJustify, q->GetAlignment()->GetHorz());
    EXPECT_EQ(7, q->GetButtonGlyph()->GetWidth()) << written;
    EXPECT_EQ(5, q->GetButtonGlyph()->GetHeight());
    EXPECT_EQ(ecUpperCase, q->GetCharCase());
    EXPECT_EQ(imSAlpha, q->GetImeMode());
    EXPECT_EQ("Kana", q->GetImeName());
    EXPECT_TRUE(q->GetOEMConvert());
    EXPECT_EQ(taRightJustify, q->GetPopupAlignment());
    EXPECT_FALSE(q->GetUseLeftAlignmentOnEditing());
    EXPECT_FALSE(read->GetBeepOnEnter());
    EXPECT_EQ(imSAlpha, read->GetImeMode()) << "the editor takes the properties' input method";
    EXPECT_EQ("Kana", read->GetImeName());
    EXPECT_EQ((TAnchors{akLeft, akRight}), read->GetAnchors());
}

} // namespace
