// The data controller's sort by keys: the keys of the records a recomputation sorts or groups,
// fetched once, and the sort that distributes the records by the digits of their keys.
#include "suite/data/qzCustomData_SortKeys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/runtime/Strings.h"
#include "suite/data/qzDataUtils.h"
#include "suite/foundation/qzVariants.h"

namespace qzsortkeys {

Integer SignOf(Integer value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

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

} // namespace qzsortkeys

using namespace qzsortkeys;

namespace {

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
void DistributeByDigits(TqzWorkArray<TDigitEntry>& entries, TqzWorkArray<TDigitEntry>& moved, int firstDigit) {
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
    template <class T, class KeyOf> void Distribute(TqzWorkArray<T>& items, TqzWorkArray<T>& moved, KeyOf keyOf) {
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
void DistributeByBits(TqzWorkArray<T>& items, TqzWorkArray<T>& moved, int bits, KeyOf keyOf) {
    TBitPasses passes(bits, items.size());
    if (passes.Passes == 0 || items.size() < 2) return;
    for (const T& item : items) passes.Count(keyOf(item));
    passes.Distribute(items, moved, keyOf);
}

// value << bits, 0 where every bit is shifted out.
UInt64 ShiftedLeft(UInt64 value, int bits) { return bits >= 64 ? 0 : value << bits; }

int BitWidth(UInt64 value) { return int(std::bit_width(value)); }

template <class T> struct TRange {
    T Low = std::numeric_limits<T>::max(), High = 0;
    void Add(T value) {
        Low = std::min(Low, value);
        High = std::max(High, value);
    }
};

template <class T> std::vector<T> Gathered(std::vector<T>& items, const Integer* slots, std::size_t count) {
    if (items.empty()) return {};
    std::vector<T> result(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = std::move(items[std::size_t(slots[i])]);
    return result;
}

} // namespace

// ---- Sort memory ---------------------------------------------------------------------------------

struct TqzSortMemory::TArrays {
    // An array of count keys, their values left to the caller (what they held before is not
    // cleared first).
    TqzWorkArray<TqzValueKey> TakeKeys(std::size_t count) {
        TqzWorkArray<TqzValueKey> keys;
        if (!FreeKeys.empty()) {
            keys = std::move(FreeKeys.back());
            FreeKeys.pop_back();
        }
        keys.resize(count);
        return keys;
    }
    void GiveKeys(TqzWorkArray<TqzValueKey>& keys) {
        if (keys.capacity() == 0) return;
        FreeKeys.push_back(std::move(keys));
        keys = {};
    }
    TqzWorkArray<TDigitEntry> Entries, MovedEntries;
    TqzWorkArray<TKeyEntry> Keys, MovedKeys;
    // The first level's digits where its keys are not kept (SortByDigits reads them from here),
    // then the packed entries of the sort: see SortByDigits.
    TqzWorkArray<UInt64> Packed, MovedPacked;
    TqzWorkArray<Byte> Classes;
    TqzWorkArray<Integer> Sorted;
    TqzWorkArray<TqzDataStorage::TTextStart> Starts; // for the fetch of texts' keys
    std::vector<TqzWorkArray<TqzValueKey>> FreeKeys; // key arrays given back
    std::size_t For = 0; // the most records a sort in it had since it was last given back

    template <class F> void ForEach(F f) {
        f(Entries), f(MovedEntries), f(Keys), f(MovedKeys), f(Packed), f(MovedPacked), f(Classes), f(Sorted);
        f(Starts);
        for (auto& keys : FreeKeys) f(keys);
    }
};

TqzSortMemory::TqzSortMemory() : FArrays(std::make_unique<TArrays>()) {}
TqzSortMemory::~TqzSortMemory() = default;

std::size_t TqzSortMemory::HeldBytes() const {
    std::size_t bytes = 0;
    FArrays->ForEach([&](auto& array) { bytes += array.capacity() * sizeof(array[0]); });
    return bytes;
}

void TqzSortMemory::Fit(std::size_t count) {
    // Kept while the records stay about as many: the next sort finds its pages at hand.
    if (count * 4 >= FArrays->For) return;
    Release();
    FArrays->For = count;
}

void TqzSortMemory::Release() {
    FArrays->ForEach([](auto& array) { std::remove_reference_t<decltype(array)>().swap(array); });
    FArrays->FreeKeys.clear();
    FArrays->For = 0;
}

// ---- Record keys ---------------------------------------------------------------------------------

// How a level's keys become digits: a number or a double's bits as an unsigned number in
// the same order (zero without sign), or a text's window and its length where the window
// holds the text whole, texts past their window one more than the longest whole one (they
// follow the whole texts with the same window, and are ordered by comparing them); the rank
// as the class. A descending level turns every digit around. With the ranges of the digits
// of values and the low bits all values' orders share.
struct TqzRecordKeys::TDigits {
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

bool TqzRecordKeys::Apply(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels) {
    TqzCustomDataProvider* provider = controller->GetProvider();
    if (controller->IsBoundToSource() || provider->IsGridMode() || provider->IsEditing()) return false;
    if (!controller->HasStandardComparison()) return false;
    for (Integer i = 0; i < levels; ++i)
        if (controller->CompareHandlerDecides(total->Entry(i).Field)) return false;
    return true;
}

TqzRecordKeys::TqzRecordKeys(TqzCustomDataController* controller, TqzSortingFieldList* total, Integer levels,
                             const std::vector<Integer>& records, TqzSortMemory& sortMemory, bool keepFirst)
    : FOptions(controller->GetOptions()), FCount(Integer(records.size())), FColumns(std::size_t(levels)),
      FFirstDigits(std::make_unique<TDigits>()), FMemory(sortMemory.Arrays()) {
    TqzSortMemory::TArrays& memory = FMemory;
    const std::size_t count = records.size();
    memory.For = std::max(memory.For, count);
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
                controller->GetStorage()->FetchValueKeys(records.data(), Integer(count), def, column.Keys.data(),
                                                         &memory.Starts);
                continue;
            }
            // The first level's digits are taken in while the keys are at hand: a piece of the
            // keys at a time, where the keys of one piece do not depend on the others (texts'
            // windows start past the prefix all of them share). Keys not kept leave each
            // record's digits: the order in Packed, the class in Classes.
            *FFirstDigits = TDigits(column.Kind, column.Descending);
            const std::size_t piece = column.Kind == TqzValueKeyKind::Text ? count : 4096;
            std::vector<TqzValueKey> pieceKeys(digitsOnly ? piece : 0);
            if (digitsOnly) {
                memory.Packed.resize(count);
                memory.Classes.resize(count);
            }
            for (std::size_t from = 0; from < count; from += piece) {
                const std::size_t n = std::min(piece, count - from);
                TqzValueKey* keys = digitsOnly ? pieceKeys.data() : column.Keys.data() + from;
                controller->GetStorage()->FetchValueKeys(records.data() + from, Integer(n), def, keys, &memory.Starts);
                FFirstDigits->Add(keys, n);
                for (std::size_t i = 0; digitsOnly && i < n; ++i) {
                    TDigitEntry e{};
                    FFirstDigits->Of(keys[i], e);
                    memory.Packed[from + i] = e.Order;
                    memory.Classes[from + i] = e.Class;
                }
            }
            FFirstDigits->Finish();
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

bool TqzRecordKeys::SortByDigits(std::vector<Integer>& records, bool keepSlots, TqzCustomDataController* controller) {
    auto equalRecords = [controller](Integer a, Integer b) { return controller->CompareEqualRecords(a, b); };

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
        digits = *FFirstDigits;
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
    TqzWorkArray<Integer>& sorted = FMemory.Sorted; // the slots in their new order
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
        // The entries take the place of the digits the constructor left in Packed (a first level
        // whose keys were not kept): entry i is written only after digitsAt(i) has read slot i,
        // and no slot below i is read again, so one array serves both. Any change that reads the
        // digits out of slot order (or after this loop) needs an array of its own for them.
        TqzWorkArray<UInt64>& entries = FMemory.Packed;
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
        TqzWorkArray<TKeyEntry>& entries = FMemory.Keys;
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
        TqzWorkArray<TDigitEntry>& entries = FMemory.Entries;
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

void TqzRecordKeys::ReorderAsSorted() {
    // The keys stay in their slots (moving them would ask for one more array of keys).
    FOrder.swap(FMemory.Sorted);
}

TqzRecordKeys::~TqzRecordKeys() {
    for (TColumn& column : FColumns) FMemory.GiveKeys(column.Keys);
    if (FOrder.capacity() > FMemory.Sorted.capacity()) FMemory.Sorted.swap(FOrder);
}

void TqzRecordKeys::Reorder(const Integer* slots, std::size_t count, const TqzWorkArray<TqzValueKey>* firstKeys) {
    for (std::size_t level = 0; level < FColumns.size(); ++level) {
        TColumn& column = FColumns[level];
        if (level == 0 && firstKeys) {
            column.Keys = *firstKeys;
            continue;
        }
        if (!column.Keys.empty()) {
            TqzWorkArray<TqzValueKey> keys = FMemory.TakeKeys(count);
            for (std::size_t i = 0; i < count; ++i) keys[i] = column.Keys[std::size_t(slots[i])];
            FMemory.GiveKeys(column.Keys);
            column.Keys = std::move(keys);
        }
        column.Values = Gathered(column.Values, slots, count);
        column.Texts = Gathered(column.Texts, slots, count);
    }
}

Integer TqzRecordKeys::CompareValues(const TColumn& column, Integer slot1, Integer slot2) const {
    const Variant& v1 = column.Values[std::size_t(slot1)];
    const Variant& v2 = column.Values[std::size_t(slot2)];
    const Integer r = ComparesTexts(FOptions, v1, v2)
                          ? CompareOrderTexts(FOptions, column.Texts[std::size_t(slot1)], column.Texts[std::size_t(slot2)])
                          : SignOf(CompareVariantValues(v1, v2));
    return column.Descending ? -r : r;
}
