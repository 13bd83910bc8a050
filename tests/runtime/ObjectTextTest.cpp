/*
 * Tests conversion between the binary component stream and its text form, and the loading of text
 * definitions into live component trees. The font, column, thing and root test classes publish
 * properties of every kind the text knows, and kRegistered registers them during static
 * initialization, before any test body runs. The helpers wrap ObjectBinaryToText,
 * ObjectTextToBinary, TWriter and ReadComponentText. Streams are built either from a live tree
 * with WriteRootComponent or value by value with TWriter, turned into text and back, and compared
 * byte for byte. The remaining tests feed damaged streams or bad text and check the exact message
 * and exception class.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/runtime/Collections.h"
#include "platform/runtime/Components.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/StringLists.h"
#include "platform/runtime/Streams.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// Registered with its names in kRegistered, so the text shows values by name, e.g. "Shade =
// osDark", and sets as name lists like "[osLight, osDark]".
enum TOtxShade { osLight, osMedium, osDark };
using TOtxShades = TSet<TOtxShade, osDark>;

// A persistent sub-object written through its owner as dotted properties ("Font.Name"). Size's
// published default of 8 matches FSize's initializer, so an unchanged size is left out, and only
// Font.Name appears in the expected text.
class TOtxFont : public TPersistent {
    KOV_CLASS(TOtxFont, TPersistent)
public:
    const String& GetName() const { return FName; }
    void SetName(const String& value) { FName = value; }
    Integer GetSize() const { return FSize; }
    void SetSize(Integer value) { FSize = value; }

private:
    String FName;
    Integer FSize = 8;
};

// An item of an owned collection. Width's default of 0 matches FWidth, so the first column writes
// only its Caption and the second only its Width.
class TOtxColumn : public TCollectionItem {
    KOV_CLASS(TOtxColumn, TCollectionItem)
public:
    explicit TOtxColumn(TCollection* collection) : TCollectionItem(collection) {}
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& value) { FCaption = value; }
    Integer GetWidth() const { return FWidth; }
    void SetWidth(Integer value) { FWidth = value; }

private:
    String FCaption;
    Integer FWidth = 0;
};

// A component carrying one property of each kind the text form has: integer, string, enum, set,
// float, sub-object, string list, collection, component reference, event, and binary data defined
// in DefineProperties.
class TOtxThing : public TComponent {
    KOV_CLASS(TOtxThing, TComponent)
public:
    // Font, Items and Columns are created here and owned through unique_ptr, so they exist for the
    // component's whole life. They are published with getters only, and the reader fills them in
    // place. The collection gets this component as owner and makes TOtxColumn items.
    explicit TOtxThing(TComponent* owner)
        : TComponent(owner), FFont(std::make_unique<TOtxFont>()), FItems(std::make_unique<TStringList>()),
          FColumns(std::make_unique<TOwnedCollection>(this, TCollectionItemClass::Of<TOtxColumn>())) {}

    Integer GetCount() const { return FCount; }
    void SetCount(Integer value) { FCount = value; }
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& value) { FCaption = value; }
    TOtxShade GetShade() const { return FShade; }
    void SetShade(TOtxShade value) { FShade = value; }
    TOtxShades GetShades() const { return FShades; }
    void SetShades(TOtxShades value) { FShades = value; }
    double GetRatio() const { return FRatio; }
    void SetRatio(double value) { FRatio = value; }
    TOtxFont* GetFont() const { return FFont.get(); }
    TStrings* GetItems() const { return FItems.get(); }
    TCollection* GetColumns() const { return FColumns.get(); }
    TComponent* GetBuddy() const { return FBuddy; }
    void SetBuddy(TComponent* value) { FBuddy = value; }

    // Published as a field; it is written as the handler's method name and read back by looking
    // that name up among the root's published methods.
    TNotifyEvent OnClick;
    // Raw bytes, not published; they reach the stream only through DefineBinaryProperty below.
    String Data;

    // The last argument makes Data written only when it is non-empty, which is why Other has no
    // Data line in the expected text.
    void DefineProperties(TFiler* filer) override {
        inherited::DefineProperties(filer);
        filer->DefineBinaryProperty(
            "Data",
            [this](TStream* stream) {
                // The stream handed to the reader holds the binary value, so its whole size is the
                // data length; "{DEAD be EF}" gives the four bytes the hand-written test expects.
                Data.assign(std::size_t(stream->GetSize()), '\0');
                stream->ReadBuffer(Data.data(), Integer(Data.size()));
            },
            [this](TStream* stream) { stream->WriteBuffer(Data.data(), Integer(Data.size())); },
            !Data.empty());
    }

private:
    // Each initializer equals the published Default, so a component left unchanged writes none of
    // these; Other's text shows only Ratio and Columns.
    Integer FCount = 0;
    String FCaption;
    TOtxShade FShade = osLight;
    // Default-constructed empty, matching Default(TOtxShades()).
    TOtxShades FShades;
    double FRatio = 0;
    std::unique_ptr<TOtxFont> FFont;
    std::unique_ptr<TStringList> FItems;
    std::unique_ptr<TOwnedCollection> FColumns;
    // Not owned; written as the referenced component's name and resolved by name when read.
    TComponent* FBuddy = nullptr;
};

// A root whose children are exactly its owned components. The destructor frees them through
// DestroyComponents.
class TOtxRoot : public TComponent {
    KOV_CLASS(TOtxRoot, TComponent)
public:
    explicit TOtxRoot(TComponent* owner) : TComponent(owner) {}
    ~TOtxRoot() override { DestroyComponents(); }
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& value) { FCaption = value; }
    // Empty, but published by name in KOV_PUBLISHED(TOtxRoot), which is what lets "OnClick =
    // BoxClick" be written and resolved.
    void BoxClick(TObject*) {}
    // Hands each owned component to proc in creation order, so the writer emits Box before Other.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (Integer i = 0; i < GetComponentCount(); ++i) proc(GetComponents(i));
    }

private:
    String FCaption;
};

}  // namespace

KOV_PUBLISHED(TOtxFont) {
    Property("Name", &TOtxFont::GetName, &TOtxFont::SetName);
    // Must match FSize's initializer, or an untouched font would write Size.
    Property("Size", &TOtxFont::GetSize, &TOtxFont::SetSize).Default(8);
}

KOV_PUBLISHED(TOtxColumn) {
    Property("Caption", &TOtxColumn::GetCaption, &TOtxColumn::SetCaption);
    Property("Width", &TOtxColumn::GetWidth, &TOtxColumn::SetWidth).Default(0);
}

KOV_PUBLISHED(TOtxThing) {
    Property("Count", &TOtxThing::GetCount, &TOtxThing::SetCount).Default(0);
    Property("Caption", &TOtxThing::GetCaption, &TOtxThing::SetCaption);
    Property("Shade", &TOtxThing::GetShade, &TOtxThing::SetShade).Default(osLight);
    Property("Shades", &TOtxThing::GetShades, &TOtxThing::SetShades).Default(TOtxShades());
    Property("Ratio", &TOtxThing::GetRatio, &TOtxThing::SetRatio);
    // Font, Items and Columns have only getters. The writer descends into them rather than storing
    // a reference, and the reader sets their inner properties.
    Property("Font", &TOtxThing::GetFont);
    Property("Items", &TOtxThing::GetItems);
    Property("Columns", &TOtxThing::GetColumns);
    // A component reference, resolved after the whole tree is read; this is what lets "Buddy =
    // Later" name a sibling defined further down.
    Property("Buddy", &TOtxThing::GetBuddy, &TOtxThing::SetBuddy);
    Property("OnClick", &TOtxThing::OnClick);
}

KOV_PUBLISHED(TOtxRoot) {
    Property("Caption", &TOtxRoot::GetCaption, &TOtxRoot::SetCaption);
    Method("BoxClick", &TOtxRoot::BoxClick);
}

namespace {

// Runs once during static initialization and registers the enum names and the two classes the
// reader creates by class name. TOtxFont and TOtxColumn are absent from the list because their
// owners create them.
const bool kRegistered = [] {
    RegisterEnum<TOtxShade>("TOtxShade", {"osLight", "osMedium", "osDark"});
    RegisterClasses({TOtxRoot::StaticClass(), TOtxThing::StaticClass()});
    return true;
}();

// Copies GetSize bytes from the start of the stream's memory, whatever the stream's position.
String StreamBytes(TMemoryStream& stream) {
    return String(static_cast<const char*>(stream.GetMemory()), std::size_t(stream.GetSize()));
}

// Any read error raised by the conversion propagates to the calling test.
String BinaryToText(const String& bytes) {
    TStringStream input(bytes);
    TStringStream output;
    ObjectBinaryToText(&input, &output);
    return output.GetDataString();
}

// Any parser or write error raised by the conversion propagates to the calling test.
String TextToBinary(const String& text) {
    TStringStream input(text);
    TMemoryStream output;
    ObjectTextToBinary(&input, &output);
    return StreamBytes(output);
}

String WriteRoot(TComponent* root) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteRootComponent(root);
    return StreamBytes(stream);
}

// Reads into a new root (nullptr owner) and takes ownership. A root of another class is deleted
// and null is returned. source prefixes error messages, e.g. "main.form: ...".
std::unique_ptr<TOtxRoot> LoadText(const String& text, const String& source = String()) {
    TComponent* root = ReadComponentText(text, nullptr, source);
    auto* typed = dynamic_cast<TOtxRoot*>(root);
    if (typed == nullptr) delete root;
    return std::unique_ptr<TOtxRoot>(typed);
}

// Builds a tree using every property kind, checks the exact text, and checks that the text
// converts back to identical bytes.
TEST(ObjectText, WrittenTreeReadsAsItsDefinition) {
    testsupport::ScopedFormatSettings comma(testsupport::CommaSettings());  // "." whatever the locale
    TOtxRoot root(nullptr);
    root.SetName("Main");
    root.SetCaption("Main window");
    auto* box = new TOtxThing(&root);
    box->SetName("Box");
    auto* other = new TOtxThing(&root);
    other->SetName("Other");
    box->SetCount(42);
    // One quote, a CR LF and UTF-8 bytes. The quote is doubled, the control characters become
    // #13#10, and the UTF-8 stays inside quotes.
    box->SetCaption("It's\r\n\xE4\xB8\xAD");
    box->SetShade(osDark);
    box->SetShades({osLight, osDark});
    box->SetRatio(1.5);
    box->GetFont()->SetName("Sans");
    box->GetItems()->Add("a");
    box->GetItems()->Add("b");
    static_cast<TOtxColumn*>(box->GetColumns()->Add())->SetCaption("c1");
    static_cast<TOtxColumn*>(box->GetColumns()->Add())->SetWidth(5);
    box->SetBuddy(other);
    box->OnClick = MakeEvent(&root, &TOtxRoot::BoxClick);
    // Forty bytes i*7 mod 256. Hex lines hold 32 bytes, so the first line ends at D9 (index 31,
    // 217) and the second starts at E0 (224); index 37 wraps to 259 - 256 = 3, shown as 03.
    for (Integer i = 0; i < 40; ++i) box->Data += char(i * 7);
    // Appears as "-2.5e-07". Other's other unchanged properties are omitted, but its empty
    // collection is still written as "Columns = <>".
    other->SetRatio(-2.5e-7);

    const String bytes = WriteRoot(&root);
    const String text = BinaryToText(bytes);
    EXPECT_EQ(text,
              "object Main: TOtxRoot\n"
              "  Caption = 'Main window'\n"
              "  object Box: TOtxThing\n"
              "    Count = 42\n"
              "    Caption = 'It''s'#13#10'\xE4\xB8\xAD'\n"
              "    Shade = osDark\n"
              "    Shades = [osLight, osDark]\n"
              "    Ratio = 1.5\n"
              "    Font.Name = 'Sans'\n"
              "    Items.Strings = (\n"
              "      'a'\n"
              "      'b')\n"
              "    Columns = <\n"
              "      item\n"
              "        Caption = 'c1'\n"
              "      end\n"
              "      item\n"
              "        Width = 5\n"
              "      end>\n"
              "    Buddy = Other\n"
              "    OnClick = BoxClick\n"
              "    Data = {\n"
              "      00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9\n"
              "      E0E7EEF5FC030A11}\n"
              "  end\n"
              "  object Other: TOtxThing\n"
              "    Ratio = -2.5e-07\n"
              "    Columns = <>\n"
              "  end\n"
              "end\n");
    // Text to binary must reproduce the writer's bytes exactly, not merely an equivalent tree.
    EXPECT_EQ(TextToBinary(text), bytes);
}

// A stream with every kind of value and header the text can hold, built value by value.
String EveryKindStream() {
    // Laid out by hand: signature, class name, object name, name/value pairs closed by a list end,
    // then children closed by a list end.
    TMemoryStream stream;
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteStr("TRootClass");
    w.WriteStr("Root");
    // A property name is a bare short string with no value-kind byte.
    auto prop = [&](const char* name) { w.WriteStr(name); };
    // Values picked to need different integer widths, up to INT64_MIN, which the text must print
    // with all its digits.
    prop("Int8");
    w.WriteInteger(-5);
    prop("Int16");
    w.WriteInteger(1000);
    prop("Int32");
    w.WriteInteger(-100000);
    prop("Int64");
    w.WriteInteger(Int64(1) << 50);
    prop("Int64Min");
    w.WriteInteger(INT64_MIN);
    // Whole values keep a fraction in the text, e.g. Float1 = 100.0.
    const std::vector<Extended> floats = {0.1L, 100.0L, -1e300L, 1e-5L, 3.0L / 7.0L, 0.0L, 1e4000L};
    for (std::size_t i = 0; i < floats.size(); ++i) {
        prop(("Float" + IntToStr(Integer(i))).c_str());
        w.WriteFloat(floats[i]);
    }
    prop("Subnormal");
    w.WriteFloat(4.9406564584124654e-324); // a double's smallest
    prop("SubnormalExtended");
    // A subnormal of the extended type itself, alongside the double's smallest above.
    w.WriteFloat(std::numeric_limits<Extended>::denorm_min() * 3);
    prop("Single");
    // Singles get an "s" suffix in the text ("0.3s").
    w.WriteSingle(0.3f);
    prop("SubnormalSingle");
    w.WriteSingle(std::numeric_limits<float>::denorm_min());
    prop("SubnormalDate");
    w.WriteDate(-2.2250738585072e-310);
    prop("NullValue");
    w.WriteValue(vaNull);
    prop("Currency");
    // The raw value is in ten-thousandths: -1234567 prints as -123.4567c and 20000 as 2.0c.
    w.WriteCurrency(Currency::FromRaw(-1234567));
    prop("CurrencyWhole");
    w.WriteCurrency(Currency::FromRaw(20000));
    prop("Date");
    w.WriteDate(45000.123456789);
    prop("Empty");
    w.WriteString("");
    prop("Quotes");
    w.WriteString("'''");
    prop("Controls");
    // Starts with a NUL; control bytes leave the quotes as #0#1#13#10#127 before 'end'.
    w.WriteString(String("\x00\x01\r\n\x7F", 5) + "end");
    prop("Long");
    String longText;
    // Three hundred characters, long enough to be cut into lines joined by "+".
    for (Integer i = 0; i < 300; ++i) longText += char('a' + i % 26);
    w.WriteString(longText);
    prop("Utf8");
    w.WriteString("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 caf\xC3\xA9");
    prop("LongUtf8");
    String longUtf8;
    // A hundred two-byte characters each followed by a quote. The round trip requires the cut
    // lines to rejoin into the same bytes.
    for (Integer i = 0; i < 100; ++i) longUtf8 += "\xC3\xA9'";
    w.WriteString(longUtf8);
    prop("Bytes");
    // Bytes that are not valid UTF-8 must still come back unchanged.
    w.WriteString(String("\xFF\xC3 \x80", 4));
    prop("Ident");
    w.WriteIdent("alClient");
    prop("Dotted");
    w.WriteIdent("Other.Comp");
    prop("True");
    w.WriteBoolean(true);
    prop("False");
    w.WriteBoolean(false);
    prop("Nil");
    w.WriteIdent("nil");
    prop("EmptySet");
    // A set is vaSet, then element names closed by an empty string, so the empty set is the
    // terminator alone.
    w.WriteValue(vaSet);
    w.WriteStr("");
    prop("Set");
    w.WriteValue(vaSet);
    w.WriteStr("akLeft");
    w.WriteStr("akTop");
    w.WriteStr("");
    prop("List.Strings");
    // Lists nest: an integer, a string, a list holding a float, and an empty list.
    w.WriteListBegin();
    w.WriteInteger(1);
    w.WriteString("two");
    w.WriteListBegin();
    w.WriteFloat(3.5L);
    w.WriteListEnd();
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    prop("Collection");
    // Each item is a property list, optionally preceded by an integer index. The first item holds
    // a nested collection whose one item has index 3; the second has index 1000, which prints as
    // "item [1000]".
    w.WriteValue(vaCollection);
    w.WriteListBegin();
    w.WriteStr("Caption");
    w.WriteString("first");
    w.WriteStr("Inner");
    w.WriteValue(vaCollection);
    w.WriteInteger(3);
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteInteger(1000);
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
    prop("EmptyCollection");
    w.WriteValue(vaCollection);
    w.WriteListEnd();
    prop("EmptyBinary");
    // An empty binary value, then 100 bytes counting down from 255 to 156.
    w.WriteBinary("");
    prop("Binary");
    String binary;
    for (Integer i = 0; i < 100; ++i) binary += char(255 - i);
    w.WriteBinary(binary);
    w.WriteListEnd();  // the root's properties
    // Children: an inherited one with a child position, an inline one, one without name.
    w.WritePrefix({ffInherited, ffChildPos}, 2);
    w.WriteStr("TChildClass");
    w.WriteStr("Kid");
    w.WriteStr("object");  // a property may be named like a keyword
    w.WriteInteger(1);
    w.WriteListEnd();
    w.WriteListEnd();
    // An inline frame with no properties whose children list holds one object.
    w.WritePrefix({ffInline}, 0);
    w.WriteStr("TFrameClass");
    w.WriteStr("Frame");
    w.WriteListEnd();
    w.WriteStr("TNamelessClass");  // a child of the frame
    // An empty name prints as "object TNamelessClass".
    w.WriteStr("");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();  // the frame's children
    w.WriteListEnd();  // the root's children
    return StreamBytes(stream);
}

TEST(ObjectText, EveryValueKindSurvivesBinaryToTextToBinary) {
    const String bytes = EveryKindStream();
    const String text = BinaryToText(bytes);
    EXPECT_EQ(TextToBinary(text), bytes) << text;
    // Text to binary to text is also stable, so printing does not drift over repeated conversions.
    EXPECT_EQ(BinaryToText(TextToBinary(text)), text);
    // A few of the forms, as a person reads them.
    EXPECT_NE(text.find("  Int64Min = -9223372036854775808\n"), String::npos);
    EXPECT_NE(text.find("  Float1 = 100.0\n"), String::npos);
    EXPECT_NE(text.find("  Single = 0.3s\n"), String::npos);
    EXPECT_NE(text.find("  Subnormal = 5.0e-324\n"), String::npos);
    EXPECT_NE(text.find("  SubnormalSingle = 1.0e-45s\n"), String::npos);
    EXPECT_NE(text.find("  NullValue = Null\n"), String::npos);
    EXPECT_NE(text.find("  Currency = -123.4567c\n"), String::npos);
    EXPECT_NE(text.find("  CurrencyWhole = 2.0c\n"), String::npos);
    EXPECT_NE(text.find("  Controls = #0#1#13#10#127'end'\n"), String::npos);
    EXPECT_NE(text.find("  Quotes = ''''''''\n"), String::npos);
    EXPECT_NE(text.find("  Set = [akLeft, akTop]\n"), String::npos);
    EXPECT_NE(text.find("  EmptySet = []\n"), String::npos);
    EXPECT_NE(text.find("  Dotted = Other.Comp\n"), String::npos);
    EXPECT_NE(text.find("  Nil = nil\n"), String::npos);
    EXPECT_NE(text.find("    item [1000]\n"), String::npos);
    EXPECT_NE(text.find("  inherited Kid: TChildClass [2]\n"), String::npos);
    EXPECT_NE(text.find("  inline Frame: TFrameClass\n"), String::npos);
    EXPECT_NE(text.find("    object TNamelessClass\n"), String::npos);
    // Long strings are cut into lines joined by "+".
    EXPECT_NE(text.find("' +\n    '"), String::npos);
}

// A stream of one object whose properties `write` writes.
String OneObject(const String& className, const String& name, const std::function<void(TWriter&)>& write) {
    // Writes the signature and names, lets write add properties, then closes the property list and
    // an empty children list.
    TMemoryStream stream;
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteStr(className);
    w.WriteStr(name);
    write(w);
    w.WriteListEnd();
    w.WriteListEnd();
    return StreamBytes(stream);
}

// An empty Error means the stream converts and its text reads back as the same bytes. Otherwise
// conversion must raise EReadError with that message, because its text would read back as
// something else.
TEST(ObjectText, DamagedStreamsAreRefusedUnlessTheTextReadsBackTheSame) {
    auto none = [](TWriter&) {};
    auto property = [](const String& name, const std::function<void(TWriter&)>& value) {
        return [=](TWriter& w) {
            w.WriteStr(name);
            value(w);
        };
    };
    // Writes vaIdent and the raw text directly, so idents that could never read back the same can
    // be placed in a stream.
    auto ident = [](const String& text) {
        return [=](TWriter& w) {
            w.WriteValue(vaIdent);
            w.WriteStr(text);
        };
    };
    auto set = [](const String& element) {
        return [=](TWriter& w) {
            w.WriteValue(vaSet);
            w.WriteStr(element);
            w.WriteStr("");
        };
    };
    // Wraps one value in a list; "Null" inside a list converts, while the same ident as a plain
    // value is refused.
    auto list = [](const std::function<void(TWriter&)>& item) {
        return [=](TWriter& w) {
            w.WriteListBegin();
            item(w);
            w.WriteListEnd();
        };
    };
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const String badStream = "Invalid stream format";
    const String badValue = "Invalid property value";
    struct Case {
        const char* What;
        String Stream;
        String Error; // empty: converts, and the text reads back as the same stream
    };
    const std::vector<Case> cases = {
        {"class name with a blank", OneObject("TBad Class", "A", none), badStream},
        // Without a prefix the length byte itself reads as one; behind an empty prefix it
        // would do so in the text's stream.
        {"class name of 240 bytes", OneObject("T" + String(239, 'x'), "A", none), "Stream read error"},
        {"class name of 240 bytes behind an empty prefix",
         OneObject("T" + String(239, 'x'), "A", none).insert(4, 1, '\xF0'), badStream},
        {"class name of 239 bytes", OneObject("T" + String(238, 'x'), "A", none), ""},
        {"empty class name", OneObject("", "A", none), badStream},
        {"name with a line break", OneObject("TA", "a\nb", none), badStream},
        {"name with a digit first", OneObject("TA", "1a", none), badStream},
        {"property name with a blank", OneObject("TA", "A", property("X = 1 Y", [](TWriter& w) { w.WriteInteger(1); })), badStream},
        {"property named end", OneObject("TA", "A", property("End", [](TWriter& w) { w.WriteInteger(1); })), badStream},
        {"property named end.x", OneObject("TA", "A", property("end.X", [](TWriter& w) { w.WriteInteger(1); })), badStream},
        {"property name ending in a dot", OneObject("TA", "A", property("Font.", [](TWriter& w) { w.WriteInteger(1); })), badStream},
        {"property named object", OneObject("TA", "A", property("object", [](TWriter& w) { w.WriteInteger(1); })), ""},
        {"ident with a blank", OneObject("TA", "A", property("X", ident("two words"))), badValue},
        {"ident spelled like a Boolean", OneObject("TA", "A", property("X", ident("true"))), badValue},
        {"ident spelled like Null", OneObject("TA", "A", property("X", ident("Null"))), badValue},
        {"ident Null in a list", OneObject("TA", "A", property("X", list(ident("Null")))), ""},
        {"empty ident", OneObject("TA", "A", property("X", ident(""))), badValue},
        {"set element with a blank", OneObject("TA", "A", property("X", set("ak Left"))), badValue},
        {"set element 007", OneObject("TA", "A", property("X", set("007"))), badValue},
        {"set element 7", OneObject("TA", "A", property("X", set("7"))), ""},
        {"NaN", OneObject("TA", "A", property("X", [&](TWriter& w) { w.WriteFloat(nan); })), badValue},
        {"infinite single", OneObject("TA", "A", property("X", [](TWriter& w) { w.WriteSingle(1.0f / 0.0f); })), badValue},
        {"NaN date", OneObject("TA", "A", property("X", [](TWriter& w) { w.WriteDate(std::nan("")); })), badValue},
        {"half a surrogate pair", OneObject("TA", "A", property("X", [](TWriter& w) { w.WriteWideString(u"a\xD900" u"b"); })), badValue},
        {"a whole pair", OneObject("TA", "A", property("X", [](TWriter& w) { w.WriteWideString(u"a\U0001F600\u00E9"); })), ""},
        {"unknown value kind", OneObject("TA", "A", property("X", [](TWriter& w) { w.WriteValue(TValueType(0x33)); })), badStream},
    };
    // A case that converts but expects an error fails on the first check. An exception other than
    // EReadError escapes and fails the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            const String text = BinaryToText(c.Stream);
            EXPECT_EQ(c.Error, "") << text;
            EXPECT_EQ(TextToBinary(text), c.Stream) << text;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, c.Error);
        }
    }
}

// Streams the fuzzer found: each converts to a text that reads back as the same stream, or
// raises the stream's read error.
TEST(ObjectText, FuzzedStreamsConvertOrRaiseTheReadError) {
    // Only a read error with "Invalid property value" is accepted; the check is text to binary to
    // text, not byte equality.
    for (const char* name : {"objecttext-lone-surrogate.bin"}) {
        SCOPED_TRACE(name);
        const String bytes = testsupport::ReadFileBytes(testsupport::FixturePath(String("fuzz/") + name));
        ASSERT_FALSE(bytes.empty());
        try {
            const String text = BinaryToText(bytes);
            EXPECT_EQ(BinaryToText(TextToBinary(text)), text);
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, "Invalid property value");
        }
    }
}

// The text uses CR LF line ends, $FF hex, #$4E2D and #25991 character codes, and a pair
// #55357#56832 (0xD83D, 0xDE00) joined into the one four-byte character F0 9F 98 80. It also has
// spaced set items, an exponent, lower-case hex and method names, an item index, and references
// forward and to the root.
TEST(ObjectText, HandWrittenDefinitionLoads) {
    const String text =
        "object Form9: TOtxRoot\r\n"
        "  Caption = 'Line one'#13#10 +\r\n"
        "    'Line two '#$4E2D#25991' '#55357#56832\r\n"
        "  inherited Box: TOtxThing\r\n"
        "    Count = $FF\r\n"
        "    Shade = osMedium\r\n"
        "    Shades = [ osDark , osLight ]\r\n"
        "    Ratio = -1.25E2\r\n"
        "    Font.Name = 'Liberation Sans'\r\n"
        "    Font.Size = 12\r\n"
        "    Items.Strings = ('400 - 420MHz' '450 - 470MHz'\r\n"
        "      '\xE4\xB8\xAD\xE6\x96\x87')\r\n"
        "    Columns = <\r\n"
        "      item\r\n"
        "        Caption = 'Name'\r\n"
        "        Width = 80\r\n"
        "      end\r\n"
        "      item [7]\r\n"
        "      end>\r\n"
        "    Buddy = Later\r\n"
        "    OnClick = boxclick\r\n"
        "    Data = {\r\n"
        "      DEAD be\r\n"
        "      EF}\r\n"
        "  end\r\n"
        "  object Later: TOtxThing\r\n"
        "    Buddy = Form9\r\n"
        "  end\r\n"
        "end\r\n";
    // "inherited" reads into a child that the root already has.
    auto root = std::make_unique<TOtxRoot>(nullptr);
    auto* existing = new TOtxThing(root.get());
    existing->SetName("Box");
    // With an existing root, the text's values go into it; it is returned and renamed Form9.
    ASSERT_EQ(ReadComponentText(text, root.get()), root.get());

    EXPECT_EQ(root->GetName(), "Form9");
    EXPECT_EQ(root->GetCaption(), "Line one\r\nLine two \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    ASSERT_EQ(root->GetComponentCount(), 2);
    auto* box = dynamic_cast<TOtxThing*>(root->FindComponent("Box"));
    auto* later = dynamic_cast<TOtxThing*>(root->FindComponent("Later"));
    // "inherited" reused the existing Box rather than creating a second component.
    ASSERT_EQ(box, existing);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(box->GetCount(), 255);
    EXPECT_EQ(box->GetShade(), osMedium);
    EXPECT_TRUE(box->GetShades() == TOtxShades({osLight, osDark}));
    EXPECT_EQ(box->GetRatio(), -125.0);
    EXPECT_EQ(box->GetFont()->GetName(), "Liberation Sans");
    EXPECT_EQ(box->GetFont()->GetSize(), 12);
    // GetText joins the lines with CR LF, a trailing one included.
    EXPECT_EQ(box->GetItems()->GetText(), "400 - 420MHz\r\n450 - 470MHz\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n");
    ASSERT_EQ(box->GetColumns()->GetCount(), 2);
    EXPECT_EQ(static_cast<TOtxColumn*>(box->GetColumns()->GetItems(0))->GetCaption(), "Name");
    EXPECT_EQ(static_cast<TOtxColumn*>(box->GetColumns()->GetItems(0))->GetWidth(), 80);
    EXPECT_EQ(box->GetBuddy(), later);
    EXPECT_EQ(later->GetBuddy(), root.get());
    // "boxclick" resolved to the root's BoxClick, whatever the case in the text.
    EXPECT_EQ(box->OnClick.Object(), root.get());
    EXPECT_EQ(PublishedMethodName(box->OnClick.Method()), "BoxClick");
    // Hex digits of either case, with blanks and line breaks between them, give the bytes DE AD BE
    // EF.
    EXPECT_EQ(box->Data, "\xDE\xAD\xBE\xEF");
}

TEST(ObjectText, SyntaxErrorsGiveTheLine) {
    const std::vector<std::pair<String, String>> cases = {
        {"object A: TOtxRoot\n  Caption = 'open\nend\n", "Unterminated string on line 2"},
        {"object A: TOtxRoot\n  Caption 'x'\nend\n", "'=' expected on line 2"},
        {"object A: TOtxRoot\n  Count = 1 ?\nend\n", "Invalid character '?' on line 2"},
        {"object A: TOtxRoot\n  Data = {\n    0G}\nend\n", "Invalid binary value on line 3"},
        {"object A: TOtxRoot\n  Data = {ABC}\nend\n", "Invalid binary value on line 2"},
        {"object A: TOtxRoot\n  Data = {AB\n", "Unterminated binary value on line 2"},
        {"object A: TOtxRoot\n  Count = 1\n", "'end' expected on line 3"},
        {"object A: TOtxRoot\nend\nend\n", "End of file expected on line 3"},
        {"object A: TOtxRoot\n  Count = 12abc\nend\n", "Invalid number 12abc on line 2"},
        {"object A: TOtxRoot\n  Count = 99999999999999999999\nend\n",
         "Invalid number 99999999999999999999 on line 2"},
        {"object A: TOtxRoot\n  Shades = [a b]\nend\n", "',' expected on line 2"},
        {"object A: TOtxRoot\n  Count = ]\nend\n", "Value expected on line 2"},
        {"object A: TOtxRoot\n  Items = <\n    Caption = 'x'\n  end>\nend\n", "'item' expected on line 3"},
        {"obj A: TOtxRoot\nend\n", "'object' expected on line 1"},
        {"object A: TOtxRoot\n  Caption = 'a' + 1\nend\n", "String expected on line 2"},
        {"object A: TOtxRoot\n  Caption = #\nend\n", "Invalid character code on line 2"},
        {"", "'object' expected on line 1"},
        {"object A: TOtxRoot\n  Items.Strings = " + String(100000, '('), "Nesting too deep on line 2"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            TextToBinary(text);
            // Reached only when the conversion raised nothing; any exception other than
            // EParserError escapes and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message, message);
        }
    }
}

// A class name whose length byte would read back as the flags prefix is refused at conversion,
// as the component writer refuses it; one byte shorter converts and reads back.
TEST(ObjectText, ClassNamesNoReaderTakesBackAreRefused) {
    // 239 bytes converts and reads back. 240, 255 and 256 raise EWriteError, whose message starts
    // with the 22 characters compared.
    for (const std::size_t length : {std::size_t(239), std::size_t(240), std::size_t(255), std::size_t(256)}) {
        SCOPED_TRACE(length);
        const String className = "T" + String(length - 1, 'x');
        const String text = "object A: " + className + "\n  Tag = 1\nend\n";
        if (length < 240) {
            const String bytes = TextToBinary(text);
            EXPECT_NE(BinaryToText(bytes).find(className), String::npos);
            continue;
        }
        try {
            TextToBinary(text);
            ADD_FAILURE() << "converted";
        } catch (const EWriteError& e) {
            // Only the 22-character prefix "Name too long to store" is compared.
            EXPECT_EQ(e.Message.substr(0, 22), "Name too long to store") << e.Message;
        }
    }
}

// Messages from loading carry the source name, the property path (Box.Colour, or
// Box.Columns[1].Height with the item index) and the line of the offending property.
TEST(ObjectText, ReadingErrorsGiveTheLineAndTheSource) {
    struct Case {
        String Text;
        String Message;
    };
    const std::vector<Case> cases = {
        {"object Form1: TOtxRoot\n"
         "  Caption = 'x'\n"
         "  object Box: TOtxThing\n"
         "    Count = 1\n"
         "    Colour = 5\n"
         "  end\n"
         "end\n",
         "main.form: Error reading Box.Colour: Property Colour does not exist in TOtxThing on line 5"},
        {"object Form1: TOtxRoot\n"
         "  object Box: TOtxThing\n"
         "  end\n"
         "  object Gone: TOtxNoSuchClass\n"
         "  end\n"
         "end\n",
         "main.form: Class TOtxNoSuchClass not found on line 4"},
        {"object Form1: TOtxRoot\n"
         "  object Box: TOtxThing\n"
         "    Columns = <\n"
         "      item\n"
         "        Caption = 'a'\n"
         "      end\n"
         "      item\n"
         "        Height = 3\n"
         "      end>\n"
         "  end\n"
         "end\n",
         "main.form: Error reading Box.Columns[1].Height: Property Height does not exist in TOtxColumn on "
         "line 8"},
        {"object Form1: TOtxRoot\n"
         "  object Box: TOtxThing\n"
         "    OnClick = BoxClicked\n"
         "  end\n"
         "end\n",
         "main.form: Error reading Box.OnClick: Method BoxClicked not found in TOtxRoot on line 3"},
        {"object Form1: TOtxRoot\n"
         "  Caption = 'unterminated\n"
         "end\n",
         "main.form: Unterminated string on line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            LoadText(c.Text, "main.form");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    // A damaged stream does not turn into text.
    EXPECT_THROW(BinaryToText("TPF0\x08TOtxRoot\x01" "A\x01" "X" + String(100000, char(vaList))), EReadError);
    // The class of the error stays what the reader raised.
    EXPECT_THROW(LoadText("object F: TOtxRoot\n  object X: TOtxMissing\n  end\nend\n"), EClassNotFound);
    // An unknown property keeps the class EReadError.
    EXPECT_THROW(LoadText("object F: TOtxRoot\n  Bogus = 1\nend\n"), EReadError);
}

// An unresolved "Module.Comp" reference waits; loading the module it names later fills it in, as
// long as both roots stay alive.
TEST(ObjectText, ReferencesAcrossDefinitions) {
    // Text definitions take part in the same fix-up pass as streams: "Module.Comp".
    auto user = LoadText("object OtxUser: TOtxRoot\n"
                         "  object Box: TOtxThing\n"
                         "    Buddy = OtxData.Source\n"
                         "  end\n"
                         "end\n");
    ASSERT_NE(user, nullptr);
    auto* box = dynamic_cast<TOtxThing*>(user->FindComponent("Box"));
    // OtxData is not loaded yet, so the reference stays unset.
    EXPECT_EQ(box->GetBuddy(), nullptr);
    auto data = LoadText("object OtxData: TOtxRoot\n"
                         "  object Source: TOtxThing\n"
                         "  end\n"
                         "end\n");
    ASSERT_NE(data, nullptr);
    // Loading OtxData resolved the reference made while reading the first text.
    EXPECT_EQ(box->GetBuddy(), data->FindComponent("Source"));
}

}  // namespace
