// The data controller's rows: the group tree, focus and selection objects, and the controller info
// that filters, sorts and groups the records into rows.
#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/runtime/Lists.h"
#include "platform/runtime/Strings.h"
#include "suite/data/qzCustomData.h"
#include "suite/data/qzCustomData_SortKeys.h"
#include "suite/data/qzDataUtils.h"
#include "suite/foundation/qzVariants.h"

namespace {

using qzsortkeys::CompareOrderTexts;
using qzsortkeys::ComparesTexts;
using qzsortkeys::OrderText;
using qzsortkeys::SignOf;

// Runs a clean-up on every exit of a scope.
template <class F> class TFinally {
public:
    explicit TFinally(F f) : FF(std::move(f)) {}
    // The destructor is noexcept(false), so an exception from the clean-up can leave the scope.
    // Copying is barred so the clean-up runs once.
    ~TFinally() noexcept(false) { FF(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FF;
};

} // namespace

// ---- Group tree ----------------------------------------------------------------------------------

void TqzDataGroups::RemoveAll() {
    // Drops the grouping fields as well as the items. RemoveItems keeps the fields.
    FFields.clear();
    RemoveItems();
}

void TqzDataGroups::RemoveItems() {
    FItems.clear();
    FRowCount = 0;
}

TqzDataGroupInfo* TqzDataGroups::NewGroupItem() {
    FItems.push_back(std::make_unique<TqzDataGroupInfo>());
    return FItems.back().get();
}

TqzDataGroupInfo* TqzDataGroups::Item(Integer index) const {
    if (index < 0 || index >= ItemCount()) RaiseDataControllerError(sqzItemIndexOutOfRange);
    return FItems[std::size_t(index)].get();
}

// Numbers the visible rows. Each visible group takes one row, and an expanded deepest group is
// followed by one row per record from Begin to End. For example, an expanded top group, a deepest
// group A of records 0..2 expanded, and a deepest group B collapsed give top row 0, A row 1,
// records rows 2..4, B row 5, and a count of 6.
void TqzDataGroups::UpdateRowIndexes() {
    Integer counter = 0;
    Integer hiddenBy = -1; // the collapsed group hiding the items that follow
    for (Integer i = 0; i < ItemCount(); ++i) {
        TqzDataGroupInfo& g = *FItems[std::size_t(i)];
        // Items nested under a collapsed group take its row, so ItemOfRow lands on the collapsed
        // group. The first item at the same or a shallower level ends the hiding.
        if (hiddenBy >= 0 && g.Level > FItems[std::size_t(hiddenBy)]->Level) {
            g.RowIndex = FItems[std::size_t(hiddenBy)]->RowIndex;
            continue;
        }
        hiddenBy = -1;
        g.RowIndex = counter++;
        // Only deepest groups hold record positions in Begin..End. Higher groups hold item indexes
        // of their children there.
        if (IsDeepest(g)) {
            if (g.Expanded) counter += g.End - g.Begin + 1;
        } else if (!g.Expanded) {
            hiddenBy = i;
        }
    }
    FRowCount = counter;
}

Integer TqzDataGroups::ItemOfRow(Integer row) const {
    // The binary search relies on RowIndex never decreasing in item order, which UpdateRowIndexes
    // ensures.
    if (FItems.empty()) return -1;
    // The last item whose row index is at most row.
    Integer lo = 0, hi = ItemCount() - 1, found = -1;
    while (lo <= hi) {
        const Integer mid = lo + (hi - lo) / 2;
        if (FItems[std::size_t(mid)]->RowIndex <= row) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (found < 0) return -1;
    const Integer rowOfFound = FItems[std::size_t(found)]->RowIndex;
    while (found > 0 && FItems[std::size_t(found - 1)]->RowIndex == rowOfFound) --found;
    // The first of a run of equal rows is the collapsed group itself, and its hidden children
    // follow it.
    if (rowOfFound == row) return found;
    // A record row: the last group before it shows it (the last of a run of equal rows).
    while (found + 1 < ItemCount() && FItems[std::size_t(found + 1)]->RowIndex == rowOfFound) ++found;
    return found;
}

bool TqzDataGroups::IsGroupRow(Integer row) const {
    const Integer item = ItemOfRow(row);
    return item >= 0 && FItems[std::size_t(item)]->RowIndex == row;
}

Integer TqzDataGroups::FirstPosition(Integer item) const {
    const TqzDataGroupInfo* g = Item(item);
    while (!IsDeepest(*g)) g = Item(g->Begin);
    return g->Begin;
}

// A group row reports its level and the position of its first record. A record row reports the
// level below every group and its position. For example, with group A at row 1 and Begin 0, row 3
// gives 3 + 0 - 1 - 1 = 1.
TqzDataRowInfo TqzDataGroups::RowInfo(Integer row) const {
    TqzDataRowInfo info;
    const Integer item = ItemOfRow(row);
    if (item < 0) return info;
    const TqzDataGroupInfo& g = *FItems[std::size_t(item)];
    if (g.RowIndex == row) {
        info.Expanded = g.Expanded;
        info.Level = g.Level;
        info.Position = FirstPosition(item);
    } else {
        info.Level = GroupingFieldCount();
        info.Position = row + g.Begin - g.RowIndex - 1;
    }
    return info;
}

Integer TqzDataGroups::ParentOf(Integer item) const {
    // Items come in tree order, so the nearest earlier item one level up is the parent. A top
    // group gives -1.
    const Integer level = Item(item)->Level;
    for (Integer i = item - 1; i >= 0; --i)
        if (FItems[std::size_t(i)]->Level == level - 1) return i;
    return -1;
}

Integer TqzDataGroups::ChildCount(Integer item) const {
    // Item -1 stands for the root and counts the top groups. A deepest group counts its records,
    // and higher groups count items one level deeper within their item range.
    if (item == -1) {
        Integer n = 0;
        for (const auto& g : FItems) n += g->Level == 0;
        return n;
    }
    const TqzDataGroupInfo& g = *Item(item);
    if (IsDeepest(g)) return g.End - g.Begin + 1;
    Integer n = 0;
    for (Integer i = g.Begin; i <= g.End; ++i) n += FItems[std::size_t(i)]->Level == g.Level + 1;
    return n;
}

Integer TqzDataGroups::ChildItem(Integer item, Integer number) const {
    // Item -1 searches the top level of every item. A deepest group has no child items, so it
    // gives -1, and so does a number past the last child.
    Integer from = 0, to = ItemCount() - 1, level = 0;
    if (item != -1) {
        const TqzDataGroupInfo& g = *Item(item);
        if (IsDeepest(g)) return -1;
        from = g.Begin;
        to = g.End;
        level = g.Level + 1;
    }
    for (Integer i = from; i <= to; ++i)
        if (FItems[std::size_t(i)]->Level == level && number-- == 0) return i;
    return -1;
}

Integer TqzDataGroups::ChildPosition(Integer item, Integer number) const {
    const TqzDataGroupInfo& g = *Item(item);
    // Only deepest groups have record children. The number must fall within Begin..End, otherwise
    // the result is -1.
    return IsDeepest(g) && number >= 0 && number <= g.End - g.Begin ? g.Begin + number : -1;
}

Integer TqzDataGroups::GroupOfRow(Integer row, Integer level) const {
    Integer item = ItemOfRow(row);
    if (item < 0 || level < 0) return item;
    const Integer found = FItems[std::size_t(item)]->Level;
    // A row whose item is shallower than the level gives the first item at that level after it,
    // which is its first descendant there.
    if (found < level) {
        for (Integer i = item + 1; i < ItemCount(); ++i)
            if (FItems[std::size_t(i)]->Level == level) return i;
        return -1;
    }
    while (item >= 0 && FItems[std::size_t(item)]->Level > level) --item;
    return item;
}

// Scans for the deepest group holding the position, then climbs parents to the level. A level at
// or below the deepest gives that deepest group.
Integer TqzDataGroups::GroupAtLevel(Integer position, Integer level) const {
    for (Integer i = 0; i < ItemCount(); ++i) {
        const TqzDataGroupInfo& g = *FItems[std::size_t(i)];
        if (IsDeepest(g) && g.Begin <= position && position <= g.End) {
            Integer item = i;
            while (item >= 0 && FItems[std::size_t(item)]->Level > level) item = ParentOf(item);
            return item;
        }
    }
    return -1;
}

// A group hidden under a collapsed ancestor shares the ancestor's row, so its row maps back to the
// ancestor and not to the group.
bool TqzDataGroups::IsGroupVisible(Integer item) const { return ItemOfRow(Item(item)->RowIndex) == item; }

// Expands every collapsed ancestor, and the group itself when asked. Rows are renumbered only when
// something changed, and the result tells whether anything did.
bool TqzDataGroups::MakeGroupVisible(Integer item, bool expandItself) {
    bool changed = false;
    if (expandItself && !Item(item)->Expanded) {
        Item(item)->Expanded = 1;
        changed = true;
    }
    for (Integer parent = ParentOf(item); parent >= 0; parent = ParentOf(parent))
        if (!FItems[std::size_t(parent)]->Expanded) {
            FItems[std::size_t(parent)]->Expanded = 1;
            changed = true;
        }
    if (changed) UpdateRowIndexes();
    return changed;
}

void TqzDataGroups::SetAllExpanded(bool expanded) {
    for (auto& g : FItems) g->Expanded = expanded ? 1 : 0;
    UpdateRowIndexes();
}

void TqzDataGroups::SortTopGroupsBySummary() {
    // Only with one grouping level is every item a top-level deepest group whose Begin and End are
    // record positions, so items can be reordered without fixing any item indexes.
    if (GroupingFieldCount() != 1 || SummaryItemIndex < 0) return;
    const std::size_t index = std::size_t(SummaryItemIndex);
    // A group with no value at the summary index sorts as Null.
    auto valueOf = [&](const TqzDataGroupInfo& g) { return index < g.SummaryValues.size() ? g.SummaryValues[index] : Null(); };
    std::vector<Integer> order(FItems.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = Integer(i);
    struct Context {
        TqzDataGroups* Self;
        decltype(valueOf)* ValueOf;
    } context{this, &valueOf};
    qzSortList(
        order,
        [](void* c, Integer a, Integer b) -> Integer {
            auto* ctx = static_cast<Context*>(c);
            Integer r = CompareVariantValues((*ctx->ValueOf)(*ctx->Self->FItems[std::size_t(a)]),
                                             (*ctx->ValueOf)(*ctx->Self->FItems[std::size_t(b)]));
            if (ctx->Self->SummarySortOrder == soDescending) r = -r;
            // Groups with equal summaries keep their order by value.
            return r != 0 ? r : ComparePlainValues(a, b);
        },
        &context);
    std::vector<std::unique_ptr<TqzDataGroupInfo>> sorted;
    for (Integer i : order) sorted.push_back(std::move(FItems[std::size_t(i)]));
    FItems = std::move(sorted);
    UpdateRowIndexes();
}

// ---- Focus and selection -------------------------------------------------------------------------

void TqzDataFocusingInfo::Assign(const TqzDataFocusingInfo& source) {
    // Copies the focus but clears Changed and PrevNewItemRow, which belong to the copy's own
    // round.
    Level = source.Level;
    PrevRecordIndex = source.PrevRecordIndex;
    RecordIndex = source.RecordIndex;
    RowIndex = source.RowIndex;
    Changed = 0;
    PrevNewItemRow = 0;
}

bool TqzDataFocusingInfo::SameFocus(const TqzDataFocusingInfo& other) const {
    if (RecordIndex != other.RecordIndex || Level != other.Level) return false;
    // Equal record and level is the same focus, unless a sort is pending; then the row must match
    // as well.
    return !(FInfo->GetChanges() & ciSorting) || RowIndex == other.RowIndex;
}

void TqzDataSelection::InsertEntry(Integer index, Integer row, Integer level, Integer record) {
    // The entry holds level, record and row in that order. An index outside the entries appends.
    const TqzSelectionEntry entry{level, record, row};
    if (index < 0 || index >= Count())
        FEntries.push_back(entry);
    else
        FEntries.insert(FEntries.begin() + index, entry);
}

void TqzDataSelection::RemoveEntry(Integer index) {
    // Removing the anchor's row clears the anchor.
    if (Entry(index).RowIndex == FAnchor) ClearAnchor();
    FEntries.erase(FEntries.begin() + index);
}

void TqzDataSelection::ResizeEntries(Integer count) {
    count = std::max(count, Integer(0));
    if (count < Count()) {
        FEntries.resize(std::size_t(count));
        return;
    }
    // New entries get level 0 and record and row equal to their index. For example, growing from 2
    // to 4 adds (0, 2, 2) and (0, 3, 3).
    for (Integer i = Count(); i < count; ++i) FEntries.push_back({0, i, i});
}

void TqzDataSelection::InsertSelected(Integer index, Integer row, Integer level, Integer record) {
    InsertEntry(index, row, level, record);
    Changed();
}

// The binary search needs entries sorted by row, which SortByRow and inserts at the found index
// keep. On a miss, index is the insertion point that ChangeRowSelection passes to InsertSelected.
bool TqzDataSelection::FindRow(Integer row, Integer& index) const {
    Integer lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const Integer mid = lo + (hi - lo) / 2;
        const Integer r = FEntries[std::size_t(mid)].RowIndex;
        if (r == row) {
            index = mid;
            return true;
        }
        if (r < row)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    index = lo;
    return false;
}

// The anchor stays. ClearWithAnchor also clears it.
void TqzDataSelection::RemoveAll() {
    ClearEntries();
    Changed();
}

void TqzDataSelection::ClearWithAnchor() {
    ClearAnchor();
    ClearEntries();
    Changed();
}

void TqzDataSelection::RemoveSelected(Integer index) {
    RemoveEntry(index);
    Changed();
}

bool TqzDataSelection::IsRowSelected(Integer row) const {
    Integer index;
    return FindRow(row, index);
}

// Entries at level -1 are group rows whose RecordIndex field holds a group item index.
Integer TqzDataSelection::FindGroupEntry(Integer item) const {
    for (Integer i = 0; i < Count(); ++i)
        if (FEntries[std::size_t(i)].Level == -1 && FEntries[std::size_t(i)].RecordIndex == item) return i;
    return -1;
}

Integer TqzDataSelection::FindRecordEntry(Integer record) const {
    for (Integer i = 0; i < Count(); ++i)
        if (FEntries[std::size_t(i)].Level != -1 && FEntries[std::size_t(i)].RecordIndex == record) return i;
    return -1;
}

void TqzDataSelection::SortByRow() {
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const TqzSelectionEntry& a, const TqzSelectionEntry& b) { return a.RowIndex < b.RowIndex; });
}

// Record entries whose record is no longer in the record list, for example filtered out, are
// removed. Walking backwards keeps the remaining indexes valid.
bool TqzDataSelection::DropVanishedRecords(const TqzCustomDataControllerInfo* info) {
    bool dropped = false;
    for (Integer i = Count() - 1; i >= 0; --i) {
        const TqzSelectionEntry& e = FEntries[std::size_t(i)];
        if (e.Level != -1 && info->PositionOfRecord(e.RecordIndex) < 0) {
            RemoveEntry(i);
            dropped = true;
        }
    }
    return dropped;
}

TqzSelectionEntry& TqzDataSelection::Entry(Integer index) {
    if (index < 0 || index >= Count()) TList::Error("List index out of bounds (%d)", index);
    return FEntries[std::size_t(index)];
}

// ---- Expansion infos -----------------------------------------------------------------------------

void TqzDataExpandingInfos::AddField(TqzCustomDataField* field) {
    // A field already present raises. The saved items are dropped because they belong to the
    // earlier field set.
    if (IndexOfField(field) >= 0) RaiseDataControllerError(sqzItemAlreadyExists);
    FFields.push_back(field);
    FItems.clear();
}

void TqzDataExpandingInfos::Reset() {
    FFields.clear();
    FItems.clear();
    SaveMode = 0;
}

Integer TqzDataExpandingInfos::IndexOfField(const TqzCustomDataField* field) const {
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i] == field) return Integer(i);
    return -1;
}

