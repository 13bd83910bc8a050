/*
 * Turns a tree of report components into XML and back. Writing gives each component an element
 * named by its class, whose attributes are its stored published properties, nested objects under
 * dotted names, list and memo text, and DefineProperties output as hex PropData. Reading creates
 * child components by class name, parses each element's attribute text and routes each attribute
 * to a property. Component references are queued in FFixups and resolved only after everything is
 * read, so a reference may name an object that comes later. Owner anchors reference names and the
 * filer root, and problems go to the Errors list rather than stopping the read.
 */
#include "report/pvrXMLSerializer.h"

#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Variant.h"
#include "report/pvrClass.h"
#include "report/pvrRes.h"
#include "report/pvrUnicodeUtils.h"
#include "report/pvrUtils.h"

namespace {

// The leading space lets attributes be appended straight after a tag name or after each other; the
// value goes in as given, so callers escape it first.
String Attribute(const String& name, const String& value) { return " " + name + "=\"" + value + "\""; }

// Only one final CRLF is removed: "a\r\nb\r\n" becomes "a\r\nb".
String WithoutTrailingLineEnd(const String& text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        return text.substr(0, text.size() - 2);
    return text;
}

// Accepts only hex of whole bytes: an odd length or any other character, as in "4A0" or "4G",
// fails, and ReadPropData then raises.
bool IsHexText(const String& text) {
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Attribute names are compared in lower case, so "Font.Size" in a file arrives as "font.size", and
// the "text", "propdata" and one-letter checks hold whatever the case.
String LowerTrim(const String& s) { return LowerCase(Trim(s)); }

// Sets IsWritingXML on a report object while its properties are written.
struct TWritingScope {
    // Only report components carry the flag; other persistents pass through untouched. The
    // destructor puts the earlier value back, also when writing raises.
    explicit TWritingScope(TPersistent* obj) : FObj(dynamic_cast<TpvrComponent*>(obj)) {
        if (FObj) {
            FOld = FObj->IsWritingXML;
            FObj->IsWritingXML = true;
        }
    }
    ~TWritingScope() {
        if (FObj) FObj->IsWritingXML = FOld;
    }
    TpvrComponent* FObj;
    bool FOld = false;
};

} // namespace

TpvrXMLSerializer::TpvrXMLSerializer(TStream* stream)
    : Stream(stream), FErrors(std::make_unique<TStringList>()) {
    // Sorted with dupIgnore: the same message found on several objects is listed once, and
    // messages come out in alphabetical order, not in the order they were found.
    FErrors->SetSorted(true);
    FErrors->SetDuplicates(dupIgnore);
}

TpvrXMLSerializer::~TpvrXMLSerializer() = default;

// ---- Writing ----------------------------------------------------------------------------------

String TpvrXMLSerializer::ReferenceText(TComponent* component) {
    // An empty result makes WriteProperties leave the attribute out. Components without an owner,
    // owned by Owner, or (when Owner is a report) owned by the report's owner are written by bare
    // name; those on a form or data module as "Form1.Table1"; those of any other owner are not
    // written. FindReference reads both forms back.
    if (component == nullptr) return String();
    TComponent* owner = component->GetOwner();
    if (owner == nullptr || owner == Owner) return component->GetName();
    if (auto* report = dynamic_cast<TpvrReport*>(Owner); report && owner == report->GetOwner())
        return component->GetName();
    if (dynamic_cast<TCustomForm*>(owner) || dynamic_cast<TDataModule*>(owner))
        return owner->GetName() + "." + component->GetName();
    return String();
}

// Returns attribute text only, each attribute with a leading space; prefix holds the path of a
// nested object, so a Font property's Size is written as "Font.Size".
String TpvrXMLSerializer::WriteProperties(TPersistent* obj, const String& prefix) {
    TWritingScope scope(obj);
    String result;
    for (PPropInfo prop : GetPropList(obj)) {
        if (!IsStoredProp(obj, prop)) continue;
        String value;
        switch (prop->Kind()) {
        case tkInteger:
        case tkChar:
        case tkWChar:
        case tkEnumeration:
        case tkSet: {
            const Int64 ord = GetOrdProp(obj, prop);
            // An ordinal at its declared default is left out unless SerializeDefaultValues is set.
            // Other kinds have no such test, only the empty-value check below, so an empty string
            // property writes nothing.
            if (prop->HasDefault && ord == prop->Default && !SerializeDefaultValues) break;
            if (prop->Kind() == tkEnumeration)
                value = GetEnumName(prop->PropType, Integer(ord));
            else
                value = IntToStr(ord);
            break;
        }
        case tkFloat:
            value = FloatToStr(GetFloatProp(obj, prop));
            break;
        case tkString:
        case tkLString:
        case tkWString:
            value = EscapeXMLText(GetStrProp(obj, prop));
            break;
        case tkVariant:
            value = EscapeXMLText(VarToStr(GetVariantProp<Variant>(obj, prop)));
            break;
        case tkClass: {
            TClass declared = prop->PropType->ClassType;
            TObject* current = GetObjectProp(obj, prop);
            // Component-typed properties are written as a reference name, which reading resolves
            // later through FFixups.
            if (declared->InheritsFrom(TComponent::StaticClass())) {
                value = ReferenceText(dynamic_cast<TComponent*>(current));
            } else if (auto* strings = dynamic_cast<TStrings*>(current)) {
                // A string list is written as "Prop.Text" in one attribute; an empty list writes
                // nothing.
                const String text = WithoutTrailingLineEnd(strings->GetText());
                if (!text.empty()) result += Attribute(prefix + prop->Name + ".Text", EscapeXMLText(text));
            } else if (dynamic_cast<TWideStrings*>(current)) {
                // Wide string lists carry their text in defined properties.
            } else if (auto* persistent = dynamic_cast<TPersistent*>(current)) {
                // The nested object's attributes go into this same element under the longer
                // prefix, not into a child element.
                result += WriteProperties(persistent, prefix + prop->Name + ".");
            }
            break;
        }
        default:
            break;
        }
        if (!value.empty()) result += Attribute(prefix + prop->Name, value);
    }
    // Memo text comes after the published properties as "Text", with one trailing CRLF removed;
    // ApplyAttribute reads it back through the "text" name.
    if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(obj)) {
        WideString text = memo->GetMemo()->GetText();
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0) text.resize(text.size() - 2);
        result += Attribute(prefix + "Text", EscapeXMLText(WideToString(text)));
    }

    // The braces end the writer before the stream is read. Its root is Owner, so references in
    // defined properties are relative to the same component as the other reference names.
    TMemoryStream data;
    {
        TWriter writer(&data, 4096);
        writer.SetRoot(Owner);
        obj->DefineProperties(&writer);
        writer.FlushBuffer();
    }
    // Only non-empty data is written, hex-encoded; ReadPropData reverses it.
    if (data.GetSize() > 0) result += Attribute(prefix + "PropData", StreamToHex(&data));
    return result;
}

