/*
 * Keeps records as byte buffers whose layout is set by lists of value definitions, each definition
 * naming a value type class that reads, writes, compares, releases and streams one cell. A buffer
 * starts with a flags byte and, for main records with IDs, a four-byte ID; each stored definition
 * then owns a segment made of a null-flag byte, the type's data cell and an optional pointer cell
 * for display text. Main records have indices from zero and internal records negative indices;
 * when a storage is attached, each definition added to the main list gets a mirror definition in
 * the internal list, so internal records hold the same values. Adding, removing or restructuring a
 * definition inserts or erases its segment in every allocated buffer and then recomputes all
 * offsets. A registry of the built-in type classes, a sort-key extraction step and a sorted lookup
 * list sit alongside.
 */
#include "suite/data/qzDataStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/runtime/DateTime.h"
#include "platform/runtime/Lists.h"
#include "platform/runtime/Numbers.h"
#include "suite/foundation/qzVariants.h"

namespace {

// Cells sit at arbitrary byte offsets inside a buffer, so values are copied through memcpy instead
// of being read through a cast pointer, which would need alignment.
template <class T> T Load(const Byte* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Counterpart of Load: writes the bytes of value at p with no alignment requirement.
template <class T> void Save(Byte* p, const T& value) { std::memcpy(p, &value, sizeof(T)); }

// Reads the raw pointer held in a pointer cell; String and Variant cells store only such a
// pointer, and null means the cell owns no object.
template <class T> T* LoadPtr(const Byte* cell) { return Load<T*>(cell); }

// Three-way comparison giving -1, 0 or 1; for doubles a NaN on either side makes both tests false
// and yields 0.
template <class T> Integer Sign(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Raises the shared list-bounds error and never returns, so callers need no code after the range
// check.
[[noreturn]] void IndexError(Integer index) { TList::Error("List index out of bounds (%d)", index); }

} // namespace

// ---- TqzValueType ---------------------------------------------------------------------------

Integer TqzValueType::CompareCells(const Byte* cell1, const Byte* cell2) const {
    // Pointer types store an address in the cell, so both cells are first turned into the address
    // of the actual data before the type's CompareData sees them.
    return CompareData(ResolveDataAddress(cell1), ResolveDataAddress(cell2));
}

// Plain value cells own nothing, so the base release does nothing; pointer types override it.
void TqzValueType::ReleaseCell(Byte*) const {}

// A text cell holds a pointer to a heap String; it is deleted and the pointer reset to null, so a
// second release or a later StoreTextInCell sees an empty cell.
void TqzValueType::ReleaseTextCell(Byte* textCell) const {
    delete LoadPtr<String>(textCell);
    Save<String*>(textCell, nullptr);
}

// Zero width means the base type reserves no data bytes in a value segment; each concrete type
// returns its own width.
Integer TqzValueType::CellWidth() const { return 0; }

// The base type knows no value, so every cell reads as Null.
Variant TqzValueType::CellToVariant(const Byte*) const { return Null(); }

// Falls back to an empty text when the variant of the cell cannot be turned into a string.
String TqzValueType::CellDefaultText(const Byte* cell) const {
    try {
        return VarToStr(CellToVariant(cell));
    } catch (const EVariantError&) {
        return String();
    }
}

// A text cell that was never written holds a null pointer and reads as empty text.
String TqzValueType::TextCellValue(const Byte* textCell) const {
    const String* text = LoadPtr<String>(textCell);
    return text ? *text : String();
}

// Default streaming goes through a variant, so any type with working CellToVariant and
// StoreVariantInCell can be loaded and saved without its own stream code.
void TqzValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, StreamReadVariant(stream));
}

void TqzValueType::LoadTextCellFromStream(Byte* textCell, TStream* stream) const {
    StoreTextInCell(textCell, StreamReadString(stream));
}

// The base type ignores stored values; concrete types override this.
void TqzValueType::StoreVariantInCell(Byte*, const Variant&) const {}

// Reuses the String the cell already owns when there is one and allocates a new one only on the
// first write; the cell then owns it until ReleaseTextCell.
void TqzValueType::StoreTextInCell(Byte* textCell, const String& text) const {
    String* held = LoadPtr<String>(textCell);
    if (held) {
        *held = text;
    } else {
        Save<String*>(textCell, new String(text));
    }
}

void TqzValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteVariant(stream, CellToVariant(cell));
}

void TqzValueType::SaveTextCellToStream(const Byte* textCell, TStream* stream) const {
    StreamWriteString(stream, TextCellValue(textCell));
}

// Derives a caption from the class name by stripping a leading "Tqz" and the first "ValueType";
// for example "TqzIntegerValueType" gives "Integer", while a name with neither part comes back
// unchanged.
String TqzValueType::TypeCaption() const {
    String caption = ClassName();
    if (caption.compare(0, 3, "Tqz") == 0) caption.erase(0, 3);
    const auto at = caption.find("ValueType");
    if (at != String::npos) caption.erase(at, 9);
    return caption;
}

// Default ordering converts both data addresses to variants and compares those; for by-value types
// the data address is the cell itself, since the base ResolveDataAddress returns it unchanged.
Integer TqzValueType::CompareData(const Byte* data1, const Byte* data2) const {
    return CompareVariantValues(CellToVariant(data1), CellToVariant(data2));
}

// Data and cell coincide for by-value types, so the conversion is the same.
Variant TqzValueType::DataToVariant(const Byte* data) const { return CellToVariant(data); }

TVarType TqzValueType::VariantTypeCode() const { return varVariant; }

// Null is always accepted, and so is anything when the type takes variants; otherwise the value is
// converted in place to the type's variant code, and a failed conversion returns false and leaves
// value as it was.
bool TqzValueType::AcceptsValue(Variant& value) const {
    if (VarIsNull(value) || VariantTypeCode() == varVariant) return true;
    try {
        value = VarAsType(value, VariantTypeCode());
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

bool TqzValueType::IsTextType() const { return false; }

// By-value types keep their data inside the cell, so the cell address is the data address.
const Byte* TqzValueType::ResolveDataAddress(const Byte* address) const { return address; }

// ---- String and WideString ----------------------------------------------------------------

Integer TqzStringValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // These are resolved data addresses, that is the String objects the cells point to; a null one
    // comes from a cell holding no String.
    const auto* a = reinterpret_cast<const String*>(data1);
    const auto* b = reinterpret_cast<const String*>(data2);
    // A missing String sorts before any String, and two missing ones are equal.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    const int result = a->compare(*b);
    // compare may return any magnitude, so the result is folded to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The cell holds only a pointer to a heap String.
Integer TqzStringValueType::CellWidth() const { return qzPointerCellWidth; }

// A cell whose pointer is null reads as Null, not as empty text.
Variant TqzStringValueType::CellToVariant(const Byte* cell) const {
    const String* text = LoadPtr<String>(cell);
    return text ? Variant(*text) : Null();
}

// data is already the String's address, so it is written into a temporary pointer-sized cell to
// reuse CellToVariant.
Variant TqzStringValueType::DataToVariant(const Byte* data) const {
    Byte cell[sizeof(void*)];
    Save<const Byte*>(cell, data);
    return CellToVariant(cell);
}

// Deletes the owned String and nulls the pointer, so releasing twice does nothing the second time.
void TqzStringValueType::ReleaseCell(Byte* cell) const {
    delete LoadPtr<String>(cell);
    Save<String*>(cell, nullptr);
}

// Any variant is stored as its string form, reusing the cell's String through StoreTextInCell.
void TqzStringValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    StoreTextInCell(cell, VarToStr(value));
}

// The value cell has the same layout as a text cell, a String pointer, so TextCellValue reads it
// and a null pointer is written as empty text.
void TqzStringValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteString(stream, TextCellValue(cell));
}