// ---- Controller info: bracket and requests -------------------------------------------------------

TqzCustomDataControllerInfo::TqzCustomDataControllerInfo(TqzCustomDataController* controller)
    : FController(controller), FGroups(std::make_unique<TqzDataGroups>()),
      FExpandingInfos(std::make_unique<TqzDataExpandingInfos>()),
      FFocusing(std::make_unique<TqzDataFocusingInfo>(this)),
      FPrevFocusing(std::make_unique<TqzDataFocusingInfo>(this)),
      FGrouping(std::make_unique<TqzGroupingFieldList>()),
      FSelection(std::make_unique<TqzDataSelection>(controller)),
      FSorting(std::make_unique<TqzSortingFieldList>()), FTotalSorting(std::make_unique<TqzSortingFieldList>()) {
    // Each list's change event sets the matching change bits in this info.
    FGrouping->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::GroupingChanged);
    FSorting->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::SortingChanged);
    FSelection->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::SelectionChanged);
}

TqzCustomDataControllerInfo::~TqzCustomDataControllerInfo() = default;

void TqzCustomDataControllerInfo::SortingChanged(TObject*) { Raise(ciSorting); }
// A grouping change also redoes the sort and the summaries, since grouping fields lead the total
// sorting.
void TqzCustomDataControllerInfo::GroupingChanged(TObject*) { Raise(ciGrouping | ciSorting | ciSummary); }
void TqzCustomDataControllerInfo::SelectionChanged(TObject*) {
    Raise(ciSelection);
    // Summaries over the selected records change with the selection.
    if (FController->GetSummary()->GetOptions().Contains(soSelectedRecords)) Raise(ciSummary);
}

