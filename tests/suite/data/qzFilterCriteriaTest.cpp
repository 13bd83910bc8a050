// Filter criteria: evaluation and its options, change notification, copying, removing item
// links, component streaming and the binary image.
#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/Filer.h"
#include "platform/runtime/Streams.h"
#include "suite/data/qzFilter.h"
#include "tests/suite/data/FilterFixture.h"
#include "tests/support/TestSupport.h"

using namespace filtertest;

namespace {

// Appends each int as one char, so values 0 to 255 become raw bytes. Zero bytes stay in the
// String, where a string literal would end at them.
String Bytes(std::initializer_list<int> values) {
    String result;
    for (int v : values)
        result.push_back(char(v));
    return result;
}

// The message of the exception action raises ("" when none).
template <class E, class F> String ErrorOf(F action) {
    // Runs the action and returns the Message of an E it raises. It returns "" when the action
    // returns normally, and any other exception type passes through.
    try {
        action();
    } catch (const E& e) {
        return e.Message;
    }
    return "";
}

} // namespace

TEST(qzFilterCriteriaTest, EmptyFilterAcceptsEveryRecord) {
    TTableCriteria criteria;
    // A row with Name "x" to test against criteria that hold no conditions.
    const Integer row = criteria.AddRow(criteria.Name(), "x");
    EXPECT_TRUE(criteria.IsEmpty());
    EXPECT_FALSE(criteria.HasFilter());
    EXPECT_TRUE(criteria.FilterRecord(row));
    EXPECT_EQ(criteria.GetFilterText(), "");
    EXPECT_EQ(criteria.GetFilterCaption(), "");
    // A root of another kind filters, though it has nothing to test yet.
    criteria.GetRoot()->SetBoolOperatorKind(fboNotOr);
    EXPECT_TRUE(criteria.HasFilter());
    EXPECT_TRUE(criteria.FilterRecord(row));
}

TEST(qzFilterCriteriaTest, ListKindsJoinTheirChildren) {
    struct TCase {
        TqzFilterBoolOperatorKind Kind;
        // Index i is A * 2 + B, with A for ID > 1 and B for Name = 'x'. Record {2, "y"} at index 2
        // is TF; under fboAnd it gives false.
        bool Results[4]; // for (A, B): FF, FT, TF, TT
        const char* Text;
        const char* Caption;
    };
    const std::vector<TCase> cases = {
        {fboAnd, {false, false, false, true}, "(ID > 1) AND (Name = 'x')", "(Number > 1) and (Customer = x)"},
        {fboOr, {false, true, true, true}, "(ID > 1) OR (Name = 'x')", "(Number > 1) or (Customer = x)"},
        {fboNotAnd,
         {true, true, true, false},
         "NOT ((ID > 1) AND (Name = 'x'))",
         "not ((Number > 1) and (Customer = x))"},
        {fboNotOr,
         {true, false, false, false},
         "NOT ((ID > 1) OR (Name = 'x'))",
         "not ((Number > 1) or (Customer = x))"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TTableCriteria criteria;
        criteria.GetRoot()->SetBoolOperatorKind(c.Kind);
        criteria.AddCondition(nullptr, criteria.ID(), fokGreater, 1, "1");
        criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "x", "x");
        // The records follow the Results order: ID 0 makes A false, ID 2 makes it true, and Name
        // "x" makes B true.
        const std::pair<int, const char*> records[] = {{0, "y"}, {0, "x"}, {2, "y"}, {2, "x"}};
        for (int i = 0; i < 4; ++i) {
            const Integer row =
                criteria.AddRecord({{criteria.ID(), records[i].first}, {criteria.Name(), records[i].second}});
            EXPECT_EQ(criteria.FilterRecord(row), c.Results[i]) << "record " << i;
        }
        EXPECT_EQ(criteria.GetFilterText(), c.Text);
        EXPECT_EQ(criteria.GetFilterCaption(), c.Caption);
    }

    // A nested list in parentheses; every child is evaluated, also after the answer is known.
    TTableCriteria criteria;
    criteria.AddCondition(nullptr, criteria.Price(), fokLess, 10, "10");
    auto* list = criteria.GetRoot()->AddList(fboOr);
    list->AddCondition(criteria.ID(), fokGreater, 1, "1");
    list->AddCondition(criteria.Name(), fokEqual, "x", "x");
    EXPECT_EQ(criteria.GetFilterText(), "(Price < 10) AND ((ID > 1) OR (Name = 'x'))");
    const Integer row =
        criteria.AddRecord({{criteria.Price(), 5}, {criteria.ID(), 2}, {criteria.Name(), "y"}});
    // Reads is reset after the record is added, so only the reads made by FilterRecord count.
    criteria.Reads = 0;
    EXPECT_TRUE(criteria.FilterRecord(row));
    // ID 2 > 1 already decides the OR, yet three reads are counted: the Name condition is still
    // evaluated.
    EXPECT_EQ(criteria.Reads, 3);
}