// Reading back always stores a String, so a cell saved as null comes back as an empty text, not as
// Null.
void TqzStringValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadString(stream)));
}

TVarType TqzStringValueType::VariantTypeCode() const { return varString; }

bool TqzStringValueType::IsTextType() const { return true; }

// Dereferences the cell's pointer, giving the String object's address or null.
const Byte* TqzStringValueType::ResolveDataAddress(const Byte* address) const {
    return LoadPtr<const Byte>(address);
}

// Same rules as the String type: a missing WideString sorts first and the result is folded to -1,
// 0 or 1.
Integer TqzWideStringValueType::CompareData(const Byte* data1, const Byte* data2) const {
    const auto* a = reinterpret_cast<const WideString*>(data1);
    const auto* b = reinterpret_cast<const WideString*>(data2);
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    const int result = a->compare(*b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// As with the String type, a null pointer reads as Null.
Variant TqzWideStringValueType::CellToVariant(const Byte* cell) const {
    const WideString* text = LoadPtr<WideString>(cell);
    return text ? Variant(*text) : Null();
}

void TqzWideStringValueType::ReleaseCell(Byte* cell) const {
    delete LoadPtr<WideString>(cell);
    Save<WideString*>(cell, nullptr);
}

// The converted text is moved into the WideString the cell already holds, or into a new heap
// WideString that the cell then owns.
void TqzWideStringValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    WideString text = VarToWideStr(value);
    WideString* held = LoadPtr<WideString>(cell);
    if (held) {
        *held = std::move(text);
    } else {
        Save<WideString*>(cell, new WideString(std::move(text)));
    }
}

// A cell with no WideString is written as an empty wide string.
void TqzWideStringValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    const WideString* text = LoadPtr<WideString>(cell);
    StreamWriteWideString(stream, text ? *text : WideString());
}

void TqzWideStringValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadWideString(stream)));
}

TVarType TqzWideStringValueType::VariantTypeCode() const { return varOleStr; }

// ---- Integers and Boolean ------------------------------------------------------------------

Integer TqzSmallintValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // Returns the plain difference rather than -1/0/1; both operands are widened to Integer first,
    // so the difference of two 16-bit values stays within plus or minus 65535.
    return Integer(Load<SmallInt>(data1)) - Integer(Load<SmallInt>(data2));
}
// Two data bytes, so the segment is 1 + 2 = 3 bytes without a text cell.
Integer TqzSmallintValueType::CellWidth() const { return 2; }
Variant TqzSmallintValueType::CellToVariant(const Byte* cell) const { return Variant(Load<SmallInt>(cell)); }
void TqzSmallintValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    // The variant is taken as Int64 and narrowed to SmallInt by the cast.
    Save(cell, static_cast<SmallInt>(value.AsInt64()));
}
void TqzSmallintValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteSmallInt(stream, Load<SmallInt>(cell));
}
void TqzSmallintValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadSmallInt(stream)));
}
TVarType TqzSmallintValueType::VariantTypeCode() const { return varSmallint; }

// Uses Sign instead of a difference, because subtracting two Integer values can overflow.
Integer TqzIntegerValueType::CompareData(const Byte* data1, const Byte* data2) const {
    return Sign(Load<Integer>(data1), Load<Integer>(data2));
}
Integer TqzIntegerValueType::CellWidth() const { return 4; }
Variant TqzIntegerValueType::CellToVariant(const Byte* cell) const { return Variant(Load<Integer>(cell)); }
void TqzIntegerValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, static_cast<Integer>(value.AsInt64()));
}
void TqzIntegerValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteInteger(stream, Load<Integer>(cell));
}
void TqzIntegerValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadInteger(stream)));
}
TVarType TqzIntegerValueType::VariantTypeCode() const { return varInteger; }

Integer TqzWordValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // Both Words are widened before subtracting, so for example 0 - 65535 gives -65535 instead of
    // wrapping.
    return Integer(Load<Word>(data1)) - Integer(Load<Word>(data2));
}
Integer TqzWordValueType::CellWidth() const { return 2; }
Variant TqzWordValueType::CellToVariant(const Byte* cell) const { return Variant(Load<Word>(cell)); }
void TqzWordValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, static_cast<Word>(value.AsInt64()));
}
void TqzWordValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteWord(stream, Load<Word>(cell));
}
void TqzWordValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadWord(stream)));
}
TVarType TqzWordValueType::VariantTypeCode() const { return varWord; }

// StoreVariantInCell writes only 0 or 1, so for cells it filled the difference is -1, 0 or 1.
Integer TqzBooleanValueType::CompareData(const Byte* data1, const Byte* data2) const {
    return Integer(Load<Byte>(data1)) - Integer(Load<Byte>(data2));
}
Integer TqzBooleanValueType::CellWidth() const { return 1; }
// Any non-zero byte reads as true.
Variant TqzBooleanValueType::CellToVariant(const Byte* cell) const { return Variant(Load<Byte>(cell) != 0); }
String TqzBooleanValueType::CellDefaultText(const Byte* cell) const {
    // Fixed English text, independent of how a variant would format the boolean.
    return Load<Byte>(cell) != 0 ? "True" : "False";
}
void TqzBooleanValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save<Byte>(cell, value.AsBoolean() ? 1 : 0);
}
void TqzBooleanValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteBoolean(stream, Load<Byte>(cell) != 0);
}
void TqzBooleanValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadBoolean(stream)));
}
TVarType TqzBooleanValueType::VariantTypeCode() const { return varBoolean; }

// ---- Floats, currency, date-time, large integers ---------------------------------------------

Integer TqzFloatValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // Cells hold an 8-byte double, compared numerically.
    return Sign(Load<double>(data1), Load<double>(data2));
}
Integer TqzFloatValueType::CellWidth() const { return 8; }
Variant TqzFloatValueType::CellToVariant(const Byte* cell) const { return Variant(Load<double>(cell)); }
void TqzFloatValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, value.AsDouble());
}
void TqzFloatValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteExtended(stream, Load<double>(cell));
}
void TqzFloatValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    // Streamed as Extended; loading narrows it back to double and stores it directly, without
    // going through a variant.
    Save(cell, static_cast<double>(StreamReadExtended(stream)));
}
TVarType TqzFloatValueType::VariantTypeCode() const { return varDouble; }

Integer TqzCurrencyValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // The cell holds the Currency's raw Int64, which is compared directly without building
    // Currency objects.
    return Sign(Load<Int64>(data1), Load<Int64>(data2));
}
Integer TqzCurrencyValueType::CellWidth() const { return 8; }
Variant TqzCurrencyValueType::CellToVariant(const Byte* cell) const {
    // Rebuilds the Currency from its raw Int64 form.
    return Variant(Currency::FromRaw(Load<Int64>(cell)));
}
void TqzCurrencyValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, value.AsCurrency().Raw());
}
void TqzCurrencyValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteCurrency(stream, Currency::FromRaw(Load<Int64>(cell)));
}
void TqzCurrencyValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadCurrency(stream)));
}
TVarType TqzCurrencyValueType::VariantTypeCode() const { return varCurrency; }

