// The data controller's rows: the group tree, focus and selection objects, and the controller info
// that filters, sorts and groups the records into rows.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/runtime/Lists.h"
#include "platform/runtime/Strings.h"
#include "suite/data/qzCustomData.h"
#include "suite/data/qzDataUtils.h"
#include "suite/foundation/qzVariants.h"

namespace {

Integer SignOf(Integer value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Runs a clean-up on every exit of a scope.
template <class F> class TFinally {
public:
    explicit TFinally(F f) : FF(std::move(f)) {}
    ~TFinally() noexcept(false) { FF(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FF;
};

// The text a string value is ordered by when the options compare texts by the locale or without
// regard to case (upper-cased for the case-insensitive ordinal comparison).
String OrderText(Word options, const Variant& value) {
    return (options & dcoAnsiSort) ? VarToStr(value) : AnsiUpperCase(VarToStr(value));
}

Integer CompareOrderTexts(Word options, const String& s1, const String& s2) {
    if (options & dcoAnsiSort)
        return SignOf((options & dcoCaseInsensitive) ? AnsiCompareText(s1, s2) : AnsiCompareStr(s1, s2));
    return SignOf(CompareStr(s1, s2));
}

bool ComparesTexts(Word options, const Variant& v1, const Variant& v2) {
    return (options & (dcoAnsiSort | dcoCaseInsensitive)) && VarIsStr(v1) && VarIsStr(v2);
}

// A record in a sort by digits: its first sorting level's key reduced to unsigned numbers whose
// order is the level's order (Class, then Order, then Tail), its index and its slot.
struct TDigitEntry {
    UInt64 Order;
    Cardinal Tail;
    Byte Class;
    Integer Record;
    Integer Slot;
};

// The same where the digits fit one number.
struct TKeyEntry {
    UInt64 Key;
    Integer Record;
    Integer Slot;
};

// Byte d of an entry's sort digits, least significant first: the record index (bytes 0-3), the
// Tail (4-7), the Order (8-15) and the Class (16).
constexpr int DigitCount = 17;
inline Byte DigitOf(const TDigitEntry& e, int d) {
    if (d < 4) return Byte(Cardinal(e.Record) >> (8 * d));
    if (d < 8) return Byte(e.Tail >> (8 * (d - 4)));
    if (d < 16) return Byte(e.Order >> (8 * (d - 8)));
    return e.Class;
}

// Sorts entries stably by their digits from firstDigit up, least significant first, each pass a
// distribution by one byte; a byte all entries share takes no pass.
void DistributeByDigits(std::vector<TDigitEntry>& entries, std::vector<TDigitEntry>& moved, int firstDigit) {
    const std::size_t count = entries.size();
    if (count < 2) return;
    // The bits in which an entry differs from the first.
    const TDigitEntry first = entries[0];
    TDigitEntry differ{0, 0, 0, 0, 0};
    for (const TDigitEntry& e : entries) {
        differ.Order |= e.Order ^ first.Order;
        differ.Tail |= e.Tail ^ first.Tail;
        differ.Class |= Byte(e.Class ^ first.Class);
        differ.Record |= e.Record ^ first.Record;
    }
    std::array<int, DigitCount> digits{};
    std::size_t passes = 0;
    for (int d = firstDigit; d < DigitCount; ++d)
        if (DigitOf(differ, d) != 0) digits[passes++] = d;
    std::vector<std::array<Cardinal, 256>> counts(passes);
    for (const TDigitEntry& e : entries)
        for (std::size_t k = 0; k < passes; ++k) ++counts[k][DigitOf(e, digits[k])];
    moved.resize(count);
    for (std::size_t k = 0; k < passes; ++k) {
        const int d = digits[k];
        std::array<Cardinal, 256>& starts = counts[k];
        Cardinal start = 0;
        for (Cardinal& c : starts) start += std::exchange(c, start);
        for (const TDigitEntry& e : entries) moved[starts[DigitOf(e, d)]++] = e;
        entries.swap(moved);
    }
}

// The passes of a sort of count items by the low bits of their keys: as few as the width allows,
// of at most 11 bits each, or 13 where the items are many (each pass goes through memory once
// more, while the counts of wider digits cost more than the passes they save where the items
// are few), and the count of keys of each value of each pass's bits.
struct TBitPasses {
    TBitPasses(int bits, std::size_t count)
        : Passes(bits > 0 ? (bits + MaxWidth(count) - 1) / MaxWidth(count) : 0),
          Width(Passes ? (bits + Passes - 1) / Passes : 0), Buckets(std::size_t(1) << Width),
          Counts(std::size_t(Passes) * Buckets) {}
    static int MaxWidth(std::size_t count) { return count >= (std::size_t(1) << 17) ? 13 : 11; }
    void Count(UInt64 key) {
        for (int p = 0; p < Passes; ++p) ++Counts[std::size_t(p) * Buckets + ((key >> (p * Width)) & (Buckets - 1))];
    }
    // Sorts items stably by the low bits of keyOf(item) (the bits above them are 0 in all) whose
    // keys were all counted.
    template <class T, class KeyOf> void Distribute(std::vector<T>& items, std::vector<T>& moved, KeyOf keyOf) {
        if (items.size() < 2) return;
        moved.resize(items.size());
        for (int p = 0; p < Passes; ++p) {
            Cardinal* starts = Counts.data() + std::size_t(p) * Buckets;
            Cardinal start = 0;
            for (std::size_t b = 0; b < Buckets; ++b) start += std::exchange(starts[b], start);
            const int shift = p * Width;
            for (const T& item : items) moved[starts[(keyOf(item) >> shift) & (Buckets - 1)]++] = item;
            items.swap(moved);
        }
    }
    int Passes, Width;
    std::size_t Buckets;
    std::vector<Cardinal> Counts;
};

// Sorts items stably by the low bits of keyOf(item) (the bits above them are 0 in all).
template <class T, class KeyOf>
void DistributeByBits(std::vector<T>& items, std::vector<T>& moved, int bits, KeyOf keyOf) {
    TBitPasses passes(bits, items.size());
    if (passes.Passes == 0 || items.size() < 2) return;
    for (const T& item : items) passes.Count(keyOf(item));
    passes.Distribute(items, moved, keyOf);
}

// value << bits, 0 where every bit is shifted out.
UInt64 ShiftedLeft(UInt64 value, int bits) { return bits >= 64 ? 0 : value << bits; }

int BitWidth(UInt64 value) { return int(std::bit_width(value)); }

} // namespace

// Memory the sorts by keys work in, kept from one recomputation to the next: the keys of a million
// records and their copies take tens of megabytes, and pages fresh from the system (each cleared
// on its first touch) cost more than the sort itself.
class TqzSortMemory {
public:
    // An array of count keys, their values left to the caller (what they held before is not
    // cleared first).
    std::vector<TqzValueKey> TakeKeys(std::size_t count) {
        std::vector<TqzValueKey> keys;
        if (!FKeys.empty()) {
            keys = std::move(FKeys.back());
            FKeys.pop_back();
        }
        keys.resize(count);
        return keys;
    }
    void GiveKeys(std::vector<TqzValueKey>& keys) {
        if (keys.capacity() == 0) return;
        FKeys.push_back(std::move(keys));
        keys = {};
    }
    std::vector<TDigitEntry> Entries, MovedEntries;
    std::vector<TKeyEntry> Keys, MovedKeys;
    std::vector<UInt64> Packed, MovedPacked;
    std::vector<Byte> Classes;
    std::vector<Integer> Sorted;

private:
    std::vector<std::vector<TqzValueKey>> FKeys;
};

// The keys of the records a row computation sorts or groups, fetched once per run: comparing two
// records' keys on a total sorting entry answers what CompareRecordsBySortInfo answers for the
// two records, so a sort over keys takes the same steps and ends in the same order as one that
// asks the controller at every comparison. Records are addressed by their slot, the position they
// had in the list the keys were fetched for.
class TqzRecordKeys {
public:
    // Whether keys can stand for the comparison of the first levels entries of the total sorting
    // list: not when a compare handler, a record source or the rules of an edited record decide.
    static bool Apply(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels) {
        TqzCustomDataProvider* provider = controller->GetProvider();
        if (controller->IsBoundToSource() || provider->IsGridMode() || provider->IsEditing()) return false;
        if (controller->OnCompare.Assigned())
            for (Integer i = 0; i < levels; ++i)
                if (!total->Entry(i).Field->IsInternalField()) return false;
        return true;
    }

    // The compare modes of the fields are prepared. Without keepFirst, a first level of numbers
    // keeps only its digits for SortByDigits (no keys to compare on that level).
    TqzRecordKeys(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels,
                  const std::vector<Integer>& records, TqzSortMemory& memory, bool keepFirst = true)
        : FOptions(controller->GetOptions()), FCount(Integer(records.size())), FColumns(std::size_t(levels)),
          FMemory(memory) {
        const std::size_t count = records.size();
        for (Integer level = 0; level < levels; ++level) {
            TColumn& column = FColumns[std::size_t(level)];
            TqzCustomDataField* field = total->Entry(level).Field;
            column.Descending = total->Entry(level).SortOrder == soDescending;
            column.Stored = !controller->NeedsValueCompare(field);
            if (column.Stored) {
                TqzValueDef* def = field->GetValueDef();
                column.Type = def ? def->GetValueTypeClass() : nullptr;
                column.Kind = column.Type ? ValueKeyKindOf(column.Type) : TqzValueKeyKind::Data;
                const bool digitsOnly = level == 0 && !keepFirst &&
                                        (column.Kind == TqzValueKeyKind::Number || column.Kind == TqzValueKeyKind::Real);
                if (!digitsOnly) column.Keys = memory.TakeKeys(count);
                if (level > 0) {
                    controller->GetStorage()->FetchValueKeys(records.data(), Integer(count), def, column.Keys.data());
                    continue;
                }
                // The first level's digits are taken in while the keys are at hand: a piece of the
                // keys at a time, where the keys of one piece do not depend on the others (texts'
                // windows start past the prefix all of them share). Keys not kept leave each
                // record's digits: the order in Packed, the class in Classes.
                column.Digits = TDigits(column.Kind, column.Descending);
                const std::size_t piece = column.Kind == TqzValueKeyKind::Text ? count : 4096;
                std::vector<TqzValueKey> pieceKeys(digitsOnly ? piece : 0);
                if (digitsOnly) {
                    memory.Packed.resize(count);
                    memory.Classes.resize(count);
                }
                for (std::size_t from = 0; from < count; from += piece) {
                    const std::size_t n = std::min(piece, count - from);
                    TqzValueKey* keys = digitsOnly ? pieceKeys.data() : column.Keys.data() + from;
                    controller->GetStorage()->FetchValueKeys(records.data() + from, Integer(n), def, keys);
                    column.Digits.Add(keys, n);
                    for (std::size_t i = 0; digitsOnly && i < n; ++i) {
                        TDigitEntry e{};
                        column.Digits.Of(keys[i], e);
                        memory.Packed[from + i] = e.Order;
                        memory.Classes[from + i] = e.Class;
                    }
                }
                column.Digits.Finish();
                column.DigitsOnly = digitsOnly;
                continue;
            }
            column.Values.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                column.Values[i] = controller->GetComparedValue(records[i], field);
            if (!(FOptions & (dcoAnsiSort | dcoCaseInsensitive))) continue;
            column.Texts.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                if (VarIsStr(column.Values[i])) column.Texts[i] = OrderText(FOptions, column.Values[i]);
        }
    }

    // Sorts the records the keys were fetched for (records, in that list's order) as the
    // comparison of their keys on every level and then equalRecords orders them, by the digits
    // of the first level's keys: their order is that of the comparison, so the records come out
    // in runs of equal digits in the right order of runs, and a run is put in order by the
    // comparison where it is not already. ReorderAsSorted then puts the keys in the new order.
    // Answers false and changes nothing where a level's comparison is not a total order the
    // digits follow: values compared as values, a type's own comparison of data, a NaN.
    template <class EqualRecords>
    bool SortByDigits(std::vector<Integer>& records, bool keepSlots, EqualRecords equalRecords) {
        for (const TColumn& column : FColumns) {
            if (!column.Stored || column.Kind == TqzValueKeyKind::Data) return false;
            if (column.Kind == TqzValueKeyKind::Real && &column != &FColumns[0])
                for (const TqzValueKey& key : column.Keys)
                    if (key.Rank == 2 && std::isnan(key.Real)) return false;
        }
        const std::size_t count = records.size();
        // Equal keys keep their records' order: records in another order are put in it first.
        bool ascending = true;
        Integer highest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (records[i] < 0) return false;
            if (i > 0 && records[i - 1] >= records[i]) ascending = false;
            highest = std::max(highest, records[i]);
        }
        TDigits digits;
        if (!FColumns.empty()) {
            digits = FColumns[0].Digits;
            if (digits.NaN || (digits.Kind == TqzValueKeyKind::Text && digits.Past == 0)) return false;
        } else {
            digits.Classes = {0, 0};
            digits.Orders = {0, 0};
            digits.Tails = {0, 0};
        }
        const bool digitsOnly = !FColumns.empty() && FColumns[0].DigitsOnly;
        auto digitsAt = [&](std::size_t slot) {
            TDigitEntry e{0, 0, 0, records[slot], Integer(slot)};
            if (digitsOnly) {
                e.Order = FMemory.Packed[slot];
                e.Class = FMemory.Classes[slot];
                e.Tail = digits.Descending ? ~Cardinal(0) : 0;
            } else if (!FColumns.empty()) {
                digits.Of(FColumns[0].Keys[slot], e);
            }
            if (e.Class != digits.ValueClass) {
                e.Order = 0;
                e.Tail = 0;
            }
            return e;
        };
        const Integer levels = Levels();
        // The comparison of two records whose digits are equal.
        auto compare = [&](const auto& a, const auto& b) {
            if (a.Record == b.Record) return Integer(0);
            Integer level = 1;
            if (digits.Undecided) {
                const TqzValueKey& key = Key(0, a.Slot);
                if (key.Rank == 2 && !key.Whole) level = 0;
            }
            for (; level < levels; ++level)
                if (const Integer r = Compare(level, a.Slot, b.Slot)) return r;
            return equalRecords(a.Record, b.Record);
        };
        // Puts each run of entries with equal digits in order, where it is not. Neighbours with
        // equal digits come at random: they are gathered a block at a time without a branch on
        // each, then compared.
        auto orderRuns = [&](auto& entries, auto sameDigits, auto compare) {
            constexpr std::size_t block = 1024;
            std::array<std::size_t, block> ties;
            for (std::size_t from = 1; from < count; from += block) {
                const std::size_t to = std::min(count, from + block);
                std::size_t found = 0;
                for (std::size_t i = from; i < to; ++i) {
                    ties[found] = i;
                    found += sameDigits(entries[i - 1], entries[i]) ? 1 : 0;
                }
                for (std::size_t k = 0; k < found; ++k) {
                    const std::size_t i = ties[k];
                    if (compare(entries[i - 1], entries[i]) <= 0) continue;
                    std::size_t first = i - 1, end = i + 1;
                    while (first > 0 && sameDigits(entries[first - 1], entries[first])) --first;
                    while (end < count && sameDigits(entries[end - 1], entries[end])) ++end;
                    qzSortItems(entries.data() + first, Integer(end - first), compare);
                }
            }
        };
        std::vector<Integer>& sorted = FMemory.Sorted; // the slots in their new order
        sorted.resize(count);
        // The digits in one number where they fit, else in entries of their own.
        const int classBits = BitWidth(digits.Classes.High - digits.Classes.Low);
        const int orderBits = BitWidth((digits.Orders.High - digits.Orders.Low) >> digits.OrderShift);
        const int tailBits = BitWidth(digits.Tails.High - digits.Tails.Low);
        const int bits = classBits + orderBits + tailBits;
        auto keyOf = [&](const TDigitEntry& e) {
            const bool value = e.Class == digits.ValueClass;
            const UInt64 order = value ? (e.Order - digits.Orders.Low) >> digits.OrderShift : 0;
            const UInt64 tail = value ? e.Tail - digits.Tails.Low : 0;
            return ShiftedLeft(UInt64(e.Class - digits.Classes.Low), orderBits + tailBits) | ShiftedLeft(order, tailBits) |
                   tail;
        };
        if (bits <= 32 && !keepSlots && levels <= 1 && !digits.Undecided) {
            // Only the first level and the tie rule decide: the key and the record in one number.
            // The keys are counted as they are made.
            std::vector<UInt64>& entries = FMemory.Packed;
            entries.resize(count);
            TBitPasses passes(bits, count);
            for (std::size_t i = 0; i < count; ++i) {
                const UInt64 key = keyOf(digitsAt(i));
                entries[i] = key << 32 | Cardinal(records[i]);
                passes.Count(key);
            }
            if (!ascending)
                DistributeByBits(entries, FMemory.MovedPacked, BitWidth(UInt64(highest)),
                                 [](UInt64 e) { return e & 0xFFFFFFFFu; });
            passes.Distribute(entries, FMemory.MovedPacked, [](UInt64 e) { return e >> 32; });
            orderRuns(
                entries, [](UInt64 a, UInt64 b) { return (a >> 32) == (b >> 32); },
                [&](UInt64 a, UInt64 b) {
                    const Integer ra = Integer(a & 0xFFFFFFFFu), rb = Integer(b & 0xFFFFFFFFu);
                    return ra == rb ? Integer(0) : equalRecords(ra, rb);
                });
            for (std::size_t i = 0; i < count; ++i) records[i] = Integer(entries[i] & 0xFFFFFFFFu);
        } else if (bits <= 64) {
            std::vector<TKeyEntry>& entries = FMemory.Keys;
            entries.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const TDigitEntry e = digitsAt(i);
                entries[i] = {keyOf(e), e.Record, e.Slot};
            }
            if (!ascending)
                DistributeByBits(entries, FMemory.MovedKeys, BitWidth(UInt64(highest)),
                                 [](const TKeyEntry& e) { return UInt64(e.Record); });
            DistributeByBits(entries, FMemory.MovedKeys, bits, [](const TKeyEntry& e) { return e.Key; });
            orderRuns(entries, [](const TKeyEntry& a, const TKeyEntry& b) { return a.Key == b.Key; }, compare);
            for (std::size_t i = 0; i < count; ++i) {
                records[i] = entries[i].Record;
                sorted[i] = entries[i].Slot;
            }
        } else {
            std::vector<TDigitEntry>& entries = FMemory.Entries;
            entries.resize(count);
            for (std::size_t i = 0; i < count; ++i) entries[i] = digitsAt(i);
            DistributeByDigits(entries, FMemory.MovedEntries, ascending ? 4 : 0);
            orderRuns(
                entries,
                [](const TDigitEntry& a, const TDigitEntry& b) {
                    return (a.Class == b.Class) & (a.Order == b.Order) & (a.Tail == b.Tail);
                },
                compare);
            for (std::size_t i = 0; i < count; ++i) {
                records[i] = entries[i].Record;
                sorted[i] = entries[i].Slot;
            }
        }
        return true;
    }
    // After SortByDigits: the keys in the records' new order.
    void ReorderAsSorted() { Reorder(FMemory.Sorted, nullptr); }

    ~TqzRecordKeys() {
        for (TColumn& column : FColumns) FMemory.GiveKeys(column.Keys);
    }
    TqzRecordKeys(const TqzRecordKeys&) = delete;
    TqzRecordKeys& operator=(const TqzRecordKeys&) = delete;

    Integer Levels() const { return Integer(FColumns.size()); }
    Integer Count() const { return FCount; }
    // Puts the keys in a new order: slot i takes the keys of slot slots[i]. The first level's keys
    // may be given in their new order already.
    void Reorder(const std::vector<Integer>& slots, const std::vector<TqzValueKey>* firstKeys) {
        for (std::size_t level = 0; level < FColumns.size(); ++level) {
            TColumn& column = FColumns[level];
            if (level == 0 && firstKeys) {
                column.Keys = *firstKeys;
                continue;
            }
            if (!column.Keys.empty()) {
                std::vector<TqzValueKey> keys = FMemory.TakeKeys(slots.size());
                for (std::size_t i = 0; i < slots.size(); ++i) keys[i] = column.Keys[std::size_t(slots[i])];
                FMemory.GiveKeys(column.Keys);
                column.Keys = std::move(keys);
            }
            column.Values = Gathered(column.Values, slots);
            column.Texts = Gathered(column.Texts, slots);
        }
    }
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
    // The comparison of two records on a level, its order applied.
    Integer Compare(Integer level, Integer slot1, Integer slot2) const {
        const TColumn& column = FColumns[std::size_t(level)];
        if (column.Stored) return CompareKeys(level, column.Keys[std::size_t(slot1)], column.Keys[std::size_t(slot2)]);
        const Variant& v1 = column.Values[std::size_t(slot1)];
        const Variant& v2 = column.Values[std::size_t(slot2)];
        const Integer r = ComparesTexts(FOptions, v1, v2)
                              ? CompareOrderTexts(FOptions, column.Texts[std::size_t(slot1)], column.Texts[std::size_t(slot2)])
                              : SignOf(CompareVariantValues(v1, v2));
        return column.Descending ? -r : r;
    }

private:
    struct TColumn;
    template <class T> struct TRange {
        T Low = std::numeric_limits<T>::max(), High = 0;
        void Add(T value) {
            Low = std::min(Low, value);
            High = std::max(High, value);
        }
    };
    // How a level's keys become digits: a number or a double's bits as an unsigned number in
    // the same order (zero without sign), or a text's window and its length where the window
    // holds the text whole, texts past their window one more than the longest whole one (they
    // follow the whole texts with the same window, and are ordered by comparing them); the rank
    // as the class. A descending level turns every digit around. With the ranges of the digits
    // of values and the low bits all values' orders share.
    struct TDigits {
        TqzValueKeyKind Kind = TqzValueKeyKind::Number;
        bool Descending = false;
        Cardinal Past = 0; // the length that stands for a text past its window
        Byte ValueClass = 2;
        bool Undecided = false; // texts past their window
        TRange<Byte> Classes;
        TRange<UInt64> Orders;
        TRange<Cardinal> Tails;
        int OrderShift = 0;
        bool NaN = false;

        TDigits() = default;
        TDigits(TqzValueKeyKind kind, bool descending)
            : Kind(kind), Descending(descending), ValueClass(descending ? 0 : 2) {}
        // Takes in the ranges of more keys; Finish ends them.
        void Add(const TqzValueKey* keys, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                const TqzValueKey& key = keys[i];
                if (key.Rank == 2 && Kind == TqzValueKeyKind::Real && std::isnan(key.Real)) NaN = true;
                if (key.Rank == 2 && Kind == TqzValueKeyKind::Text) {
                    if (key.Whole)
                        FWhole.Add(key.Length);
                    else
                        Undecided = true;
                }
                TDigitEntry e{};
                Of(key, e);
                Classes.Add(e.Class);
                if (e.Class != ValueClass) continue;
                if (!FAnyValue) FFirstOrder = e.Order;
                FAnyValue = true;
                Orders.Add(e.Order);
                FDiffer |= e.Order ^ FFirstOrder;
            }
        }
        void Finish() {
            Past = FWhole.High + 1; // a whole text fits its window: far below 4 GiB
            Cardinal low = 0, high = 0;
            if (Kind == TqzValueKeyKind::Text) {
                low = FWhole.Low <= FWhole.High ? FWhole.Low : Past;
                high = Undecided ? Past : FWhole.High;
            }
            Tails = Descending ? TRange<Cardinal>{Cardinal(~high), Cardinal(~low)} : TRange<Cardinal>{low, high};
            if (!FAnyValue) {
                Orders = {0, 0};
                Tails = {0, 0};
            }
            OrderShift = FDiffer ? std::countr_zero(FDiffer) : 0;
        }
        void Of(const TqzValueKey& key, TDigitEntry& entry) const {
            constexpr UInt64 sign = UInt64(1) << 63;
            entry.Class = key.Rank;
            entry.Order = 0;
            entry.Tail = 0;
            if (key.Rank == 2) switch (Kind) {
                case TqzValueKeyKind::Number:
                    entry.Order = UInt64(key.Number) ^ sign;
                    break;
                case TqzValueKeyKind::Real: {
                    const double value = key.Real == 0 ? 0.0 : key.Real;
                    UInt64 bits;
                    std::memcpy(&bits, &value, sizeof bits);
                    entry.Order = (bits & sign) ? ~bits : bits | sign;
                    break;
                }
                case TqzValueKeyKind::Text:
                    entry.Order = key.Window;
                    entry.Tail = key.Whole ? key.Length : Past;
                    break;
                case TqzValueKeyKind::Data:
                    break;
                }
            if (Descending) {
                entry.Class = Byte(2 - entry.Class);
                entry.Order = ~entry.Order;
                entry.Tail = ~entry.Tail;
            }
        }

    private:
        TRange<Cardinal> FWhole;
        bool FAnyValue = false;
        UInt64 FFirstOrder = 0, FDiffer = 0;
    };
    template <class T> static std::vector<T> Gathered(std::vector<T>& items, const std::vector<Integer>& slots) {
        if (items.empty()) return {};
        std::vector<T> result(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) result[i] = std::move(items[std::size_t(slots[i])]);
        return result;
    }
    struct TColumn {
        bool Stored = true;
        bool Descending = false;
        TqzValueKeyKind Kind = TqzValueKeyKind::Data;
        TqzValueTypeClass Type = nullptr;
        std::vector<TqzValueKey> Keys; // stored form
        TDigits Digits;                // of the first level's keys
        bool DigitsOnly = false;       // the first level's keys not kept
        std::vector<Variant> Values;   // compared values
        std::vector<String> Texts;     // their order texts (string values)
    };
    Word FOptions;
    Integer FCount;
    std::vector<TColumn> FColumns;
    TqzSortMemory& FMemory;
};