// Owner defaults to the root, so the first call fixes the anchor of every reference name. Each
// element gets Name first, then the properties; children follow only with withChildren. When an
// item is given, the tree is filled into it and nothing is written to Stream.
void TpvrXMLSerializer::WriteTree(TpvrComponent* root, bool withChildren, TpvrXMLItem* item) {
    if (Owner == nullptr) Owner = root;
    std::function<void(TpvrComponent*, TpvrXMLItem*)> write = [&](TpvrComponent* obj, TpvrXMLItem* node) {
        node->Name = obj->ClassName();
        node->AttrText = Attribute("Name", obj->GetName()) + WriteProperties(obj, String());
        if (!withChildren) return;
        for (TpvrComponent* child : obj->GetObjects())
            write(child, node->AddChild());
    };
    if (item != nullptr) {
        write(root, item);
        return;
    }
    TpvrXMLDocument doc;
    doc.IndentOutput = true;
    write(root, doc.Root());
    doc.SaveToStream(Stream);
}

// Gives the class name then the attributes, with no Name attribute and no children; ObjectFromText
// splits this text at the first space.
String TpvrXMLSerializer::ObjectToText(TpvrComponent* obj) { return obj->ClassName() + WriteProperties(obj); }

// Writes a self-closing tag straight to Stream, outside any document.
void TpvrXMLSerializer::WriteObjectTag(TpvrComponent* obj) {
    const String text = "<" + ObjectToText(obj) + "/>";
    Stream->WriteBuffer(text.data(), Integer(text.size()));
}