Integer TqzDateTimeValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // Date-times are stored as their double value, so ordering is numeric.
    return Sign(Load<double>(data1), Load<double>(data2));
}
Integer TqzDateTimeValueType::CellWidth() const { return 8; }
Variant TqzDateTimeValueType::CellToVariant(const Byte* cell) const {
    return VarFromDateTime(Load<double>(cell));
}
// Formats through the variant first and falls back to DateTimeToStr when that conversion fails.
String TqzDateTimeValueType::CellDefaultText(const Byte* cell) const {
    const TDateTime value = Load<double>(cell);
    try {
        return VarFromDateTime(value).AsString();
    } catch (const EVariantError&) {
        return DateTimeToStr(value);
    }
}
void TqzDateTimeValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save<double>(cell, value.AsDateTime());
}
void TqzDateTimeValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteDateTime(stream, Load<double>(cell));
}
void TqzDateTimeValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    // The streamed date-time is wrapped as a variant so storing goes through the same AsDateTime
    // path as any other value.
    StoreVariantInCell(cell, VarFromDateTime(StreamReadDateTime(stream)));
}
TVarType TqzDateTimeValueType::VariantTypeCode() const { return varDate; }

Integer TqzLargeIntValueType::CompareData(const Byte* data1, const Byte* data2) const {
    return Sign(Load<Int64>(data1), Load<Int64>(data2));
}
Integer TqzLargeIntValueType::CellWidth() const { return 8; }
Variant TqzLargeIntValueType::CellToVariant(const Byte* cell) const { return Variant(Load<Int64>(cell)); }
void TqzLargeIntValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, value.AsInt64());
}
void TqzLargeIntValueType::SaveCellToStream(const Byte* cell, TStream* stream) const {
    StreamWriteLargeInt(stream, Load<Int64>(cell));
}
void TqzLargeIntValueType::LoadCellFromStream(Byte* cell, TStream* stream) const {
    StoreVariantInCell(cell, Variant(StreamReadLargeInt(stream)));
}
TVarType TqzLargeIntValueType::VariantTypeCode() const { return varInt64; }

// ---- Decimal and time stamp ---------------------------------------------------------------

Integer TqzFMTBcdValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // The whole TBcd is stored by value in the cell, which is exactly sizeof(TBcd) wide, and
    // BcdCompare orders it.
    return BcdCompare(Load<TBcd>(data1), Load<TBcd>(data2));
}
Integer TqzFMTBcdValueType::CellWidth() const { return Integer(sizeof(TBcd)); }
Variant TqzFMTBcdValueType::CellToVariant(const Byte* cell) const { return Variant(Load<TBcd>(cell)); }
String TqzFMTBcdValueType::CellDefaultText(const Byte* cell) const {
    // Display text comes straight from the stored BCD, not through a variant.
    return BcdToStrF(Load<TBcd>(cell), ffGeneral, 0, 0);
}
void TqzFMTBcdValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, VarToBcd(value));
}
TVarType TqzFMTBcdValueType::VariantTypeCode() const { return varFMTBcd; }

Integer TqzSQLTimeStampValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // The whole TSQLTimeStamp struct is stored by value and compared by SQLTimeStampCompare.
    return SQLTimeStampCompare(Load<TSQLTimeStamp>(data1), Load<TSQLTimeStamp>(data2));
}
Integer TqzSQLTimeStampValueType::CellWidth() const { return Integer(sizeof(TSQLTimeStamp)); }
Variant TqzSQLTimeStampValueType::CellToVariant(const Byte* cell) const {
    // The variant is built from the timestamp converted to a date-time, not from the timestamp
    // itself.
    return VarFromDateTime(SQLTimeStampToDateTime(Load<TSQLTimeStamp>(cell)));
}
void TqzSQLTimeStampValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Save(cell, VarToSQLTimeStamp(value));
}
TVarType TqzSQLTimeStampValueType::VariantTypeCode() const { return varSQLTimeStamp; }

// ---- Variant and Object ---------------------------------------------------------------------

Integer TqzVariantValueType::CompareData(const Byte* data1, const Byte* data2) const {
    // These are resolved addresses of heap Variants; a null one comes from an empty cell and sorts
    // first.
    const auto* a = reinterpret_cast<const Variant*>(data1);
    const auto* b = reinterpret_cast<const Variant*>(data2);
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return CompareVariantValues(*a, *b);
}
// The cell holds only a pointer to a heap Variant.
Integer TqzVariantValueType::CellWidth() const { return qzPointerCellWidth; }
Variant TqzVariantValueType::CellToVariant(const Byte* cell) const {
    const Variant* held = LoadPtr<Variant>(cell);
    return held ? *held : Null();
}
// Same temporary-cell step as the String type: the Variant's address is placed in a pointer-sized
// cell so CellToVariant can read it.
Variant TqzVariantValueType::DataToVariant(const Byte* data) const {
    Byte cell[sizeof(void*)];
    Save<const Byte*>(cell, data);
    return CellToVariant(cell);
}
void TqzVariantValueType::ReleaseCell(Byte* cell) const {
    delete LoadPtr<Variant>(cell);
    Save<Variant*>(cell, nullptr);
}
// Assigns into the Variant the cell already owns, or allocates one that the cell then owns until
// ReleaseCell.
void TqzVariantValueType::StoreVariantInCell(Byte* cell, const Variant& value) const {
    Variant* held = LoadPtr<Variant>(cell);
    if (held) {
        *held = value;
    } else {
        Save<Variant*>(cell, new Variant(value));
    }
}
TVarType TqzVariantValueType::VariantTypeCode() const { return varVariant; }
const Byte* TqzVariantValueType::ResolveDataAddress(const Byte* address) const {
    return LoadPtr<const Byte>(address);
}

// The cell holds an object handle as a 4-byte Integer; it is zeroed before the object is deleted,
// so the cell no longer names the object once it is gone.
void TqzObjectValueType::ReleaseCell(Byte* cell) const {
    const Cardinal handle = static_cast<Cardinal>(Load<Integer>(cell));
    Save<Integer>(cell, 0);
    delete HandleToObject(handle);
}
// Object cells are not streamed: saving writes nothing and loading leaves the cell as it is.
void TqzObjectValueType::SaveCellToStream(const Byte*, TStream*) const {}
void TqzObjectValueType::LoadCellFromStream(Byte*, TStream*) const {}

// ---- Registry -------------------------------------------------------------------------------

void TqzValueTypeClassList::RegisterType(TqzValueTypeClass valueType) {
    // Registering a class twice keeps a single entry.
    if (IndexOf(valueType) < 0) FItems.push_back(valueType);
}

// Classes that are not registered are ignored.
void TqzValueTypeClassList::UnregisterType(TqzValueTypeClass valueType) {
    const Integer index = IndexOf(valueType);
    if (index >= 0) FItems.erase(FItems.begin() + index);
}

TqzValueTypeClass TqzValueTypeClassList::GetItems(Integer index) const {
    // Out-of-range indices raise the list-bounds error.
    if (index < 0 || index >= GetCount()) IndexError(index);
    return FItems[std::size_t(index)];
}