// ---- Group tree ----------------------------------------------------------------------------------

void TqzDataGroups::RemoveAll() {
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

void TqzDataGroups::UpdateRowIndexes() {
    Integer counter = 0;
    Integer hiddenBy = -1; // the collapsed group hiding the items that follow
    for (Integer i = 0; i < ItemCount(); ++i) {
        TqzDataGroupInfo& g = *FItems[std::size_t(i)];
        if (hiddenBy >= 0 && g.Level > FItems[std::size_t(hiddenBy)]->Level) {
            g.RowIndex = FItems[std::size_t(hiddenBy)]->RowIndex;
            continue;
        }
        hiddenBy = -1;
        g.RowIndex = counter++;
        if (IsDeepest(g)) {
            if (g.Expanded) counter += g.End - g.Begin + 1;
        } else if (!g.Expanded) {
            hiddenBy = i;
        }
    }
    FRowCount = counter;
}

Integer TqzDataGroups::ItemOfRow(Integer row) const {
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
    const Integer level = Item(item)->Level;
    for (Integer i = item - 1; i >= 0; --i)
        if (FItems[std::size_t(i)]->Level == level - 1) return i;
    return -1;
}

Integer TqzDataGroups::ChildCount(Integer item) const {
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
    return IsDeepest(g) && number >= 0 && number <= g.End - g.Begin ? g.Begin + number : -1;
}

Integer TqzDataGroups::GroupOfRow(Integer row, Integer level) const {
    Integer item = ItemOfRow(row);
    if (item < 0 || level < 0) return item;
    const Integer found = FItems[std::size_t(item)]->Level;
    if (found < level) {
        for (Integer i = item + 1; i < ItemCount(); ++i)
            if (FItems[std::size_t(i)]->Level == level) return i;
        return -1;
    }
    while (item >= 0 && FItems[std::size_t(item)]->Level > level) --item;
    return item;
}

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

bool TqzDataGroups::IsGroupVisible(Integer item) const { return ItemOfRow(Item(item)->RowIndex) == item; }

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
    if (GroupingFieldCount() != 1 || SummaryItemIndex < 0) return;
    const std::size_t index = std::size_t(SummaryItemIndex);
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
    Level = source.Level;
    PrevRecordIndex = source.PrevRecordIndex;
    RecordIndex = source.RecordIndex;
    RowIndex = source.RowIndex;
    Changed = 0;
    PrevNewItemRow = 0;
}

