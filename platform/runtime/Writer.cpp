// TWriter: writes components into the component stream through the type information.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/runtime/Collections.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/StringLists.h"
#include "platform/runtime/Streams.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Variant.h"

namespace {

// True for an empty string as well. WriteString sends only text with some byte of 0x80 or more to
// the UTF-8 check, so pure ASCII always goes out as vaString or vaLString.
bool IsAscii(const String& value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const String& value) {
    const std::size_t size = value.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        std::size_t length;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the string fails rather than reading past it.
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(value[i + k]);
            // Each following byte must have the form 10xxxxxx, and its low six bits are shifted
            // in.
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong three- and four-byte forms, surrogates and values past U+10FFFF fail. E0 80 80
        // gives 0, below 0x800. ED A0 80 gives 0xD800. F4 90 80 80 gives 0x110000.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// No unpaired surrogates, so the text converts to UTF-8 and back unchanged.
bool IsValidUtf16(const WideString& value) {
    // A high surrogate must be followed at once by a low one, and the pair is stepped over
    // together. A low surrogate met on its own fails. An empty string passes.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= value.size() || value[i + 1] < 0xDC00 || value[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Every 4-byte length and byte count goes through here, so a size past the largest Integer throws
// EWriteError instead of wrapping. A negative Int64 turned into size_t becomes huge and throws
// too.
Integer CheckedLength(std::size_t length) {
    if (length > std::size_t(std::numeric_limits<Integer>::max()))
        throw EWriteError("Value too long to store");
    return Integer(length);
}

// The name of an integer value of a type with identifiers ("clBtnFace" of TColor).
bool IntegerIdent(PTypeInfo type, Int64 value, String& ident) {
    // The lookup takes an Integer, so values outside its range are never named and WriteProperty
    // stores them as numbers. An empty name from the lookup also counts as no name.
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) return false;
    const TIntToIdent intToIdent = FindIntToIdent(type);
    return intToIdent && intToIdent(Integer(value), ident) && !ident.empty();
}

// Copies the target's value when built and moves it back when destroyed, so FPropPath and
// FLookupRoot are put back on a normal return and when an exception passes. Copying is deleted, so
// the restore happens exactly once.
template <class T>
class TRestore {
public:
    explicit TRestore(T& target) : FTarget(target), FSaved(target) {}
    ~TRestore() { FTarget = std::move(FSaved); }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FTarget;
    T FSaved;
};

}  // namespace

TWriter::TWriter(TStream* stream, Integer bufSize) : TFiler(stream, bufSize) {}

// ---- Values ---------------------------------------------------------------------------------

void TWriter::WriteBytes(const void* buffer, Integer count) {
    // A zero or negative count writes nothing, so an empty string puts only its tag and length
    // into the stream.
    if (count > 0) FStream->WriteBuffer(buffer, count);
}

// The length is stored as the 4 bytes of an Integer in memory order.
void TWriter::WriteLength(Int64 length) {
    const Integer value = CheckedLength(std::size_t(length));
    WriteBytes(&value, 4);
}

void TWriter::WriteValue(TValueType value) {
    const Byte byte = value;
    WriteBytes(&byte, 1);
}

// vaNull closes lists here and also ends a component's property list and child list in WriteData.
void TWriter::WriteListBegin() { WriteValue(vaList); }

void TWriter::WriteListEnd() { WriteValue(vaNull); }

// Picks the smallest form that holds the value: 100 becomes vaInt8 with 1 byte, 200 becomes
// vaInt16 with 2 bytes, 40000 becomes vaInt32 with 4 bytes, and 2^31 becomes vaInt64 with 8 bytes.
void TWriter::WriteInteger(Int64 value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const std::int8_t v = std::int8_t(value);
        WriteBytes(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const std::int16_t v = std::int16_t(value);
        WriteBytes(&v, 2);
    } else if (value >= std::numeric_limits<Integer>::min() && value <= std::numeric_limits<Integer>::max()) {
        WriteValue(vaInt32);
        const std::int32_t v = std::int32_t(value);
        WriteBytes(&v, 4);
    } else {
        WriteValue(vaInt64);
        WriteBytes(&value, 8);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// Goes through WriteString, so a lone byte of 0x80 or more is not valid UTF-8 and is stored as a
// vaString of length 1.
void TWriter::WriteChar(char value) { WriteString(String(1, value)); }

// A lone surrogate fails the UTF-16 check, so such a character is stored as a one-unit vaWString.
void TWriter::WriteWideChar(WideChar value) { WriteWideString(WideString(1, value)); }

void TWriter::WriteFloat(Extended value) {
    WriteValue(vaExtended);
    unsigned char bytes[sizeof(Extended)];
    std::memcpy(bytes, &value, sizeof(value));
    WriteBytes(bytes, 10);  // the 80-bit value; the rest is padding
}

void TWriter::WriteSingle(Single value) {
    WriteValue(vaSingle);
    WriteBytes(&value, 4);
}

void TWriter::WriteCurrency(Currency value) {
    WriteValue(vaCurrency);
    // Stored as the raw Int64 inside the Currency, not as a floating value.
    const Int64 raw = value.Raw();
    WriteBytes(&raw, 8);
}

void TWriter::WriteDate(TDateTime value) {
    WriteValue(vaDate);
    WriteBytes(&value, 8);
}

// Non-ASCII valid UTF-8 such as "héllo" becomes vaUTF8String with a 4-byte length of 6. ASCII or
// invalid bytes up to 255 long become vaString with a 1-byte length. Longer ones become vaLString
// with a 4-byte length.
void TWriter::WriteString(const String& value) {
    if (!IsAscii(value) && IsValidUtf8(value)) {
        WriteValue(vaUTF8String);
        WriteLength(Int64(value.size()));
    } else if (value.size() <= 255) {
        WriteValue(vaString);
        const Byte length = Byte(value.size());
        WriteBytes(&length, 1);
    } else {
        WriteValue(vaLString);
        WriteLength(Int64(value.size()));
    }
    // The cast is in range: the short form holds at most 255 bytes, and WriteLength has already
    // thrown for anything past Integer.
    WriteBytes(value.data(), Integer(value.size()));
}

void TWriter::WriteWideString(const WideString& value) {
    // Text that converts cleanly goes out as 8-bit text through WriteString, so ASCII wide text
    // ends up as vaString. Only text with an unpaired surrogate keeps the wide form.
    if (IsValidUtf16(value)) {
        WriteString(WideToString(value));
        return;
    }
    WriteValue(vaWString);
    WriteLength(Int64(value.size()));
    // The length counts code units, and the payload is 2 bytes each. The byte count is checked on
    // its own, since doubling can pass the Integer range even when the unit count fits.
    WriteBytes(value.data(), CheckedLength(value.size() * 2));
}

// "False", "True" and "nil" in any case become bare tags with no name, so an identifier spelled
// that way can never be stored as vaIdent.
void TWriter::WriteIdent(const String& ident) {
    if (SameText(ident, "False")) {
        WriteValue(vaFalse);
    } else if (SameText(ident, "True")) {
        WriteValue(vaTrue);
    } else if (SameText(ident, "nil")) {
        WriteValue(vaNil);
    } else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteStr(const String& value) {
    // The length goes in one byte. Longer text throws, with at most its first 64 characters in the
    // message.
    if (value.size() > 255) throw EWriteError("Name too long to store: " + value.substr(0, 64) + "...");
    const Byte length = Byte(value.size());
    WriteBytes(&length, 1);
    WriteBytes(value.data(), Integer(value.size()));
}

// Writes one name per set bit, then an empty short string that ends the set. For value 5 (bits 0
// and 2) of an enumeration {a, b, c}, it writes "a", "c" and then "". Elements without enumeration
// names are written as their ordinal in decimal.
void TWriter::WriteSet(PTypeInfo setType, Int64 value) {
    if (setType == nullptr || setType->Kind != tkSet) throw EWriteError("Invalid property type");
    WriteValue(vaSet);
    PTypeInfo element = setType->CompType;
    const bool named = element != nullptr && element->Kind == tkEnumeration && !element->EnumNames.empty();
    for (Int64 i = 0; i <= setType->MaxValue && i < 64; ++i) {
        // The mask is taken unsigned so that testing bit 63 and shifting by 63 are well defined.
        // The loop stops at the type's MaxValue or at 64 bits, whichever comes first.
        if ((UInt64(value) & (UInt64(1) << i)) == 0) continue;
        WriteStr(named ? GetEnumName(element, Integer(i)) : IntToStr(i));
    }
    WriteStr(String());
}

void TWriter::WriteBinary(const String& bytes) {
    WriteValue(vaBinary);
    WriteLength(Int64(bytes.size()));
    WriteBytes(bytes.data(), Integer(bytes.size()));
}

void TWriter::WriteVariant(const Variant& value) {
    // Only one-dimensional arrays are written, as a list of their elements from the low bound to
    // the high bound inclusive. An element that is itself an array is written the same way, inside
    // the list.
    if (VarIsArray(value)) {
        if (VarArrayDimCount(value) != 1)
            throw EWriteError("Unsupported variant type: " + VarTypeAsText(VarType(value)));
        WriteListBegin();
        for (Integer i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i)
            WriteVariant(VarArrayGet(value, {i}));
        WriteListEnd();
        return;
    }
    switch (VarType(value)) {
    // Empty and Null both become vaNil.
    case varEmpty:
    case varNull:
        WriteValue(vaNil);
        break;
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
        // Every integer subtype goes through WriteInteger and so gets its smallest form.
        WriteInteger(value.AsInt64());
        break;
    case varBoolean:
        WriteBoolean(value.AsBoolean());
        break;
    case varSingle:
        WriteSingle(value.AsSingle());
        break;
    case varDouble:
        // A double is widened and stored as vaExtended.
        WriteFloat(value.AsDouble());
        break;
    case varCurrency:
        WriteCurrency(value.AsCurrency());
        break;
    case varDate:
        WriteDate(value.AsDateTime());
        break;
    case varOleStr:
        WriteWideString(value.AsWideString());
        break;
    case varString:
        WriteString(value.AsString());
        break;
    default:
        throw EWriteError("Unsupported variant type: " + VarTypeAsText(VarType(value)));
    }
}

// ---- Defined properties ---------------------------------------------------------------------

void TWriter::DefineProperty(const String& name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
    // Nothing is written without data or a writer. A name already written in the current scope
    // (compared case-insensitively, with the dotted path prefix) is skipped, so a defined property
    // cannot repeat a published property of the same full name.
    if (!hasData || !writeData) return;
    const String fullName = FPropPath + name;
    for (const String& written : FWrittenNames)
        if (SameText(written, fullName)) return;
    WritePropName(name);
    writeData(this);
}

void TWriter::DefineBinaryProperty(const String& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
    if (!hasData || !writeData) return;
    const String fullName = FPropPath + name;
    for (const String& written : FWrittenNames)
        if (SameText(written, fullName)) return;
    // The data is first collected in memory so its size is known before the header. If writeData
    // throws, nothing of this property has reached the stream.
    TMemoryStream data;
    writeData(&data);
    const Int64 size = data.GetSize();
    WritePropName(name);
    WriteValue(vaBinary);
    WriteLength(size);
    // The cast holds because WriteLength has already thrown for sizes past Integer.
    WriteBytes(data.GetMemory(), Integer(size));
}

// ---- Properties -------------------------------------------------------------------------------

void TWriter::WritePropName(const String& name) {
    // Inside a nested object the path prefix gives, for example, "Font." + "Size" = "Font.Size".
    // The full name is recorded so DefineProperty can find it later.
    const String fullName = FPropPath + name;
    WriteStr(fullName);
    FWrittenNames.push_back(fullName);
}

void TWriter::WriteProperties(TPersistent* instance) {
    // Each object at the top of a property path has its own list of written names (a defined
    // property never repeats one); nested objects add to it with their dotted names.
    std::vector<String> outerNames;
    // Only a call with an empty path opens its own scope. Nested objects, whose path is not empty,
    // add to the scope above them. WriteCollection clears the path, so each collection item gets a
    // scope of its own.
    const bool ownScope = FPropPath.empty();
    if (ownScope) outerNames.swap(FWrittenNames);
    // An object met again on the way down (a property leading back up) is not written again.
    FWritingObjects.push_back(instance);
    // On an exception, the object stack and the name list are put back before rethrowing, as they
    // are on the normal path below.
    try {
        for (PPropInfo prop : GetPropList(instance)) WriteProperty(instance, prop);
        WriteDefinedProperties(instance);
    } catch (...) {
        FWritingObjects.pop_back();
        if (ownScope) FWrittenNames.swap(outerNames);
        throw;
    }
    FWritingObjects.pop_back();
    if (ownScope) FWrittenNames.swap(outerNames);
}

void TWriter::WriteDefinedProperties(TPersistent* instance) {
    // A string list with lines writes them as a "Strings" property before the object's own
    // DefineProperties, so a defined property of that name is then skipped as a repeat.
    if (auto* strings = dynamic_cast<TStrings*>(instance); strings != nullptr && strings->GetCount() > 0) {
        WritePropName("Strings");
        WriteStringsList(strings);
    }
    instance->DefineProperties(this);
}

void TWriter::WriteProperty(TPersistent* instance, PPropInfo prop) {
    // Class-typed properties are handled whether or not they are writable. Only component
    // references check writability, inside WriteObjectProperty.
    if (!IsStoredProp(instance, prop)) return;
    const TTypeKind kind = prop->Kind();
    if (kind == tkClass) {
        if (TObject* object = GetObjectProp(instance, prop)) WriteObjectProperty(instance, prop, object);
        return;
    }
    // A value that cannot be set again is not stored.
    if (!prop->IsWritable()) return;
    const TTypeInfo& type = *prop->PropType;
    switch (kind) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
        // Only ordinal kinds are checked against their default value. Floats are always written,
        // and strings, methods and variants are skipped only when empty.
        if (IsDefaultPropValue(instance, prop)) return;
        const Int64 value = GetOrdProp(instance, prop);
        WritePropName(prop->Name);
        // An enumeration without names, and tkInt64, fall through to the last branch and are
        // stored as numbers. An integer type with a name lookup stores names such as "clBtnFace"
        // as identifiers.
        if (kind == tkChar)
            WriteChar(char(value));
        else if (kind == tkWChar)
            WriteWideChar(WideChar(value));
        else if (kind == tkSet)
            WriteSet(prop->PropType, value);
        else if (kind == tkEnumeration && !type.EnumNames.empty())
            WriteIdent(GetEnumName(prop->PropType, Integer(value)));
        else if (String ident; kind == tkInteger && IntegerIdent(prop->PropType, value, ident))
            WriteIdent(ident);
        else
            WriteInteger(value);
        break;
    }
    case tkFloat: {
        const Extended value = GetFloatProp(instance, prop);
        WritePropName(prop->Name);
        // Single keeps its 4-byte form. The three date and time type names are matched by text and
        // stored as vaDate, and everything else is stored as vaExtended.
        if (type.FloatType == ftSingle)
            WriteSingle(Single(value));
        else if (SameText(type.Name, "TDateTime") || SameText(type.Name, "TDate") ||
                 SameText(type.Name, "TTime"))
            WriteDate(TDateTime(value));
        else
            WriteFloat(value);
        break;
    }
    case tkString:
    case tkLString: {
        const String value = GetStrProp(instance, prop);
        if (value.empty()) return;
        WritePropName(prop->Name);
        WriteString(value);
        break;
    }
    case tkWString: {
        const WideString value = prop->Access->GetWideStr(instance, prop->Index);
        if (value.empty()) return;
        WritePropName(prop->Name);
        WriteWideString(value);
        break;
    }
    case tkMethod: {
        const TMethod method = GetMethodProp(instance, prop);
        if (!method.Assigned()) return;
        // Only a method the lookup root publishes can be found again by name.
        const TObject* owner = FLookupRoot != nullptr ? FLookupRoot : FRoot;
        // The handler is stored only when it is bound to the lookup root, or to the root when
        // there is no lookup root, and has a published name. A handler on any other object is left
        // out.
        if (owner == nullptr || method.Object != owner) return;
        const String name = PublishedMethodName(method);
        if (name.empty()) return;
        WritePropName(prop->Name);
        WriteIdent(name);
        break;
    }
    case tkVariant: {
        const Variant value = GetVariantProp<Variant>(instance, prop);
        // Only an empty variant is skipped, so Null is written as vaNil.
        if (VarIsEmpty(value)) return;
        WritePropName(prop->Name);
        WriteVariant(value);
        break;
    }
    default:
        break;
    }
}

void TWriter::WriteObjectProperty(TPersistent* instance, PPropInfo prop, TObject* object) {
    TClass declared = prop->PropType->ClassType;
    auto* component = dynamic_cast<TComponent*>(object);
    // A component held in a property declared as a component type is stored as a name reference.
    // Any other persistent object, even a component under a non-component declaration, is written
    // inline.
    if (component != nullptr && declared != nullptr && declared->InheritsFrom(TComponent::StaticClass())) {
        if (!prop->IsWritable()) return;
        const String name = ReferenceName(component);
        if (name.empty()) return;
        WritePropName(prop->Name);
        WriteIdent(name);
        return;
    }
    auto* persistent = dynamic_cast<TPersistent*>(object);
    if (persistent == nullptr) return;
    // An object already on the stack being written is skipped, so a property that leads back up
    // cannot recurse without end. The check also covers collections.
    if (std::find(FWritingObjects.begin(), FWritingObjects.end(), object) != FWritingObjects.end()) return;
    if (auto* collection = dynamic_cast<TCollection*>(persistent)) {
        WritePropName(prop->Name);
        WriteCollection(collection);
        return;
    }
    // A plain object has no name of its own in the stream. Its properties follow with dotted
    // names, and the prefix is taken off again when this returns or throws.
    TRestore<String> restorePath(FPropPath);
    FPropPath += prop->Name + ".";
    WriteProperties(persistent);
}

void TWriter::WriteStringsList(TStrings* strings) {
    WriteListBegin();
    for (Integer i = 0; i < strings->GetCount(); ++i) WriteString(strings->GetStrings(i));
    WriteListEnd();
}

// A null collection writes just vaCollection followed by vaNull. Otherwise each item becomes a
// list of its properties.
void TWriter::WriteCollection(TCollection* value) {
    WriteValue(vaCollection);
    if (value != nullptr) {
        TRestore<String> restorePath(FPropPath);
        FPropPath.clear();
        // The collection is pushed so that an item property leading back to it is skipped. The
        // path is restored after the pop, when restorePath leaves scope.
        FWritingObjects.push_back(value);
        try {
            for (Integer i = 0; i < value->GetCount(); ++i) {
                WriteListBegin();
                WriteProperties(value->GetItems(i));
                WriteListEnd();
            }
        } catch (...) {
            FWritingObjects.pop_back();
            throw;
        }
        FWritingObjects.pop_back();
    }
    WriteListEnd();
}

// A name the reader's fix-up pass finds again: "Comp" for a component of the lookup root (or
// the lookup root itself), the owners' names in front for one elsewhere ("Other.Comp"), up to
// a component without owner or a global component. "" when a name on the way is empty.
String TWriter::ReferenceName(TComponent* component) const {
    TComponent* lookupRoot = FLookupRoot != nullptr ? FLookupRoot : FRoot;
    if (component == lookupRoot) return component->GetName();
    String path;
    // The path is built outward, putting each owner's name in front. Take "Btn", owned by
    // "Frame1", which is owned by the lookup root: the first step gives "Btn", and the next gives
    // "Frame1.Btn" and stops because the owner is the lookup root.
    for (TComponent* c = component; c != nullptr; c = c->GetOwner()) {
        if (c->GetName().empty()) return String();
        path = path.empty() ? c->GetName() : c->GetName() + "." + path;
        TComponent* owner = c->GetOwner();
        if (owner == nullptr || owner == lookupRoot || FindGlobalComponent(c->GetName()) == c) break;
    }
    return path;
}

// ---- Components -------------------------------------------------------------------------------

void TWriter::WriteSignature() { WriteBytes("TPF0", 4); }

void TWriter::WritePrefix(TFilerFlags flags, Integer childPos) {
    // With no flags no prefix byte is written. Otherwise the high nibble is 0xF and the low bits
    // carry the flags, so inherited plus inline gives 0xF5. The child position follows only with
    // ffChildPos.
    if (flags.empty()) return;
    Byte prefix = 0xF0;
    if (flags.Contains(ffInherited)) prefix |= 0x01;
    if (flags.Contains(ffChildPos)) prefix |= 0x02;
    if (flags.Contains(ffInline)) prefix |= 0x04;
    WriteBytes(&prefix, 1);
    if (flags.Contains(ffChildPos)) WriteInteger(childPos);
}

void TWriter::WriteRootComponent(TComponent* root) {
    // The root is set first, since reference names and method owners fall back to it.
    SetRoot(root);
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteComponentHeader(TFilerFlags flags, Integer childPos, const String& className,
                                   const String& name) {
    // A length byte of 0xF0 or more would sit where a prefix byte goes and look like one, so such
    // class names are refused.
    if (className.size() >= 0xF0)
        throw EWriteError("Name too long to store: " + className.substr(0, 64) + "...");
    WritePrefix(flags, childPos);
    WriteStr(className);
    WriteStr(name);
}

void TWriter::WriteComponent(TComponent* component) {
    // The writing state is cleared afterwards only if it was not already set, so a nested write of
    // the same component leaves the outer flag in place.
    const bool wasWriting = component->GetComponentState().Contains(csWriting);
    component->IncludeComponentState(csWriting);
    try {
        TFilerFlags flags;
        if (component->GetComponentState().Contains(csInline)) flags.Include(ffInline);
        WriteComponentHeader(flags, 0, component->ClassName(), component->GetName());
        component->WriteState(this);
    } catch (...) {
        if (!wasWriting) component->ExcludeComponentState(csWriting);
        throw;
    }
    if (!wasWriting) component->ExcludeComponentState(csWriting);
}

void TWriter::WriteData(TComponent* instance) {
    // The properties, then vaNull, then the children, then vaNull again.
    WriteProperties(instance);
    WriteListEnd();
    TRestore<TComponent*> restoreLookupRoot(FLookupRoot);
    TComponent* childOwner = instance->GetChildOwner();
    // Children are written with their own owner as lookup root when that owner is not the root, so
    // references inside them resolve relative to it. The previous lookup root comes back when this
    // returns or throws.
    if (childOwner != nullptr && childOwner != FRoot) FLookupRoot = childOwner;
    instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
    WriteListEnd();
}