Integer TqzValueTypeClassList::IndexOf(TqzValueTypeClass valueType) const {
    const auto it = std::find(FItems.begin(), FItems.end(), valueType);
    return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

namespace {

// Holds the registry outside GetValueTypeRegistry so the module object below can destroy it.
std::unique_ptr<TqzValueTypeClassList>& RegistryHolder() {
    static std::unique_ptr<TqzValueTypeClassList> registry;
    return registry;
}

// The built-in type classes, in the order they are registered.
std::vector<TqzValueTypeClass> ModuleValueTypes() {
    return {ValueTypeClass<TqzStringValueType>(),   ValueTypeClass<TqzWideStringValueType>(),
            ValueTypeClass<TqzSmallintValueType>(), ValueTypeClass<TqzIntegerValueType>(),
            ValueTypeClass<TqzWordValueType>(),     ValueTypeClass<TqzBooleanValueType>(),
            ValueTypeClass<TqzFloatValueType>(),    ValueTypeClass<TqzCurrencyValueType>(),
            ValueTypeClass<TqzDateTimeValueType>(), ValueTypeClass<TqzLargeIntValueType>(),
            ValueTypeClass<TqzFMTBcdValueType>(),   ValueTypeClass<TqzSQLTimeStampValueType>(),
            ValueTypeClass<TqzVariantValueType>(),  ValueTypeClass<TqzObjectValueType>()};
}

// A static object whose constructor registers the built-in types at start-up and whose destructor
// unregisters them in reverse order and then frees the registry.
struct TValueTypesModule {
    TValueTypesModule() {
        for (TqzValueTypeClass type : ModuleValueTypes())
            GetValueTypeRegistry()->RegisterType(type);
    }
    ~TValueTypesModule() {
        auto types = ModuleValueTypes();
        for (auto it = types.rbegin(); it != types.rend(); ++it)
            GetValueTypeRegistry()->UnregisterType(*it);
        // After the reset, a later GetValueTypeRegistry call builds a new, empty registry.
        RegistryHolder().reset();
    }
} valueTypesModule;

} // namespace

// Creates the registry on first use, so code running before the module object is constructed still
// gets one.
TqzValueTypeClassList* GetValueTypeRegistry() {
    auto& registry = RegistryHolder();
    if (!registry) registry = std::make_unique<TqzValueTypeClassList>();
    return registry.get();
}

// ---- TqzValueDef ----------------------------------------------------------------------------

TqzValueDef::TqzValueDef(TqzValueDefs* owner, TqzValueTypeClass valueTypeClass)
    : FOwner(owner), FValueTypeClass(valueTypeClass) {}

// Only a def still in its owner's list removes itself; RemoveDef then shrinks every buffer, so
// deleting a def is how it leaves a storage.
TqzValueDef::~TqzValueDef() {
    if (FListed && FOwner) FOwner->RemoveDef(this);
}

TObject* TqzValueDef::BoundObject() const { return FBoundObject; }

// A def takes space in records unless its owner's storage keeps only stored values and the def
// itself is not marked to store its value.
bool TqzValueDef::IsStored() const {
    return FStoreValue || !FOwner || !FOwner->GetStorage() || !FOwner->GetStorage()->GetOnlyStoredValues();
}

void TqzValueDef::BindObject(TObject* object) { FBoundObject = object; }

// Goes through the setters, so each flag that changes restructures the owner's buffers.
void TqzValueDef::CopySettings(const TqzValueDef* source) {
    SetStoreValue(source->GetStoreValue());
    SetStoreText(source->KeepsText());
}

Integer TqzValueDef::CompareBuffers(const Byte* buffer1, const Byte* buffer2) const {
    // A record with no buffer, a def with no segment, or a zero null-flag byte all count as null.
    const bool null1 = !buffer1 || FBufferSize == 0 || buffer1[FOffset] == 0;
    const bool null2 = !buffer2 || FBufferSize == 0 || buffer2[FOffset] == 0;
    // Null sorts before any value, and two nulls are equal.
    if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
    // The data cell starts one byte past the segment's null flag.
    return FValueTypeClass->CompareCells(buffer1 + FOffset + 1, buffer2 + FOffset + 1);
}

Integer TqzValueDef::CompareWithNulls(bool isNull1, bool isNull2, const Byte* data1,
                                      const Byte* data2) const {
    if (isNull1 || isNull2) return isNull1 == isNull2 ? 0 : (isNull1 ? -1 : 1);
    return FValueTypeClass->CompareData(data1, data2);
}

Variant TqzValueDef::ValueIn(const Byte* buffer) const {
    // Reads Null for the same three null cases as CompareBuffers.
    if (!buffer || FBufferSize == 0 || buffer[FOffset] == 0) return Null();
    return FValueTypeClass->CellToVariant(buffer + FOffset + 1);
}

// Writes to a record without a buffer or to a def without a segment are dropped silently.
void TqzValueDef::PutValue(Byte* buffer, const Variant& value) const {
    if (!buffer || FBufferSize == 0) return;
    Byte* cell = buffer + FOffset + 1;
    if (VarIsNull(value)) {
        // A cell that held a value is released and its data bytes zeroed, so pointer types see a
        // null pointer on the next store.
        if (buffer[FOffset] != 0) {
            FValueTypeClass->ReleaseCell(cell);
            std::memset(cell, 0, std::size_t(FDataWidth));
        }
        buffer[FOffset] = 0;
        return;
    }
    // The flag is set only once the value is stored, so a value the type cannot take leaves a
    // null cell null.
    FValueTypeClass->StoreVariantInCell(cell, value);
    buffer[FOffset] = 1;
}

String TqzValueDef::TextOfCell(const Byte* buffer) const {
    if (!buffer || FBufferSize == 0) return String();
    // With a text cell, the kept text is returned even when the value is null; the text cell
    // follows the data cell.
    if (KeepsText()) return FValueTypeClass->TextCellValue(buffer + FOffset + 1 + FDataWidth);
    if (buffer[FOffset] == 0) return String();
    // Without a kept text, the text is derived from the value by the type.
    return FValueTypeClass->CellDefaultText(buffer + FOffset + 1);
}

void TqzValueDef::PutText(Byte* buffer, const String& text) const {
    // Text written to a def that keeps no text is dropped.
    if (buffer && FBufferSize != 0 && KeepsText())
        FValueTypeClass->StoreTextInCell(buffer + FOffset + 1 + FDataWidth, text);
}

void TqzValueDef::ReleaseValue(Byte* buffer) const {
    if (!buffer || FBufferSize == 0) return;
    if (buffer[FOffset] != 0) FValueTypeClass->ReleaseCell(buffer + FOffset + 1);
    // The segment holds a text cell exactly when it is larger than the flag byte plus the data
    // cell.
    if (FBufferSize > 1 + FDataWidth) FValueTypeClass->ReleaseTextCell(buffer + FOffset + 1 + FDataWidth);
}

void TqzValueDef::SetStoreValue(bool value) {
    // Setting the same value does nothing; a change makes the owner rebuild this def's segment.
    if (FStoreValue == value) return;
    FStoreValue = value;
    if (FOwner) FOwner->DefChanged(this, false);
}

void TqzValueDef::SetStoreText(bool value) {
    if (FStoreText == value) return;
    FStoreText = value;
    if (FOwner) FOwner->DefChanged(this, true);
}

TqzInternalValueDef::TqzInternalValueDef(TqzValueDefs* owner, TqzValueTypeClass valueTypeClass)
    : TqzValueDef(owner, valueTypeClass) {}

// A mirror reports the bound object of the def it mirrors, so code holding an internal def sees
// the same object as for the main def.
TObject* TqzInternalValueDef::BoundObject() const {
    if (TqzValueDef* mirrored = MirroredDef()) return mirrored->BoundObject();
    return FBoundObject;
}

// Internal records always hold every value, whatever the storage's setting.
bool TqzInternalValueDef::IsStored() const { return true; }

TqzValueDef* TqzInternalValueDef::MirroredDef() const {
    // The bound object counts as the mirrored def only when it is a value def.
    return FBoundObject && FBoundObject->InheritsFrom(TqzValueDef::StaticClass())
               ? static_cast<TqzValueDef*>(FBoundObject)
               : nullptr;
}

// ---- TqzValueDefs ---------------------------------------------------------------------------

TqzValueDefs::TqzValueDefs(TqzDataStorage* storage) : FStorage(storage) {}

// ClearDefs deletes each def, and each destructor takes its def out of the list and out of every
// buffer.
TqzValueDefs::~TqzValueDefs() { ClearDefs(); }

TqzValueDef* TqzValueDefs::NewDef(TqzValueTypeClass valueTypeClass) {
    return new TqzValueDef(this, valueTypeClass);
}

TClass TqzValueDefs::DefClass() const { return TqzValueDef::StaticClass(); }

// The internal list is recognised by identity with the storage's internal list.
bool TqzValueDefs::IsInternal() const { return FStorage && this == FStorage->GetInternalValueDefs(); }

TqzValueDef* TqzValueDefs::AddDef(TqzValueTypeClass valueTypeClass, bool storeValue, TObject* boundObject,
                                  bool storeText) {
    // The def is held by unique_ptr until it is listed, so an exception while extending buffers
    // frees it.
    std::unique_ptr<TqzValueDef> def(NewDef(valueTypeClass));
    def->FStoreValue = storeValue;
    def->FStoreText = storeText;
    def->BindObject(boundObject);
    def->FDataWidth = valueTypeClass->CellWidth();
    // The segment size is worked out before the def joins the list, because ExtendRecords needs it
    // to grow the buffers.
    def->FBufferSize =
        def->IsStored() ? 1 + def->FDataWidth + (def->KeepsText() ? qzPointerCellWidth : 0) : 0;
    // Position DefCount() puts the new segment at the end of each buffer, matching the def being
    // appended.
    ExtendRecords(def.get(), DefCount());
    FItems.push_back(def.get());
    // Marked listed only after the push, so the destructor runs RemoveDef only for a def that is
    // in the list.
    def->FListed = true;
    // LayOut recomputes every offset and the record size, now including the new segment.
    if (FStorage) FStorage->LayOut(this);
    return def.release();
}

void TqzValueDefs::RemoveDef(TqzValueDef* def) {
    const Integer index = IndexOf(def);
    if (index < 0) return;
    // Buffers are shrunk while the def is still listed, since its offset and StoredDefCount still
    // count it.
    ShrinkRecords(def);
    FItems.erase(FItems.begin() + index);
    def->FListed = false;
    if (FStorage) FStorage->LayOut(this);
}

void TqzValueDefs::ClearDefs() {
    // Each delete removes the last item through the destructor's RemoveDef, so the loop ends once
    // the list is empty.
    while (!FItems.empty())
        delete FItems.back();
}

Integer TqzValueDefs::StoredDefCount() const {
    // Counts the defs whose IsStored holds under the current settings.
    return Integer(std::count_if(FItems.begin(), FItems.end(), [](TqzValueDef* d) { return d->IsStored(); }));
}

TqzValueDef* TqzValueDefs::Defs(Integer index) const {
    if (index < 0 || index >= DefCount()) IndexError(index);
    return FItems[std::size_t(index)];
}

Integer TqzValueDefs::IndexOf(const TqzValueDef* def) const {
    const auto it = std::find(FItems.begin(), FItems.end(), def);
    return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

void TqzValueDefs::DefChanged(TqzValueDef* def, bool textFlag) {
    // A def that is no longer listed has no segment to resize, but the storage is told of the
    // change anyway.
    if (IndexOf(def) >= 0) RestructureDef(def);
    if (FStorage) FStorage->DefsChanged(def, textFlag);
}

// Packs segments back to back from startOffset; for example from 5 with an Integer def without
// text (1 + 4 bytes) and then a Boolean def (1 + 1 bytes), the offsets are 5 and 10 and the record
// size is 12. A def that is not stored gets the current offset but zero size.
void TqzValueDefs::ComputeLayout(Integer startOffset) {
    Integer s = startOffset;
    for (TqzValueDef* def : FItems) {
        def->FOffset = s;
        def->FDataWidth = def->FValueTypeClass->CellWidth();
        if (def->IsStored()) {
            def->FBufferSize = 1 + def->FDataWidth + (def->KeepsText() ? qzPointerCellWidth : 0);
        } else {
            def->FBufferSize = 0;
        }
        s += def->FBufferSize;
    }
    FRecordSize = s;
}

void TqzValueDefs::ExtendRecords(TqzValueDef* def, Integer position) {
    if (!FStorage) return;
    if (!IsInternal())
        FStorage->GetInternalValueDefs()->AddDef(def->FValueTypeClass, true, def, def->FStoreText);
    const Integer size = def->FBufferSize;
    if (size == 0) return;
    const Integer oldSize = FRecordSize;
    // When position is past the last def the segment goes at the old end of the record; otherwise
    // it goes where the def now at that position starts.
    const Integer at = position < DefCount() ? FItems[std::size_t(position)]->FOffset : oldSize;
    for (auto& buffer : FStorage->BuffersOf(this)) {
        // Unallocated buffers stay empty; NeedBuffer later allocates them at the new record size.
        if (buffer.empty()) continue;
        // New segments start zeroed, that is with a null flag and null pointers.
        buffer.insert(buffer.begin() + at, std::size_t(size), Byte(0));
    }
}

void TqzValueDefs::ShrinkRecords(TqzValueDef* def) {
    if (!FStorage) return;
    // The internal mirror is deleted first, which shrinks the internal buffers.
    if (!IsInternal()) FStorage->GetInternalValueDefs()->DropMirror(def);
    if (def->FBufferSize == 0) return;
    // A buffer whose only stored value goes is dropped as a whole, unless it holds more than
    // values: internal records keep their in-use mark and records keep their IDs.
    const bool dropWhole =
        def->IsStored() && StoredDefCount() == 1 && !IsInternal() && !FStorage->GetWithRecordIDs();
    for (auto& buffer : FStorage->BuffersOf(this)) {
        if (buffer.empty()) continue;
        if (dropWhole) {
            FStorage->DiscardBuffer(buffer, this);
            continue;
        }
        // Releases the value and text objects of the segment before its bytes are erased.
        def->ReleaseValue(buffer.data());
        buffer.erase(buffer.begin() + def->FOffset, buffer.begin() + def->FOffset + def->FBufferSize);
    }
}

void TqzValueDefs::RestructureDef(TqzValueDef* def) {
    // The buffers still have the segment of the last layout; give it its new size.
    const Integer oldSize = def->FBufferSize;
    const Integer width = def->FDataWidth;
    // The new size follows the def's current flags, while oldSize and the offset still describe
    // the bytes in the buffers.
    const Integer newSize = def->IsStored() ? 1 + width + (def->KeepsText() ? qzPointerCellWidth : 0) : 0;
    if (oldSize != newSize && FStorage) {
        const Integer at = def->FOffset;
        for (auto& buffer : FStorage->BuffersOf(this)) {
            if (buffer.empty()) continue;
            Byte* segment = buffer.data() + at;
            if (newSize == 0) {
                // Dropping a segment frees its value and, if it had one, its text before erasing
                // the bytes.
                if (segment[0] != 0) def->FValueTypeClass->ReleaseCell(segment + 1);
                if (oldSize > 1 + width) def->FValueTypeClass->ReleaseTextCell(segment + 1 + width);
                buffer.erase(buffer.begin() + at, buffer.begin() + at + oldSize);
            } else if (oldSize == 0) {
                // A segment that had no bytes gets a fresh zeroed one at its offset.
                buffer.insert(buffer.begin() + at, std::size_t(newSize), Byte(0));
            } else if (newSize > oldSize) {
                // Growth appends the text cell behind the existing flag and data bytes, which keep
                // their values.
                buffer.insert(buffer.begin() + at + oldSize, std::size_t(newSize - oldSize), Byte(0));
            } else {
                // Shrinking between two non-zero sizes can only drop the text cell, so its String
                // is released and the trailing bytes erased.
                def->FValueTypeClass->ReleaseTextCell(segment + 1 + width);
                buffer.erase(buffer.begin() + at + newSize, buffer.begin() + at + oldSize);
            }
        }
    }
    // The offsets of all later defs shift, so the whole list is laid out again.
    if (FStorage) FStorage->LayOut(this);
}

TClass TqzInternalValueDefs::DefClass() const { return TqzInternalValueDef::StaticClass(); }

TqzValueDef* TqzInternalValueDefs::NewDef(TqzValueTypeClass valueTypeClass) {
    return new TqzInternalValueDef(this, valueTypeClass);
}

// Finds the internal def mirroring boundObject by a linear search; a null object never matches.
TqzInternalValueDef* TqzInternalValueDefs::FindMirror(TObject* boundObject) const {
    for (Integer i = 0; i < DefCount(); ++i) {
        auto* def = static_cast<TqzInternalValueDef*>(Defs(i));
        if (boundObject && def->MirroredDef() == boundObject) return def;
    }
    return nullptr;
}

// Deleting the mirror removes it from the internal list and its segment from internal buffers;
// nothing happens when no mirror exists.
void TqzInternalValueDefs::DropMirror(TObject* boundObject) { delete FindMirror(boundObject); }

// ---- TqzValueDefReader ----------------------------------------------------------------------

String TqzValueDefReader::ReadText(TqzValueDef*) { return String(); }
// With the default reader FillRecord skips no def and sets every value to Null and every kept text
// to empty.
Variant TqzValueDefReader::ReadVariant(TqzValueDef*) { return Null(); }
bool TqzValueDefReader::Skips(TqzValueDef*) { return false; }

// ---- TqzDataStorage -------------------------------------------------------------------------

TqzDataStorage::TqzDataStorage() {
    // The internal list is made first, since defs added to the main list add their mirrors to it.
    FInternalValueDefs = std::make_unique<TqzInternalValueDefs>(this);
    FValueDefs = std::make_unique<TqzValueDefs>(this);
    // Both lists are laid out at once, so their offsets and record sizes are valid before any def
    // is added.
    LayOut(FInternalValueDefs.get());
    LayOut(FValueDefs.get());
}

TqzDataStorage::~TqzDataStorage() {
    // Set first so that dropping the internal records raises no notification during destruction.
    FDestroying = true;
    // Buffers are released while the defs that know their contents still exist.
    DiscardRecords(false);
    // Main defs go first; each deletes its internal mirror as it is removed.
    FValueDefs->ClearDefs();
    FInternalValueDefs->ClearDefs();
}

std::vector<TqzDataStorage::TBuffer>& TqzDataStorage::BuffersOf(const TqzValueDefs* defs) {
    // Internal defs pair with internal buffers; any other list maps to the main buffers.
    return defs == FInternalValueDefs.get() ? FInternalRecordBuffers : FRecordBuffers;
}

TqzValueDefs* TqzDataStorage::DefsForRecord(Integer index) const {
    // Negative indices are internal records.
    return index < 0 ? static_cast<TqzValueDefs*>(FInternalValueDefs.get()) : FValueDefs.get();
}

void TqzDataStorage::LayOut(TqzValueDefs* defs) {
    // Internal records never carry an ID, so their values always start after the flags byte.
    const bool withID = FWithRecordIDs && defs == FValueDefs.get();
    // Values start at 5 with an ID (flags byte plus a four-byte ID), otherwise at 1.
    defs->ComputeLayout(withID ? 5 : 1);
}

TqzDataStorage::TBuffer& TqzDataStorage::Slot(Integer index) {
    if (index < 0) {
        // Internal index -1 is position 0, -2 is position 1, and so on.
        const Integer position = -(index + 1);
        if (position >= InternalRecordCount()) IndexError(index);
        return FInternalRecordBuffers[std::size_t(position)];
    }
    if (index >= GetNumRecords()) IndexError(index);
    return FRecordBuffers[std::size_t(index)];
}

Byte* TqzDataStorage::BufferOf(Integer index) {
    TBuffer& buffer = Slot(index);
    // A record without a buffer yields null, which readers treat as all values null.
    return buffer.empty() ? nullptr : buffer.data();
}

Byte* TqzDataStorage::NeedBuffer(Integer index) {
    TBuffer& buffer = Slot(index);
    // On first write the buffer is allocated zero-filled at the list's current record size.
    if (buffer.empty()) buffer.assign(std::size_t(DefsForRecord(index)->GetRecordSize()), Byte(0));
    return buffer.data();
}

// Each def releases the objects its segment owns before the memory goes; swapping with an empty
// vector frees the storage, which clear would keep.
void TqzDataStorage::DiscardBuffer(TBuffer& buffer, const TqzValueDefs* defs) {
    if (buffer.empty()) return;
    for (Integer i = 0; i < defs->DefCount(); ++i)
        defs->Defs(i)->ReleaseValue(buffer.data());
    TBuffer().swap(buffer);
}

void TqzDataStorage::GiveRecordID(Integer index) {
    if (!FWithRecordIDs || index < 0) return;
    Byte* buffer = NeedBuffer(index);
    // An ID already present is kept; new IDs count up from FNextRecordID, which restarts at 1
    // whenever the list is emptied.
    if (Load<Integer>(buffer + 1) == 0) Save<Integer>(buffer + 1, FNextRecordID++);
}

Integer TqzDataStorage::AddRecord() {
    // A new record has an empty buffer unless GiveRecordID allocates one for its ID.
    FRecordBuffers.emplace_back();
    const Integer index = GetNumRecords() - 1;
    GiveRecordID(index);
    return index;
}

void TqzDataStorage::InsertRecordAt(Integer index) {
    // index may equal the count, which appends.
    if (index < 0 || index > GetNumRecords()) IndexError(index);
    FRecordBuffers.emplace(FRecordBuffers.begin() + index);
    GiveRecordID(index);
}

void TqzDataStorage::SetNumRecords(Integer value) {
    // Negative counts are treated as zero; surplus records are removed from the end.
    value = std::max<Integer>(value, 0);
    while (GetNumRecords() < value)
        AddRecord();
    while (GetNumRecords() > value)
        RemoveRecord(GetNumRecords() - 1);
}

void TqzDataStorage::RemoveRecord(Integer index) {
    TBuffer& buffer = Slot(index);
    DiscardBuffer(buffer, DefsForRecord(index));
    // An internal slot keeps its place but becomes empty, so other negative indices stay valid and
    // AcquireInternalRecord can reuse it.
    if (index < 0) return;
    FRecordBuffers.erase(FRecordBuffers.begin() + index);
    // IDs restart at 1 only once no records remain.
    if (FRecordBuffers.empty()) FNextRecordID = 1;
}

Integer TqzDataStorage::AcquireInternalRecord() {
    Integer position = 0;
    // Reuses the first slot that is empty or lacks the in-use bit in its flags byte; for example
    // with slots in use, empty, in use, it returns -2.
    while (position < InternalRecordCount()) {
        const TBuffer& buffer = FInternalRecordBuffers[std::size_t(position)];
        if (buffer.empty() || (buffer[0] & 1) == 0) break;
        ++position;
    }
    if (position == InternalRecordCount()) FInternalRecordBuffers.emplace_back();
    const Integer index = -(position + 1);
    // Marks the slot in use, allocating its buffer if needed.
    NeedBuffer(index)[0] |= 1;
    return index;
}

// Translates def to the def of the list that holds the record: a def of that list is used as is, a
// main def on an internal record becomes its mirror, and any other pairing gives null.
TqzValueDef* TqzDataStorage::MapValueDef(Integer index, TqzValueDef* def) const {
    if (!def) return nullptr;
    TqzValueDefs* defs = DefsForRecord(index);
    if (def->GetOwner() == defs && defs->IndexOf(def) >= 0) return def;
    if (index < 0 && def->GetOwner() == FValueDefs.get()) return FInternalValueDefs->FindMirror(def);
    return nullptr;
}

Variant TqzDataStorage::ReadValue(Integer index, TqzValueDef* def) {
    TqzValueDef* mapped = MapValueDef(index, def);
    Byte* buffer = BufferOf(index);
    // Records without a buffer and defs that do not map read as Null.
    return mapped && buffer ? mapped->ValueIn(buffer) : Null();
}

String TqzDataStorage::ReadDisplayText(Integer index, TqzValueDef* def) {
    TqzValueDef* mapped = MapValueDef(index, def);
    Byte* buffer = BufferOf(index);
    return mapped && buffer ? mapped->TextOfCell(buffer) : String();
}

void TqzDataStorage::WriteValue(Integer index, TqzValueDef* def, const Variant& value) {
    TqzValueDef* mapped = MapValueDef(index, def);
    // The buffer is allocated even when the def does not map, in which case nothing is written.
    Byte* buffer = NeedBuffer(index);
    if (mapped) mapped->PutValue(buffer, value);
}

void TqzDataStorage::WriteDisplayText(Integer index, TqzValueDef* def, const String& text) {
    TqzValueDef* mapped = MapValueDef(index, def);
    Byte* buffer = NeedBuffer(index);
    if (mapped) mapped->PutText(buffer, text);
}

Integer TqzDataStorage::CompareRecordValues(Integer index1, Integer index2, TqzValueDef* def) {
    if (!def) return 0;
    TqzValueDef* def1 = MapValueDef(index1, def);
    TqzValueDef* def2 = MapValueDef(index2, def);
    const Byte* buffer1 = BufferOf(index1);
    const Byte* buffer2 = BufferOf(index2);
    // Both records use the same listed def, so the two segments can be compared directly.
    if (def1 == def2 && def1) return def1->CompareBuffers(buffer1, buffer2);
    // Records of the two lists: compare the located values.
    const Byte* data1 = nullptr;
    const Byte* data2 = nullptr;
    // LocateValueData returns true for null; a mirror shares the main def's type class, so def's
    // type can compare both located values.
    const bool null1 = LocateValueData(index1, def, data1);
    const bool null2 = LocateValueData(index2, def, data2);
    return def->CompareWithNulls(null1, null2, data1, data2);
}

bool TqzDataStorage::LocateValueData(Integer index, TqzValueDef* def, const Byte*& dataAddress) {
    dataAddress = nullptr;
    TqzValueDef* mapped = MapValueDef(index, def);
    const Byte* buffer = BufferOf(index);
    // Null covers an unmapped def, a missing buffer, a def with no segment and a zero null flag.
    if (!mapped || !buffer || mapped->GetBufferSize() == 0 || buffer[mapped->GetOffset()] == 0) return true;
    // For pointer types the address returned is the object's, not the cell's.
    dataAddress = mapped->GetValueTypeClass()->ResolveDataAddress(buffer + mapped->GetOffset() + 1);
    return false;
}

// ---- Value keys ----------------------------------------------------------------------------------

TqzValueKeyKind ValueKeyKindOf(TqzValueTypeClass type) {
    // Only the types whose CompareData is the plain comparison of the value; a descendant type
    // may compare otherwise, so it keeps its CompareData.
    if (type == ValueTypeClass<TqzIntegerValueType>() || type == ValueTypeClass<TqzSmallintValueType>() ||
        type == ValueTypeClass<TqzWordValueType>() || type == ValueTypeClass<TqzBooleanValueType>() ||
        type == ValueTypeClass<TqzCurrencyValueType>() || type == ValueTypeClass<TqzLargeIntValueType>() ||
        type == ValueTypeClass<TqzObjectValueType>())
        return TqzValueKeyKind::Number;
    // Floats and date-times are both plain doubles in their cells.
    if (type == ValueTypeClass<TqzFloatValueType>() || type == ValueTypeClass<TqzDateTimeValueType>())
        return TqzValueKeyKind::Real;
    // Only the String type gets text keys; every other type gets a Data key holding its resolved
    // data address.
    if (type == ValueTypeClass<TqzStringValueType>()) return TqzValueKeyKind::Text;
    return TqzValueKeyKind::Data;
}

// records must be indices of main records, because buffers are taken from the main list and the
// def is mapped once through records[0]; keys receives one key per record, and null values keep
// the default key.
void TqzDataStorage::FetchValueKeys(const Integer* records, Integer count, TqzValueDef* def, TqzValueKey* keys,
                                    TqzWorkArray<TTextStart>* keptStarts) {
    TqzValueDef* mapped = def && count > 0 ? MapValueDef(records[0], def) : nullptr;
    if (!mapped || mapped->GetBufferSize() == 0) {
        for (Integer i = 0; i < count; ++i) keys[i] = TqzValueKey{};
        return;
    }
    const TqzValueTypeClass type = mapped->GetValueTypeClass();
    const TqzValueKeyKind kind = ValueKeyKindOf(type);
    const std::size_t offset = std::size_t(mapped->GetOffset());
    // Only 8-byte number cells are read as Int64.
    const bool wide = kind == TqzValueKeyKind::Number && type->CellWidth() == 8;
    // Texts: their first bytes, taken while each text is at hand, and the prefix they all share.
    TqzWorkArray<TTextStart> ownStarts;
    // A caller passing keptStarts gets the text starts back for later use; otherwise a local array
    // is used.
    TqzWorkArray<TTextStart>& starts = keptStarts ? *keptStarts : ownStarts;
    if (kind == TqzValueKeyKind::Text) starts.assign(std::size_t(count), TTextStart{});
    std::string_view shared;
    bool anyText = false;
    // The buffers of many records lie all over the heap, a text in a block of its own beyond its
    // cell. Each record is asked for from memory in steps, some records ahead of its use, each
    // step far enough behind the one before that it finds what it reads at hand: the buffer's
    // handle, then the buffer, then the text.
    constexpr Integer handleAhead = 128, bufferAhead = 64, textAhead = 32;
    for (Integer i = 0; i < count; ++i) {
        if (i + handleAhead < count) __builtin_prefetch(&FRecordBuffers[std::size_t(records[i + handleAhead])]);
        if (i + bufferAhead < count) {
            const TBuffer& ahead = FRecordBuffers[std::size_t(records[i + bufferAhead])];
            if (!ahead.empty()) __builtin_prefetch(ahead.data() + offset);
        }
        if (kind == TqzValueKeyKind::Text && i + textAhead < count) {
            const TBuffer& ahead = FRecordBuffers[std::size_t(records[i + textAhead])];
            if (!ahead.empty() && ahead[offset] != 0) __builtin_prefetch(LoadPtr<const String>(ahead.data() + offset + 1));
        }
        TqzValueKey& key = keys[i];
        key = TqzValueKey{};
        const TBuffer& buffer = FRecordBuffers[std::size_t(records[i])];
        if (buffer.empty() || buffer[offset] == 0) continue;
        // Rank 2 marks a present value; records without a buffer or with a null flag keep the
        // default key.
        key.Rank = 2;
        const Byte* cell = buffer.data() + offset + 1;
        switch (kind) {
        case TqzValueKeyKind::Number:
            if (type == ValueTypeClass<TqzSmallintValueType>())
                key.Number = Load<SmallInt>(cell);
            else if (type == ValueTypeClass<TqzWordValueType>())
                key.Number = Load<Word>(cell);
            else if (type == ValueTypeClass<TqzBooleanValueType>())
                key.Number = Load<Byte>(cell);
            else if (wide)
                key.Number = Load<Int64>(cell);
            else
                key.Number = Load<Integer>(cell);
            break;
        case TqzValueKeyKind::Real:
            key.Real = Load<double>(cell);
            break;
        case TqzValueKeyKind::Text:
            if (const String* text = LoadPtr<const String>(cell)) {
                // Texts longer than a Cardinal can count keep a pointer to the String itself and a
                // zero length; others point at their characters.
                key.Long = text->size() > 0xFFFFFFFFu;
                key.Data = key.Long ? reinterpret_cast<const Byte*>(text) : reinterpret_cast<const Byte*>(text->data());
                key.Length = key.Long ? 0 : Cardinal(text->size());
                const std::string_view t(*text);
                // Copies at most as many bytes as a start holds; the rest stays zero from the
                // assign.
                std::memcpy(starts[std::size_t(i)].data(), t.data(), std::min(t.size(), starts[0].size()));
                if (!anyText) {
                    shared = t;
                    anyText = true;
                } else {
                    // Shortens the shared prefix to what this text has in common with it; for
                    // example "apple" and then "apply" leave "appl".
                    std::size_t n = 0;
                    const std::size_t limit = std::min(shared.size(), t.size());
                    while (n < limit && shared[n] == t[n]) ++n;
                    shared = shared.substr(0, n);
                }
            } else {
                key.Rank = 1; // CompareData orders a cell without text before any text
            }
            break;
        case TqzValueKeyKind::Data:
            // Other types keep the address of their data, for comparison through the type.
            key.Data = type->ResolveDataAddress(cell);
            break;
        }
    }
    // Windows start right after the prefix all texts share, since those bytes cannot tell the
    // texts apart.
    if (kind == TqzValueKeyKind::Text) FillTextWindows(keys, count, starts, shared.size());
}

void TqzDataStorage::FillTextWindows(TqzValueKey* keys, Integer count, const TqzWorkArray<TTextStart>& starts,
                                     std::size_t from) {
    for (Integer i = 0; i < count; ++i) {
        TqzValueKey& key = keys[i];
        // Only texts get a window; null values and cells without text are skipped.
        if (key.Rank != 2) continue;
        // The window from the stored start, zero-padded past the text; a long shared prefix
        // reads the text again.
        const TTextStart& start = starts[std::size_t(i)];
        const std::string_view t = from + 8 <= start.size()
                                       ? std::string_view(start.data(), start.size())
                                   : key.Long ? std::string_view(*reinterpret_cast<const String*>(key.Data))
                                              : std::string_view(reinterpret_cast<const char*>(key.Data), key.Length);
        // Packs eight bytes starting at from, the first in the highest bits, so comparing two
        // windows as unsigned numbers matches comparing those bytes in order; for example from 3
        // over "abcdefgh" gives the bytes of "defgh" followed by three zeros.
        UInt64 window = 0;
        for (std::size_t b = 0; b < 8; ++b)
            window = (window << 8) | (from + b < t.size() ? UInt64(Byte(t[from + b])) : 0);
        key.Window = window;
        // Whole is set when the text ends inside the window, so the window holds all of the text
        // past the shared prefix; in the example, length 8 is within 3 + 8.
        key.Whole = !key.Long && key.Length <= from + 8;
    }
}

void TqzDataStorage::FillRecord(Integer index, TqzValueDefReader* reader) {
    // Every def of the record's list that reader does not skip gets its value, and its kept text,
    // from reader.
    Byte* buffer = NeedBuffer(index);
    TqzValueDefs* defs = DefsForRecord(index);
    for (Integer i = 0; i < defs->DefCount(); ++i) {
        TqzValueDef* def = defs->Defs(i);
        if (reader->Skips(def)) continue;
        def->PutValue(buffer, reader->ReadVariant(def));
        // Text is read only for defs with a text cell.
        if (def->KeepsText()) def->PutText(buffer, reader->ReadText(def));
    }
}

// Calls method once per def of the list holding the record, passing reader and extra through
// unchanged.
void TqzDataStorage::ForEachValueDef(Integer index, void* extra, const TqzValueDefMethod& method,
                                     TqzValueDefReader* reader) {
    TqzValueDefs* defs = DefsForRecord(index);
    for (Integer i = 0; i < defs->DefCount(); ++i)
        method(defs->Defs(i), index, reader, extra);
}

Integer TqzDataStorage::FetchRecordID(Integer index) {
    // Without IDs, or for internal records, the ID reads as 0; otherwise the buffer is allocated
    // if needed.
    if (!FWithRecordIDs || index < 0) return 0;
    return Load<Integer>(NeedBuffer(index) + 1);
}

void TqzDataStorage::StoreRecordID(Integer index, Integer id) {
    if (!FWithRecordIDs || index < 0) return;
    // Overwrites the ID without touching FNextRecordID.
    Save<Integer>(NeedBuffer(index) + 1, id);
}

void TqzDataStorage::DropInternalRecords() {
    for (TBuffer& buffer : FInternalRecordBuffers)
        DiscardBuffer(buffer, FInternalValueDefs.get());
    FInternalRecordBuffers.clear();
    // The notification is suppressed while the storage is being destroyed.
    if (!FDestroying) OnInternalRecordsDropped(this);
}

void TqzDataStorage::DiscardRecords(bool keepInternal) {
    // keepInternal leaves the internal records and their buffers in place.
    if (!keepInternal) DropInternalRecords();
    for (TBuffer& buffer : FRecordBuffers)
        DiscardBuffer(buffer, FValueDefs.get());
    FRecordBuffers.clear();
    // With no main records left, IDs restart at 1.
    FNextRecordID = 1;
}

void TqzDataStorage::SetOnlyStoredValues(bool value) {
    if (FOnlyStoredValues == value) return;
    // Changing which defs are stored changes the layout, so every main buffer is discarded first
    // and its values are lost; the record slots remain, now empty, and internal records keep their
    // values because their defs always store them.
    for (TBuffer& buffer : FRecordBuffers)
        DiscardBuffer(buffer, FValueDefs.get());
    FOnlyStoredValues = value;
    LayOut(FValueDefs.get());
}

void TqzDataStorage::SetWithRecordIDs(bool value) {
    if (FWithRecordIDs == value) return;
    // Toggling IDs moves every value segment by four bytes, so main buffers are discarded first;
    // records already present get no ID, since GiveRecordID runs only when a record is added or
    // inserted.
    for (TBuffer& buffer : FRecordBuffers)
        DiscardBuffer(buffer, FValueDefs.get());
    FWithRecordIDs = value;
    LayOut(FValueDefs.get());
}

// ---- TqzLookupList ----------------------------------------------------------------------------

bool TqzLookupList::Locate(const Variant& value, Integer& index) const {
    // Binary search that expects the items sorted by CompareVariantValues on their values.
    Integer low = 0;
    Integer high = GetCount() - 1;
    while (low <= high) {
        const Integer mid = (low + high) / 2;
        const Integer result = CompareVariantValues(FItems[std::size_t(mid)].Value, value);
        if (result == 0) {
            index = mid;
            return true;
        }
        if (result < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // On a miss index is the insertion point; for example over values 10, 20, 30, locating 25 ends
    // with low 2.
    index = low;
    return false;
}

void TqzLookupList::InsertItem(Integer index, const Variant& value, const String& text) {
    // Accepts index equal to the count to append; keeping the order is up to the caller, for
    // example by inserting at the point Locate gave.
    if (index < 0 || index > GetCount()) IndexError(index);
    FItems.insert(FItems.begin() + index, TqzLookupListItem{value, text});
}

const TqzLookupListItem& TqzLookupList::Item(Integer index) const {
    // Out-of-range indices raise the list-bounds error.
    if (index < 0 || index >= GetCount()) IndexError(index);
    return FItems[std::size_t(index)];
}