bool TqzDataFocusingInfo::SameFocus(const TqzDataFocusingInfo& other) const {
    if (RecordIndex != other.RecordIndex || Level != other.Level) return false;
    return !(FInfo->GetChanges() & ciSorting) || RowIndex == other.RowIndex;
}

void TqzDataSelection::InsertEntry(Integer index, Integer row, Integer level, Integer record) {
    const TqzSelectionEntry entry{level, record, row};
    if (index < 0 || index >= Count())
        FEntries.push_back(entry);
    else
        FEntries.insert(FEntries.begin() + index, entry);
}

void TqzDataSelection::RemoveEntry(Integer index) {
    if (Entry(index).RowIndex == FAnchor) ClearAnchor();
    FEntries.erase(FEntries.begin() + index);
}

void TqzDataSelection::ResizeEntries(Integer count) {
    count = std::max(count, Integer(0));
    if (count < Count()) {
        FEntries.resize(std::size_t(count));
        return;
    }
    for (Integer i = Count(); i < count; ++i) FEntries.push_back({0, i, i});
}

void TqzDataSelection::InsertSelected(Integer index, Integer row, Integer level, Integer record) {
    InsertEntry(index, row, level, record);
    Changed();
}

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
    FGrouping->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::GroupingChanged);
    FSorting->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::SortingChanged);
    FSelection->OnChanged = TNotifyEvent(this, &TqzCustomDataControllerInfo::SelectionChanged);
}

