// Sorting and grouping compare keys fetched once per recomputation; these tests hold them to the
// controller's own comparison of two records (CompareRecordsBySortInfo, as locating uses it) over
// every value type, Nulls, ties, values of mixed types, NaN and the string options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "suite/data/qzCustomData.h"
#include "suite/data/qzData.h"
#include "suite/foundation/qzVariants.h"

namespace {

class TKeyItem : public TObject {};

const TqzValueTypeClass ColumnTypes[] = {
    ValueTypeClass<TqzStringValueType>(),  ValueTypeClass<TqzIntegerValueType>(),
    ValueTypeClass<TqzFloatValueType>(),   ValueTypeClass<TqzVariantValueType>(),
    ValueTypeClass<TqzBooleanValueType>(), ValueTypeClass<TqzCurrencyValueType>(),
    ValueTypeClass<TqzWideStringValueType>(), ValueTypeClass<TqzSmallintValueType>(),
    ValueTypeClass<TqzStringValueType>(),  ValueTypeClass<TqzStringValueType>(),
};
// Long and Longer: texts sharing a prefix (of 14 and of 30 bytes), around eight bytes past it, one
// with a zero byte.
enum { Text, Number, Real, Mixed, Flag, Money, Wide, Small, Long, Longer, ColumnCount };

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Ten records with ties, Nulls, upper and lower case, NaN and variants of several types.
std::vector<std::vector<Variant>> Records() {
    const Variant null = Null();
    auto w = [](const char* s) { return Variant(WideString(s, s + std::char_traits<char>::length(s))); };
    auto r = [&](Variant text, Variant number, Variant real, Variant mixed, Variant flag, Variant money,
                 Variant wide, Variant small, Variant tail) {
        const Variant long_ = VarIsNull(tail) ? null : Variant(String("shared prefix ") + VarToStr(tail));
        const Variant longer = VarIsNull(tail) ? null : Variant(String("a longer shared prefix, too: ") + VarToStr(tail));
        return std::vector<Variant>{text, number, real, mixed, flag, money, wide, small, long_, longer};
    };
    const String zero("abcdefgh\0", 9);
    return {
        r(String("b"), 2, 1.5, 10, true, Currency(1.25), w("b"), 3, String("abcdefgh")),
        r(null, null, null, String("10"), null, null, null, null, String("")),
        r(String("B"), 2, NaN, String("abc"), false, Currency(-3), w("B"), -3, String("abcdefghi")),
        r(String(""), -1, -0.0, 2.5, true, Currency(0), w(""), 0, String("abcdefg")),
        r(String("a"), 2, 0.0, null, false, Currency(1.25), w("a"), 3, zero),
        r(String("b"), 7, 1.5, String("B"), true, Currency(7), w("b"), 7, null),
        r(null, -1, NaN, 10, null, null, null, -3, String("abcdefgh")),
        r(String("ab"), 3, -2.0, String("b"), false, Currency(-3), w("ab"), 0, String("b")),
        r(String("A"), 0, 1e10, 3, true, Currency(0), w("A"), null, String("abcdefgha")),
        r(String("b"), 2, 1.5, String("abc"), true, Currency(1.25), w("b"), 3, String("abcdefghij")),
    };
}

class TKeyController : public TqzDataController {
public:
    TKeyController()
        : TKeyController(std::vector<TqzValueTypeClass>(std::begin(ColumnTypes), std::end(ColumnTypes)), Records()) {}
    TKeyController(const std::vector<TqzValueTypeClass>& types, const std::vector<std::vector<Variant>>& records)
        : TqzDataController(nullptr) {
        for (TqzValueTypeClass type : types) {
            Items.push_back(new TKeyItem());
            AddItem(Items.back());
            ChangeValueTypeClass(Integer(Items.size()) - 1, type);
        }
        TqzUpdateLock lock(this);
        SetRecordCount(Integer(records.size()));
        for (std::size_t r = 0; r < records.size(); ++r)
            for (std::size_t item = 0; item < types.size(); ++item)
                SetValue(Integer(r), Integer(item), records[r][item]);
    }
    ~TKeyController() override {
        for (TObject* item : Items) delete item;
    }
    TObject* GetItem(Integer index) const override { return Items.at(std::size_t(index)); }

    std::vector<Integer> RecordList() {
        std::vector<Integer> list;
        for (Integer p = 0; p < GetInfo()->RecordListCount(); ++p) list.push_back(GetInfo()->RecordAt(p));
        return list;
    }