TEST(qzFilterCriteriaTest, NullTestsAndNullOptions) {
    struct TCase {
        TqzFilterCriteriaOptions Options;
        TqzFilterOperatorKind Kind;
        Variant Value;
        bool NullTest;
        // Results lists acceptance for the three records Null, "" and "a", in that order.
        bool Results[3]; // records Null, "", "a"
    };
    const std::vector<TCase> cases = {
        {{}, fokEqual, Null(), true, {true, false, false}},
        {{}, fokNotEqual, Null(), true, {false, true, true}},
        {{}, fokEqual, "", false, {false, true, false}},
        {{fcoSoftNull}, fokEqual, "", true, {true, true, false}},
        {{fcoSoftNull}, fokNotLike, "", true, {false, false, true}},
        {{}, fokNotEqual, "x", false, {true, true, true}},
        {{fcoIgnoreNull}, fokNotEqual, "x", false, {false, true, true}},
        {{fcoIgnoreNull, fcoSoftNull}, fokNotEqual, "x", false, {false, false, true}},
        {{fcoIgnoreNull}, fokEqual, Null(), true, {true, false, false}},
        {{fcoIgnoreNull}, fokLess, "b", false, {false, true, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        // Traced by index because the cases have no names.
        SCOPED_TRACE(i);
        TTableCriteria criteria;
        criteria.SetOptions(c.Options);
        auto* condition = criteria.AddCondition(nullptr, criteria.Name(), c.Kind, c.Value);
        EXPECT_EQ(condition->GetOperator()->IsNullTest(), c.NullTest);
        const Variant records[] = {Null(), "", "a"};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(criteria.FilterRecord(criteria.AddRow(criteria.Name(), records[r])), c.Results[r]) << r;
    }
}

TEST(qzFilterCriteriaTest, SoftCompareTurnsVariantErrorsIntoFailedConditions) {
    struct TCase {
        TqzFilterOperatorKind Kind;
        Variant Value;
        bool OneMatches; // the record "1", which converts
    };
    const std::vector<TCase> cases = {{fokLess, 1, false},
                                      {fokEqual, 1, true},
                                      {fokGreaterEqual, 1, true},
                                      {fokBetween, Array({1, 5}), true},
                                      {fokInList, Array({1, 2}), true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        TTableCriteria criteria;
        criteria.AddCondition(nullptr, criteria.Name(), c.Kind, c.Value);
        const Integer abc = criteria.AddRow(criteria.Name(), "abc");
        // "abc" does not convert to a number, so comparing it with 1 raises EVariantError.
        EXPECT_THROW(criteria.FilterRecord(abc), EVariantError);
        criteria.SetOptions({fcoSoftCompare});
        // fcoSoftCompare turns the same error into a failed condition.
        EXPECT_FALSE(criteria.FilterRecord(abc));
        // Comparable values still compare.
        EXPECT_EQ(criteria.FilterRecord(criteria.AddRow(criteria.Name(), "1")), c.OneMatches);
    }
}

TEST(qzFilterCriteriaTest, CaseInsensitiveAndCurrencyValuesArePrepared) {
    TTableCriteria criteria;
    criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "ABC");
    const Integer lower = criteria.AddRow(criteria.Name(), "abc");
    // By default the comparison is case-sensitive, so "abc" does not equal "ABC".
    EXPECT_FALSE(criteria.FilterRecord(lower));
    criteria.SetOptions({fcoCaseInsensitive});
    EXPECT_TRUE(criteria.FilterRecord(lower));
    // Preparing a Currency value yields a varDouble.
    EXPECT_EQ(VarType(criteria.PrepareValue(Currency(2.5))), varDouble);

    // Every element of a list is prepared as well.
    struct Case {
        TqzFilterOperatorKind Kind;
        Variant Value;
        const char* Record;
        bool Accepted;
    } cases[] = {
        {fokInList, Array({"abc", "xyz"}), "abc", true},  {fokInList, Array({"abc", "xyz"}), "XYZ", true},
        {fokInList, Array({"abc", "xyz"}), "abd", false}, {fokNotInList, Array({"abc"}), "ABC", false},
        {fokBetween, Array({"b", "d"}), "C", true},       {fokBetween, Array({"b", "d"}), "c", true},
        {fokBetween, Array({"b", "d"}), "E", false},      {fokNotBetween, Array({"b", "d"}), "c", false},
    };
    // Fresh criteria per case, each case-insensitive, with one list condition. For example "XYZ"
    // is in {"abc", "xyz"}, and "c" lies between "b" and "d".
    for (const Case& k : cases) {
        TTableCriteria lists;
        lists.SetOptions({fcoCaseInsensitive});
        lists.AddCondition(nullptr, lists.Name(), k.Kind, k.Value);
        EXPECT_EQ(lists.FilterRecord(lists.AddRow(lists.Name(), k.Record)), k.Accepted)
            << int(k.Kind) << " " << k.Record;
    }
}

TEST(qzFilterCriteriaTest, LikeUsesTheCriteriaWildcards) {
    TTableCriteria criteria;
    criteria.AddCondition(nullptr, criteria.Name(), fokLike, "_b%");
    // One character is one code point, however many bytes it takes.
    const Integer wide = criteria.AddRow(criteria.Name(), String("\xE4\xB8\xAD") + "bx");
    const Integer literal = criteria.AddRow(criteria.Name(), "_b%");
    // Two characters come before "b", and "_" takes only one.
    const Integer twoBeforeB = criteria.AddRow(criteria.Name(), "aabx");
    EXPECT_TRUE(criteria.FilterRecord(wide));
    EXPECT_TRUE(criteria.FilterRecord(literal));
    EXPECT_FALSE(criteria.FilterRecord(twoBeforeB));
    // From here "*" and "?" are the wildcards, so the stored "_b%" only matches itself.
    criteria.SetPercentWildcard('*');
    criteria.SetUnderscoreWildcard('?');
    EXPECT_FALSE(criteria.FilterRecord(wide)); // "_" and "%" now stand for themselves
    EXPECT_TRUE(criteria.FilterRecord(literal));
    // Rewriting the condition with the new wildcards restores the first results.
    static_cast<TqzFilterCriteriaItem*>(criteria.GetRoot()->Items(0))->SetValue("?b*");
    EXPECT_TRUE(criteria.FilterRecord(wide));
    EXPECT_FALSE(criteria.FilterRecord(twoBeforeB));
}

TEST(qzFilterCriteriaTest, ChangesNotifyOnceWhenTheOutermostBracketCloses) {
    TTableCriteria criteria;
    TChangeCounter changes(criteria);
    criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "x");
    // Adding a condition outside any update bracket gives exactly one notice.
    EXPECT_EQ(changes.Count, 1);
    criteria.SetOptions({});
    criteria.SetPercentWildcard('%');
    // Setting the options and the wildcard to the values they already have sends no notice.
    EXPECT_EQ(changes.Count, 1); // nothing changed

    changes.Count = 0;
    criteria.BeginUpdate();
    criteria.BeginUpdate();
    auto* list = criteria.GetRoot()->AddList(fboOr);
    list->AddCondition(criteria.ID(), fokLess, 3);
    criteria.SetOptions({fcoSoftNull});
    criteria.SetDateTimeFormat("yyyy");
    criteria.EndUpdate();
    // Inner EndUpdate: the brackets are still open, so nothing is sent yet.
    EXPECT_EQ(changes.Count, 0);
    criteria.EndUpdate();
    // The outermost EndUpdate sends one notice for all four changes made inside.
    EXPECT_EQ(changes.Count, 1);

    changes.Count = 0;
    criteria.ClearTree();
    // ClearTree sends one notice and leaves the criteria empty.
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(criteria.IsEmpty());
}

TEST(qzFilterCriteriaTest, AssignCopiesSettingsTreeAndEvents) {
    // reversed swaps the order of the two conditions inside the NOT OR list, giving the same
    // filter built in another order.
    auto build = [](TTableCriteria& c, bool reversed) {
        c.BeginUpdate();
        auto* list = c.GetRoot()->AddList(fboNotOr);
        if (reversed) list->AddCondition(c.Price(), fokBetween, Array({1, 5}), "1;5");
        list->AddCondition(c.Name(), fokLike, "a%", "a%");
        if (!reversed) list->AddCondition(c.Price(), fokBetween, Array({1, 5}), "1;5");
        c.EndUpdate();
    };
    TTableCriteria source;
    build(source, false);
    source.SetDateTimeFormat("yyyy-mm-dd");
    source.SetMaxValueListCount(7);
    source.SetOptions({fcoCaseInsensitive});
    source.SetTranslateIn(true);
    source.SetTranslateBetween(true);
    source.SetSupportedLike(false);
    source.SetUnderscoreWildcard('?');
    // The counter watches source. Later counts also see notices from targets because Assign copies
    // OnChanged.
    TChangeCounter changes(source);

    TTableCriteria same;
    same.SetDateTimeFormat("yyyy-mm-dd");
    same.SetMaxValueListCount(7);
    same.SetOptions({fcoCaseInsensitive});
    same.SetTranslateIn(true);
    same.SetTranslateBetween(true);
    same.SetSupportedLike(false);
    same.SetUnderscoreWildcard('?');
    build(same, false);
    const std::string before = ImageOf(same);
    // same matches source in every setting and in its tree. Assign then sends no notice and leaves
    // the binary image unchanged.
    same.Assign(&source);
    EXPECT_EQ(changes.Count, 0); // identical: no change, the tree left alone
    EXPECT_EQ(ImageOf(same), before);
    EXPECT_TRUE(same.OnChanged == source.OnChanged);

    TTableCriteria other;
    build(other, true);
    // other differs only in condition order. Assign sends one notice and gives it source's exact
    // image and text.
    other.Assign(&source);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(ImageOf(other), ImageOf(source));
    EXPECT_EQ(other.GetFilterText(), source.GetFilterText());
    EXPECT_EQ(other.GetDateTimeFormat(), "yyyy-mm-dd");
    EXPECT_EQ(other.GetMaxValueListCount(), 7);
    EXPECT_TRUE(other.GetOptions() == TqzFilterCriteriaOptions{fcoCaseInsensitive});
    EXPECT_TRUE(other.GetTranslateIn());
    EXPECT_TRUE(other.GetTranslateBetween());
    EXPECT_FALSE(other.GetSupportedLike());
    EXPECT_EQ(other.GetUnderscoreWildcard(), '?');

    // RestoreDefaults resets options, translation, LIKE support and wildcard to defaults, even
    // after a copy.
    other.RestoreDefaults();
    EXPECT_TRUE(other.GetOptions() == TqzFilterCriteriaOptions{});
    EXPECT_FALSE(other.GetTranslateIn());
    EXPECT_TRUE(other.GetSupportedLike());
    EXPECT_EQ(other.GetUnderscoreWildcard(), '_');
}

TEST(qzFilterCriteriaTest, RemovingAnItemLinkTidiesTheLists) {
    // A nested AND list left with one child gives way to it; the child goes last.
    {
        TTableCriteria criteria;
        auto* list = criteria.GetRoot()->AddList(fboAnd);
        list->AddCondition(criteria.ID(), fokGreater, 1);
        list->AddCondition(criteria.Name(), fokEqual, "x");
        criteria.AddCondition(nullptr, criteria.Price(), fokLess, 9);
        TChangeCounter changes(criteria);
        criteria.RemoveItemLink(criteria.ID());
        EXPECT_EQ(changes.Count, 1);
        EXPECT_EQ(criteria.GetFilterText(), "(Price < 9) AND (Name = 'x')");
        EXPECT_EQ(criteria.GetRoot()->Count(), 2);
    }
    // A NOT OR list keeps its one child, so the filter keeps its sense.
    {
        TTableCriteria criteria;
        auto* list = criteria.GetRoot()->AddList(fboNotOr);
        list->AddCondition(criteria.ID(), fokGreater, 1);
        list->AddCondition(criteria.Name(), fokEqual, "x");
        criteria.RemoveItemLink(criteria.ID());
        EXPECT_EQ(criteria.GetFilterText(), "(NOT ((Name = 'x')))");
        EXPECT_FALSE(criteria.FilterRecord(criteria.AddRow(criteria.Name(), "x")));
        EXPECT_TRUE(criteria.FilterRecord(criteria.AddRow(criteria.Name(), "y")));
    }
    // Emptied lists go, climbing; the root stays; every condition of the link goes.
    {
        TTableCriteria criteria;
        auto* outer = criteria.GetRoot()->AddList(fboOr);
        auto* inner = outer->AddList(fboAnd);
        inner->AddCondition(criteria.ID(), fokGreater, 1);
        inner->AddCondition(criteria.ID(), fokLess, 5);
        criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "x");
        criteria.AddCondition(nullptr, criteria.ID(), fokEqual, 3);
        criteria.RemoveItemLink(criteria.ID());
        EXPECT_EQ(criteria.GetFilterText(), "(Name = 'x')");
        EXPECT_EQ(criteria.FindByItemLink(criteria.ID()), nullptr);
    }
    // Nothing to remove: no change.
    {
        TTableCriteria criteria;
        criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "x");
        TChangeCounter changes(criteria);
        criteria.RemoveItemLink(criteria.Price());
        EXPECT_EQ(changes.Count, 0);
        EXPECT_FALSE(criteria.IsLocked());
    }
}