TqzCustomDataControllerInfo::~TqzCustomDataControllerInfo() = default;

void TqzCustomDataControllerInfo::SortingChanged(TObject*) { Raise(ciSorting); }
void TqzCustomDataControllerInfo::GroupingChanged(TObject*) { Raise(ciGrouping | ciSorting | ciSummary); }
void TqzCustomDataControllerInfo::SelectionChanged(TObject*) {
    Raise(ciSelection);
    // Summaries over the selected records change with the selection.
    if (FController->GetSummary()->GetOptions().Contains(soSelectedRecords)) Raise(ciSummary);
}

void TqzCustomDataControllerInfo::UnlockChanges() {
    if (FLockCount > 0) --FLockCount;
    CheckUpdate();
}

void TqzCustomDataControllerInfo::CheckUpdate() {
    if (FChanges == 0 || FLockCount != 0 || FCalculating) return;
    Recalculate();
    FController->Change(0); // delivers what the recomputation passed on, unless a bracket holds it
}

void TqzCustomDataControllerInfo::RequestReload() {
    Raise(ciReload | ciSummary);
    if (FSorting->GetCount() > 0) Raise(ciSorting);
    if (FGrouping->GetCount() > 0) Raise(ciGrouping);
    CheckUpdate();
}

void TqzCustomDataControllerInfo::ResetFocus() {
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
    FExpansionChanged = 1;
}