    // Prepares the compare modes of the total sorting list as a recomputation does.
    void PrepareModes(bool prepare) {
        TqzSortingFieldList* total = GetInfo()->GetTotalSorting();
        for (Integer i = 0; i < total->GetCount(); ++i) {
            TqzCustomDataField* field = total->Entry(i).Field;
            field->CompareMode = 0;
            if (prepare) field->CompareMode = !NeedsValueCompare(field) ? -1 : IsDisplayTextCompareField(field) ? 2 : 1;
        }
    }

    // The record order of the same quicksort over all records asking the controller at every
    // comparison.
    std::vector<Integer> ComparedOrder() {
        std::vector<Integer> records;
        for (Integer r = 0; r < GetRecordCount(); ++r) records.push_back(r);
        PrepareModes(true);
        TqzSortingFieldList* total = GetInfo()->GetTotalSorting();
        qzSortItems(records.data(), Integer(records.size()), [&](Integer a, Integer b) {
            if (a == b) return Integer(0);
            for (Integer i = 0; i < total->GetCount(); ++i)
                if (const Integer r = CompareRecordsBySortInfo(a, b, total->Entry(i))) return r;
            return CompareEqualRecords(a, b);
        });
        PrepareModes(false);
        return records;
    }

    // The groups as "level@first position" in tree order, and the same groups found by asking the
    // controller whether each record differs from the first record of the open group.
    std::string Groups() {
        std::string s;
        TqzDataGroups* groups = GetInfo()->GetGroups();
        for (Integer i = 0; i < groups->ItemCount(); ++i)
            s += std::to_string(groups->Item(i)->Level) + "@" + std::to_string(groups->FirstPosition(i)) + " ";
        return s;
    }
    std::string ComparedGroups() {
        const Integer levels = GetInfo()->GetGrouping()->GetCount();
        const std::vector<Integer> list = RecordList();
        std::vector<Integer> first(std::size_t(levels), 0);
        std::string s;
        PrepareModes(true);
        for (std::size_t p = 0; p < list.size(); ++p) {
            Integer from = p == 0 ? 0 : levels;
            for (Integer i = 0; p > 0 && i < levels; ++i)
                if (CompareRecordsBySortInfo(list[p], list[std::size_t(first[std::size_t(i)])],
                                             GetInfo()->GetTotalSorting()->Entry(i)) != 0) {
                    from = i;
                    break;
                }
            for (Integer i = from; i < levels; ++i) {
                first[std::size_t(i)] = Integer(p);
                s += std::to_string(i) + "@" + std::to_string(p) + " ";
            }
        }
        PrepareModes(false);
        return s;
    }

    std::vector<TObject*> Items;
};

struct TOrder {
    Integer Item;
    TqzDataSortOrder Order;
};

} // namespace

TEST(qzCustomDataSortKeysTest, SortedAsTheRecordComparisonOrdersThem) {
    const Word optionSets[] = {0, dcoCaseInsensitive, dcoAnsiSort, dcoAnsiSort | dcoCaseInsensitive,
                               dcoSortByDisplayText};
    const std::vector<std::vector<TOrder>> sorts = {
        {{Text, soAscending}},  {{Text, soDescending}}, {{Number, soAscending}}, {{Number, soDescending}},
        {{Real, soAscending}},  {{Real, soDescending}}, {{Mixed, soAscending}},  {{Mixed, soDescending}},
        {{Flag, soAscending}},  {{Money, soDescending}}, {{Wide, soAscending}},  {{Small, soDescending}},
        {{Text, soDescending}, {Number, soAscending}},
        {{Flag, soAscending}, {Mixed, soDescending}, {Real, soAscending}},
        {{Long, soAscending}},  {{Long, soDescending}},  {{Long, soAscending}, {Text, soAscending}},
        {{Longer, soAscending}}, {{Longer, soDescending}},
    };
    for (Word options : optionSets)
        for (const auto& sort : sorts) {
            TKeyController c;
            c.SetOptions(options);
            {
                TqzUpdateLock lock(&c);
                for (const TOrder& o : sort) c.ChangeItemSortOrder(o.Item, o.Order);
            }
            std::string name = "options " + std::to_string(options) + ", items";
            for (const TOrder& o : sort) name += " " + std::to_string(o.Item) + (o.Order == soDescending ? "d" : "a");
            EXPECT_EQ(c.RecordList(), c.ComparedOrder()) << name;
        }
}