// ---- Reading ----------------------------------------------------------------------------------

void TpvrXMLSerializer::ReadProperties(const String& text, TPersistent* obj) {
    // Each error names the object it was found on; its name may come after the faulty value.
    std::vector<String> errors;
    // Parses text of the form ` l="8" w="40"`: the name is what lies before the quote minus its
    // last character (the '='), trimmed and lower-cased. With pos 0 the first quote is at 3, so
    // the name is " l" → "l"; the value "8" ends at 5, and pos moves to 7, past the closing quote
    // and one separator.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('"', pos);
        if (open == String::npos) break;
        const String name = open > pos ? LowerTrim(text.substr(pos, open - pos - 1)) : String();
        // A quote right at pos, or an empty name, ends parsing; attributes already applied stay.
        if (name.empty()) break;
        const std::size_t close = text.find('"', open + 1);
        if (close == String::npos) {
            errors.push_back("Unterminated value of attribute " + name);
            break;
        }
        const String value = text.substr(open + 1, close - open - 1);
        // A failing attribute is recorded, and the next one is still read.
        try {
            ApplyAttribute(obj, name, value);
        } catch (const Exception& e) {
            errors.push_back(e.Message);
        }
        pos = close + 2;
    }
    if (errors.empty()) return;
    auto* component = dynamic_cast<TComponent*>(obj);
    const String owner = component && !component->GetName().empty() ? component->GetName() : obj->ClassName();
    for (const String& error : errors)
        FErrors->Add(owner + ": " + error);
}

void TpvrXMLSerializer::ApplyAttribute(TPersistent* obj, const String& name, const String& value) {
    // One-letter names are short forms: l, t, w and h set left, top, width and height; x and u set
    // a memo's text; any other letter is treated as a property name.
    if (name.size() == 1) {
        static const struct {
            char Short;
            const char* Long;
        } bounds[] = {{'l', "left"}, {'t', "top"}, {'w', "width"}, {'h', "height"}};
        for (const auto& b : bounds)
            if (name[0] == b.Short) return SetPublished(obj, b.Long, value);
        // A memo's text: "x" in the system code page, "u" in UTF-8 (the same here).
        if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(obj); memo && (name == "x" || name == "u"))
            return memo->GetMemo()->SetText(StringToWide(UnescapeXMLText(value)));
        return SetPublished(obj, name, value);
    }
    String rest = name;
    TPersistent* current = obj;
    // Each dotted step follows an object property, so "font.size" reaches the Font object and
    // leaves "size".
    for (std::size_t dot = rest.find('.'); dot != String::npos; dot = rest.find('.')) {
        PPropInfo prop = GetPropInfo(current, rest.substr(0, dot));
        // An unknown or non-object step drops the attribute with no error.
        if (prop == nullptr || prop->Kind() != tkClass) return;
        current = dynamic_cast<TPersistent*>(GetObjectProp(current, prop));
        if (current == nullptr) return;
        rest = rest.substr(dot + 1);
    }
    // "text" on anything but a memo or a string list falls through to an ordinary property.
    if (rest == "text") {
        if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(current))
            return memo->GetMemo()->SetText(StringToWide(UnescapeXMLText(value)));
        if (auto* strings = dynamic_cast<TStrings*>(current)) return strings->SetText(UnescapeXMLText(value));
        if (auto* wide = dynamic_cast<TWideStrings*>(current))
            return wide->SetText(StringToWide(UnescapeXMLText(value)));
    }
    if (rest == "propdata") return ReadPropData(current, value);
    SetPublished(current, rest, value);
}