void TqzCustomDataControllerInfo::MarkFocusedRecordChanged(bool previousChanged) {
    Raise(ciFocusedRecord);
    if (previousChanged) FPrevFocusing->Changed = 1;
}

void TqzCustomDataControllerInfo::FieldRemovedFromView(TqzCustomDataField* field) {
    FSorting->RemoveField(field);
    if (FGrouping->IndexOfField(field) >= 0) {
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
    return const_cast<TqzCustomDataControllerInfo*>(this)->RowOfRecord(recordIndex, false);
}

Integer TqzCustomDataControllerInfo::PositionOfRecord(Integer recordIndex) const {
    for (std::size_t i = 0; i < FRecordList.size(); ++i)
        if (FRecordList[i] == recordIndex) return Integer(i);
    return -1;
}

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
    if (position < 0 || !IsGrouped()) return position;
    const Integer item = FGroups->GroupAtLevel(position, FGroups->GroupingFieldCount() - 1);
    if (item < 0) return -1;
    const Integer row = DataRowOfGroup(item, position, makeVisible);
    if (makeVisible) CheckUpdate();
    return row;
}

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
    FCalculating = 1;
    TqzDataSummary* summary = FController->GetSummary();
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
        } catch (...) {
            error = std::current_exception();
        }
        FCalculating = 0;
        PassChangesOn();
        if (error && raise) std::rethrow_exception(error);
    };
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
        FSortedKeys.reset();
        try {
            DropStaleRows();
        } catch (...) {
        }
        cleanUp(false);
        throw;
    }
    cleanUp(true);
}