TEST(qzCustomDataSortKeysTest, GroupedAsTheRecordComparisonGroupsThem) {
    const std::vector<std::vector<TOrder>> groupings = {
        {{Text, soAscending}},  {{Number, soDescending}}, {{Real, soAscending}},
        {{Mixed, soAscending}}, {{Wide, soDescending}},   {{Flag, soAscending}, {Text, soDescending}},
        {{Money, soAscending}, {Small, soAscending}, {Real, soDescending}},
        {{Long, soAscending}},  {{Long, soDescending}, {Flag, soAscending}}, {{Longer, soAscending}},
    };
    for (Word options : {Word(0), dcoCaseInsensitive})
        for (const auto& grouping : groupings) {
            TKeyController c;
            c.SetOptions(options);
            {
                TqzUpdateLock lock(&c);
                for (Integer level = 0; level < Integer(grouping.size()); ++level) {
                    c.ChangeItemGroupIndex(grouping[std::size_t(level)].Item, level);
                    c.ChangeItemSortOrder(grouping[std::size_t(level)].Item, grouping[std::size_t(level)].Order);
                }
            }
            std::string name = "options " + std::to_string(options) + ", items";
            for (const TOrder& o : grouping) name += " " + std::to_string(o.Item);
            EXPECT_EQ(c.RecordList(), c.ComparedOrder()) << name;
            EXPECT_EQ(c.Groups(), c.ComparedGroups()) << name;
        }
}

namespace {

// A larger table whose keys take every way of the sort by digits: numbers narrow and wide (with
// the 64-bit extremes), doubles from -inf to inf with both zeros, texts that share a prefix and
// end inside their window or go past it, with zero bytes, texts of any length, flags; Nulls in
// every column and many ties.
enum { Narrow, Broad, Large, Reals, Prefixed, Name, Flags };

const std::vector<TqzValueTypeClass> WideTypes = {
    ValueTypeClass<TqzIntegerValueType>(), ValueTypeClass<TqzIntegerValueType>(),
    ValueTypeClass<TqzLargeIntValueType>(), ValueTypeClass<TqzFloatValueType>(),
    ValueTypeClass<TqzStringValueType>(),  ValueTypeClass<TqzStringValueType>(),
    ValueTypeClass<TqzBooleanValueType>(),
};

std::vector<std::vector<Variant>> WideRecords(int count) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 33);
    };
    const Int64 bigs[] = {std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::min() + 1, -(Int64(1) << 32),
                          -1, 0, 1, Int64(1) << 31, std::numeric_limits<Int64>::max() - 1,
                          std::numeric_limits<Int64>::max()};
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {-inf, -1e300, -2.5, -0.0, 0.0, 5e-324, 2.5, 1e300, inf};
    std::vector<std::vector<Variant>> records;
    for (int r = 0; r < count; ++r) {
        auto orNull = [&](Variant value) { return next() % 9 == 0 ? Variant(Null()) : value; };
        // Two beginnings of eight bytes past the prefix, many texts ending inside them and many
        // going on past them.
        String prefixed("pre");
        const char* beginning = next() % 2 ? "aaaaaaaa" : "ab\0aaaab";
        for (std::uint32_t k = 0, n = next() % 13; k < n; ++k) prefixed += k < 8 ? beginning[k] : "ab\0"[next() % 3];
        String name;
        for (std::uint32_t n = 1 + next() % 12; n > 0; --n) name += char('a' + next() % 26);
        const Int64 big = next() % 2 ? bigs[next() % std::size(bigs)] : Int64(std::uint64_t(next()) << 32 | next());
        const double real = next() % 2 ? doubles[next() % std::size(doubles)] : (double(next()) - 2e9) / 7;
        records.push_back({orNull(Integer(next() % 81) - 40), orNull(Integer(next()) - Integer(0x40000000)),
                           orNull(big), orNull(real), orNull(prefixed), orNull(name), orNull(next() % 2 == 0)});
    }
    return records;
}

// Orders equal records the other way round, as a descendant may.
class TReversedTiesController : public TKeyController {
public:
    using TKeyController::TKeyController;
    Integer CompareEqualRecords(Integer recordIndex1, Integer recordIndex2) override {
        return TKeyController::CompareEqualRecords(recordIndex2, recordIndex1);
    }
};

} // namespace

