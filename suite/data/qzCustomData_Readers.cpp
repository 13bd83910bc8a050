// The controller module's shared routines, value readers, update-control infos and the notifier.
#include <algorithm>

#include "platform/runtime/Lists.h"
#include "suite/data/qzCustomData.h"
#include "suite/foundation/qzVariants.h"

const char* const sqzRecordIndexOutOfRange = "RecordIndex out of range";
const char* const sqzRowIndexOutOfRange = "RowIndex out of range";
const char* const sqzItemIndexOutOfRange = "ItemIndex out of range";
const char* const sqzItemAlreadyExists = "Item already exists";

void RaiseDataControllerError(const char* message) { throw EqzInvalidDataControllerOperation(message); }

namespace {

// Three-way sign: -1, 0 or 1.
Integer Sign(Integer a, Integer b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

// Adapts a context comparator to the lambda form of qzSortItems. The vector overload sorts the
// vector's items in place.
void qzSortList(Integer* items, Integer count, TqzListSortCompare compare, void* context) {
    qzSortItems(items, count, [&](Integer a, Integer b) { return compare(context, a, b); });
}

void qzSortList(std::vector<Integer>& items, TqzListSortCompare compare, void* context) {
    qzSortList(items.data(), Integer(items.size()), compare, context);
}

// Selection entries are ordered by row index alone.
Integer CompareSelectionEntries(Integer rowIndex1, Integer rowIndex2) { return Sign(rowIndex1, rowIndex2); }

Integer ComparePlainValues(Integer value1, Integer value2) { return Sign(value1, value2); }

Integer CompareKeyValues(const Variant& key1, const Variant& key2) { return CompareVariantValues(key1, key2); }

// ---- Readers ---------------------------------------------------------------------------------------

bool IsInternalFieldDef(TqzValueDef* def) {
    // True only for a definition bound to a data field that is internal. An unbound definition or
    // another bound object counts as not internal.
    auto* field = dynamic_cast<TqzCustomDataField*>(def->BoundObject());
    return field && field->IsInternalField();
}

TqzValueDefUnboundReader::~TqzValueDefUnboundReader() = default;

Integer TqzValueDefUnboundReader::IndexOf(TqzValueDef* def) const {
    // A mirror definition is looked up by the definition it mirrors.
    if (auto* mirror = dynamic_cast<TqzInternalValueDef*>(def))
        if (TqzValueDef* mirrored = mirror->MirroredDef()) def = mirrored;
    auto it = std::find(FDefs.begin(), FDefs.end(), def);
    if (it == FDefs.end()) return -1;
    const std::size_t index = std::size_t(it - FDefs.begin());
    // A definition whose value slot was never filled or was truncated away counts as absent, -1.
    return index < FValues.size() && FValues[index] ? Integer(index) : -1;
}

Variant TqzValueDefUnboundReader::ReadVariant(TqzValueDef* def) {
    const Integer index = IndexOf(def);
    // An absent definition reads as Null.
    return index < 0 ? Null() : *FValues[std::size_t(index)];
}

bool TqzValueDefUnboundReader::Skips(TqzValueDef* def) { return IsInternalFieldDef(def); }

void TqzValueDefUnboundReader::StoreValue(TqzValueDef* def, const Variant& value) {
    // The lookup uses the definition as given, with no mirror mapping. A new definition is
    // appended and the value list grows to match, so indexes in both lists line up.
    auto it = std::find(FDefs.begin(), FDefs.end(), def);
    if (it == FDefs.end()) {
        FDefs.push_back(def);
        it = FDefs.end() - 1;
    }
    if (FValues.size() < FDefs.size()) FValues.resize(FDefs.size());
    FValues[std::size_t(it - FDefs.begin())] = std::make_unique<Variant>(value);
}

// Definitions stay and only values are dropped, so IndexOf then reports those definitions as
// absent. A negative count acts as 0.
void TqzValueDefUnboundReader::TruncateValues(Integer count) {
    while (Integer(FValues.size()) > std::max(count, Integer(0))) FValues.pop_back();
}

TqzValueDefRecordReader::TqzValueDefRecordReader(TqzCustomDataController* controller, Integer recordIndex)
    : FController(controller), FRecordIndex(recordIndex) {}

String TqzValueDefRecordReader::ReadText(TqzValueDef* def) {
    auto* field = dynamic_cast<TqzCustomDataField*>(def->BoundObject());
    // Unbound definitions and internal fields read as empty text, and other fields as the
    // controller's display text for this record.
    if (!field || field->IsInternalField()) return String();
    return FController->GetFieldDisplayText(FRecordIndex, field);
}

Variant TqzValueDefRecordReader::ReadVariant(TqzValueDef* def) {
    auto* field = dynamic_cast<TqzCustomDataField*>(def->BoundObject());
    if (!field) return Null();
    return FController->GetFieldValue(FRecordIndex, field);
}

bool TqzValueDefRecordReader::Skips(TqzValueDef* def) { return IsInternalFieldDef(def); }

// ---- Infos ---------------------------------------------------------------------------------------

TqzSelectionChangedInfo::TqzSelectionChangedInfo(Integer row1, Integer row2) {
    // -1 means no row, and equal rows are kept once. For example, (3, 3) gives one row and (-1, 5)
    // gives only row 5.
    if (row1 != -1) FRows.push_back(row1);
    if (row2 != -1 && row2 != row1) FRows.push_back(row2);
}

Integer TqzSelectionChangedInfo::RowIndex(Integer index) const {
    // An index outside the rows raises the list error.
    if (index < 0 || index >= RowCount()) TList::Error("List index out of bounds (%d)", index);
    return FRows[std::size_t(index)];
}

// ---- Notifier ------------------------------------------------------------------------------------

TqzDataControllerNotifier::TqzDataControllerNotifier(TComponent* owner, TqzCustomDataController* controller)
    : TComponent(owner), FController(controller) {}

void TqzDataControllerNotifier::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // Only removals reach the controller. The notifier's own removal while it is being destroyed
    // is not passed on.
    if (operation != opRemove) return;
    if (component == this && GetComponentState().Contains(csDestroying)) return;
    FController->ComponentRemoved(component);
}