template <class StartRun> void TqzCustomDataControllerInfo::Compute(TqzDataSummary* summary, StartRun startRun) {
    FController->UpdateLoadAllNeeded();
    const bool summaries = (FChanges & ciSummary) && !FController->IsOwnerReading() && !FController->IsOwnerDestroying();
    FExpansionChanged = 0;
    SaveExpansionStates();
    if (FChanges & ciReload) {
        FRecordList.resize(std::size_t(std::max(FController->GetRecordCount(), Integer(0))));
        for (std::size_t i = 0; i < FRecordList.size(); ++i) FRecordList[i] = Integer(i);
        FComputed = 1; // a filter that raises leaves records that exist
        Filter();
    }
    FComputed = 1;
    if (summaries) startRun(summary->GetOptions().Contains(soSelectedRecords));
    if (FChanges & (ciGrouping | ciSorting)) Sort();
    FComputed = 2;
    if (FChanges & ciGrouping) Group();
    FComputed = 3;
    if ((FChanges & (ciGrouping | ciSorting)) && (FController->GetOptions() & dcoFocusTopRowAfterSorting) &&
        !FController->InUpdateControl() &&
        (FController->GroupingChangedFlag || FController->SortingChangedFlag || FController->LoadedDuringActivation)) {
        FController->LoadedDuringActivation = false;
        FFocusing->SetNone();
        ChangeFocusedRow(0, false);
        if (FSelection->Count() > 0) FSelection->ClearWithAnchor();
    }
    RestoreExpansionStates();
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
    if (FFocusing->RowIndex >= GetRowCount()) FFocusing->SetNone();
    if (FPrevFocusing->RowIndex >= GetRowCount()) FPrevFocusing->SetNone();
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
    if (kept == 0) return; // nothing removed
    if (FSelection->DropVanishedRecords(this)) Raise(ciSelection);
    if (FController->InPost) {
        FController->InPost = false;
        FController->SelectionRecheck = true;
    }
}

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

void TqzCustomDataControllerInfo::ResetCompareModes() {
    for (Integer i = 0; i < FTotalSorting->GetCount(); ++i) FTotalSorting->Entry(i).Field->CompareMode = 0;
}