TEST(qzCustomDataSortKeysTest, SortedByDigitsAsTheRecordComparisonOrdersThem) {
    const auto records = WideRecords(500);
    const std::vector<std::vector<TOrder>> sorts = {
        {{Narrow, soAscending}},   {{Narrow, soDescending}},  {{Broad, soAscending}},     {{Broad, soDescending}},
        {{Large, soAscending}},      {{Large, soDescending}},     {{Reals, soAscending}},   {{Reals, soDescending}},
        {{Prefixed, soAscending}}, {{Prefixed, soDescending}}, {{Name, soAscending}},    {{Name, soDescending}},
        {{Flags, soAscending}, {Narrow, soDescending}},        {{Narrow, soAscending}, {Prefixed, soDescending}},
        {{Prefixed, soAscending}, {Reals, soAscending}},      {{Name, soDescending}, {Large, soAscending}},
    };
    for (bool reversedTies : {false, true})
        for (Word options : {Word(0), dcoCaseInsensitive}) {
            // One controller through all the sorts: each starts from the order the one before left.
            std::unique_ptr<TKeyController> c(reversedTies ? new TReversedTiesController(WideTypes, records)
                                                           : new TKeyController(WideTypes, records));
            c->SetOptions(options);
            const std::vector<TOrder>* previous = nullptr;
            for (const auto& sort : sorts) {
                {
                    TqzUpdateLock lock(c.get());
                    if (previous)
                        for (const TOrder& o : *previous) c->ChangeItemSortOrder(o.Item, soNone);
                    for (const TOrder& o : sort) c->ChangeItemSortOrder(o.Item, o.Order);
                }
                previous = &sort;
                std::string name = std::string(reversedTies ? "reversed ties, " : "") + "options " +
                                   std::to_string(options) + ", items";
                for (const TOrder& o : sort)
                    name += " " + std::to_string(o.Item) + (o.Order == soDescending ? "d" : "a");
                EXPECT_EQ(c->RecordList(), c->ComparedOrder()) << name;
            }
        }
}

TEST(qzCustomDataSortKeysTest, GroupedByDigitsAsTheRecordComparisonGroupsThem) {
    const auto records = WideRecords(400);
    const std::vector<std::vector<TOrder>> groupings = {
        {{Narrow, soAscending}}, {{Prefixed, soDescending}}, {{Name, soAscending}},
        {{Reals, soDescending}}, {{Flags, soAscending}, {Broad, soDescending}},
        {{Large, soAscending}, {Prefixed, soAscending}},
    };
    for (bool reversedTies : {false, true})
        for (const auto& grouping : groupings) {
            std::unique_ptr<TKeyController> c(reversedTies ? new TReversedTiesController(WideTypes, records)
                                                           : new TKeyController(WideTypes, records));
            {
                TqzUpdateLock lock(c.get());
                for (Integer level = 0; level < Integer(grouping.size()); ++level) {
                    c->ChangeItemGroupIndex(grouping[std::size_t(level)].Item, level);
                    c->ChangeItemSortOrder(grouping[std::size_t(level)].Item, grouping[std::size_t(level)].Order);
                }
                c->ChangeItemSortOrder(Name, soDescending);
            }
            std::string name = std::string(reversedTies ? "reversed ties, " : "") + "items";
            for (const TOrder& o : grouping) name += " " + std::to_string(o.Item);
            EXPECT_EQ(c->RecordList(), c->ComparedOrder()) << name;
            EXPECT_EQ(c->Groups(), c->ComparedGroups()) << name;
        }
}

namespace {

// Whether the controller's rows are every record once, each pair of neighbours in the order the
// record comparison gives (on the sorting levels, then the tie rule): for a table too large to be
// sorted once more by comparisons.
::testing::AssertionResult InComparisonOrder(TKeyController& c) {
    const std::vector<Integer> list = c.RecordList();
    std::vector<Integer> all = list;
    std::sort(all.begin(), all.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] != Integer(i)) return ::testing::AssertionFailure() << "the rows are not every record once";
    c.PrepareModes(true);
    TqzSortingFieldList* total = c.GetInfo()->GetTotalSorting();
    std::size_t wrong = list.size();
    for (std::size_t p = 1; p < list.size() && wrong == list.size(); ++p) {
        Integer r = 0;
        for (Integer i = 0; i < total->GetCount() && r == 0; ++i)
            r = c.CompareRecordsBySortInfo(list[p - 1], list[p], total->Entry(i));
        if (r > 0 || (r == 0 && c.CompareEqualRecords(list[p - 1], list[p]) > 0)) wrong = p;
    }
    c.PrepareModes(false);
    if (wrong == list.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "records " << list[wrong - 1] << " and " << list[wrong] << " at rows "
                                         << wrong - 1 << " and " << wrong << " are out of order";
}

} // namespace