TEST(qzFilterCriteriaTest, ComponentStreamCarriesThePublishedSettings) {
    TTableCriteria source;
    source.SetOptions({fcoCaseInsensitive, fcoSoftNull});
    source.SetPercentWildcard('*');
    source.SetUnderscoreWildcard('?');
    source.SetMaxValueListCount(5);
    TMemoryStream stream;
    // Writes only the published settings to the stream.
    source.WriteToComponentStream(&stream);

    TTableCriteria target;
    target.AddCondition(nullptr, target.Name(), fokEqual, "x");
    TChangeCounter changes(target);
    stream.Seek(0, soBeginning);
    target.ReadFromComponentStream(&stream);
    // One notice for the settings read in, while the existing condition stays.
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE((target.GetOptions() == TqzFilterCriteriaOptions{fcoCaseInsensitive, fcoSoftNull}));
    EXPECT_EQ(target.GetPercentWildcard(), '*');
    EXPECT_EQ(target.GetUnderscoreWildcard(), '?');
    EXPECT_EQ(target.GetMaxValueListCount(), 5);
    EXPECT_EQ(target.GetFilterText(), "(Name = 'x')"); // the tree is no published property
}

namespace {

// Criteria that carry their tree in their component stream, as the data controller's filter does
// (a binary property after the published settings).
class TStoredCriteria : public TTableCriteria {
    KOV_CLASS(TStoredCriteria, TTableCriteria)
public:
    // Adds the tree as a binary property "Criteria" after the base class's settings. ReadData and
    // WriteData carry it, and the last argument stores it only when the criteria are not empty.
    void DefineProperties(TFiler* filer) override {
        TTableCriteria::DefineProperties(filer);
        filer->DefineBinaryProperty(
            "Criteria", [this](TStream* stream) { ReadData(stream); }, [this](TStream* stream) { WriteData(stream); },
            !IsEmpty());
    }
};

// What a filter shows and does: the records it accepts (Null, "", "a" in Name), its texts and its
// binary image.
struct TFilterOutcome {
    std::vector<bool> Accepted;
    String Caption;
    String Text;
    std::string Image;
    // The defaulted equality compares all four members, so the image must match byte for byte as
    // well.
    bool operator==(const TFilterOutcome&) const = default;
};

// Clears Rows first so rows from earlier calls do not build up. It then tests the same three Name
// values each time.
TFilterOutcome OutcomeOf(TTableCriteria& criteria) {
    TFilterOutcome outcome;
    criteria.Rows.clear();
    for (const Variant& value : {Null(), Variant(""), Variant("a")})
        outcome.Accepted.push_back(criteria.FilterRecord(criteria.AddRow(criteria.Name(), value)));
    outcome.Caption = criteria.GetFilterCaption();
    outcome.Text = criteria.GetFilterText();
    outcome.Image = ImageOf(criteria);
    return outcome;
}

// Lets gtest print an outcome on failure: acceptance as T and F letters, both texts, and the image
// size only.
std::ostream& operator<<(std::ostream& os, const TFilterOutcome& o) {
    os << "{";
    for (bool a : o.Accepted)
        os << (a ? "T" : "F");
    return os << " \"" << o.Caption << "\" \"" << o.Text << "\" image of " << o.Image.size() << " bytes}";
}

} // namespace