Integer TqzCustomDataControllerInfo::CompareSorted(Integer a, Integer b) {
    if (a == b) return 0;
    TqzCustomDataProvider* provider = FController->GetProvider();
    const Integer edited = provider->IsEditing() ? provider->GetEditRecordIndex() : qzNoRecord;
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
    return FController->CompareEqualRecords(a, b);
}

Integer TqzCustomDataControllerInfo::CompareSortedCallback(void* context, Integer a, Integer b) {
    return static_cast<TqzCustomDataControllerInfo*>(context)->CompareSorted(a, b);
}

void TqzCustomDataControllerInfo::Sort() {
    FSortedKeys.reset();
    FTotalSorting->RemoveAll();
    FTotalSorting->AppendMissing(FGrouping.get());
    FTotalSorting->AppendMissing(FSorting.get());
    if (FController->GetProvider()->IsGridMode() || FRecordList.empty()) return;
    TFinally reset([&] { ResetCompareModes(); });
    PrepareCompareModes();
    if (FController->IsBoundToSource() && FController->GetProvider()->SourceSorts())
        FController->GetProvider()->SortInSource();
    else if (TqzRecordKeys::Apply(FController, FTotalSorting.get(), FTotalSorting->GetCount()))
        SortByKeys();
    else
        qzSortList(FRecordList, &CompareSortedCallback, this);
}

TqzSortMemory& TqzCustomDataControllerInfo::SortMemory() {
    if (!FSortMemory) FSortMemory = std::make_unique<TqzSortMemory>();
    return *FSortMemory;
}

void TqzCustomDataControllerInfo::SortByKeys() {
    const Integer levels = FTotalSorting->GetCount();
    // Without a grouping to follow, a first level of numbers is not compared by its keys.
    const bool grouping = FChanges & ciGrouping;
    auto keys = std::make_unique<TqzRecordKeys>(FController, FTotalSorting.get(), levels, FRecordList, SortMemory(),
                                                grouping);
    if (keys->SortByDigits(FRecordList, grouping,
                           [&](Integer a, Integer b) { return FController->CompareEqualRecords(a, b); })) {
        if (!grouping) return;
        keys->ReorderAsSorted();
        FSortedKeys = std::move(keys);
        return;
    }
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
    for (std::size_t i = 0; i < entries.size(); ++i) FRecordList[i] = entries[i].Record;
    // The grouping that follows compares the same keys, in the new order.
    if (!(FChanges & ciGrouping)) return;
    std::vector<Integer> slots(entries.size());
    std::vector<TqzValueKey> firstKeys(firstInline ? entries.size() : 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        slots[i] = entries[i].Slot;
        if (firstInline) firstKeys[i] = entries[i].Key;
    }
    entries = {};
    keys->Reorder(slots, firstInline ? &firstKeys : nullptr);
    FSortedKeys = std::move(keys);
}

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
        if (keys) return keys->Compare(level, position, first) != 0;
        return GroupDiffers(FRecordList[std::size_t(position)], FRecordList[std::size_t(first)], level);
    };
    // Per level: the open group's item and the position of its first record.
    std::vector<Integer> open(static_cast<std::size_t>(levels), 0), first(static_cast<std::size_t>(levels), 0);
    Integer topGroups = 0;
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
        for (Integer i = 0; i < levels; ++i) {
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
    if ((options & dcoSaveExpanding) && (FChanges & (ciReload | ciGrouping))) mode |= 1;
    if (FSelection->Count() > 0 && (FChanges & (ciReload | ciGrouping | ciSorting | ciExpansion))) mode |= 2;
    if (mode != FExpandingInfos->SaveMode) SaveExpansionStatesIn(mode);
}

void TqzCustomDataControllerInfo::SaveExpansionStatesIn(Byte mode) {
    const Word options = FController->GetOptions();
    bool sameFields = FGroups->GroupingFieldCount() == FGrouping->GetCount();
    for (Integer i = 0; sameFields && i < FGrouping->GetCount(); ++i)
        sameFields = FGroups->GroupingField(i) == FGrouping->Entry(i).Field;
    FExpandingInfos->Reset();
    FExpandingInfos->SaveMode = mode;
    if (mode == 0 || !sameFields || FRecordList.empty() || !IsGrouped()) return;
    for (Integer i = 0; i < FGroups->GroupingFieldCount(); ++i) FExpandingInfos->AddField(FGroups->GroupingField(i));
    FExpandingInfos->SaveMode = mode;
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
    if (!sameFields) {
        if (mode & 2) FSelection->ClearWithAnchor();
        return;
    }
    const Integer levels = FGroups->GroupingFieldCount();
    for (Integer i = FSelection->Count() - 1; i >= 0; --i) {
        const TqzSelectionEntry& e = FSelection->Entry(i);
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
            if (saved.State & 2) FSelection->InsertEntry(-1, 0, -1, found);
        }
    } else if (!FController->GetProvider()->IsGridMode()) {
        RebuildSelectionRows();
    }
    if (FSelection->GetAnchor() != -1 && !FSelection->IsRowSelected(FSelection->GetAnchor())) FSelection->ClearAnchor();
}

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
    row = std::clamp(row, Integer(-1), count - 1);
    if (row == FFocusing->RowIndex && !refresh) return;
    FInFocusing = 1;
    if (!(FChanges & ciFocusedRow)) FPrevFocusing->Assign(*FFocusing);
    bool allowed = false;
    {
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
        if (FFocusing->RowIndex >= 0 && FController->GetNewItemRowFocusedFlag()) {
            FPrevFocusing->Changed = 1;
            FController->DropNewItemRowFocus();
        }
        FController->SyncFocusedRecord();
        FController->SetFocusedRowSelected(true);
    }
}

void TqzCustomDataControllerInfo::FocusRow(Integer row) {
    LockChanges();
    {
        TFinally unlock([&] { --FLockCount; });
        ChangeFocusedRow(row, false);
    }
    CheckUpdate();
}