// Many records are distributed by wider digits in fewer passes than a few hundred: texts of eight
// letters and numbers of a few million, with Nulls and many ties, both directions, each sort
// starting from the order the one before left.
TEST(qzCustomDataSortKeysTest, ManyRecordsSortedByDigitsInComparisonOrder) {
    constexpr int count = 140000;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 33);
    };
    enum { Text, Medium };
    std::vector<std::vector<Variant>> records;
    for (int r = 0; r < count; ++r) {
        auto orNull = [&](Variant value) { return next() % 50 == 0 ? Variant(Null()) : value; };
        String text;
        for (int n = 0; n < 8; ++n) text += char('a' + next() % 4);
        records.push_back({orNull(text), orNull(Integer(next() % (1 << 23)) - (1 << 22))});
    }
    TKeyController c({ValueTypeClass<TqzStringValueType>(), ValueTypeClass<TqzIntegerValueType>()}, records);
    const std::vector<TOrder> sorts = {
        {Text, soAscending}, {Medium, soDescending}, {Text, soDescending}, {Medium, soAscending}};
    const TOrder* previous = nullptr;
    for (const TOrder& sort : sorts) {
        {
            TqzUpdateLock lock(&c);
            if (previous) c.ChangeItemSortOrder(previous->Item, soNone);
            c.ChangeItemSortOrder(sort.Item, sort.Order);
        }
        previous = &sort;
        EXPECT_TRUE(InComparisonOrder(c)) << "item " << sort.Item << (sort.Order == soDescending ? " d" : " a");
    }
}

// ---- The comparison a controller defines --------------------------------------------------------

namespace {

// Whether a binary search over the rows by the total sorting (as a group locate does) finds every
// record's keys: it finds them only where the rows are in the order the comparison gives.
::testing::AssertionResult LocatesEveryRecord(TKeyController& c) {
    TqzSortingFieldList* total = c.GetInfo()->GetTotalSorting();
    const Integer levels = total->GetCount();
    for (Integer record = 0; record < c.GetRecordCount(); ++record) {
        const Integer found = c.FindRecordByKeyBinary(record, levels);
        Integer r = found < 0 ? 1 : 0;
        for (Integer i = 0; i < levels && r == 0; ++i) r = c.CompareRecordsBySortInfo(found, record, total->Entry(i));
        if (r != 0) return ::testing::AssertionFailure() << "the keys of record " << record << " are not found";
    }
    return ::testing::AssertionSuccess();
}

// Sorts (or groups) the controller by the fields and checks that the rows, the groups and a
// locate all follow the controller's own comparison.
void ExpectOrderOfTheComparison(TKeyController& c, const std::vector<TqzCustomDataField*>& fields, bool group,
                                const std::string& name) {
    {
        TqzUpdateLock lock(&c);
        for (std::size_t level = 0; level < fields.size(); ++level) {
            if (group) c.GetInfo()->GetGrouping()->PlaceField(fields[level], Integer(level));
            c.GetInfo()->ChangeFieldSorting(fields[level], soAscending);
        }
    }
    ASSERT_EQ(c.GetInfo()->GetTotalSorting()->GetCount(), Integer(fields.size())) << name;
    EXPECT_EQ(c.RecordList(), c.ComparedOrder()) << name;
    if (group) {
        EXPECT_EQ(c.Groups(), c.ComparedGroups()) << name;
    }
    EXPECT_TRUE(LocatesEveryRecord(c)) << name;
}

// A compare handler that orders values the other way round.
struct TReversingHandler : public TObject {
    void Compare(TqzCustomDataController*, Integer, Integer, Integer, const Variant& v1, const Variant& v2,
                 Integer& result) {
        ++Calls;
        result = -CompareVariantValues(v1, v2);
    }
    int Calls = 0;
};

const std::vector<Variant> Texts = {String("b"), String("B"), String("a"), Null(),      String("A"), String("c"),
                                    String("ab"), String("b"), String(""),  String("C"), String("Ab"), String("a")};

} // namespace

