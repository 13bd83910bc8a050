// Sorting and grouping compare keys fetched once per recomputation; these tests hold them to the
// controller's own comparison of two records (CompareRecordsBySortInfo, as locating uses it) over
// every value type, Nulls, ties, values of mixed types, NaN and the string options.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "suite/data/qzCustomData.h"
#include "suite/data/qzData.h"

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
    TKeyController() : TqzDataController(nullptr) {
        for (TqzValueTypeClass type : ColumnTypes) {
            Items.push_back(new TKeyItem());
            AddItem(Items.back());
            ChangeValueTypeClass(Integer(Items.size()) - 1, type);
        }
        const auto records = Records();
        TqzUpdateLock lock(this);
        SetRecordCount(Integer(records.size()));
        for (std::size_t r = 0; r < records.size(); ++r)
            for (Integer item = 0; item < ColumnCount; ++item)
                SetValue(Integer(r), item, records[r][std::size_t(item)]);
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