void TqzCustomDataControllerInfo::RefocusRow(Integer row) {
    FFocusing->SetNone();
    ChangeFocusedRow(row, false);
}

void TqzCustomDataControllerInfo::SetFocusedRecordIndex(Integer recordIndex) {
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
    return DataRowOfGroup(deepest, position, true);
}

void TqzCustomDataControllerInfo::EstablishFocus() {
    const Integer r = RowOfFocusedRecord();
    const Integer row = FFocusing->RowIndex;
    if (r != row && (row < 0 || row >= GetRowCount() || GetRowRecordIndex(row) != FFocusing->RecordIndex)) {
        ChangeFocusedRow(r, true, true);
    } else if (row >= 0 && row < GetRowCount()) {
        FFocusing->RecordIndex = GetRowRecordIndex(row);
    }
    if ((FChanges & ciFocusedRow) && FPrevFocusing->RowIndex >= GetRowCount()) FPrevFocusing->RowIndex = -1;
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
    return (FOptions & (dcoAnsiSort | dcoCaseInsensitive)) && IsStringTypeClass(field->GetValueTypeClass());
}

bool TqzCustomDataController::IsDisplayTextCompareField(TqzCustomDataField* field) {
    // A group locate compares records one by one by their values.
    if (InGroupLocate || field->IsInternalField()) return false;
    const Integer item = GetItemIndexOfField(field);
    return item >= 0 && GetItemSortByDisplayText(item, (FOptions & dcoSortByDisplayText) != 0);
}

bool TqzCustomDataController::IsItemCompareByText(Integer itemIndex) {
    return GetItemSortByDisplayText(itemIndex, true) ||
           ((FOptions & dcoAnsiSort) && IsStringTypeClass(GetItemField(itemIndex)->GetValueTypeClass()));
}

bool TqzCustomDataController::NeedsValueCompare(TqzCustomDataField* field) {
    if (field->CompareMode != 0) return field->CompareMode > 0;
    if (field->CustomCompare || IsStringCompareField(field) || IsDisplayTextCompareField(field)) return true;
    return IsBoundToSource() && !FProvider->GetRecordSource()->ComparesItself();
}

Variant TqzCustomDataController::GetComparedValue(Integer recordIndex, TqzCustomDataField* field) {
    if (field->CompareMode == 2) return Variant(GetFieldDisplayText(recordIndex, field));
    return GetFieldValue(recordIndex, field);
}

Integer TqzCustomDataController::CompareRecordsByField(Integer recordIndex1, Integer recordIndex2,
                                                       TqzCustomDataField* field) {
    if (!((OnCompare.Assigned() && !field->IsInternalField()) || NeedsValueCompare(field)))
        return SignOf(FProvider->CompareFieldOfRecords(recordIndex1, recordIndex2, field));
    if (!OnCompare.Assigned() && IsBoundToSource() && FProvider->GetRecordSource()->ComparesItself() &&
        recordIndex1 >= 0 && recordIndex2 >= 0)
        return SignOf(FProvider->CompareSourceRecords(recordIndex1, recordIndex2, field));
    const Variant v1 = GetComparedValue(recordIndex1, field);
    const Variant v2 = GetComparedValue(recordIndex2, field);
    if (OnCompare.Assigned()) {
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
    return info.SortOrder == soDescending ? -r : r;
}

Integer TqzCustomDataController::CompareEqualRecords(Integer recordIndex1, Integer recordIndex2) {
    return ComparePlainValues(recordIndex1, recordIndex2);
}

Integer TqzCustomDataController::FindRowByText(Integer start, Integer itemIndex, bool forward, bool wrap,
                                               bool partial, const String& text) {
    const Integer count = FInfo->RecordListCount();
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
    return SameTextOrPrefix(GetFilterDisplayText(recordIndex, item), FIncrementalFilterText, true);
}

Integer TqzCustomDataController::SetIncrementalFilter(Integer itemIndex, const String& text) {
    FIncrementalFilterField = GetItemField(itemIndex);
    FIncrementalFilterText = text;
    Refresh();
    return FInfo->RecordListCount() > 0 ? FInfo->RecordAt(0) : -1;
}

void TqzCustomDataController::ChangeIncrementalFilterText(const String& text) {
    if (FIncrementalFilterField && text != FIncrementalFilterText)
        SetIncrementalFilter(GetItemIndexOfField(FIncrementalFilterField), text);
}

void TqzCustomDataController::ResetIncrementalFilter() {
    const bool active = IsIncrementalFiltering();
    FIncrementalFilterField = nullptr;
    FIncrementalFilterText = String();
    if (active && !IsOwnerDestroying()) Refresh();
}

// ---- Controller: sorting and grouping entry points -----------------------------------------------

void TqzCustomDataController::ChangeItemSortOrder(Integer itemIndex, TqzDataSortOrder order) {
    CheckItemIndex(itemIndex);
    if (GetItemSortOrder(itemIndex) == order) return;
    PostEditing();
    SortingChangedFlag = true;
    FInfo->ChangeFieldSorting(GetItemField(itemIndex), order);
}

TqzDataSortOrder TqzCustomDataController::GetItemSortOrder(Integer itemIndex) {
    TqzCustomDataField* field = GetItemField(itemIndex);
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
    if (current >= 0 || groupIndex < 0) FInfo->GetSelection()->ClearWithAnchor();
    grouping->PlaceField(field, groupIndex);
    grouping->SyncOrders(FInfo->GetSorting());
}

void TqzCustomDataController::UpdateLoadAllNeeded() {
    // Grouping needs every record: a provider that showed a window of them rebuilds without one.
    const bool gridMode = FProvider->IsGridMode();
    FProvider->SetLoadAllNeeded(FInfo->GetGrouping()->GetCount() > 0);
    if (FProvider->IsGridMode() != gridMode) StructureChangedUpdate();
}