// OnCompare orders the records wherever the record comparison asks it: on the fields of the
// items, and on an internal field compared by its values (a text under the case-insensitive
// option, a field with its own comparison). Rows, groups and a locate follow the handler alike.
TEST(qzCustomDataSortKeysTest, TheCompareHandlerOrdersRowsGroupsAndLocateAlike) {
    enum TField { Item, Internal, InternalCustom };
    std::vector<std::vector<Variant>> records;
    for (const Variant& text : Texts) records.push_back({text});
    for (TField kind : {Item, Internal, InternalCustom})
        for (Word options : {Word(0), dcoCaseInsensitive})
            for (bool group : {false, true}) {
                TKeyController c({ValueTypeClass<TqzStringValueType>()}, records);
                TqzCustomDataField* field = c.GetItemField(0);
                if (kind != Item) {
                    field = c.CreateInternalField();
                    field->SetValueTypeClass(ValueTypeClass<TqzStringValueType>());
                    field->CustomCompare = kind == InternalCustom;
                    for (Integer r = 0; r < c.GetRecordCount(); ++r) c.SetFieldValue(r, field, records[std::size_t(r)][0]);
                }
                c.SetOptions(options);
                TReversingHandler handler;
                c.OnCompare = TqzDataControllerCompareEvent(&handler, &TReversingHandler::Compare);
                const std::string name = std::string(kind == Item ? "item" : kind == Internal ? "internal" : "custom") +
                                         ", options " + std::to_string(options) + (group ? ", grouped" : ", sorted");
                ExpectOrderOfTheComparison(c, {field}, group, name);
                // Where the handler decides (not on an internal field compared by its stored
                // value), it put the rows in its order.
                if (kind != Internal || options != 0) {
                    EXPECT_GT(handler.Calls, 0) << name;
                    EXPECT_EQ(VarToStr(c.GetFieldValue(c.RecordList().front(), field)), "c") << name;
                }
                c.OnCompare = {};
            }
}

namespace {

// Integers that compare the other way round.
class TReversedIntegerValueType : public TqzIntegerValueType {
    KOV_CLASS(TReversedIntegerValueType, TqzIntegerValueType)
public:
    Integer CompareData(const Byte* data1, const Byte* data2) const override {
        return TqzIntegerValueType::CompareData(data2, data1);
    }
};

// A provider whose comparison of stored values is the other way round.
class TReversedProvider : public TqzCustomDataProvider {
    KOV_CLASS(TReversedProvider, TqzCustomDataProvider)
public:
    using TqzCustomDataProvider::TqzCustomDataProvider;
    Integer CompareFieldOfRecords(Integer recordIndex1, Integer recordIndex2, TqzCustomDataField* field) override {
        return TqzCustomDataProvider::CompareFieldOfRecords(recordIndex2, recordIndex1, field);
    }
};

// The slot a descendant overrides to compare otherwise: texts by their length first, numbers the
// other way round.
enum class TSlot { None, ByField, BySortInfo, Provider, ValueType };

class TCollatingController : public TKeyController {
public:
    TCollatingController(TSlot slot, const std::vector<TqzValueTypeClass>& types,
                         const std::vector<std::vector<Variant>>& records)
        : TKeyController(types, records), Slot(slot) {
        AfterConstruction();
    }
    TqzControllerPartClass<TqzCustomDataProvider> GetDataProviderClass() const override {
        if (Slot == TSlot::Provider) return ControllerPartClass<TReversedProvider, TqzCustomDataProvider>();
        return TKeyController::GetDataProviderClass();
    }
    Integer CompareRecordsByField(Integer recordIndex1, Integer recordIndex2, TqzCustomDataField* field) override {
        if (Slot != TSlot::ByField) return TKeyController::CompareRecordsByField(recordIndex1, recordIndex2, field);
        return ByLength(recordIndex1, recordIndex2, field);
    }
    Integer CompareRecordsBySortInfo(Integer recordIndex1, Integer recordIndex2,
                                     const TqzSortingFieldEntry& info) override {
        if (Slot != TSlot::BySortInfo) return TKeyController::CompareRecordsBySortInfo(recordIndex1, recordIndex2, info);
        const Integer r = ByLength(recordIndex1, recordIndex2, info.Field);
        return info.SortOrder == soDescending ? -r : r;
    }
    // Texts by their length, then as the controller orders them; other values the other way round.
    Integer ByLength(Integer recordIndex1, Integer recordIndex2, TqzCustomDataField* field) {
        const Variant v1 = GetFieldValue(recordIndex1, field), v2 = GetFieldValue(recordIndex2, field);
        if (VarIsStr(v1) && VarIsStr(v2) && VarToStr(v1).size() != VarToStr(v2).size())
            return VarToStr(v1).size() < VarToStr(v2).size() ? -1 : 1;
        const Integer r = TKeyController::CompareRecordsByField(recordIndex1, recordIndex2, field);
        return VarIsStr(v1) && VarIsStr(v2) ? r : -r;
    }
    const TSlot Slot;
};

} // namespace