void TqzCustomDataControllerInfo::UnlockChanges() {
    // The lock count never drops below zero. When the last lock goes, pending changes are
    // recomputed.
    if (FLockCount > 0) --FLockCount;
    CheckUpdate();
}

void TqzCustomDataControllerInfo::CheckUpdate() {
    // Recomputes only with pending changes, no lock, and no recomputation running, so calls from
    // inside Recalculate return at once.
    if (FChanges == 0 || FLockCount != 0 || FCalculating) return;
    Recalculate();
    FController->Change(0); // delivers what the recomputation passed on, unless a bracket holds it
}

void TqzCustomDataControllerInfo::RequestReload() {
    // Sorting and grouping run again only when some are configured.
    Raise(ciReload | ciSummary);
    if (FSorting->GetCount() > 0) Raise(ciSorting);
    if (FGrouping->GetCount() > 0) Raise(ciGrouping);
    CheckUpdate();
}

void TqzCustomDataControllerInfo::ResetFocus() {
    // Focus is kept by record alone, with level -1. The recomputation finds its row.
    Raise(ciFocusReset);
    FFocusing->Level = -1;
    FFocusing->RecordIndex = FController->GetSourceFocusedRecordIndex();
    CheckUpdate();
}

void TqzCustomDataControllerInfo::RequestSummaryUpdate(bool viewOnly) {
    Raise(viewOnly ? ciView : ciSummary);
    CheckUpdate();
}

void TqzCustomDataControllerInfo::MarkExpansionChanged() {
    Raise(ciExpansion);
    // The flag makes Recalculate's clean-up rebuild the selection rows.
    FExpansionChanged = 1;
}

void TqzCustomDataControllerInfo::MarkFocusedRecordChanged(bool previousChanged) {
    Raise(ciFocusedRecord);
    if (previousChanged) FPrevFocusing->Changed = 1;
}