void TpvrXMLSerializer::SetPublished(TPersistent* obj, const String& name, const String& value) {
    PPropInfo prop = GetPropInfo(obj, name);
    // Unknown properties are skipped without an error.
    if (prop == nullptr) return;
    switch (prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkSet: {
        Int64 number = 0;
        // Ordinal text must be a whole number; the EConvertError becomes one entry of Errors
        // through ReadProperties.
        if (!TryStrToInt64(value, number))
            throw EConvertError(Format("'%s' is not a valid integer value", {value}));
        SetOrdProp(obj, prop, number);
        break;
    }
    case tkEnumeration: {
        Int64 number = 0;
        // Enumerations accept either a number or a value name.
        if (TryStrToInt64(value, number)) {
            SetOrdProp(obj, prop, number);
        } else {
            const Integer ord = GetEnumValue(prop->PropType, value);
            if (ord < 0)
                throw EConvertError(Format("'%s' is not a valid %s value", {value, prop->PropType->Name}));
            SetOrdProp(obj, prop, ord);
        }
        break;
    }
    case tkFloat: {
        const Extended number = ParseFloatText(value);
        // A band of negative height would place everything after it above the page. A report
        // read back after its run keeps what was designed: the run placed such a band with no
        // height and said so.
        if (auto* band = dynamic_cast<TpvrBand*>(obj); band && number < 0 && SameText(name, "height")) {
            const TpvrReport* report = band->Report();
            if (report == nullptr || !report->ReloadingAfterRun) {
                // Height is set to 0 before raising, so the band is left with no height and the
                // error is still listed.
                SetFloatProp(obj, prop, 0);
                throw EConvertError(Format("'%s' is not a valid band height", {value}));
            }
        }
        SetFloatProp(obj, prop, number);
        break;
    }
    case tkString:
    case tkLString:
    case tkWString:
        SetStrProp(obj, prop, UnescapeXMLText(value));
        break;
    case tkVariant:
        SetVariantProp(obj, prop, Variant(UnescapeXMLText(value)));
        break;
    case tkClass:
        // Reference values are queued, not resolved here: the target may be created later in the
        // same read.
        FFixups.push_back({obj, prop, value});
        break;
    default:
        break;
    }
}

void TpvrXMLSerializer::ReadPropData(TPersistent* obj, const String& hex) {
    // The error reaches Errors through ReadProperties.
    if (!IsHexText(hex)) throw EConvertError("Invalid PropData value");
    TMemoryStream data;
    HexToStream(hex, &data);
    data.SetPosition(0);
    TReader reader(&data, 4096);
    reader.SetRoot(Owner);
    // Properties read before the failing one keep their values.
    try {
        while (data.GetPosition() < data.GetSize())
            reader.ReadProperty(obj);
    } catch (const Exception&) {
        // The rest of a block that cannot be read is left alone.
    }
}

// Names are matched ignoring case: first among all of Owner's report objects, then as components
// Owner can find, and for a report also those of its owner. A dotted name starts at a global
// component and follows one component per segment, e.g. "Form1.Table1". Any exception during the
// search is raised again as EClassNotFound naming the reference.
TComponent* TpvrXMLSerializer::FindReference(const String& name) {
    if (Owner == nullptr || name.empty()) return nullptr;
    for (TpvrComponent* c : Owner->AllObjects())
        if (SameText(c->GetName(), name)) return c;
    try {
        const std::size_t dot = name.find('.');
        if (dot == String::npos) {
            if (TComponent* c = Owner->FindComponent(name)) return c;
            if (dynamic_cast<TpvrReport*>(Owner) && Owner->GetOwner())
                return Owner->GetOwner()->FindComponent(name);
            return nullptr;
        }
        TComponent* c = FindGlobalComponent(name.substr(0, dot));
        String rest = name.substr(dot + 1);
        for (std::size_t next = rest.find('.'); c && next != String::npos; next = rest.find('.')) {
            c = c->FindComponent(rest.substr(0, next));
            rest = rest.substr(next + 1);
        }
        return c ? c->FindComponent(rest) : nullptr;
    } catch (const Exception&) {
        throw EClassNotFound("Missing " + name);
    }
}

void TpvrXMLSerializer::FixupReferences() {
    std::vector<TpvrFixupItem> items;
    // The queue is taken over first, so it is empty afterwards whatever happens below.
    items.swap(FFixups);
    for (const TpvrFixupItem& item : items) {
        TComponent* target = FindReference(item.Value);
        // A name that finds nothing, or a component of the wrong class, leaves the property unset
        // with no error.
        if (target == nullptr || !target->InheritsFrom(item.Prop->PropType->ClassType)) continue;
        try {
            SetObjectProp(item.Obj, item.Prop, target);
        } catch (const Exception& e) {
            FErrors->Add(e.Message);
        }
    }
}