// A descendant that compares records its own way, through any of the comparison slots, gets rows,
// groups and locates in that order.
TEST(qzCustomDataSortKeysTest, ADescendantsComparisonOrdersRowsGroupsAndLocate) {
    const TSlot slots[] = {TSlot::None, TSlot::ByField, TSlot::BySortInfo, TSlot::Provider, TSlot::ValueType};
    const char* names[] = {"none", "by field", "by sort info", "provider", "value type"};
    std::vector<std::vector<Variant>> records;
    for (std::size_t i = 0; i < 40; ++i)
        records.push_back({Texts[i % Texts.size()], Integer((i * 7) % 11) - 5});
    for (std::size_t s = 0; s < std::size(slots); ++s)
        for (Word options : {Word(0), dcoCaseInsensitive})
            for (int levels : {1, 2})
                for (bool group : {false, true}) {
                    const TqzValueTypeClass number = slots[s] == TSlot::ValueType
                                                         ? ValueTypeClass<TReversedIntegerValueType>()
                                                         : ValueTypeClass<TqzIntegerValueType>();
                    TCollatingController c(slots[s], {ValueTypeClass<TqzStringValueType>(), number}, records);
                    c.SetOptions(options);
                    std::vector<TqzCustomDataField*> fields = {c.GetItemField(levels == 1 ? 1 : 0)};
                    if (levels == 2) fields.push_back(c.GetItemField(1));
                    const std::string name = std::string(names[s]) + ", options " + std::to_string(options) + ", " +
                                             std::to_string(levels) + (group ? " levels grouped" : " levels sorted");
                    ExpectOrderOfTheComparison(c, fields, group, name);
                    // The order is the descendant's: the numbers of the first rows are the largest.
                    if (slots[s] != TSlot::None && levels == 1) {
                        EXPECT_EQ(c.GetFieldValue(c.RecordList().front(), c.GetItemField(1)), Variant(5)) << name;
                    }
                }
}

// The memory the sorts work in is kept for the next sort while the records stay about as many,
// and given back once they are far fewer: a controller cleared after a large sort holds none.
TEST(qzCustomDataSortKeysTest, TheSortMemoryIsGivenBackWhenTheRecordsGo) {
    std::vector<std::vector<Variant>> records;
    for (int r = 0; r < 20000; ++r)
        records.push_back({String(std::to_string((r * 7919) % 20011)), Integer((r * 104729) % 20000)});
    TKeyController c({ValueTypeClass<TqzStringValueType>(), ValueTypeClass<TqzIntegerValueType>()}, records);
    TqzCustomDataControllerInfo* info = c.GetInfo();
    EXPECT_EQ(info->SortMemoryBytes(), 0u);
    c.ChangeItemSortOrder(0, soAscending);
    const std::size_t held = info->SortMemoryBytes();
    EXPECT_GE(held, 20000u * sizeof(TqzValueKey));

    // About as many records: kept.
    c.SetRecordCount(19000);
    EXPECT_EQ(info->SortMemoryBytes(), held);
    c.ChangeItemSortOrder(0, soDescending);
    EXPECT_GE(info->SortMemoryBytes(), held);

    // Far fewer: given back, and the next sort takes what it needs.
    c.SetRecordCount(2000);
    EXPECT_EQ(info->SortMemoryBytes(), 0u);
    c.ChangeItemSortOrder(0, soAscending);
    EXPECT_GT(info->SortMemoryBytes(), 0u);
    EXPECT_LT(info->SortMemoryBytes(), held / 4);

    c.SetRecordCount(0);
    EXPECT_EQ(info->SortMemoryBytes(), 0u);
}