void TqzCustomDataControllerInfo::FieldRemovedFromView(TqzCustomDataField* field) {
    FSorting->RemoveField(field);
    if (FGrouping->IndexOfField(field) >= 0) {
        // Selection entries of group rows point at items of the old grouping, so the selection is
        // cleared before the field leaves it.
        FSelection->ClearWithAnchor();
        FGrouping->RemoveField(field);
    }
    FGrouping->SyncOrders(FSorting.get());
    FTotalSorting->RemoveField(field);
    FExpandingInfos->ForgetField(field);
    for (Integer i = FGroups->GroupingFieldCount() - 1; i >= 0; --i)
        if (FGroups->GroupingField(i) == field) {
            FGroups->RemoveAll(); // rebuilt by the recomputation the grouping change asks for
            Raise(ciGrouping);
            break;
        }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::FieldCompareChanged(TqzCustomDataField* field) {
    Raise(ciView);
    if (FGrouping->IndexOfField(field) >= 0) FSelection->ClearWithAnchor();
    FSorting->NotifyFieldChange(field);
    FGrouping->NotifyFieldChange(field);
    FExpandingInfos->ForgetField(field);
    CheckUpdate();
}

void TqzCustomDataControllerInfo::ChangeFieldSorting(TqzCustomDataField* field, TqzDataSortOrder order) {
    FSorting->ApplySortOrder(field, order);
    FGrouping->SyncOrders(FSorting.get());
    CheckUpdate();
}

// keepGrouped keeps the entries of grouping fields. The backward loop leaves the indexes still to
// come unshifted.
void TqzCustomDataControllerInfo::ClearSorting(bool keepGrouped) {
    const Integer before = FSorting->GetCount();
    if (keepGrouped) {
        for (Integer i = FSorting->GetCount() - 1; i >= 0; --i)
            if (FGrouping->IndexOfField(FSorting->Entry(i).Field) < 0) FSorting->DeleteEntry(i);
    } else {
        FSorting->RemoveAll();
        FGrouping->SyncOrders(FSorting.get());
    }
    // The flag becomes the sorting notice (and OnSortingChanged) once the rows are recomputed.
    if (FSorting->GetCount() != before) FController->SortingChangedFlag = true;
    CheckUpdate();
}

// ---- Controller info: rows -----------------------------------------------------------------------

Integer TqzCustomDataControllerInfo::GetRowCount() const {
    return IsGrouped() ? FGroups->RowCount() : RecordListCount();
}

void TqzCustomDataControllerInfo::CheckRowIndex(Integer row) const {
    if (row < 0 || row >= GetRowCount()) RaiseDataControllerError(sqzRowIndexOutOfRange);
}

// The row's list position is turned into a record index, or -1 when it falls outside the record
// list.
TqzDataRowInfo TqzCustomDataControllerInfo::GetRowInfo(Integer row) const {
    CheckRowIndex(row);
    TqzDataRowInfo info;
    if (IsGrouped())
        info = FGroups->RowInfo(row);
    else
        info.Position = row;
    info.Position = info.Position >= 0 && info.Position < RecordListCount() ? RecordAt(info.Position) : -1;
    return info;
}

Integer TqzCustomDataControllerInfo::GetRowRecordIndex(Integer rowIndex) const {
    if (rowIndex < 0 || rowIndex >= GetRowCount()) return -1;
    return GetRowInfo(rowIndex).Position;
}

Integer TqzCustomDataControllerInfo::GetRecordRowIndex(Integer recordIndex) const {
    // With makeVisible false, RowOfRecord neither expands groups nor recomputes, so calling it on
    // a const object leaves the state unchanged.
    return const_cast<TqzCustomDataControllerInfo*>(this)->RowOfRecord(recordIndex, false);
}

Integer TqzCustomDataControllerInfo::PositionOfRecord(Integer recordIndex) const {
    // A linear scan of the filtered, sorted record list. -1 for a record filtered out.
    for (std::size_t i = 0; i < FRecordList.size(); ++i)
        if (FRecordList[i] == recordIndex) return Integer(i);
    return -1;
}

// The row is the group's row plus the offset in the group plus one. For example, group row 5,
// Begin 10 and position 12 give row 8. Without makeVisible a hidden or collapsed group gives -1.
Integer TqzCustomDataControllerInfo::DataRowOfGroup(Integer item, Integer position, bool makeVisible) {
    TqzDataGroupInfo* g = FGroups->Item(item);
    if (makeVisible) {
        if (FGroups->MakeGroupVisible(item, true)) MarkExpansionChanged();
    } else if (!FGroups->IsGroupVisible(item) || !g->Expanded) {
        return -1;
    }
    return g->RowIndex + (position - g->Begin) + 1;
}

Integer TqzCustomDataControllerInfo::RowOfRecord(Integer recordIndex, bool makeVisible) {
    const Integer position = PositionOfRecord(recordIndex);
    // Ungrouped, a record's position in the list is its row.
    if (position < 0 || !IsGrouped()) return position;
    const Integer item = FGroups->GroupAtLevel(position, FGroups->GroupingFieldCount() - 1);
    if (item < 0) return -1;
    const Integer row = DataRowOfGroup(item, position, makeVisible);
    if (makeVisible) CheckUpdate();
    return row;
}

// Ungrouped, the next row is taken, or the previous one at the end: row 4 of 5 gives 3. Grouped, a
// neighbour at the same level is preferred, next first, then previous. Otherwise the previous row
// at the end and the next row elsewhere.
Integer TqzCustomDataControllerInfo::NextRowAfterDelete(Integer rowIndex) const {
    CheckRowIndex(rowIndex);
    const Integer count = GetRowCount();
    if (!IsGrouped()) return rowIndex + 1 < count ? rowIndex + 1 : rowIndex - 1;
    const Integer level = GetRowInfo(rowIndex).Level;
    if (rowIndex + 1 < count && GetRowInfo(rowIndex + 1).Level == level) return rowIndex + 1;
    if (rowIndex > 0 && GetRowInfo(rowIndex - 1).Level == level) return rowIndex - 1;
    if (rowIndex == count - 1) return rowIndex > 0 ? rowIndex - 1 : rowIndex;
    return rowIndex + 1;
}

// ---- Controller info: recomputation --------------------------------------------------------------

void TqzCustomDataControllerInfo::Recalculate() {
    // FCalculating stops CheckUpdate from recomputing again inside this run.
    FCalculating = 1;
    TqzDataSummary* summary = FController->GetSummary();
    // Tracks which summary run Compute started, so the clean-up closes the matching one.
    enum { NoRun, FooterStarted, SelectedRecords } run = NoRun;
    // Runs on every exit. A failure here is raised after the flags are cleared and the changes
    // passed on, unless another one is already on its way.
    auto cleanUp = [&](bool raise) {
        std::exception_ptr error;
        try {
            FExpandingInfos->Reset();
            if (FExpansionChanged) RebuildSelectionRows();
            if (FChanges & (ciSorting | ciExpansion)) FController->UpdateSelectionMemory();
            if (run == FooterStarted) summary->FinishSummaryRun();
            if (run == SelectedRecords) summary->ComputeSummaries();
            if (FController->IsSortedBySummary()) FController->ApplySummarySortOrder();
            // The sorts' memory is given back once the records are far fewer than it was made for.
            if (FSortMemory) FSortMemory->Fit(std::size_t(std::max(FController->GetRecordCount(), Integer(0))));
        } catch (...) {
            error = std::current_exception();
        }
        FCalculating = 0;
        PassChangesOn();
        if (error && raise) std::rethrow_exception(error);
    };
    // FComputed records how far Compute got: 1 after filtering, 2 after sorting, 3 after grouping.
    // DropStaleRows reads it after a failure.
    FComputed = 0;
    try {
        Compute(summary, [&](bool selectedRecords) {
            if (selectedRecords) {
                run = SelectedRecords;
            } else {
                summary->StartSummaryRun();
                run = FooterStarted;
            }
        });
    } catch (...) {
        // Keys of a sort that failed may describe a half-sorted list. Errors from DropStaleRows
        // are swallowed so the first exception is the one that passes on.
        FSortedKeys.reset();
        try {
            DropStaleRows();
        } catch (...) {
        }
        // Clean-up errors are not raised over the exception already under way.
        cleanUp(false);
        throw;
    }
    cleanUp(true);
}

template <class StartRun> void TqzCustomDataControllerInfo::Compute(TqzDataSummary* summary, StartRun startRun) {
    FController->UpdateLoadAllNeeded();
    // Summaries are skipped while the owner is reading or being destroyed.
    const bool summaries = (FChanges & ciSummary) && !FController->IsOwnerReading() && !FController->IsOwnerDestroying();
    FExpansionChanged = 0;
    // Expansion states are saved from the old groups before the record list and groups are
    // rebuilt.
    SaveExpansionStates();
    if (FChanges & ciReload) {
        // A reload takes every record, 0..n-1, in storage order and then filters them.
        FRecordList.resize(std::size_t(std::max(FController->GetRecordCount(), Integer(0))));
        for (std::size_t i = 0; i < FRecordList.size(); ++i) FRecordList[i] = Integer(i);
        FComputed = 1; // a filter that raises leaves records that exist
        Filter();
    }
    FComputed = 1;
    // A summary run starts after filtering and before sorting, so it covers only the records kept.
    if (summaries) startRun(summary->GetOptions().Contains(soSelectedRecords));
    if (FChanges & (ciGrouping | ciSorting)) Sort();
    FComputed = 2;
    if (FChanges & ciGrouping) Group();
    FComputed = 3;
    // The top row is focused after a sort or grouping change only with the option set, outside
    // update control, and when a sorting or grouping change was flagged or records were loaded
    // during activation. The selection is cleared with it.
    if ((FChanges & (ciGrouping | ciSorting)) && (FController->GetOptions() & dcoFocusTopRowAfterSorting) &&
        !FController->InUpdateControl() &&
        (FController->GroupingChangedFlag || FController->SortingChangedFlag || FController->LoadedDuringActivation)) {
        FController->LoadedDuringActivation = false;
        FFocusing->SetNone();
        ChangeFocusedRow(0, false);
        if (FSelection->Count() > 0) FSelection->ClearWithAnchor();
    }
    RestoreExpansionStates();
    // Focus is set after the groups and their expansion are back, so the focused record's row can
    // be found.
    EstablishFocus();
    FController->RevalidateSavedFocus(-1);
}

void TqzCustomDataControllerInfo::DropStaleRows() {
    const Integer count = std::max(FController->GetRecordCount(), Integer(0));
    bool changed = false;
    if ((FChanges & ciReload) && FComputed < 1) {
        // The records changed and were not taken in: all of them, unfiltered and unsorted.
        FRecordList.resize(std::size_t(count));
        for (std::size_t i = 0; i < FRecordList.size(); ++i) FRecordList[i] = Integer(i);
        changed = true;
    }
    if (IsGrouped() && FComputed < 3 && (FChanges & (ciReload | ciGrouping | ciSorting))) {
        // The groups number positions of a record list that is no longer theirs.
        FGroups->RemoveItems();
        changed = true;
    }
    if (!changed) return;
    // Focus rows past the new row count are cleared.
    if (FFocusing->RowIndex >= GetRowCount()) FFocusing->SetNone();
    if (FPrevFocusing->RowIndex >= GetRowCount()) FPrevFocusing->SetNone();
    // Selection rows are found again for the list as it now stands.
    RebuildSelectionRows();
}

void TqzCustomDataControllerInfo::PassChangesOn() {
    Word out = 0;
    if (FChanges & (ciSorting | ciView)) out |= 1;
    if (FChanges & (ciReload | ciGrouping | ciExpansion)) out |= 2;
    if (FChanges & (ciFocusedRow | ciFocusReset | ciFocusedRecord)) out |= 4;
    if (FChanges & ciSelection) out |= 8;
    if (FChanges & ciSummary) out |= 32;
    if (FController->SortingChangedFlag) out |= 128;
    if (FController->GroupingChangedFlag) out |= 256;
    // FChanges is cleared before delivery, so changes raised by receivers start a fresh set. The
    // one-shot flags are reset only after delivery, so receivers still see them.
    FChanges = 0;
    FController->ReceiveInfoChanges(out);
    FController->GroupingChangedFlag = false;
    FController->SortingChangedFlag = false;
    FController->LoadedDuringActivation = false;
    FController->SelectionRecheck = false;
}

void TqzCustomDataControllerInfo::Filter() {
    const bool byEvent = !FController->GetProvider()->IsGridMode() && FController->HasFilterRecordHandler();
    const bool incremental = FController->IsIncrementalFiltering();
    const bool criteria = FController->IsFiltering();
    if (!byEvent && !incremental && !criteria) return;
    TqzCustomDataProvider* provider = FController->GetProvider();
    // The edited record is always kept, so filtering never drops the record being edited.
    const Integer edited = provider->IsEditing() ? provider->GetEditRecordIndex() : qzNoRecord;
    // The accepted records gather at the end of the list in their order and the rejected leave
    // in one erase, also when a handler raises (the records not yet tested then stay).
    std::size_t untested = FRecordList.size(), kept = untested;
    {
        TFinally compact([&] {
            FRecordList.erase(FRecordList.begin() + std::ptrdiff_t(untested), FRecordList.begin() + std::ptrdiff_t(kept));
        });
        while (untested > 0) {
            const Integer record = FRecordList[untested - 1];
            bool accept = record == edited;
            if (!accept) {
                accept = !byEvent || FController->FireFilterRecord(record);
                if (accept && incremental) accept = FController->MatchesSearchText(record);
                if (accept && criteria) accept = FController->MatchesFilter(record);
            }
            --untested;
            if (accept) FRecordList[--kept] = record;
        }
    }
    // kept reaches 0 only when every record was accepted.
    if (kept == 0) return; // nothing removed
    if (FSelection->DropVanishedRecords(this)) Raise(ciSelection);
    // A post followed by a filter that removed records makes EstablishFocus check the focus again
    // through SelectionRecheck.
    if (FController->InPost) {
        FController->InPost = false;
        FController->SelectionRecheck = true;
    }
}

// CompareMode caches, for the length of one sort or grouping, how each field compares: -1 from
// storage, 1 by value, 2 by display text. NeedsValueCompare and GetComparedValue read it. It is
// reset to 0 before the call, so the answer is worked out afresh.
void TqzCustomDataControllerInfo::PrepareCompareModes() {
    for (Integer i = 0; i < FTotalSorting->GetCount(); ++i) {
        TqzCustomDataField* field = FTotalSorting->Entry(i).Field;
        field->CompareMode = 0;
        if (!FController->NeedsValueCompare(field))
            field->CompareMode = -1;
        else
            field->CompareMode = FController->IsDisplayTextCompareField(field) ? 2 : 1;
    }
}

// Mode 0 makes the next NeedsValueCompare work out the answer again.
void TqzCustomDataControllerInfo::ResetCompareModes() {
    for (Integer i = 0; i < FTotalSorting->GetCount(); ++i) FTotalSorting->Entry(i).Field->CompareMode = 0;
}

Integer TqzCustomDataControllerInfo::CompareSorted(Integer a, Integer b) {
    if (a == b) return 0;
    TqzCustomDataProvider* provider = FController->GetProvider();
    const Integer edited = provider->IsEditing() ? provider->GetEditRecordIndex() : qzNoRecord;
    // The edited record is compared by its anchor. With a predecessor it sorts after everything.
    // With a successor it sorts just before it and is otherwise compared as that record. For
    // example, edited 7 with successor 3 gives compare(7, 3) = -1 and compare(7, 5) = compare(3,
    // 5).
    if (edited != qzNoRecord && (a == edited || b == edited)) {
        const Integer sign = a == edited ? 1 : -1;
        const Integer other = a == edited ? b : a;
        if (provider->GetEditPredecessor() != qzNoRecord) return sign;
        const Integer successor = provider->GetEditSuccessor();
        if (successor != qzNoRecord) {
            if (other == successor) return -sign;
            if (a == edited)
                a = successor;
            else
                b = successor;
        }
    }
    for (Integer i = 0; i < FTotalSorting->GetCount(); ++i)
        if (const Integer r = FController->CompareRecordsBySortInfo(a, b, FTotalSorting->Entry(i))) return r;
    // Records equal on every level are ordered by index.
    return FController->CompareEqualRecords(a, b);
}

Integer TqzCustomDataControllerInfo::CompareSortedCallback(void* context, Integer a, Integer b) {
    return static_cast<TqzCustomDataControllerInfo*>(context)->CompareSorted(a, b);
}

void TqzCustomDataControllerInfo::Sort() {
    FSortedKeys.reset();
    // Total sorting is the grouping fields followed by the sorting fields not already in it, so
    // records of one group end up adjacent.
    FTotalSorting->RemoveAll();
    FTotalSorting->AppendMissing(FGrouping.get());
    FTotalSorting->AppendMissing(FSorting.get());
    // Grid mode and an empty list are not sorted here.
    if (FController->GetProvider()->IsGridMode() || FRecordList.empty()) return;
    TFinally reset([&] { ResetCompareModes(); });
    PrepareCompareModes();
    // A source that sorts itself does the sort. Otherwise precomputed keys are used when
    // TqzRecordKeys::Apply allows them, and failing both, the comparator sort runs.
    if (FController->IsBoundToSource() && FController->GetProvider()->SourceSorts())
        FController->GetProvider()->SortInSource();
    else if (TqzRecordKeys::Apply(FController, FTotalSorting.get(), FTotalSorting->GetCount()))
        SortByKeys();
    else
        qzSortList(FRecordList, &CompareSortedCallback, this);
}

std::size_t TqzCustomDataControllerInfo::SortMemoryBytes() const { return FSortMemory ? FSortMemory->HeldBytes() : 0; }

TqzSortMemory& TqzCustomDataControllerInfo::SortMemory() {
    // Created on first use and kept between sorts. The clean-up in Recalculate fits it to the
    // record count.
    if (!FSortMemory) FSortMemory = std::make_unique<TqzSortMemory>();
    return *FSortMemory;
}

void TqzCustomDataControllerInfo::SortByKeys() {
    const Integer levels = FTotalSorting->GetCount();
    // Without a grouping to follow, a first level of numbers is not compared by its keys.
    const bool grouping = FChanges & ciGrouping;
    auto keys = std::make_unique<TqzRecordKeys>(FController, FTotalSorting.get(), levels, FRecordList, SortMemory(),
                                                grouping);
    // When the digit sort succeeds, the keys are kept only for a grouping, reordered to match the
    // sorted list.
    if (keys->SortByDigits(FRecordList, grouping, FController)) {
        if (!grouping) return;
        keys->ReorderAsSorted();
        FSortedKeys = std::move(keys);
        return;
    }
    // Without a grouping, the keys are made again without the grouping argument before the
    // comparison sort.
    if (!grouping) keys = std::make_unique<TqzRecordKeys>(FController, FTotalSorting.get(), levels, FRecordList, SortMemory());
    // The first stored key travels with its record, so most comparisons read nothing else.
    struct TEntry {
        TqzValueKey Key;
        Integer Record;
        Integer Slot;
    };
    const bool firstInline = levels > 0 && keys->IsStored(0);
    std::vector<TEntry> entries(FRecordList.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {firstInline ? keys->Key(0, Integer(i)) : TqzValueKey{}, FRecordList[i], Integer(i)};
    // The steps of CompareSorted for records that are not edited.
    qzSortItems(entries.data(), Integer(entries.size()), [&](const TEntry& a, const TEntry& b) {
        if (a.Record == b.Record) return Integer(0);
        Integer level = 0;
        if (firstInline) {
            if (const Integer r = keys->CompareKeys(0, a.Key, b.Key)) return r;
            level = 1;
        }
        for (; level < levels; ++level)
            if (const Integer r = keys->Compare(level, a.Slot, b.Slot)) return r;
        return FController->CompareEqualRecords(a.Record, b.Record);
    });
    // The list takes the records in sorted order.
    for (std::size_t i = 0; i < entries.size(); ++i) FRecordList[i] = entries[i].Record;
    // The grouping that follows compares the same keys, in the new order.
    if (!(FChanges & ciGrouping)) return;
    // slots[i] is the key slot of the record now at position i. Reorder rearranges the keys so
    // Group can read them by list position.
    std::vector<Integer> slots(entries.size());
    TqzWorkArray<TqzValueKey> firstKeys(firstInline ? entries.size() : 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        slots[i] = entries[i].Slot;
        if (firstInline) firstKeys[i] = entries[i].Key;
    }
    entries = {};
    keys->Reorder(slots.data(), slots.size(), firstInline ? &firstKeys : nullptr);
    FSortedKeys = std::move(keys);
}

// Mirrors the edit anchors of CompareSorted. An inserted record never leaves its successor's
// group, or any group when a predecessor anchors it. An edited record is compared through its
// saved copy, so it stays in its old group until it is posted.
bool TqzCustomDataControllerInfo::GroupDiffers(Integer record, Integer first, Integer level) {
    TqzCustomDataProvider* provider = FController->GetProvider();
    const Integer edited = provider->IsEditing() ? provider->GetEditRecordIndex() : qzNoRecord;
    if (edited != qzNoRecord && edited >= 0 && (record == edited || first == edited)) {
        const Integer other = record == edited ? first : record;
        if (provider->IsInserting()) {
            const Integer successor = provider->GetEditSuccessor();
            if (other == successor || provider->GetEditPredecessor() != qzNoRecord) return false;
            if (successor != qzNoRecord) (record == edited ? record : first) = successor;
        } else if (provider->GetSavedRecordIndex() != 0) {
            (record == edited ? record : first) = provider->GetSavedRecordIndex();
        }
    }
    return FController->CompareRecordsBySortInfo(record, first, FTotalSorting->Entry(level)) != 0;
}

void TqzCustomDataControllerInfo::Group() {
    // The keys the sort left in the rows' order are this grouping's or nobody's: they point into
    // the records as they are now.
    std::unique_ptr<TqzRecordKeys> keys = std::move(FSortedKeys);
    FGroups->RemoveAll();
    for (Integer i = 0; i < FGrouping->GetCount(); ++i) FGroups->AddGroupingField(FGrouping->Entry(i).Field);
    const Integer levels = FGroups->GroupingFieldCount();
    if (FRecordList.empty() || levels == 0) return;
    TFinally reset([&] { ResetCompareModes(); });
    PrepareCompareModes();
    // The keys the sort left, or fresh ones.
    if (keys && (keys->Levels() < levels || keys->Count() != RecordListCount())) keys.reset();
    if (!keys && TqzRecordKeys::Apply(FController, FTotalSorting.get(), levels))
        keys = std::make_unique<TqzRecordKeys>(FController, FTotalSorting.get(), levels, FRecordList, SortMemory());
    // Whether the record at a position leaves the group whose first record is at first.
    auto differs = [&](Integer position, Integer first, Integer level) {
        if (keys) return keys->ComparePositions(level, position, first) != 0;
        return GroupDiffers(FRecordList[std::size_t(position)], FRecordList[std::size_t(first)], level);
    };
    // Per level: the open group's item and the position of its first record.
    std::vector<Integer> open(static_cast<std::size_t>(levels), 0), first(static_cast<std::size_t>(levels), 0);
    Integer topGroups = 0;
    // Opens one group per level from 'from' down. A deepest group starts at the record position. A
    // higher group starts at the next item index, which is its first child, opened in the next
    // pass of this loop. RowIndex is set for now, and UpdateRowIndexes overwrites it.
    auto openFrom = [&](Integer from, Integer position) {
        for (Integer i = from; i < levels; ++i) {
            TqzDataGroupInfo* g = FGroups->NewGroupItem();
            open[std::size_t(i)] = FGroups->ItemCount() - 1;
            g->RowIndex = topGroups;
            g->Level = i;
            g->Begin = i < levels - 1 ? FGroups->ItemCount() : position;
            first[std::size_t(i)] = position;
            g->Value = FController->GetComparedValue(FRecordList[std::size_t(position)], FGroups->GroupingField(i));
        }
    };
    openFrom(0, 0);
    const Integer last = RecordListCount() - 1;
    for (Integer p = 1; p <= last; ++p) {
        // Keys a fixed distance ahead are prefetched while that position exists.
        if (keys && p + 32 <= last) keys->PrefetchPosition(p + 32);
        for (Integer i = 0; i < levels; ++i) {
            // At the first level where the record leaves the open group, that level and every
            // deeper one close. A deepest group ends at the previous position, and a higher one at
            // the item index of its last child. For example, values [A, A, B] on one level give
            // group 0 over 0..1 and group 1 over 2..2.
            if (!differs(p, first[std::size_t(i)], i)) continue;
            if (i == 0) ++topGroups;
            for (Integer k = levels - 1; k >= i; --k)
                FGroups->Item(open[std::size_t(k)])->End = k == levels - 1 ? p - 1 : open[std::size_t(k + 1)];
            openFrom(i, p);
            break;
        }
    }
    for (Integer k = levels - 1; k >= 0; --k)
        FGroups->Item(open[std::size_t(k)])->End = k == levels - 1 ? last : open[std::size_t(k + 1)];
    FGroups->UpdateRowIndexes();
}

// ---- Controller info: expansion and selection across a recomputation ------------------------------

void TqzCustomDataControllerInfo::SaveExpansionStates() {
    const Word options = FController->GetOptions();
    Byte mode = 0;
    // Bit 1 saves expansion, with the option set and a reload or grouping change. Bit 2 saves
    // group selections when a selection exists and rows will change.
    if ((options & dcoSaveExpanding) && (FChanges & (ciReload | ciGrouping))) mode |= 1;
    if (FSelection->Count() > 0 && (FChanges & (ciReload | ciGrouping | ciSorting | ciExpansion))) mode |= 2;
    // The states are saved again only when the mode differs from the one they were saved in.
    if (mode != FExpandingInfos->SaveMode) SaveExpansionStatesIn(mode);
}

void TqzCustomDataControllerInfo::SaveExpansionStatesIn(Byte mode) {
    const Word options = FController->GetOptions();
    // Saving is worth it only for groups built from the same fields that are still configured.
    bool sameFields = FGroups->GroupingFieldCount() == FGrouping->GetCount();
    for (Integer i = 0; sameFields && i < FGrouping->GetCount(); ++i)
        sameFields = FGroups->GroupingField(i) == FGrouping->Entry(i).Field;
    FExpandingInfos->Reset();
    FExpandingInfos->SaveMode = mode;
    if (mode == 0 || !sameFields || FRecordList.empty() || !IsGrouped()) return;
    for (Integer i = 0; i < FGroups->GroupingFieldCount(); ++i) FExpandingInfos->AddField(FGroups->GroupingField(i));
    FExpandingInfos->SaveMode = mode;
    // Groups inside a collapsed group are skipped. Collapsed groups are recorded only when
    // selections are saved. Items are saved in tree order, so a parent is always restored before
    // its children.
    Integer hiddenBelow = -1; // level below which groups are inside a collapsed group
    for (Integer i = 0; i < FGroups->ItemCount(); ++i) {
        const TqzDataGroupInfo& g = *FGroups->Item(i);
        if (hiddenBelow >= 0 && g.Level > hiddenBelow) continue;
        hiddenBelow = g.Expanded ? -1 : g.Level;
        if (!g.Expanded && !(mode & 2)) continue;
        Byte state = 0;
        if (g.Expanded && (mode & 1) && !(options & dcoGroupsAlwaysExpanded)) state |= 1;
        if ((mode & 2) && FSelection->FindGroupEntry(i) >= 0) state |= 2;
        if (state != 0) FExpandingInfos->AddItem(g.Level, g.Value, state);
    }
}

void TqzCustomDataControllerInfo::RestoreExpansionStates() {
    const Word options = FController->GetOptions();
    if (IsGrouped() && (options & dcoGroupsAlwaysExpanded)) FGroups->SetAllExpanded(true);
    const Byte mode = FExpandingInfos->SaveMode;
    if (mode == 0) return;
    bool sameFields = FExpandingInfos->FieldCount() == FGrouping->GetCount();
    for (Integer i = 0; sameFields && i < FGrouping->GetCount(); ++i)
        sameFields = FExpandingInfos->Field(i) == FGrouping->Entry(i).Field;
    // Under different grouping fields saved group selections mean nothing, so the selection is
    // cleared.
    if (!sameFields) {
        if (mode & 2) FSelection->ClearWithAnchor();
        return;
    }
    const Integer levels = FGroups->GroupingFieldCount();
    for (Integer i = FSelection->Count() - 1; i >= 0; --i) {
        const TqzSelectionEntry& e = FSelection->Entry(i);
        // Group entries and record entries made at another grouping depth are dropped. Saved group
        // selections come back below.
        if (e.Level == -1 || e.Level != levels) FSelection->RemoveEntry(i);
    }
    if (IsGrouped()) {
        TFinally finish([&] {
            if ((mode & 1) && !(options & dcoGroupsAlwaysExpanded)) FGroups->UpdateRowIndexes();
            RebuildSelectionRows();
        });
        TFinally resetModes([&] { ResetCompareModes(); });
        PrepareCompareModes();
        // Finds each saved group again by its values on the levels down to its own.
        std::vector<Integer> groupOfLevel(std::size_t(levels), -1);
        for (Integer k = 0; k < FExpandingInfos->ItemCount(); ++k) {
            const TqzDataExpandingInfo& saved = FExpandingInfos->Item(k);
            Integer parent = saved.Level > 0 ? groupOfLevel[std::size_t(saved.Level - 1)] : -1;
            if (saved.Level > 0 && parent < 0) continue;
            Integer found = -1;
            for (Integer n = 0, count = FGroups->ChildCount(parent); n < count; ++n) {
                const Integer child = FGroups->ChildItem(parent, n);
                const Integer record = FRecordList[std::size_t(FGroups->FirstPosition(child))];
                // A group is matched by the compared value of its first record against the saved
                // value.
                if (CompareVariantValues(FController->GetComparedValue(record, FGroups->GroupingField(saved.Level)),
                                         saved.Value) == 0) {
                    found = child;
                    break;
                }
            }
            groupOfLevel[std::size_t(saved.Level)] = found;
            for (Integer l = saved.Level + 1; l < levels; ++l) groupOfLevel[std::size_t(l)] = -1;
            if (found < 0) continue;
            if ((saved.State & 1) && (mode & 1)) FGroups->Item(found)->Expanded = 1;
            // The group entry is appended with a placeholder row. The finish step finds its row
            // and sorts the entries.
            if (saved.State & 2) FSelection->InsertEntry(-1, 0, -1, found);
        }
    } else if (!FController->GetProvider()->IsGridMode()) {
        RebuildSelectionRows();
    }
    if (FSelection->GetAnchor() != -1 && !FSelection->IsRowSelected(FSelection->GetAnchor())) FSelection->ClearAnchor();
}

// Group entries take their group's row when it is visible and are removed otherwise. Record
// entries take their record's row without expanding anything. Entries are then sorted by row for
// FindRow.
void TqzCustomDataControllerInfo::RebuildSelectionRows() {
    for (Integer i = FSelection->Count() - 1; i >= 0; --i) {
        TqzSelectionEntry& e = FSelection->Entry(i);
        if (e.Level == -1) {
            if (e.RecordIndex < FGroups->ItemCount() && FGroups->IsGroupVisible(e.RecordIndex))
                e.RowIndex = FGroups->Item(e.RecordIndex)->RowIndex;
            else
                FSelection->RemoveEntry(i);
            continue;
        }
        const Integer row = RowOfRecord(e.RecordIndex, false);
        if (row < 0)
            FSelection->RemoveEntry(i);
        else
            e.RowIndex = row;
    }
    FSelection->SortByRow();
}

// ---- Controller info: focus ----------------------------------------------------------------------

bool TqzCustomDataControllerInfo::CanFocusRow(Integer row) {
    // FInCanFocus marks that the can-focus callback is running. A negative row asks about record
    // -1.
    FInCanFocus = 1;
    TFinally done([&] { FInCanFocus = 0; });
    return FController->CanFocusRecord(row < 0 ? -1 : GetRowRecordIndex(row));
}

void TqzCustomDataControllerInfo::RefreshFocusFromRow() {
    const Integer row = FFocusing->RowIndex;
    if (row < 0) {
        FFocusing->Level = -1;
        FFocusing->RecordIndex = -1;
    } else {
        const TqzDataRowInfo info = GetRowInfo(row);
        FFocusing->Level = info.Level;
        FFocusing->RecordIndex = info.Position;
    }
    FFocusing->PrevRecordIndex = FFocusing->RecordIndex;
}

void TqzCustomDataControllerInfo::ChangeFocusedRow(Integer row, bool forced, bool refresh) {
    const Integer count = GetRowCount();
    // The row is clamped to the rows, so row 10 of 5 becomes 4. With no rows every row becomes -1.
    row = std::clamp(row, Integer(-1), count - 1);
    if (row == FFocusing->RowIndex && !refresh) return;
    FInFocusing = 1;
    // The previous focus is captured once per pending change, so several moves before the
    // recomputation keep the first previous focus.
    if (!(FChanges & ciFocusedRow)) FPrevFocusing->Assign(*FFocusing);
    bool allowed = false;
    {
        // Runs even if the callbacks raise. Rows past the count are cleared, and record and level
        // are read back from the row when the move was allowed or a previous row existed.
        TFinally settle([&] {
            if (FPrevFocusing->RowIndex >= count) FPrevFocusing->RowIndex = -1;
            if (FFocusing->RowIndex >= count) FFocusing->RowIndex = -1;
            if (allowed || FPrevFocusing->RowIndex >= 0) RefreshFocusFromRow();
            FInFocusing = 0;
        });
        allowed = forced || CanFocusRow(row);
        if (allowed) {
            FController->BeforeFocusedRowChange(row);
            FFocusing->RowIndex = row;
        }
    }
    FInFocusing = 1;
    TFinally done([&] { FInFocusing = 0; });
    if (!FFocusing->SameFocus(*FPrevFocusing)) {
        Raise(ciFocusedRow | ciFocusedRecord);
        // Summaries over the selected records follow the focus in single-select mode.
        if (FController->IsSingleSelect() && FController->GetSummary()->GetOptions().Contains(soSelectedRecords))
            Raise(ciSummary);
        // Focusing a real row takes focus away from the new-item row.
        if (FFocusing->RowIndex >= 0 && FController->GetNewItemRowFocusedFlag()) {
            FPrevFocusing->Changed = 1;
            FController->DropNewItemRowFocus();
        }
        FController->SyncFocusedRecord();
        FController->SetFocusedRowSelected(true);
    }
}

void TqzCustomDataControllerInfo::FocusRow(Integer row) {
    // The lock holds the changes of the move until CheckUpdate delivers them together.
    LockChanges();
    {
        TFinally unlock([&] { --FLockCount; });
        ChangeFocusedRow(row, false);
    }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::RefocusRow(Integer row) {
    // Clearing the focus first makes ChangeFocusedRow apply the row even when it is the same one.
    FFocusing->SetNone();
    ChangeFocusedRow(row, false);
}

void TqzCustomDataControllerInfo::SetFocusedRecordIndex(Integer recordIndex) {
    // While rows are locked, being computed, or stale, only the record is noted, and
    // EstablishFocus finds its row. Otherwise the row is found, expanding groups if needed, and
    // focused without asking CanFocusRow.
    if (FLockCount > 0 || FCalculating || (FChanges & (ciReload | ciSorting | ciGrouping))) {
        MoveFocusedRecord(recordIndex);
        return;
    }
    // Inside the bracket: what the focus change raises goes out together, the focus first.
    LockChanges();
    {
        TFinally unlock([&] { --FLockCount; });
        ChangeFocusedRow(recordIndex < 0 ? -1 : RowOfRecord(recordIndex, true), true);
    }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::SetFocusedRowIndex(Integer rowIndex) {
    LockChanges();
    {
        TFinally unlock([&] { --FLockCount; });
        ChangeFocusedRow(rowIndex, true);
    }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::MoveFocusedRecord(Integer recordIndex) {
    if (!(FChanges & ciFocusedRow)) FPrevFocusing->Assign(*FFocusing);
    FFocusing->RecordIndex = recordIndex;
    FFocusing->Level = -1;
    Raise(ciFocusedRow | ciFocusedRecord); // its row is found again by the recomputation
}

Integer TqzCustomDataControllerInfo::RowOfFocusedRecord() {
    const Integer record = FFocusing->RecordIndex;
    // Gives the row of the focused record. When the focus is on a group level and the record
    // starts a group, the row is that group's.
    const Integer position = record < 0 ? -1 : PositionOfRecord(record);
    if (position < 0) return -1;
    if (!IsGrouped()) return position;
    const Integer levels = FGroups->GroupingFieldCount();
    const Integer deepest = FGroups->GroupAtLevel(position, levels - 1);
    if (deepest < 0) return -1;
    const Integer level = FFocusing->Level;
    if (level < levels && FGroups->Item(deepest)->Begin == position) {
        // A group row showing this record: the group of the focused level (or the outermost one)
        // that starts with it.
        Integer item = deepest;
        // Climbs from the deepest group while the parent starts at the same record, stopping at
        // the focused level. With level -1 the climb goes to the outermost such group.
        for (;;) {
            if (level >= 0 && FGroups->Item(item)->Level == level) break;
            const Integer parent = FGroups->ParentOf(item);
            if (parent < 0 || FGroups->FirstPosition(parent) != position) break;
            item = parent;
        }
        if (level < 0 || FGroups->Item(item)->Level == level) {
            if (FGroups->MakeGroupVisible(item, false)) MarkExpansionChanged();
            return FGroups->Item(item)->RowIndex;
        }
    }
    // Otherwise the record's own row, with its groups expanded.
    return DataRowOfGroup(deepest, position, true);
}

void TqzCustomDataControllerInfo::EstablishFocus() {
    const Integer r = RowOfFocusedRecord();
    const Integer row = FFocusing->RowIndex;
    // The row is chosen again only when it no longer shows the focused record. Otherwise the
    // record is refreshed from the row that still stands.
    if (r != row && (row < 0 || row >= GetRowCount() || GetRowRecordIndex(row) != FFocusing->RecordIndex)) {
        ChangeFocusedRow(r, true, true);
    } else if (row >= 0 && row < GetRowCount()) {
        FFocusing->RecordIndex = GetRowRecordIndex(row);
    }
    if ((FChanges & ciFocusedRow) && FPrevFocusing->RowIndex >= GetRowCount()) FPrevFocusing->RowIndex = -1;
    // After a filter removed the focus during a post, the top row is focused, unless the new-item
    // row holds the focus or locates are under way.
    if (FController->SelectionRecheck && FFocusing->RowIndex < 0 &&
        !(FController->NewItemRowEnabled && FController->GetNewItemRowFocusedFlag() && FFocusing->RecordIndex < 0)) {
        FController->SelectionRecheck = false;
        if (FController->GetProvider()->GetLocateCount() <= 0) RefocusRow(0);
    }
}

// ---- Controller info: selection ------------------------------------------------------------------

void TqzCustomDataControllerInfo::ChangeRowSelection(Integer row, bool select) {
    CheckRowIndex(row);
    Integer index;
    const bool selected = FSelection->FindRow(row, index);
    if (selected && !select) {
        FSelection->RemoveSelected(index);
    } else if (!selected && select && FController->CanSelectRow(row)) {
        const TqzDataRowInfo info = GetRowInfo(row);
        if (IsGrouped() && FGroups->IsGroupRow(row))
            FSelection->InsertSelected(index, row, -1, FGroups->ItemOfRow(row));
        else
            FSelection->InsertSelected(index, row, FGroups->GroupingFieldCount(), info.Position);
    }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::ClearSelection() {
    FSelection->RemoveAll();
    CheckUpdate();
}

bool TqzCustomDataControllerInfo::IsRowSelected(Integer row) const {
    CheckRowIndex(row);
    return FSelection->IsRowSelected(row);
}

void TqzCustomDataControllerInfo::CheckSelection() {
    if (FSelection->Count() == 0) return;
    const Integer count = FController->GetRecordCount();
    if (count <= 0) {
        FSelection->ClearWithAnchor();
        return;
    }
    // Deleting the selection clears it at the end; only the check that ends a load runs meanwhile.
    if (FController->GetDeletingSelection() && !FController->IsLoadingFocus()) return;
    // Inside a full update the save object puts the selection back by key.
    if (FController->InFullUpdate() && FController->HasRecordKeys()) return;
    bool changed = false;
    for (Integer i = FSelection->Count() - 1; i >= 0; --i) {
        const TqzSelectionEntry& e = FSelection->Entry(i);
        // Only record entries past the record count are dropped. Group entries stay.
        if (e.Level != -1 && e.RecordIndex >= count) {
            FSelection->RemoveEntry(i);
            changed = true;
        }
    }
    if (changed) FSelection->Changed();
}

// ---- Controller: record comparison and text search -----------------------------------------------

namespace {
bool IsStringTypeClass(TqzValueTypeClass type) { return dynamic_cast<const TqzStringValueType*>(type) != nullptr; }
} // namespace

bool TqzCustomDataController::IsStringCompareField(TqzCustomDataField* field) const {
    // A string field compares by value only under the ANSI-sort or case-insensitive options.
    return (FOptions & (dcoAnsiSort | dcoCaseInsensitive)) && IsStringTypeClass(field->GetValueTypeClass());
}

bool TqzCustomDataController::IsDisplayTextCompareField(TqzCustomDataField* field) {
    // A group locate compares records one by one by their values.
    if (InGroupLocate || field->IsInternalField()) return false;
    const Integer item = GetItemIndexOfField(field);
    // The item's own sort-by-text setting decides, with the controller option as its default.
    return item >= 0 && GetItemSortByDisplayText(item, (FOptions & dcoSortByDisplayText) != 0);
}

bool TqzCustomDataController::IsItemCompareByText(Integer itemIndex) {
    return GetItemSortByDisplayText(itemIndex, true) ||
           ((FOptions & dcoAnsiSort) && IsStringTypeClass(GetItemField(itemIndex)->GetValueTypeClass()));
}

bool TqzCustomDataController::NeedsValueCompare(TqzCustomDataField* field) {
    // A mode cached by PrepareCompareModes answers at once. Otherwise a value compare is needed
    // for custom compare, string options or display text, or for a bound source that does not
    // compare itself.
    if (field->CompareMode != 0) return field->CompareMode > 0;
    if (field->CustomCompare || IsStringCompareField(field) || IsDisplayTextCompareField(field)) return true;
    return IsBoundToSource() && !FProvider->GetRecordSource()->ComparesItself();
}

Variant TqzCustomDataController::GetComparedValue(Integer recordIndex, TqzCustomDataField* field) {
    // Mode 2 compares display texts and every other mode compares field values.
    if (field->CompareMode == 2) return Variant(GetFieldDisplayText(recordIndex, field));
    return GetFieldValue(recordIndex, field);
}

bool TqzCustomDataController::CompareHandlerDecides(TqzCustomDataField* field) {
    // The compare handler decides for every visible field, and for internal ones only when they
    // are compared by value.
    return OnCompare.Assigned() && (!field->IsInternalField() || NeedsValueCompare(field));
}

bool TqzCustomDataController::HasStandardComparison() {
#if defined(__GNUC__) && !defined(__clang__)
    // The address a slot has in this object against this class's own (a GNU extension).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using TByField = Integer (*)(TqzCustomDataController*, Integer, Integer, TqzCustomDataField*);
    using TBySortInfo = Integer (*)(TqzCustomDataController*, Integer, Integer, const TqzSortingFieldEntry&);
    using TOfRecords = Integer (*)(TqzCustomDataProvider*, Integer, Integer, TqzCustomDataField*);
    // True only when none of the three compare slots is overridden for this controller or its
    // provider.
    TqzCustomDataProvider* provider = FProvider.get();
    return TByField(this->*(&TqzCustomDataController::CompareRecordsByField)) ==
               TByField(&TqzCustomDataController::CompareRecordsByField) &&
           TBySortInfo(this->*(&TqzCustomDataController::CompareRecordsBySortInfo)) ==
               TBySortInfo(&TqzCustomDataController::CompareRecordsBySortInfo) &&
           TOfRecords(provider->*(&TqzCustomDataProvider::CompareFieldOfRecords)) ==
               TOfRecords(&TqzCustomDataProvider::CompareFieldOfRecords);
#pragma GCC diagnostic pop
#else
    // Where the slots cannot be told apart, every sort asks them.
    return false;
#endif
}

Integer TqzCustomDataController::CompareRecordsByField(Integer recordIndex1, Integer recordIndex2,
                                                       TqzCustomDataField* field) {
    const bool handler = CompareHandlerDecides(field);
    // The order of the paths is: a storage compare, the source compare for two stored records, the
    // handler, text comparison, and plain variant comparison. Every path returns -1, 0 or 1.
    if (!handler && !NeedsValueCompare(field))
        return SignOf(FProvider->CompareFieldOfRecords(recordIndex1, recordIndex2, field));
    if (!handler && IsBoundToSource() && FProvider->GetRecordSource()->ComparesItself() && recordIndex1 >= 0 &&
        recordIndex2 >= 0)
        return SignOf(FProvider->CompareSourceRecords(recordIndex1, recordIndex2, field));
    const Variant v1 = GetComparedValue(recordIndex1, field);
    const Variant v2 = GetComparedValue(recordIndex2, field);
    if (handler) {
        Integer result = 0;
        OnCompare(this, recordIndex1, recordIndex2, GetItemIndexOfField(field), v1, v2, result);
        return SignOf(result);
    }
    if (ComparesTexts(FOptions, v1, v2))
        return CompareOrderTexts(FOptions, OrderText(FOptions, v1), OrderText(FOptions, v2));
    return SignOf(CompareVariantValues(v1, v2));
}

Integer TqzCustomDataController::CompareRecordsBySortInfo(Integer recordIndex1, Integer recordIndex2,
                                                          const TqzSortingFieldEntry& info) {
    const Integer r = CompareRecordsByField(recordIndex1, recordIndex2, info.Field);
    // Descending order negates the result. Ties stay 0.
    return info.SortOrder == soDescending ? -r : r;
}

// Records that compare equal are ordered by index, so the sort result never depends on how the
// sort visits them.
Integer TqzCustomDataController::CompareEqualRecords(Integer recordIndex1, Integer recordIndex2) {
    return ComparePlainValues(recordIndex1, recordIndex2);
}

Integer TqzCustomDataController::FindRowByText(Integer start, Integer itemIndex, bool forward, bool wrap,
                                               bool partial, const String& text) {
    const Integer count = FInfo->RecordListCount();
    // Searches list positions from start in the given direction and returns the record index of
    // the first match. With wrap set, it then searches from the other end back to start. Start 0
    // gets no wrap pass in either direction.
    if (start < 0 || start >= count) return -1;
    auto matches = [&](Integer position) {
        const Integer record = FInfo->RecordAt(position);
        return SameTextOrPrefix(GetSearchDisplayText(record, itemIndex), text, partial);
    };
    const Integer step = forward ? 1 : -1;
    const Integer end = forward ? count : -1;
    for (Integer p = start; p != end; p += step)
        if (matches(p)) return FInfo->RecordAt(p);
    if (start != 0 && wrap) {
        const Integer from = forward ? 0 : count - 1;
        for (Integer p = from; p != start; p += step)
            if (matches(p)) return FInfo->RecordAt(p);
    }
    return -1;
}

bool TqzCustomDataController::MatchesSearchText(Integer recordIndex) {
    if (!FIncrementalFilterField) return true;
    const Integer item = GetItemIndexOfField(FIncrementalFilterField);
    // A record matches when its filter text starts with the search text.
    return SameTextOrPrefix(GetFilterDisplayText(recordIndex, item), FIncrementalFilterText, true);
}

Integer TqzCustomDataController::SetIncrementalFilter(Integer itemIndex, const String& text) {
    FIncrementalFilterField = GetItemField(itemIndex);
    FIncrementalFilterText = text;
    // Refresh filters again. The result is the first record left, or -1.
    Refresh();
    return FInfo->RecordListCount() > 0 ? FInfo->RecordAt(0) : -1;
}

void TqzCustomDataController::ChangeIncrementalFilterText(const String& text) {
    // Applies only while incremental filtering is on and the text differs.
    if (FIncrementalFilterField && text != FIncrementalFilterText)
        SetIncrementalFilter(GetItemIndexOfField(FIncrementalFilterField), text);
}

void TqzCustomDataController::ResetIncrementalFilter() {
    const bool active = IsIncrementalFiltering();
    FIncrementalFilterField = nullptr;
    FIncrementalFilterText = String();
    // Refreshes only if filtering had been on, and not while the owner is being destroyed.
    if (active && !IsOwnerDestroying()) Refresh();
}

// ---- Controller: sorting and grouping entry points -----------------------------------------------

void TqzCustomDataController::ChangeItemSortOrder(Integer itemIndex, TqzDataSortOrder order) {
    CheckItemIndex(itemIndex);
    if (GetItemSortOrder(itemIndex) == order) return;
    // Edits are posted before the rows are reordered.
    PostEditing();
    SortingChangedFlag = true;
    FInfo->ChangeFieldSorting(GetItemField(itemIndex), order);
}

TqzDataSortOrder TqzCustomDataController::GetItemSortOrder(Integer itemIndex) {
    TqzCustomDataField* field = GetItemField(itemIndex);
    // A field in the sorting list reports its order there. Otherwise the grouping list's order is
    // used.
    if (FInfo->GetSorting()->IndexOfField(field) >= 0) return FInfo->GetSorting()->SortOrderOf(field);
    return FInfo->GetGrouping()->SortOrderOf(field);
}

void TqzCustomDataController::ChangeItemGroupIndex(Integer itemIndex, Integer groupIndex) {
    CheckItemIndex(itemIndex);
    TqzCustomDataField* field = GetItemField(itemIndex);
    TqzGroupingFieldList* grouping = FInfo->GetGrouping();
    const Integer current = grouping->IndexOfField(field);
    if (current == groupIndex || (current < 0 && groupIndex < 0)) return;
    PostEditing();
    TqzUpdateLock lock(this);
    GroupingChangedFlag = true;
    // The selection is cleared whenever the field was already grouped, that is, moved or removed.
    // Adding a new grouping field keeps it.
    if (current >= 0 || groupIndex < 0) FInfo->GetSelection()->ClearWithAnchor();
    grouping->PlaceField(field, groupIndex);
    grouping->SyncOrders(FInfo->GetSorting());
}

void TqzCustomDataController::UpdateLoadAllNeeded() {
    // Grouping needs every record: a provider that showed a window of them rebuilds without one.
    const bool gridMode = FProvider->IsGridMode();
    FProvider->SetLoadAllNeeded(FInfo->GetGrouping()->GetCount() > 0);
    // The structure is rebuilt only when grid mode actually flipped.
    if (FProvider->IsGridMode() != gridMode) StructureChangedUpdate();
}