// Whether a condition on an empty string is a null test follows fcoSoftNull at every moment: the
// same condition made before or after the options change, and its stored copy read back, accept
// the same records and show the same texts and image.
TEST(qzFilterCriteriaTest, ConditionsFollowTheNullOptionsWhenTheyChange) {
    struct TCase {
        TqzFilterCriteriaOptions Options;
        TqzFilterOperatorKind Kind;
        std::vector<bool> Accepted; // records Null, "", "a" under Options
    };
    const std::vector<TCase> cases = {
        {{fcoSoftNull}, fokEqual, {true, true, false}},
        {{fcoSoftNull}, fokNotEqual, {false, false, true}},
        {{fcoSoftNull}, fokLike, {true, true, false}},
        {{fcoSoftNull, fcoShowOperatorDescription}, fokNotLike, {false, false, true}},
        {{}, fokEqual, {false, true, false}},
        {{fcoShowOperatorDescription}, fokNotEqual, {true, false, true}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(i);
        // The other way round from the case: a soft-null case starts without it, and back.
        TqzFilterCriteriaOptions first = c.Options;
        if (first.Contains(fcoSoftNull))
            first.Exclude(fcoSoftNull);
        else
            first.Include(fcoSoftNull);

        TStoredCriteria before;
        before.SetOptions(c.Options);
        before.AddCondition(nullptr, before.Name(), c.Kind, "");
        // before is built directly under the case's options. Its outcome is the reference the
        // other two criteria must match.
        const TFilterOutcome expected = OutcomeOf(before);
        EXPECT_EQ(expected.Accepted, c.Accepted);

        TStoredCriteria after;
        after.SetOptions(first);
        after.AddCondition(nullptr, after.Name(), c.Kind, "");
        TChangeCounter changes(after);
        after.SetOptions(c.Options);
        // The switch of options sends exactly one notice.
        EXPECT_EQ(changes.Count, 1);
        EXPECT_EQ(OutcomeOf(after), expected);

        TMemoryStream stream;
        after.WriteToComponentStream(&stream);
        stream.Seek(0, soBeginning);
        TStoredCriteria stored;
        // stored is read from after's component stream. Through DefineProperties that stream
        // carries the tree as well as the options.
        stored.ReadFromComponentStream(&stream);
        EXPECT_TRUE(stored.GetOptions() == c.Options);
        EXPECT_EQ(OutcomeOf(stored), expected);
    }
}

// ---- Binary image --------------------------------------------------------------------------------

TEST(qzFilterImageTest, ExactBytesAndRoundTrips) {
    struct TCase {
        const char* Name;
        void (*Build)(TTableCriteria&);
        String Bytes;
        const char* Text;
    };
    const std::vector<TCase> cases = {
        {"empty", [](TTableCriteria&) {}, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}), ""},
        {"Name = 'x'", [](TTableCriteria& c) { c.AddCondition(nullptr, c.Name(), fokEqual, "x", "x"); },
         Bytes({0xFF,         0xFF, 0xFF, 0xFF, 0, 1,   0, 0, 0, /*condition*/ 0,
                /*equal*/ 0,  1,    0,    0,    0, 'x', 2, 0, 0, 0,
                /*string*/ 6, 1,    'x'}),
         "(Name = 'x')"},
        {"nested list",
         [](TTableCriteria& c) {
             c.GetRoot()->SetBoolOperatorKind(fboOr);
             c.GetRoot()->AddList(fboNotAnd)->AddCondition(c.ID(), fokGreater, 1, "1");
         },
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 1,   0, 0, 0, /*list*/ 1, 2,          1, 0, 0, 0, /*condition*/ 0,
                4,    1,    0,    0,    0, '1', 0, 0, 0, 0,          /*int8*/ 2, 1}),
         "(NOT ((ID > 1)))"},
        {"between",
         [](TTableCriteria& c) {
             c.AddCondition(nullptr, c.Price(), fokBetween, Array({1, 5}), "1;5");
         },
         Bytes({0xFF,
                0xFF,
                0xFF,
                0xFF,
                0,
                1,
                0,
                0,
                0,
                0,
                8,
                3,
                0,
                0,
                0,
                '1',
                ';',
                '5',
                1,
                0,
                0,
                0,
                /*list of 2*/ 1,
                2,
                2,
                2,
                1,
                2,
                5}),
         "(Price BETWEEN 1 AND 5)"},
        {"UTF-8 display value",
         [](TTableCriteria& c) {
             c.AddCondition(nullptr, c.Name(), fokLike, "\xE4\xB8\xAD%", "\xE4\xB8\xAD%");
         },
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 6,    4,    0,    0,  0,
                0xE4, 0xB8, 0xAD, '%',  2, 0, 0, 0, 6, 4, 0xE4, 0xB8, 0xAD, '%'}),
         "(Name LIKE '\xE4\xB8\xAD%')"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableCriteria criteria;
        c.Build(criteria);
        // Each builder must write exactly the expected bytes. Reading those bytes into a fresh
        // copy must give the same bytes and filter text back.
        EXPECT_EQ(ImageOf(criteria), c.Bytes);
        TTableCriteria copy;
        TChangeCounter changes(copy);
        ReadImage(copy, c.Bytes);
        // An empty image read into empty criteria sends no notice; any other sends one.
        EXPECT_EQ(changes.Count, copy.IsEmpty() ? 0 : 1); // reading an empty image changes nothing
        EXPECT_EQ(ImageOf(copy), c.Bytes);
        EXPECT_EQ(copy.GetFilterText(), c.Text);
    }
}

