// The data controller's sort by keys, internal to the controller's rows: the keys of the records a
// recomputation sorts or groups, fetched once, the sort that distributes the records by the
// digits of their keys, and the memory both work in.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "suite/data/qzCustomData.h"

namespace qzsortkeys {

Integer SignOf(Integer value);
// The text a string value is ordered by when the options compare texts by the locale or without
// regard to case, the comparison of two such texts, and whether two values are compared so.
String OrderText(Word options, const Variant& value);
Integer CompareOrderTexts(Word options, const String& s1, const String& s2);
bool ComparesTexts(Word options, const Variant& v1, const Variant& v2);

} // namespace qzsortkeys

// Memory the sorts by keys work in, kept from one recomputation to the next while the records
// stay about as many: the keys of a million records and their copies take a hundred megabytes
// or more, and pages fresh from the system cost more than the sort itself. Given back when the
// records become far fewer than it was made for (Fit).
class TqzSortMemory {
public:
    TqzSortMemory();
    ~TqzSortMemory();
    TqzSortMemory(const TqzSortMemory&) = delete;
    TqzSortMemory& operator=(const TqzSortMemory&) = delete;

    // The bytes it holds.
    std::size_t HeldBytes() const;
    // Gives back what it holds beyond the needs of a sort of count records, once that is far less.
    void Fit(std::size_t count);
    // Gives back everything.
    void Release();

    struct TArrays; // the arrays, in the sort's unit
    TArrays& Arrays() { return *FArrays; }

private:
    std::unique_ptr<TArrays> FArrays;
};

// The keys of the records a row computation sorts or groups, fetched once per run: comparing two
// records' keys on a total sorting entry answers what CompareRecordsBySortInfo answers for the
// two records, so a sort over keys takes the same steps and ends in the same order as one that
// asks the controller at every comparison. Records are addressed by their slot, the position they
// had in the list the keys were fetched for.
class TqzRecordKeys {
public:
    // Whether keys can stand for the comparison of the first levels entries of the total sorting
    // list: not when a descendant compares records its own way, nor when a compare handler, a
    // record source or the rules of an edited record decide.
    static bool Apply(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels);

    // The compare modes of the fields are prepared. Without keepFirst, a first level of numbers
    // keeps only its digits for SortByDigits (no keys to compare on that level).
    TqzRecordKeys(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels,
                  const std::vector<Integer>& records, TqzSortMemory& memory, bool keepFirst = true);
    ~TqzRecordKeys();
    TqzRecordKeys(const TqzRecordKeys&) = delete;
    TqzRecordKeys& operator=(const TqzRecordKeys&) = delete;

    // Sorts the records the keys were fetched for (records, in that list's order) as the
    // comparison of their keys on every level and then the controller's CompareEqualRecords
    // orders them, by the digits of the first level's keys: their order is that of the
    // comparison, so the records come out in runs of equal digits in the right order of runs, and
    // a run is put in order by the comparison where it is not already. ReorderAsSorted then
    // addresses the keys by the records' new positions. Answers false and changes nothing where a level's comparison is
    // not a total order the digits follow: values compared as values, a type's own comparison of
    // data, a NaN.
    bool SortByDigits(std::vector<Integer>& records, bool keepSlots, TqzCustomDataController* controller);
    // After SortByDigits: the keys addressed by the records' new positions (ComparePositions),
    // through the slots in their new order, without moving the keys themselves.
    void ReorderAsSorted();
    // Puts the keys in a new order: slot i (of count) takes the keys of slot slots[i]. The first
    // level's keys may be given in their new order already.
    void Reorder(const Integer* slots, std::size_t count, const TqzWorkArray<TqzValueKey>* firstKeys);

    Integer Levels() const { return Integer(FColumns.size()); }
    Integer Count() const { return FCount; }
    bool IsStored(Integer level) const { return FColumns[std::size_t(level)].Stored; }
    const TqzValueKey& Key(Integer level, Integer slot) const {
        return FColumns[std::size_t(level)].Keys[std::size_t(slot)];
    }
    // A stored level's comparison of two of its keys, its order applied.
    Integer CompareKeys(Integer level, const TqzValueKey& a, const TqzValueKey& b) const {
        const TColumn& column = FColumns[std::size_t(level)];
        const Integer r = CompareValueKeys(column.Kind, column.Type, a, b);
        return column.Descending ? -r : r;
    }
    // The comparison on a level of the records at two positions of the list: the slots once the
    // keys were put in order, else the positions as given.
    Integer ComparePositions(Integer level, Integer position1, Integer position2) const {
        if (FOrder.empty()) return Compare(level, position1, position2);
        return Compare(level, FOrder[std::size_t(position1)], FOrder[std::size_t(position2)]);
    }
    // Asks for the keys of the record at a position from memory, some positions ahead of their
    // comparison (after ReorderAsSorted they lie all over their arrays).
    void PrefetchPosition(Integer position) const {
        const std::size_t slot = FOrder.empty() ? std::size_t(position) : std::size_t(FOrder[std::size_t(position)]);
        for (const TColumn& column : FColumns)
            if (!column.Keys.empty()) __builtin_prefetch(column.Keys.data() + slot);
    }
    // The comparison of two records on a level, its order applied.
    Integer Compare(Integer level, Integer slot1, Integer slot2) const {
        const TColumn& column = FColumns[std::size_t(level)];
        if (column.Stored) return CompareKeys(level, column.Keys[std::size_t(slot1)], column.Keys[std::size_t(slot2)]);
        return CompareValues(column, slot1, slot2);
    }

private:
    struct TDigits;
    struct TColumn {
        bool Stored = true;
        bool Descending = false;
        TqzValueKeyKind Kind = TqzValueKeyKind::Data;
        TqzValueTypeClass Type = nullptr;
        TqzWorkArray<TqzValueKey> Keys; // stored form
        bool DigitsOnly = false;       // the first level's keys not kept
        std::vector<Variant> Values;   // compared values
        std::vector<String> Texts;     // their order texts (string values)
    };
    Integer CompareValues(const TColumn& column, Integer slot1, Integer slot2) const;

    Word FOptions;
    Integer FCount;
    std::vector<TColumn> FColumns;
    std::unique_ptr<TDigits> FFirstDigits; // of the first level's keys
    TqzWorkArray<Integer> FOrder;          // the slot of each position, after ReorderAsSorted
    TqzSortMemory::TArrays& FMemory;
};