// IsLoading is set before any property is read, and each object is appended to read in document
// order, parent before its children, for ReadTree to finish them. A child whose class is unknown,
// is not a report component or cannot be created is listed in Errors and skipped with its whole
// subtree. Each child is created with obj passed to Create and then read recursively.
void TpvrXMLSerializer::ReadItem(TpvrXMLItem* item, TpvrComponent* obj, std::vector<TpvrComponent*>& read) {
    obj->IsLoading = true;
    read.push_back(obj);
    ReadProperties(item->AttrText, obj);
    for (Integer i = 0; i < item->ChildCount(); ++i) {
        TpvrXMLItem* child = item->Child(i);
        TClass cls = GetClass(child->Name);
        if (cls == nullptr || !cls->InheritsFrom(TpvrComponent::StaticClass()) || !cls->CanCreate()) {
            FErrors->Add(GetResources()->Get("xrCantFindClass") + " " + child->Name);
            continue;
        }
        TpvrComponent* created = nullptr;
        try {
            created = dynamic_cast<TpvrComponent*>(cls->Create(obj));
        } catch (const Exception& e) {
            FErrors->Add(e.Message);
            continue;
        }
        if (created) ReadItem(child, created, read);
    }
}

void TpvrXMLSerializer::ReadTree(TpvrComponent* root, TpvrXMLItem* item) {
    // Same default anchor as in WriteTree.
    if (Owner == nullptr) Owner = root;
    std::unique_ptr<TpvrXMLDocument> doc;
    if (item == nullptr) {
        doc = std::make_unique<TpvrXMLDocument>();
        doc->LoadFromStream(Stream, false);
        item = doc->Root();
    }
    std::vector<TpvrComponent*> read;
    std::vector<TLivenessToken> alive;
    // The root element's class must be registered, but the root itself is the given object and is
    // not created; an unknown class reads nothing.
    if (GetClass(item->Name) == nullptr) {
        FErrors->Add(GetResources()->Get("xrCantFindClass") + " " + item->Name);
        return;
    }
    // Runs on success and, before rethrowing, on failure. Liveness tokens are all taken before any
    // Loaded call, so an object freed by an earlier Loaded is skipped; reports get IsLoading
    // cleared but are not given Loaded.
    auto finish = [&] {
        for (TpvrComponent* obj : read)
            alive.push_back(obj->LivenessToken());
        // Fixups still queued after a failure are dropped, so a later read does not apply them.
        FFixups.clear();
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (!alive[i].IsAlive()) continue;
            read[i]->IsLoading = false;
            if (!dynamic_cast<TpvrReport*>(read[i])) read[i]->Loaded();
        }
    };
    try {
        ReadItem(item, root, read);
        FixupReferences();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

TpvrComponent* TpvrXMLSerializer::ObjectFromText(TpvrComponent* owner, const String& text) {
    // Expects text as made by ObjectToText: the class name up to the first space, and the rest as
    // attribute text.
    const String trimmed = Trim(text);
    if (trimmed.empty()) return nullptr;
    const std::size_t space = trimmed.find(' ');
    const String className = trimmed.substr(0, space);
    const String attrs = space == String::npos ? String() : trimmed.substr(space);
    TClass cls = FindClass(className);
    // Anything but a report component class is refused before an object is created.
    if (!cls->InheritsFrom(TpvrComponent::StaticClass()))
        throw EClassNotFound(Format("Class %s not found", {className}));
    auto* obj = dynamic_cast<TpvrComponent*>(cls->Create(owner));
    // Owner changes only after creation and stays set after the call, anchoring later reads.
    Owner = owner;
    auto finish = [&] {
        FixupReferences();
        obj->IsLoading = false;
        if (!dynamic_cast<TpvrReport*>(obj)) obj->Loaded();
    };
    // finish also runs on failure, so the object gets its fixups and Loaded before the exception
    // leaves.
    obj->IsLoading = true;
    try {
        ReadProperties(attrs, obj);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return obj;
}

void TpvrXMLSerializer::ReadItemProperties(TpvrComponent* owner, TCollectionItem* item, const String& text) {
    // Reads one collection item's attributes with references resolved against owner, which also
    // stays as Owner for later calls.
    Owner = owner;
    ReadProperties(text, item);
    FixupReferences();
}