TEST(qzFilterImageTest, OlderFormHasAnAndRoot) {
    TTableCriteria criteria;
    criteria.GetRoot()->SetBoolOperatorKind(fboOr);
    // An image in the older form, read into criteria with an OR root, leaves an AND root.
    ReadImage(criteria, Bytes({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x', 2, 0, 0, 0, 6, 1, 'x'}));
    EXPECT_EQ(criteria.GetRoot()->GetBoolOperatorKind(), fboAnd);
    EXPECT_EQ(criteria.GetFilterText(), "(Name = 'x')");
}

TEST(qzFilterImageTest, ImagesTellTheBuildOrder) {
    auto build = [](TTableCriteria& c, bool nameFirst) {
        if (nameFirst) c.AddCondition(nullptr, c.Name(), fokEqual, "x");
        c.AddCondition(nullptr, c.ID(), fokLess, 3);
        if (!nameFirst) c.AddCondition(nullptr, c.Name(), fokEqual, "x");
    };
    TTableCriteria a, b, c;
    build(a, true);
    build(b, true);
    build(c, false);
    // Equal build order gives equal images, and a different order gives different images, though
    // the filter is the same.
    EXPECT_EQ(ImageOf(a), ImageOf(b));
    EXPECT_NE(ImageOf(a), ImageOf(c));
}

TEST(qzFilterImageTest, DamagedImagesRaiseReadErrors) {
    TTableCriteria source;
    source.GetRoot()->AddList(fboOr)->AddCondition(source.ID(), fokGreater, 1, "1");
    source.AddCondition(nullptr, source.Price(), fokBetween, Array({1, 5}), "1;5");
    const std::string whole = ImageOf(source);
    // Every shorter prefix of a valid image, from zero bytes up, must fail with "Stream read
    // error".
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        TTableCriteria criteria;
        criteria.AddCondition(nullptr, criteria.Name(), fokEqual, "old");
        TChangeCounter changes(criteria);
        EXPECT_EQ(ErrorOf<EReadError>([&] { ReadImage(criteria, whole.substr(0, length)); }),
                  "Stream read error");
        // One notice per failed read, and no update bracket left open afterwards.
        EXPECT_EQ(changes.Count, 1);
        EXPECT_FALSE(criteria.IsLocked());
    }

    const String nameIsX =
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x', 2, 0, 0, 0, 6, 1, 'x'});
    // Copies nameIsX and overwrites bytes from offset onward with the given values.
    auto patched = [&](std::size_t offset, std::initializer_list<int> bytes) {
        String image = nameIsX;
        for (int b : bytes)
            image[offset++] = char(b);
        return image;
    };
    const std::vector<std::pair<const char*, String>> damaged = {
        {"operator kind 200", patched(10, {200})},
        {"operator kind 24", patched(10, {24})},
        {"root count -1", patched(5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"root kind 4", patched(4, {4})},
        {"is-list byte 2", patched(9, {2})},
        {"display value longer than the image", patched(11, {0xFF, 0xFF, 0, 0})},
        {"unknown variant tag", patched(20, {0x77})},
        {"item link index without an item", patched(16, {99})},
        {"item link index -1", patched(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"nested count -1", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& [name, image] : damaged) {
        SCOPED_TRACE(name);
        TTableCriteria criteria;
        // Each damaged image raises the same read error as a truncated one.
        EXPECT_EQ(ErrorOf<EReadError>([&] { ReadImage(criteria, image); }), "Stream read error");
    }

    // What was read before the damage stays.
    String twoConditions = nameIsX;
    // The image is made to claim two conditions, with extra bytes appended for the second. The
    // first condition stays after the error.
    twoConditions[5] = 2;
    twoConditions += Bytes({0, 200});
    TTableCriteria partial;
    EXPECT_EQ(ErrorOf<EReadError>([&] { ReadImage(partial, twoConditions); }), "Stream read error");
    EXPECT_EQ(partial.GetFilterText(), "(Name = 'x')");
}

// A value its operator cannot show is damage in an image; a condition built with one in code still
// has its texts.
TEST(qzFilterImageTest, ValuesTheOperatorCannotShow) {
    // An empty variant array, used as "no value" for several operators.
    const Variant none = VarArrayOf(std::vector<Variant>{});
    struct Case {
        const char* Name;
        TqzFilterOperatorKind Kind;
        Variant Value;
        bool Damaged;
    } cases[] = {
        {"equal to an empty list", fokEqual, none, true},
        {"less than an empty list", fokLess, none, true},
        {"like an empty list", fokLike, none, true},
        {"between one value", fokBetween, Array({1}), true},
        {"not between no value", fokNotBetween, none, true},
        {"between two values", fokBetween, Array({1, 5}), false},
        {"in an empty list", fokInList, none, false},
        {"equal to a key of two columns", fokEqual, Array({1, "x"}), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // Each case runs twice, with BETWEEN and IN translation off and then on.
        for (bool translate : {false, true}) {
            TTableCriteria source;
            source.SetTranslateBetween(translate);
            source.SetTranslateIn(translate);
            source.AddCondition(nullptr, source.Price(), k.Kind, k.Value, "v");
            // Building the texts never throws, even for a value the operator cannot show.
            EXPECT_NO_THROW(source.GetFilterText());
            EXPECT_NO_THROW(source.GetFilterCaption());
            source.SetOptions({fcoShowOperatorDescription});
            EXPECT_NO_THROW(source.GetFilterCaption());

            TTableCriteria copy;
            // A damaged case fails to read back and leaves the copy empty. The others round-trip
            // to the same image.
            if (k.Damaged) {
                EXPECT_EQ(ErrorOf<EReadError>([&] { ReadImage(copy, ImageOf(source)); }), "Stream read error");
                EXPECT_TRUE(copy.IsEmpty());
            } else {
                ReadImage(copy, ImageOf(source));
                EXPECT_EQ(ImageOf(copy), ImageOf(source));
            }
        }
    }
}

TEST(qzFilterImageTest, DeeplyNestedListsStopAtTheNestingLimit) {
    String image = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0});
    // 5000 copies of the same group, appended after the header.
    for (int i = 0; i < 5000; ++i)
        image += Bytes({1, 0, 1, 0, 0, 0});
    TTableCriteria criteria;
    TChangeCounter changes(criteria);
    EXPECT_EQ(ErrorOf<EReadError>([&] { ReadImage(criteria, image); }), "Stream read error");
    // The failed read still sends one notice, and what was read before the error stays in the
    // tree.
    EXPECT_EQ(changes.Count, 1);
    int depth = 0;
    // Follows the first child down as long as items exist. Each level must be a list.
    for (TqzCustomFilterCriteriaItem* item = criteria.GetRoot()->Items(0); item != nullptr;
         item = static_cast<TqzFilterCriteriaItemList*>(item)->Items(0)) {
        ASSERT_TRUE(item->IsList());
        ++depth;
    }
    // Reading stopped at a depth of 1000 nested lists.
    EXPECT_EQ(depth, 1000);
}
