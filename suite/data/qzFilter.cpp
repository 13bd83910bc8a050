/*
 * Keeps a tree of filter conditions, renders it as filter text and tests records against it.
 * TqzFilterCriteria owns a root TqzFilterCriteriaItemList; lists hold nested lists and
 * TqzFilterCriteriaItem conditions, and each condition owns an operator object. The condition's
 * operator kind picks the operator class, and a null value turns equality and like into null
 * tests. The operator compares a record's value with the condition's value, produces the
 * expression and display text, and for date kinds keeps a computed date range. Changes go through
 * SignalChange and are batched by BeginUpdate/EndUpdate; once no lock is held, the date ranges are
 * recomputed and OnChanged fires. The tree also round-trips through a binary image
 * (WriteData/ReadData), and TqzFilterValueList keeps a sorted list of pickable values next to
 * pinned and special entries.
 */
#include "suite/data/qzFilter.h"

#include <cstring>

#include "platform/runtime/DateTime.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "suite/data/qzDataUtils.h"
#include "suite/data/qzFilterConsts.h"
#include "suite/data/qzLike.h"
#include "suite/editors/qzEdit.h"
#include "suite/foundation/qzVariants.h"

namespace {

// Lists nested deeper than this in a binary image make it a damaged one.
constexpr Integer MaxImageNesting = 1000;

// Wraps the out-parameter lookup of LocalizeFilterText so callers can use the localized caption
// inline in string expressions.
String Localized(const char* text) {
    String result;
    LocalizeFilterText(text, result);
    return result;
}

// Raised by the base implementations that a concrete criteria or condition class must replace:
// RecordValue, ItemCaption, ExpressionFieldName, ItemLinkIndex and ItemLinkAt.
[[noreturn]] void AbstractError() { throw EInvalidOperation("Abstract error"); }

// Raised by ReadData and ReadNodes for an out-of-range kind or flag byte, a negative count,
// nesting past MaxImageNesting, or a condition that fails the checks in ReadNodes.
[[noreturn]] void DamagedImage() { throw EReadError("Stream read error"); }

// Runs action between BeginUpdate and EndUpdate; the lock ends (and notifies) also on failure.
template <class F> void Locked(TqzFilterCriteria* criteria, F action) {
    criteria->BeginUpdate();
    try {
        action();
    } catch (...) {
        // The lock must be released before rethrowing; otherwise FLockCount stays raised and
        // ApplyChanges never fires a notification again.
        criteria->EndUpdate();
        throw;
    }
    criteria->EndUpdate();
}

// The elements of a one-dimensional array; a value that is no array stands for itself.
std::vector<Variant> ElementsOf(const Variant& value) {
    std::vector<Variant> result;
    if (!VarIsArray(value)) {
        result.push_back(value);
        return result;
    }
    // Walks dimension 1 inclusively from its low to its high bound: bounds 0..2 give three
    // elements, and an empty array (high bound below low) gives none.
    for (Integer i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i)
        result.push_back(VarArrayGet(value, {i}));
    return result;
}

// A list without children, or whose only child is such a list.
bool HoldsNoCondition(TqzFilterCriteriaItemList* list) {
    // Descends while the list has exactly one child that is itself a list. A list holding one list
    // that is empty yields true, and a list holding a single condition stops at count 1 and yields
    // false.
    while (list->Count() == 1 && list->Items(0)->IsList())
        list = static_cast<TqzFilterCriteriaItemList*>(list->Items(0));
    return list->Count() == 0;
}

// Whether an operator of that kind takes the value: a list is no value of a comparison when it is
// empty (an in-list may be), and a range needs both its ends.
bool ValueFitsOperator(TqzFilterOperatorKind kind, const Variant& value) {
    if (!VarIsArray(value)) return true;
    // Counts the elements from the bounds, so an empty array with bounds 0..-1 gives 0.
    const Integer count = VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1;
    if (kind == fokInList || kind == fokNotInList) return true;
    // For example, a one-element array given to a between operator fails, an empty array given to
    // equal fails, and an empty array given to an in-list passes.
    if (kind == fokBetween || kind == fokNotBetween) return count >= 2;
    return count > 0;
}

// Parts of a display value or a field-name list, split at ";" and trimmed.
std::vector<String> SplitParts(const String& text) {
    std::vector<String> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        // Each piece is trimmed, and a trailing separator leaves an empty last part: "a; b;" gives
        // "a", "b" and "". Empty text gives one empty part.
        parts.push_back(Trim(text.substr(start, end == String::npos ? String::npos : end - start)));
        if (end == String::npos) break;
        start = end + 1;
    }
    return parts;
}

String Join(const std::vector<String>& parts, const String& separator) {
    String result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

// Doubles each embedded single quote and wraps the text in quotes, so it's becomes 'it''s'.
String QuotedText(const String& text) {
    String result = "'";
    for (char c : text) {
        if (c == '\'') result += '\'';
        result += c;
    }
    result += '\'';
    return result;
}

// The constructor runs during static initialization through kFilterTypes. It registers the option
// names, the option-set type name and the wrapper class, so runtime type information can name
// them.
struct TFilterTypes {
    TFilterTypes() {
        RegisterEnum<TqzFilterCriteriaOption>("TqzFilterCriteriaOption",
                                              {"fcoCaseInsensitive", "fcoShowOperatorDescription",
                                               "fcoSoftNull", "fcoSoftCompare", "fcoIgnoreNull"});
        RegisterTypeName<TqzFilterCriteriaOptions>("TqzFilterCriteriaOptions");
        RegisterClass(TFilterWrapper::StaticClass());
    }
};
const TFilterTypes kFilterTypes;

} // namespace

// Published properties for component streaming. The wildcard defaults here match the values
// RestoreDefaults sets.
KOV_PUBLISHED(TqzFilterCriteria) {
    Property("MaxValueListCount", &TqzFilterCriteria::GetMaxValueListCount,
             &TqzFilterCriteria::SetMaxValueListCount)
        .Default(0);
    Property("Options", &TqzFilterCriteria::GetOptions, &TqzFilterCriteria::SetOptions)
        .Default(TqzFilterCriteriaOptions());
    Property("PercentWildcard", &TqzFilterCriteria::GetPercentWildcard,
             &TqzFilterCriteria::SetPercentWildcard)
        .Default('%');
    Property("UnderscoreWildcard", &TqzFilterCriteria::GetUnderscoreWildcard,
             &TqzFilterCriteria::SetUnderscoreWildcard)
        .Default('_');
    Property("OnChanged", &TqzFilterCriteria::OnChanged);
}

// Exposes a criteria object as the Filter property of a component, which lets
// ReadFromComponentStream and WriteToComponentStream stream it as the root component's content.
KOV_PUBLISHED(TFilterWrapper) { Property("Filter", &TFilterWrapper::GetFilter, &TFilterWrapper::SetFilter); }

String FilterDisplayValueText(const Variant& value) {
    // Null shows as the localized blank caption; every other value goes through VarToStr.
    if (VarIsNull(value)) return Localized(qzSFilterBlankCaption);
    return VarToStr(value);
}

// ---- Operators -----------------------------------------------------------------------------------

TqzFilterCriteria* TqzFilterOperator::Criteria() const { return FCondition->Criteria(); }

// Uses the condition's expression field name, which a concrete condition class must supply because
// the base raises AbstractError.
String TqzFilterOperator::FieldName() const { return FCondition->ExpressionFieldName(); }

// By default an operator's expression is just its value text; operators that need a compound
// expression override this.
String TqzFilterOperator::ExpressionText(const Variant& value) { return ValueText(value); }

// An operator-specific list rendering (ListValueText) wins first. Arrays it does not handle become
// their elements' value texts in parentheses, and scalars are formatted by type: Null gives NULL,
// a date gives 'DateText', a string is quoted with doubled quotes, and a boolean goes through
// BooleanText.
String TqzFilterOperator::ValueText(const Variant& value) {
    String text;
    if (ListValueText(value, text)) return text;
    TqzFilterCriteria* criteria = Criteria();
    if (VarIsArray(value)) {
        // A list this operator does not show as its own: its elements in parentheses.
        std::vector<String> elements;
        for (const Variant& element : ElementsOf(value))
            elements.push_back(ValueText(element));
        return "(" + Join(elements, ", ") + ")";
    }
    if (VarIsNull(value))
        text = "NULL";
    else if (IsVariantDate(value))
        text = "'" + criteria->DateText(value) + "'";
    else if (VarIsStr(value))
        text = QuotedText(VarToStr(value));
    else if (VarType(value) == varBoolean)
        text = criteria->BooleanText(value);
    else
        text = VarToStr(value);
    // The criteria hook runs last, so it sees and may rewrite the already formatted text of this
    // single value.
    criteria->FormatValueText(FCondition, value, text);
    return text;
}

// Default leaves the stored display value unchanged; operators override it to reshape the text
// shown to users.
void TqzFilterOperator::PrepareDisplayValue(String&) {}

// Returning false means the operator has no list rendering of its own, so ValueText falls back to
// its generic forms.
bool TqzFilterOperator::ListValueText(const Variant&, String&) { return false; }

// Values are compared in the suite's ordering (Null first, arrays element by element), but a
// pair the variant rules cannot compare raises the variant error, which the criteria turn into a
// failed condition under fcoSoftCompare.

// Equal, NotEqual, Null, NotNull

String TqzFilterEqualOperator::ExpressionText(const Variant& value) {
    // A multi-part value pairs its elements with the ";"-separated field names by position. With
    // field names "A;B" and value [1, 'x'] the result is "(A = 1) AND (B = 'x')". Elements or
    // names beyond the shorter list are dropped.
    if (!VarIsArray(value)) return TqzFilterOperator::ExpressionText(value);
    const std::vector<String> names = SplitParts(FieldName());
    const std::vector<Variant> elements = ElementsOf(value);
    std::vector<String> pairs;
    for (std::size_t i = 0; i < elements.size() && i < names.size(); ++i)
        pairs.push_back("(" + names[i] + " = " + ValueText(elements[i]) + ")");
    return Join(pairs, " AND ");
}

bool TqzFilterEqualOperator::Matches(const Variant& recordValue, const Variant& value) {
    // A comparison the variant rules cannot make raises EVariantError here, and EvaluateCondition
    // turns that into false under fcoSoftCompare.
    return CompareVariantValuesOrRaise(recordValue, value) == 0;
}

String TqzFilterEqualOperator::Description() { return Localized(qzSFilterOperatorEqual); }

// Only a multi-part key needs the expression form, because its text must name each field; a scalar
// uses the plain "field symbol value" text.
bool TqzFilterEqualOperator::UsesExpression() { return VarIsArray(GetCondition()->GetValue()); }

String TqzFilterNotEqualOperator::ExpressionText(const Variant& value) {
    return "NOT (" + TqzFilterEqualOperator::ExpressionText(value) + ")";
}

bool TqzFilterNotEqualOperator::Matches(const Variant& recordValue, const Variant& value) {
    return !TqzFilterEqualOperator::Matches(recordValue, value);
}

String TqzFilterNotEqualOperator::Description() { return Localized(qzSFilterOperatorNotEqual); }

void TqzFilterNullOperator::PrepareDisplayValue(String& text) {
    // With operator descriptions shown, the description already states the null test, so the value
    // text is dropped from the display.
    if (Criteria()->GetOptions().Contains(fcoShowOperatorDescription)) text.clear();
}

bool TqzFilterNullOperator::Matches(const Variant& recordValue, const Variant&) {
    // Defers to the condition, so under fcoSoftNull a blank value also counts as null.
    return GetCondition()->ValueIsNull(recordValue);
}

String TqzFilterNullOperator::Description() { return Localized(qzSFilterOperatorNull); }

bool TqzFilterNotNullOperator::Matches(const Variant& recordValue, const Variant& value) {
    return !TqzFilterNullOperator::Matches(recordValue, value);
}

String TqzFilterNotNullOperator::Description() { return Localized(qzSFilterOperatorNotNull); }

// Relations

bool TqzFilterLessOperator::Matches(const Variant& recordValue, const Variant& value) {
    return CompareVariantValuesOrRaise(recordValue, value) < 0;
}

String TqzFilterLessOperator::Description() { return Localized(qzSFilterOperatorLess); }

bool TqzFilterLessEqualOperator::Matches(const Variant& recordValue, const Variant& value) {
    // The comparison result is an integer, so "< 1" accepts exactly the results that are zero or
    // negative.
    return CompareVariantValuesOrRaise(recordValue, value) < 1;
}

String TqzFilterLessEqualOperator::Description() { return Localized(qzSFilterOperatorLessEqual); }

bool TqzFilterGreaterOperator::Matches(const Variant& recordValue, const Variant& value) {
    return CompareVariantValuesOrRaise(recordValue, value) > 0;
}

String TqzFilterGreaterOperator::Description() { return Localized(qzSFilterOperatorGreater); }

bool TqzFilterGreaterEqualOperator::Matches(const Variant& recordValue, const Variant& value) {
    return CompareVariantValuesOrRaise(recordValue, value) >= 0;
}

String TqzFilterGreaterEqualOperator::Description() { return Localized(qzSFilterOperatorGreaterEqual); }

// Like, NotLike

Integer TqzFilterLikeOperator::PatternForm() {
    const Variant& value = GetCondition()->GetValue();
    if (VarIsArray(value)) return 0; // no pattern: the plain description
    String pattern = VarToStr(value);
    return StripEdgeWildcards(pattern, Criteria()->GetPercentWildcard());
}

void TqzFilterLikeOperator::PrepareDisplayValue(String& text) {
    TqzFilterCriteria* criteria = Criteria();
    // When a description such as begins-with is shown, the edge wildcards it stands for are
    // removed from the displayed text only.
    if (criteria->GetOptions().Contains(fcoShowOperatorDescription))
        StripEdgeWildcards(text, criteria->GetPercentWildcard());
}

bool TqzFilterLikeOperator::Matches(const Variant& recordValue, const Variant& value) {
    TqzFilterCriteria* criteria = Criteria();
    // Both sides are turned into strings. EvaluateCondition has already passed them through
    // PrepareValue, so under fcoCaseInsensitive both are upper-cased.
    return LikeMatch(VarToStr(recordValue), VarToStr(value), criteria->GetPercentWildcard(),
                     criteria->GetUnderscoreWildcard());
}

String TqzFilterLikeOperator::Description() {
    switch (PatternForm()) {
    case 1:
        return Localized(qzSFilterOperatorBeginsWith);
    case 2:
        return Localized(qzSFilterOperatorEndsWith);
    case 3:
        return Localized(qzSFilterOperatorContains);
    default:
        return Localized(qzSFilterOperatorLike);
    }
}

bool TqzFilterNotLikeOperator::Matches(const Variant& recordValue, const Variant& value) {
    return !TqzFilterLikeOperator::Matches(recordValue, value);
}

String TqzFilterNotLikeOperator::Description() {
    switch (PatternForm()) {
    case 1:
        return Localized(qzSFilterOperatorNotBeginsWith);
    case 2:
        return Localized(qzSFilterOperatorNotEndsWith);
    case 3:
        return Localized(qzSFilterOperatorNotContains);
    default:
        return Localized(qzSFilterOperatorNotLike);
    }
}

// Between, NotBetween

String TqzFilterBetweenOperator::ExpressionText(const Variant& value) {
    // For ends [1, 5] and field F the result is "(F >= 1) AND (F <= 5)". A scalar or a list with
    // fewer than two elements falls back to the plain value text.
    const std::vector<Variant> ends = ElementsOf(value);
    if (!VarIsArray(value) || ends.size() < 2) return TqzFilterOperator::ExpressionText(value);
    const String field = FieldName();
    return "(" + field + " >= " + ValueText(ends[0]) + ") AND (" + field + " <= " + ValueText(ends[1]) + ")";
}

void TqzFilterBetweenOperator::PrepareDisplayValue(String& text) {
    // Display text "1; 5" becomes "1 <and caption> 5". Any other number of parts leaves the text
    // untouched.
    const std::vector<String> parts = SplitParts(text);
    if (parts.size() == 2) text = parts[0] + " " + Localized(qzSFilterAndCaption) + " " + parts[1];
}

bool TqzFilterBetweenOperator::ListValueText(const Variant& value, String& text) {
    const std::vector<Variant> ends = ElementsOf(value);
    if (!VarIsArray(value) || ends.size() < 2) return false;
    // Gives the non-display value text "1 AND 5" for ends [1, 5], which ValueText uses instead of
    // the parenthesized list form.
    text = ValueText(ends[0]) + " AND " + ValueText(ends[1]);
    return true;
}

bool TqzFilterBetweenOperator::Matches(const Variant& recordValue, const Variant& value) {
    // Both ends are inclusive: the low end must not exceed the record value, and the record value
    // must not exceed the high end. Elements are read at indexes 0 and 1.
    return CompareVariantValuesOrRaise(VarArrayGet(value, {0}), recordValue) <= 0 &&
           CompareVariantValuesOrRaise(recordValue, VarArrayGet(value, {1})) <= 0;
}

String TqzFilterBetweenOperator::Description() { return Localized(qzSFilterOperatorBetween); }

// Whether between is written as a pair of comparisons follows the criteria's TranslateBetween
// setting.
bool TqzFilterBetweenOperator::UsesExpression() { return Criteria()->GetTranslateBetween(); }

String TqzFilterNotBetweenOperator::ExpressionText(const Variant& value) {
    return "NOT (" + TqzFilterBetweenOperator::ExpressionText(value) + ")";
}

bool TqzFilterNotBetweenOperator::Matches(const Variant& recordValue, const Variant& value) {
    return !TqzFilterBetweenOperator::Matches(recordValue, value);
}

String TqzFilterNotBetweenOperator::Description() { return Localized(qzSFilterOperatorNotBetween); }

// InList, NotInList

String TqzFilterInListOperator::ExpressionText(const Variant& value) {
    // Each element becomes an equality term joined by OR: [1, 2] gives "(F = 1) OR (F = 2)". A
    // scalar gives one term, and an empty array gives empty text.
    const String field = FieldName();
    std::vector<String> terms;
    for (const Variant& element : ElementsOf(value))
        terms.push_back("(" + field + " = " + ValueText(element) + ")");
    return Join(terms, " OR ");
}

void TqzFilterInListOperator::PrepareDisplayValue(String& text) {
    // Empty text stays empty, so no bare "()" is shown. Otherwise "a; b" becomes "(a, b)".
    if (text.empty()) return;
    text = "(" + Join(SplitParts(text), ", ") + ")";
}

bool TqzFilterInListOperator::ListValueText(const Variant& value, String& text) {
    // Only arrays are rendered here, as "(1, 2)". A scalar falls back to ValueText's scalar
    // formatting.
    if (!VarIsArray(value)) return false;
    std::vector<String> elements;
    for (const Variant& element : ElementsOf(value))
        elements.push_back(ValueText(element));
    text = "(" + Join(elements, ", ") + ")";
    return true;
}

bool TqzFilterInListOperator::Matches(const Variant& recordValue, const Variant& value) {
    // Uses variant equality per element rather than CompareVariantValuesOrRaise. A scalar value is
    // a list of one.
    for (const Variant& element : ElementsOf(value))
        if (recordValue == element) return true;
    return false;
}

String TqzFilterInListOperator::Description() { return Localized(qzSFilterOperatorInList); }

// Whether an in-list is written as OR-ed equalities follows the criteria's TranslateIn setting.
bool TqzFilterInListOperator::UsesExpression() { return Criteria()->GetTranslateIn(); }

String TqzFilterNotInListOperator::ExpressionText(const Variant& value) {
    return "NOT (" + TqzFilterInListOperator::ExpressionText(value) + ")";
}

bool TqzFilterNotInListOperator::Matches(const Variant& recordValue, const Variant& value) {
    return !TqzFilterInListOperator::Matches(recordValue, value);
}

String TqzFilterNotInListOperator::Description() { return Localized(qzSFilterOperatorNotInList); }

// Date ranges

String TqzFilterDateOperator::ExpressionText(const Variant&) {
    const String field = FieldName();
    return "(" + field + " >= " + ValueText(VarFromDateTime(FRangeStart)) + ") AND (" + field + " < " +
           ValueText(VarFromDateTime(FRangeEnd)) + ")";
}

// The description names the period, so no value text is displayed.
void TqzFilterDateOperator::PrepareDisplayValue(String& text) { text.clear(); }

// RefreshOperators calls this on each applied change, so the range reflects the date at which the
// criteria last changed, not the time of evaluation. Weeks start at StartOfWeekOf(today), and
// every range ends where the next period begins.
void TqzFilterDateOperator::UpdateRange() {
    const TDateTime today = Date();
    const TDateTime weekStart = StartOfWeekOf(today);
    Word year = 0, month = 0, day = 0;
    DecodeDate(today, year, month, day);
    // The first day of the month `shift` months from this one.
    auto monthStart = [year, month](Integer shift) {
        // Months are counted from a year*12 index, so carries cross years. In month 12 with shift
        // 1 the index is year*12 + 12, which decodes to January 1 of the following year. In month
        // 1 with shift -1 it decodes to December 1 of the previous year.
        Integer index = Integer(year) * 12 + (Integer(month) - 1) + shift;
        return EncodeDate(Word(index / 12), Word(index % 12 + 1), 1);
    };
    auto yearStart = [year](Integer shift) { return EncodeDate(Word(Integer(year) + shift), 1, 1); };
    switch (DateKind()) {
    case fokYesterday:
        FRangeStart = today - 1;
        FRangeEnd = today;
        break;
    case fokToday:
        FRangeStart = today;
        FRangeEnd = today + 1;
        break;
    case fokTomorrow:
        FRangeStart = today + 1;
        FRangeEnd = today + 2;
        break;
    case fokLastWeek:
        FRangeStart = weekStart - 7;
        FRangeEnd = weekStart;
        break;
    case fokThisWeek:
        FRangeStart = weekStart;
        FRangeEnd = weekStart + 7;
        break;
    case fokNextWeek:
        FRangeStart = weekStart + 7;
        FRangeEnd = weekStart + 14;
        break;
    case fokLastMonth:
        FRangeStart = monthStart(-1);
        FRangeEnd = monthStart(0);
        break;
    case fokThisMonth:
        FRangeStart = monthStart(0);
        FRangeEnd = monthStart(1);
        break;
    case fokNextMonth:
        FRangeStart = monthStart(1);
        FRangeEnd = monthStart(2);
        break;
    case fokLastYear:
        FRangeStart = yearStart(-1);
        FRangeEnd = yearStart(0);
        break;
    case fokThisYear:
        FRangeStart = yearStart(0);
        FRangeEnd = yearStart(1);
        break;
    case fokNextYear:
        FRangeStart = yearStart(1);
        FRangeEnd = yearStart(2);
        break;
    // Kinds not listed leave the range as it was.
    default:
        break;
    }
}

bool TqzFilterDateOperator::Matches(const Variant& recordValue, const Variant&) {
    // A record value that counts as null never falls in a date range.
    if (GetCondition()->ValueIsNull(recordValue)) return false;
    // The start is inclusive and the end exclusive, matching the >= and < of ExpressionText.
    return VarFromDateTime(FRangeStart) <= recordValue && recordValue < VarFromDateTime(FRangeEnd);
}

String TqzFilterDateOperator::Description() {
    // Indexed by DateKind() - fokYesterday, so the entries must stay in the order of the date
    // kinds in the operator enumeration, the same order the class table below uses.
    static const char* const* const texts[] = {
        &qzSFilterOperatorYesterday, &qzSFilterOperatorToday,     &qzSFilterOperatorTomorrow,
        &qzSFilterOperatorLastWeek,  &qzSFilterOperatorLastMonth, &qzSFilterOperatorLastYear,
        &qzSFilterOperatorThisWeek,  &qzSFilterOperatorThisMonth, &qzSFilterOperatorThisYear,
        &qzSFilterOperatorNextWeek,  &qzSFilterOperatorNextMonth, &qzSFilterOperatorNextYear};
    return Localized(*texts[DateKind() - fokYesterday]);
}

TqzFilterOperatorClass FilterOperatorClassAt(Integer index) {
    // Indexed by operator kind (OperatorClass passes FOperatorKind directly). The null and
    // not-null classes sit at the indexes named by qzFilterNullOperatorIndex and
    // qzFilterNotNullOperatorIndex.
    static const TqzFilterOperatorClass classes[qzFilterOperatorClassCount] = {
        FilterOperatorClass<TqzFilterEqualOperator>(),
        FilterOperatorClass<TqzFilterNotEqualOperator>(),
        FilterOperatorClass<TqzFilterLessOperator>(),
        FilterOperatorClass<TqzFilterLessEqualOperator>(),
        FilterOperatorClass<TqzFilterGreaterOperator>(),
        FilterOperatorClass<TqzFilterGreaterEqualOperator>(),
        FilterOperatorClass<TqzFilterLikeOperator>(),
        FilterOperatorClass<TqzFilterNotLikeOperator>(),
        FilterOperatorClass<TqzFilterBetweenOperator>(),
        FilterOperatorClass<TqzFilterNotBetweenOperator>(),
        FilterOperatorClass<TqzFilterInListOperator>(),
        FilterOperatorClass<TqzFilterNotInListOperator>(),
        FilterOperatorClass<TqzFilterYesterdayOperator>(),
        FilterOperatorClass<TqzFilterTodayOperator>(),
        FilterOperatorClass<TqzFilterTomorrowOperator>(),
        FilterOperatorClass<TqzFilterLastWeekOperator>(),
        FilterOperatorClass<TqzFilterLastMonthOperator>(),
        FilterOperatorClass<TqzFilterLastYearOperator>(),
        FilterOperatorClass<TqzFilterThisWeekOperator>(),
        FilterOperatorClass<TqzFilterThisMonthOperator>(),
        FilterOperatorClass<TqzFilterThisYearOperator>(),
        FilterOperatorClass<TqzFilterNextWeekOperator>(),
        FilterOperatorClass<TqzFilterNextMonthOperator>(),
        FilterOperatorClass<TqzFilterNextYearOperator>(),
        FilterOperatorClass<TqzFilterNullOperator>(),
        FilterOperatorClass<TqzFilterNotNullOperator>()};
    // An index outside the table raises ERangeError instead of reading past the array.
    if (index < 0 || index >= qzFilterOperatorClassCount) throw ERangeError("Range check error");
    return classes[index];
}

// ---- Criteria items ------------------------------------------------------------------------------

TqzCustomFilterCriteriaItem::~TqzCustomFilterCriteriaItem() {
    // Detaching from the parent removes this item from the parent's FItems, so the parent holds no
    // pointer to a deleted item. The removal also signals a change.
    if (FParent != nullptr) FParent->RemoveChild(this);
}

void TqzCustomFilterCriteriaItem::NotifyChange() {
    // A detached item has no criteria and therefore signals nothing.
    if (TqzFilterCriteria* criteria = Criteria()) criteria->SignalChange();
}

TqzFilterCriteria* TqzCustomFilterCriteriaItem::Criteria() const {
    // Non-root items reach the criteria by walking up their parents; only the root list stores it
    // directly.
    return FParent != nullptr ? FParent->Criteria() : nullptr;
}

// Every node image starts with this list flag, which ReadNodes reads back as a byte that must be 0
// or 1.
void TqzCustomFilterCriteriaItem::WriteData(TStream* stream) { StreamWriteBoolean(stream, IsList()); }

TqzFilterCriteriaItemList::TqzFilterCriteriaItemList(TqzFilterCriteriaItemList* parent,
                                                     TqzFilterCriteria* criteria,
                                                     TqzFilterBoolOperatorKind kind)
    : TqzCustomFilterCriteriaItem(parent), FBoolOperatorKind(kind), FCriteria(criteria) {}

TqzFilterCriteriaItemList::~TqzFilterCriteriaItemList() {
    // Deleting the last child runs its destructor, which calls RemoveChild and erases it from
    // FItems; that is what shrinks the vector and ends the loop.
    while (!FItems.empty())
        delete FItems.back();
}

TqzFilterCriteria* TqzFilterCriteriaItemList::Criteria() const {
    return FCriteria != nullptr ? FCriteria : TqzCustomFilterCriteriaItem::Criteria();
}

void TqzFilterCriteriaItemList::WriteData(TStream* stream) {
    TqzCustomFilterCriteriaItem::WriteData(stream);
    // A nested list's image is the flag, its bool-operator kind byte, its child count and then
    // each child's image in order. The root is written separately by TqzFilterCriteria::WriteData.
    StreamWriteByte(stream, Byte(FBoolOperatorKind));
    StreamWriteInteger(stream, Count());
    for (TqzCustomFilterCriteriaItem* item : FItems)
        item->WriteData(stream);
}

void TqzFilterCriteriaItemList::RemoveChild(TqzCustomFilterCriteriaItem* item) {
    const Integer index = IndexOf(item);
    // An item not in this list is ignored, so removing twice does nothing.
    if (index < 0) return;
    FItems.erase(FItems.begin() + index);
    item->FParent = nullptr;
    NotifyChange();
}

TqzFilterCriteriaItemList* TqzFilterCriteriaItemList::AddList(TqzFilterBoolOperatorKind kind) {
    // The new list already names this as its parent, so AddItem skips the move from another parent
    // and just appends it.
    auto* list = new TqzFilterCriteriaItemList(this, nullptr, kind);
    AddItem(list);
    return list;
}

TqzFilterCriteriaItem* TqzFilterCriteriaItemList::AddCondition(TObject* itemLink,
                                                               TqzFilterOperatorKind operatorKind,
                                                               const Variant& value,
                                                               const String& displayValue) {
    // Creation goes through the criteria so ConditionClass and the update lock apply. The list
    // must therefore be attached to a criteria.
    return Criteria()->AddCondition(this, itemLink, operatorKind, value, displayValue);
}

void TqzFilterCriteriaItemList::ClearItems() {
    TqzFilterCriteria* criteria = Criteria();
    // A list outside any criteria deletes its children without signalling.
    if (criteria == nullptr) {
        while (!FItems.empty())
            delete FItems.back();
        return;
    }
    // Inside a criteria, the deletions run under one lock, so only a single change is applied when
    // the lock ends.
    Locked(criteria, [this] {
        while (!FItems.empty())
            delete FItems.back();
    });
}

TqzCustomFilterCriteriaItem* TqzFilterCriteriaItemList::Items(Integer index) const {
    // An out-of-range index gives nullptr rather than an exception; callers loop over Count() to
    // stay in range.
    if (index < 0 || index >= Count()) return nullptr;
    return FItems[std::size_t(index)];
}

Integer TqzFilterCriteriaItemList::IndexOf(const TqzCustomFilterCriteriaItem* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item) return Integer(i);
    return -1;
}

void TqzFilterCriteriaItemList::SetBoolOperatorKind(TqzFilterBoolOperatorKind value) {
    if (value == FBoolOperatorKind) return;
    FBoolOperatorKind = value;
    NotifyChange();
}

void TqzFilterCriteriaItemList::AddItem(TqzCustomFilterCriteriaItem* item) {
    // An item owned by another list is first removed there, which makes this a move.
    if (item->FParent != nullptr && item->FParent != this) item->FParent->RemoveChild(item);
    // An item already in this list is not added twice and no change is signalled.
    if (IndexOf(item) >= 0) return;
    FItems.push_back(item);
    item->FParent = this;
    NotifyChange();
}

TqzFilterCriteriaItem::TqzFilterCriteriaItem(TqzFilterCriteriaItemList* parent, const String& displayValue,
                                             const Variant& value, TqzFilterOperatorKind operatorKind,
                                             TObject* itemLink)
    : TqzCustomFilterCriteriaItem(parent), FDisplayValue(displayValue), FItemLink(itemLink),
      FOperatorKind(operatorKind), FValue(value) {}

TqzFilterCriteriaItem::~TqzFilterCriteriaItem() = default;

void TqzFilterCriteriaItem::AfterConstruction() {
    // Picks the operator class for the current value and options. A null test with no display text
    // shows the blank caption instead.
    RebuildOperator();
    if (FOperator->IsNullTest() && FDisplayValue.empty()) FDisplayValue = Localized(qzSFilterBlankCaption);
}

void TqzFilterCriteriaItem::WriteData(TStream* stream) {
    TqzCustomFilterCriteriaItem::WriteData(stream);
    // A condition's image is the flag, the operator kind as a byte, the display value, the
    // item-link index and the value. It stores the requested kind, not the substituted null-test
    // class, so the substitution is redone on reading.
    StreamWriteByte(stream, Byte(FOperatorKind));
    StreamWriteString(stream, FDisplayValue);
    // ItemLinkIndex is abstract in the base criteria, so only a concrete criteria can write
    // conditions.
    StreamWriteInteger(stream, Criteria()->ItemLinkIndex(FItemLink));
    StreamWriteVariant(stream, FValue);
}

Variant TqzFilterCriteriaItem::RecordValue(Integer) { AbstractError(); }

String TqzFilterCriteriaItem::DisplayValueText() {
    String text = FDisplayValue;
    // The operator reshapes a copy; FDisplayValue itself keeps the text as stored.
    FOperator->PrepareDisplayValue(text);
    return text;
}

String TqzFilterCriteriaItem::ValueTextFor(bool display) {
    // The display form uses the reshaped display value, and the expression form formats the stored
    // value.
    return display ? DisplayValueText() : FOperator->ValueText(FValue);
}

String TqzFilterCriteriaItem::ItemCaption() { AbstractError(); }

String TqzFilterCriteriaItem::ExpressionFieldName() { AbstractError(); }

TqzFilterOperatorClass TqzFilterCriteriaItem::OperatorClass() {
    // Equal and like with a value that counts as null become the null test, and not-equal and
    // not-like become the not-null test. For example, fokEqual with Null uses the class at
    // qzFilterNullOperatorIndex, while fokEqual with 5 uses the equal class.
    switch (FOperatorKind) {
    case fokEqual:
    case fokLike:
        if (ValueIsNull(FValue)) return FilterOperatorClassAt(qzFilterNullOperatorIndex);
        break;
    case fokNotEqual:
    case fokNotLike:
        if (ValueIsNull(FValue)) return FilterOperatorClassAt(qzFilterNotNullOperatorIndex);
        break;
    default:
        break;
    }
    return FilterOperatorClassAt(FOperatorKind);
}

void TqzFilterCriteriaItem::RebuildOperator() {
    // The old operator is destroyed before the new one is created.
    FOperator.reset();
    FOperator.reset(OperatorClass()->Create(this));
    // Changing the operator changes both filter text and matching, so a change is signalled.
    NotifyChange();
}

void TqzFilterCriteriaItem::FollowOptions() {
    // Only these four kinds can switch between a comparison and a null test when the null rules
    // change; the other kinds keep their operator.
    switch (FOperatorKind) {
    case fokEqual:
    case fokNotEqual:
    case fokLike:
    case fokNotLike:
        break;
    default:
        return;
    }
    // Nothing happens before AfterConstruction has built an operator, or when the class the
    // options call for is the one already in use.
    if (!FOperator || FOperator->ClassType() == OperatorClass()->ClassType) return;
    const bool wasNullTest = FOperator->IsNullTest();
    RebuildOperator();
    // The display value as the condition would have it, had it been made under these options.
    const String blank = Localized(qzSFilterBlankCaption);
    // A value that counts as null only under fcoSoftNull switches the condition to a null test
    // when the option is turned on; an empty display value then gets the blank caption. When the
    // option is turned off, the blank caption is cleared again, but only if the text is still
    // exactly that caption.
    if (FOperator->IsNullTest() && !wasNullTest && FDisplayValue.empty())
        FDisplayValue = blank;
    else if (!FOperator->IsNullTest() && wasNullTest && FDisplayValue == blank)
        FDisplayValue.clear();
}

bool TqzFilterCriteriaItem::ValueIsNull(const Variant& value) {
    TqzFilterCriteria* criteria = Criteria();
    // A detached condition falls back to the strict VarIsNull test.
    return criteria != nullptr ? criteria->ValueIsNull(value) : VarIsNull(value);
}

void TqzFilterCriteriaItem::SetDisplayValue(const String& value) {
    if (value == FDisplayValue) return;
    FDisplayValue = value;
    NotifyChange();
}

void TqzFilterCriteriaItem::SetOperatorKind(TqzFilterOperatorKind value) {
    if (value == FOperatorKind) return;
    FOperatorKind = value;
    RebuildOperator();
}

void TqzFilterCriteriaItem::SetValue(const Variant& value) {
    // A value counts as unchanged only when both type and comparison agree, so integer 1 replacing
    // double 1.0 still rebuilds the operator.
    if (VarType(value) == VarType(FValue) && CompareVariantValues(value, FValue) == 0) return;
    FValue = value;
    // A new value can change the null test and thus the operator class, so the operator is
    // rebuilt, which also signals the change.
    RebuildOperator();
}

// ---- Criteria ------------------------------------------------------------------------------------

TqzFilterCriteria::TqzFilterCriteria() : FRoot(std::make_unique<TqzFilterCriteriaItemList>(nullptr, this)) {}

TqzFilterCriteria::~TqzFilterCriteria() {
    // Set before the tree is torn down so that SignalChange, reached through each child's
    // RemoveChild, does not run ApplyChanges or OnChanged on an object being destroyed.
    FDestroying = true;
    FRoot.reset();
}

void TqzFilterCriteria::Assign(TPersistent* source) {
    // Any source that is not a filter criteria goes to the inherited Assign.
    auto* other = dynamic_cast<TqzFilterCriteria*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // All settings, items and events are copied under one lock, so listeners see a single change
    // after everything is copied.
    Locked(this, [this, other] {
        SetDateTimeFormat(other->GetDateTimeFormat());
        SetMaxValueListCount(other->GetMaxValueListCount());
        SetOptions(other->GetOptions());
        SetPercentWildcard(other->GetPercentWildcard());
        SetTranslateBetween(other->GetTranslateBetween());
        SetTranslateIn(other->GetTranslateIn());
        SetSupportedLike(other->GetSupportedLike());
        SetUnderscoreWildcard(other->GetUnderscoreWildcard());
        AssignItems(other);
        CopyEvents(other);
    });
}

void TqzFilterCriteria::ApplyChanges() {
    // Nothing happens while a lock is held; EndUpdate calls this again when the count drops.
    if (!FChanged || FLockCount > 0) return;
    // The flag is cleared before the refresh and notification, so changes made by an OnChanged
    // handler set it again and are applied again.
    FChanged = false;
    RefreshOperators();
    NotifyChanged();
}

String TqzFilterCriteria::BooleanText(const Variant& value) { return VarToStr(value); }

String TqzFilterCriteria::DateText(const Variant& value) {
    // With no format set, the date text is whatever VarToStr gives.
    if (FDateTimeFormat.empty()) return VarToStr(value);
    return FormatDateTime(FDateTimeFormat, VarToDateTime(value));
}

String TqzFilterCriteria::GetFilterTextOf(bool display) { return ListText(FRoot.get(), display); }

// Joins the children with the list's word and wraps each one in parentheses. For an AND list of
// two conditions the result is "(A = 1) AND (B = 2)". The negated kinds wrap the whole text, as in
// "NOT ((A = 1) OR (B = 2))". An empty list gives empty text, or "NOT ()" for the negated kinds.
String TqzFilterCriteria::ListText(TqzFilterCriteriaItemList* list, bool display) {
    const TqzFilterBoolOperatorKind kind = list->GetBoolOperatorKind();
    const bool isAnd = kind == fboAnd || kind == fboNotAnd;
    // Display text uses the localized captions, and filter text uses the literal keywords.
    const String word = display ? Localized(isAnd ? qzSFilterAndCaption : qzSFilterOrCaption)
                        : isAnd ? "AND"
                                : "OR";
    String text;
    for (Integer i = 0; i < list->Count(); ++i) {
        if (i > 0) text += " " + word + " ";
        TqzCustomFilterCriteriaItem* item = list->Items(i);
        if (item->IsList())
            text += "(" + ListText(static_cast<TqzFilterCriteriaItemList*>(item), display) + ")";
        else
            text += "(" + ConditionText(static_cast<TqzFilterCriteriaItem*>(item), display) + ")";
    }
    if (kind == fboNotAnd || kind == fboNotOr)
        text = (display ? Localized(qzSFilterNotCaption) : String("NOT")) + " (" + text + ")";
    return text;
}

Integer TqzFilterCriteria::ItemLinkIndex(TObject*) { AbstractError(); }

TObject* TqzFilterCriteria::ItemLinkAt(Integer) { AbstractError(); }

TqzFilterCriteriaItemClass TqzFilterCriteria::ConditionClass() {
    return FilterCriteriaItemClass<TqzFilterCriteriaItem>();
}

String TqzFilterCriteria::ConditionText(TqzFilterCriteriaItem* condition, bool display) {
    TqzFilterOperator* op = condition->GetOperator();
    // In filter text an operator that renders its own expression supplies the whole term, field
    // name included. Otherwise the term is "field operator value", and the value is omitted when
    // its text is empty.
    if (!display && op->UsesExpression()) return op->ExpressionText(condition->GetValue());
    String text = ItemText(condition, display) + " " + OperatorText(condition, display);
    const String value = ValueTextOf(condition, display);
    if (!value.empty()) text += " " + value;
    return text;
}

String TqzFilterCriteria::ItemText(TqzFilterCriteriaItem* condition, bool display) {
    return display ? condition->ItemCaption() : condition->ExpressionFieldName();
}

String TqzFilterCriteria::OperatorText(TqzFilterCriteriaItem* condition, bool display) {
    TqzFilterOperator* op = condition->GetOperator();
    // Display text shows the description when the operator always wants it or
    // fcoShowOperatorDescription is set; filter text always uses the symbol.
    if (display && (op->DescriptionAlways() || FOptions.Contains(fcoShowOperatorDescription)))
        return op->Description();
    return op->Symbol();
}

String TqzFilterCriteria::ValueTextOf(TqzFilterCriteriaItem* condition, bool display) {
    return condition->ValueTextFor(display);
}

TqzFilterValueListClass TqzFilterCriteria::ValueListClass() {
    return FilterValueListClass<TqzFilterValueList>();
}

void TqzFilterCriteria::RefreshOperators() {
    // Recomputes the date ranges of the date operators, so they follow the current date each time
    // changes are applied.
    ForEachCondition([](TqzFilterCriteriaItem* condition) {
        if (TqzFilterOperator* op = condition->GetOperator()) op->UpdateRange();
    });
}

void TqzFilterCriteria::ForEachCondition(const std::function<void(TqzFilterCriteriaItem*)>& action) {
    // Uses an explicit stack instead of recursion, so deep nesting does not consume call stack.
    // Nested lists are visited after their siblings, not in tree order.
    std::vector<TqzFilterCriteriaItemList*> pending{FRoot.get()};
    while (!pending.empty()) {
        TqzFilterCriteriaItemList* list = pending.back();
        pending.pop_back();
        for (Integer i = 0; i < list->Count(); ++i) {
            TqzCustomFilterCriteriaItem* item = list->Items(i);
            if (item->IsList())
                pending.push_back(static_cast<TqzFilterCriteriaItemList*>(item));
            else
                action(static_cast<TqzFilterCriteriaItem*>(item));
        }
    }
}

Variant TqzFilterCriteria::PrepareValue(const Variant& value) {
    // Normalizes values before they are compared: currency becomes double, and strings are
    // upper-cased under fcoCaseInsensitive. Arrays are normalized element by element.
    if (VarIsArray(value)) {
        // Lists (in, between, keys of several items) are compared element by element.
        std::vector<Variant> elements = ElementsOf(value);
        bool changed = false;
        for (Variant& element : elements) {
            Variant prepared = PrepareValue(element);
            // An element is replaced when it is itself an array, when its type changed (currency
            // to double) or when its string content changed. Under fcoCaseInsensitive, ['a'] is
            // rebuilt as ['A'], while [1, 2] is returned as it was.
            if (VarIsArray(element) || VarType(prepared) != VarType(element) ||
                (VarIsStr(element) && VarToStr(prepared) != VarToStr(element))) {
                element = std::move(prepared);
                changed = true;
            }
        }
        return changed ? VarArrayOf(elements) : value;
    }
    if (VarType(value) == varCurrency) return Variant(value.AsDouble());
    if (VarIsStr(value) && FOptions.Contains(fcoCaseInsensitive))
        return Variant(AnsiUpperCase(VarToStr(value)));
    return value;
}

void TqzFilterCriteria::NotifyChanged() { OnChanged(this); }

void TqzFilterCriteria::CopyEvents(TPersistent* source) {
    if (auto* other = dynamic_cast<TqzFilterCriteria*>(source)) OnChanged = other->OnChanged;
}

// Compares the binary images of both trees; identical bytes mean no clearing and no change
// notification.
void TqzFilterCriteria::AssignItems(TqzFilterCriteria* source) {
    TMemoryStream own;
    TMemoryStream theirs;
    WriteData(&own);
    source->WriteData(&theirs);
    if (own.GetSize() == theirs.GetSize() &&
        std::memcmp(own.GetMemory(), theirs.GetMemory(), std::size_t(own.GetSize())) == 0)
        return;
    // The source's image is re-read into this criteria. Item-link indexes written by the source's
    // ItemLinkIndex are resolved by this object's ItemLinkAt, so both must map indexes the same
    // way.
    Locked(this, [this, source] {
        ClearTree();
        TMemoryStream image;
        source->WriteData(&image);
        image.Seek(0, soBeginning);
        ReadData(&image);
    });
}

TqzFilterCriteriaItem* TqzFilterCriteria::AddCondition(TqzFilterCriteriaItemList* list, TObject* itemLink,
                                                       TqzFilterOperatorKind operatorKind,
                                                       const Variant& value, const String& displayValue) {
    TqzFilterCriteriaItem* condition = nullptr;
    Locked(this, [&] {
        // A null list means the root.
        if (list == nullptr) list = FRoot.get();
        condition = ConditionClass()->Create(list, displayValue, value, operatorKind, itemLink);
        list->AddItem(condition);
        // The operator is built only after the condition is in the list, so its null check sees
        // this criteria's options. The lock makes the add a single change.
        condition->AfterConstruction();
    });
    return condition;
}

void TqzFilterCriteria::SignalChange() {
    // Changes during destruction are ignored.
    if (FDestroying) return;
    FChanged = true;
    ApplyChanges();
}

TqzFilterCriteriaItem* TqzFilterCriteria::FindByItemLink(TObject* itemLink) {
    // Searches depth-first in tree order and returns the first condition with that link, or
    // nullptr.
    struct TSearch {
        static TqzFilterCriteriaItem* In(TqzFilterCriteriaItemList* list, TObject* link) {
            for (Integer i = 0; i < list->Count(); ++i) {
                TqzCustomFilterCriteriaItem* item = list->Items(i);
                if (item->IsList()) {
                    if (auto* found = In(static_cast<TqzFilterCriteriaItemList*>(item), link)) return found;
                } else if (static_cast<TqzFilterCriteriaItem*>(item)->GetItemLink() == link) {
                    return static_cast<TqzFilterCriteriaItem*>(item);
                }
            }
            return nullptr;
        }
    };
    return TSearch::In(FRoot.get(), itemLink);
}

// Looks only at the root's children; HasFilter also counts a root whose kind differs from fboAnd.
bool TqzFilterCriteria::IsEmpty() const { return FRoot->Count() == 0; }

void TqzFilterCriteria::ReadFromComponentStream(TStream* stream) {
    // A temporary wrapper points at this criteria, so the reader fills this object's published
    // properties. The lock makes the whole read a single change.
    Locked(this, [this, stream] {
        TFilterWrapper wrapper(nullptr);
        wrapper.SetFilter(this);
        TReader reader(stream);
        reader.ReadRootComponent(&wrapper);
    });
}

void TqzFilterCriteria::RestoreDefaults() {
    // Resets options and wildcards only; the items, MaxValueListCount and DateTimeFormat are kept.
    Locked(this, [this] {
        SetOptions(TqzFilterCriteriaOptions());
        SetPercentWildcard('%');
        SetSupportedLike(true);
        SetTranslateBetween(false);
        SetTranslateIn(false);
        SetUnderscoreWildcard('_');
    });
}

void TqzFilterCriteria::WriteToComponentStream(TStream* stream) {
    TFilterWrapper wrapper(nullptr);
    wrapper.SetFilter(this);
    TWriter writer(stream);
    writer.WriteRootComponent(&wrapper);
}

bool TqzFilterCriteria::ValueIsNull(const Variant& value) {
    // Under fcoSoftNull, blank values also count as null; otherwise only Null does.
    return FOptions.Contains(fcoSoftNull) ? IsVariantBlank(value) : VarIsNull(value);
}

void TqzFilterCriteria::ReadData(TStream* stream) {
    Locked(this, [this, stream] {
        // ClearTree also resets the root to fboAnd.
        ClearTree();
        Integer count = StreamReadInteger(stream);
        // An image may begin directly with the root's child count, in which case the root stays
        // fboAnd. A leading -1 marks an image that carries the root's kind byte before the count.
        if (count == -1) {
            const Byte kind = StreamReadByte(stream);
            if (kind > fboNotOr) DamagedImage();
            FRoot->SetBoolOperatorKind(TqzFilterBoolOperatorKind(kind));
            count = StreamReadInteger(stream);
        }
        ReadNodes(stream, FRoot.get(), count, 0);
    });
}

void TqzFilterCriteria::ReadNodes(TStream* stream, TqzFilterCriteriaItemList* list, Integer count,
                                  Integer depth) {
    // A negative count, which a -1 marker in a nested list would also give, is treated as damage.
    if (count < 0) DamagedImage();
    for (Integer i = 0; i < count; ++i) {
        const Byte isList = StreamReadByte(stream);
        if (isList > 1) DamagedImage();
        TqzCustomFilterCriteriaItem* node = nullptr;
        if (isList == 1) {
            // Caps recursion depth so a malformed image cannot nest lists without bound.
            if (depth + 1 > MaxImageNesting) DamagedImage();
            const Byte kind = StreamReadByte(stream);
            if (kind > fboNotOr) DamagedImage();
            // The list is attached before its children are read, so each child's AddCondition
            // finds the criteria through it.
            TqzFilterCriteriaItemList* child = list->AddList(TqzFilterBoolOperatorKind(kind));
            ReadNodes(stream, child, StreamReadInteger(stream), depth + 1);
            node = child;
        } else {
            const Byte kind = StreamReadByte(stream);
            if (kind >= qzFilterOperatorKindCount) DamagedImage();
            const String displayValue = StreamReadString(stream);
            const Integer index = StreamReadInteger(stream);
            const Variant value = StreamReadVariant(stream);
            // A condition of no item, or with a value its operator cannot show, is damage.
            TObject* itemLink = ItemLinkAt(index);
            if (!itemLink || !ValueFitsOperator(TqzFilterOperatorKind(kind), value)) DamagedImage();
            node = AddCondition(list, itemLink, TqzFilterOperatorKind(kind), value, displayValue);
        }
        // Runs after the node's own fields and, for a list, after all its children have been read.
        node->ReadExtra(stream);
    }
}

void TqzFilterCriteria::WriteData(TStream* stream) {
    // The -1 marker tells ReadData that the root's kind byte follows.
    StreamWriteInteger(stream, -1);
    StreamWriteByte(stream, Byte(FRoot->GetBoolOperatorKind()));
    StreamWriteInteger(stream, FRoot->Count());
    for (Integer i = 0; i < FRoot->Count(); ++i)
        FRoot->Items(i)->WriteData(stream);
}

void TqzFilterCriteria::EndUpdate() {
    // Once the count is back at zero, ApplyChanges fires the changes collected while locked.
    --FLockCount;
    ApplyChanges();
}

void TqzFilterCriteria::ClearTree() {
    // Clearing and resetting the kind run under one lock, so they count as one change.
    Locked(this, [this] {
        FRoot->ClearItems();
        FRoot->SetBoolOperatorKind(fboAnd);
    });
}

bool TqzFilterCriteria::FilterRecord(Integer recordIndex) { return EvaluateList(FRoot.get(), recordIndex); }

bool TqzFilterCriteria::EvaluateList(TqzFilterCriteriaItemList* list, Integer recordIndex) {
    // A list without children accepts every record whatever its kind, and so does a list whose
    // only child is such a list: "NOT (())" of the filter text filters nothing either.
    if (HoldsNoCondition(list)) return true;
    // The negated kinds follow De Morgan: NotAnd builds !a || !b, which equals NOT (a AND b), and
    // NotOr builds !a && !b. The first child seeds the result, inverted for the negated kinds.
    const TqzFilterBoolOperatorKind kind = list->GetBoolOperatorKind();
    bool result = true;
    for (Integer i = 0; i < list->Count(); ++i) {
        TqzCustomFilterCriteriaItem* item = list->Items(i);
        const bool r = item->IsList()
                           ? EvaluateList(static_cast<TqzFilterCriteriaItemList*>(item), recordIndex)
                           : EvaluateCondition(static_cast<TqzFilterCriteriaItem*>(item), recordIndex);
        if (i == 0) {
            result = (kind == fboAnd || kind == fboOr) ? r : !r;
            continue;
        }
        switch (kind) {
        case fboAnd:
            result = result && r;
            break;
        case fboOr:
            result = result || r;
            break;
        case fboNotAnd:
            result = result || !r;
            break;
        case fboNotOr:
            result = result && !r;
            break;
        }
    }
    return result;
}

bool TqzFilterCriteria::EvaluateCondition(TqzFilterCriteriaItem* condition, Integer recordIndex) {
    try {
        // Both the record value and the condition value pass through PrepareValue, so case and
        // currency are normalized the same way on both sides.
        const Variant recordValue = PrepareValue(condition->RecordValue(recordIndex));
        const Variant value = PrepareValue(condition->GetValue());
        TqzFilterOperator* op = condition->GetOperator();
        // Under fcoIgnoreNull, a record value that counts as null fails every operator except the
        // null tests.
        if (FOptions.Contains(fcoIgnoreNull) && !op->IsNullTest() && condition->ValueIsNull(recordValue))
            return false;
        return op->Matches(recordValue, value);
    } catch (const EVariantError&) {
        // Under fcoSoftCompare an incomparable pair simply fails the condition; otherwise the
        // variant error propagates to the caller.
        if (FOptions.Contains(fcoSoftCompare)) return false;
        throw;
    }
}

bool TqzFilterCriteria::HasFilter() const {
    // A root with a non-default kind counts as a filter even when it is empty, which is why
    // HasFilter and IsEmpty can differ.
    return FRoot->GetBoolOperatorKind() != fboAnd || FRoot->Count() > 0;
}

void TqzFilterCriteria::RemoveItemLink(TObject* itemLink) {
    BeginUpdate();
    bool removed = false;
    try {
        // Searches again after each deletion, because deleting a condition and tidying lists
        // changes the tree; it stops when no condition with the link remains.
        while (TqzFilterCriteriaItem* condition = FindByItemLink(itemLink)) {
            TqzFilterCriteriaItemList* list = condition->GetParent();
            // Deleting the condition detaches it from its list through the destructor's
            // RemoveChild.
            delete condition;
            removed = true;
            // Tidies the lists above the removed condition; the root stays whatever it holds.
            while (list != nullptr && list != FRoot.get()) {
                TqzFilterCriteriaItemList* parent = list->GetParent();
                // A list left empty is deleted, and tidying continues with its parent, which may
                // have become empty too.
                if (list->Count() == 0) {
                    delete list;
                    list = parent;
                    continue;
                }
                const TqzFilterBoolOperatorKind kind = list->GetBoolOperatorKind();
                // A plain AND or OR list with one child is replaced by that child, which is
                // appended at the end of the parent. Negated lists keep their single child because
                // the negation still applies to it.
                if (list->Count() == 1 && (kind == fboAnd || kind == fboOr)) {
                    // The child is moved out before the list is deleted; otherwise deleting the
                    // list would delete the child with it.
                    parent->AddItem(list->Items(0));
                    delete list;
                }
                break;
            }
        }
    } catch (...) {
        // When nothing was removed, the lock ends through CancelUpdate instead of EndUpdate.
        if (removed)
            EndUpdate();
        else
            CancelUpdate();
        throw;
    }
    if (removed)
        EndUpdate();
    else
        CancelUpdate();
}

void TqzFilterCriteria::SetDateTimeFormat(const String& value) {
    if (value == FDateTimeFormat) return;
    FDateTimeFormat = value;
    SignalChange();
}

void TqzFilterCriteria::SetOptions(TqzFilterCriteriaOptions value) {
    if (value == FOptions) return;
    // The options are set and the conditions updated under one lock, so listeners see a single
    // change.
    Locked(this, [this, value] {
        FOptions = value;
        // Whether a value counts as null follows the options (fcoSoftNull): the conditions take
        // the operators they would have been made with under the new options, so they accept what
        // their stored copy, read back under these options, accepts.
        ForEachCondition([](TqzFilterCriteriaItem* condition) { condition->FollowOptions(); });
        SignalChange();
    });
}

void TqzFilterCriteria::SetPercentWildcard(char value) {
    if (value == FPercentWildcard) return;
    FPercentWildcard = value;
    SignalChange();
}

void TqzFilterCriteria::SetUnderscoreWildcard(char value) {
    if (value == FUnderscoreWildcard) return;
    FUnderscoreWildcard = value;
    SignalChange();
}

// ---- Value lists ---------------------------------------------------------------------------------

Integer TqzFilterValueList::CompareItem(Integer index, const Variant& value, const String& text) {
    const TqzFilterValueItem& item = Items(index);
    // Compares by display text or by prepared value, depending on FCompareByText. Text comparison
    // upper-cases both sides under fcoCaseInsensitive, so the order matches the one Find's binary
    // search relies on.
    if (FCompareByText) {
        if (FCriteria->GetOptions().Contains(fcoCaseInsensitive))
            return AnsiCompareStr(AnsiUpperCase(item.DisplayText), AnsiUpperCase(text));
        return AnsiCompareStr(item.DisplayText, text);
    }
    return CompareVariantValues(FCriteria->PrepareValue(item.Value), FCriteria->PrepareValue(value));
}

// Keeps the layout pinned items, pinned separator, other special kinds, sorted values. Pinned
// items go just before the separator in the order they are added; the separator is created at
// index 0 the first time a pinned item arrives. Special kinds go before the first value, or at the
// end if there are none.
void TqzFilterValueList::Add(TqzFilterValueItemKind kind, const Variant& value, const String& displayText,
                             bool append) {
    const TqzFilterValueItem entry{kind, value, displayText};
    if (kind == fvkPinned) {
        Integer separator = -1;
        for (Integer i = 0; i < Count() && separator < 0; ++i) {
            if (FItems[std::size_t(i)].Kind == fvkPinnedSeparator)
                separator = i;
            else if (FItems[std::size_t(i)].Kind != fvkPinned)
                break;
        }
        if (separator < 0) {
            FItems.insert(FItems.begin(), TqzFilterValueItem{fvkPinnedSeparator, Null(), String()});
            separator = 0;
        }
        FItems.insert(FItems.begin() + separator, entry);
        return;
    }
    if (kind != fvkValue) {
        const Integer firstValue = IndexOfKind(fvkValue);
        FItems.insert(firstValue < 0 ? FItems.end() : FItems.begin() + firstValue, entry);
        return;
    }
    if (append) {
        // Appending skips sorting, the size limit and the duplicate check, so callers must append
        // values in order for Find's binary search to stay correct.
        FItems.push_back(entry);
        return;
    }
    const Integer maxCount = FCriteria->GetMaxValueListCount();
    // The limit counts every entry, special ones included: with a limit of 10 and 10 entries, a
    // new value is dropped. A limit of 0 means no limit.
    if (maxCount != 0 && Count() >= maxCount) return;
    Integer index = 0;
    // A duplicate is not inserted; otherwise Find's insertion point keeps the values sorted.
    if (Find(value, displayText, index)) return;
    FItems.insert(FItems.begin() + index, entry);
}

bool TqzFilterValueList::Find(const Variant& value, const String& text, Integer& index) {
    // Pinned entries are not sorted, so they are scanned one by one before the binary search.
    for (Integer i = 0; i < Count() && FItems[std::size_t(i)].Kind == fvkPinned; ++i) {
        if (CompareItem(i, value, text) == 0) {
            index = i;
            return true;
        }
    }
    // The binary search covers only the entries from the first value item to the end. With no
    // value items, low starts at Count(), so the insertion point is the end.
    Integer low = IndexOfKind(fvkValue);
    if (low < 0) low = Count();
    Integer high = Count() - 1;
    while (low <= high) {
        const Integer middle = (low + high) / 2;
        const Integer result = CompareItem(middle, value, text);
        if (result == 0) {
            index = middle;
            return true;
        }
        if (result < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // When nothing matches, low is the insertion point that keeps the values sorted.
    index = low;
    return false;
}

Integer TqzFilterValueList::IndexOfCondition(TqzFilterCriteriaItem* condition) {
    if (condition == nullptr) return -1;
    const TqzFilterOperatorKind kind = condition->GetOperatorKind();
    // A null equality maps to the blanks entry and a null inequality to the non-blanks entry.
    if (FCriteria->ValueIsNull(condition->GetValue()) && (kind == fokEqual || kind == fokNotEqual))
        return IndexOfKind(kind == fokEqual ? fvkBlanks : fvkNonBlanks);
    // Only equality conditions directly under the root can match a listed value; anything else
    // maps to the custom entry.
    if (condition->GetParent() != FCriteria->GetRoot() || kind != fokEqual) return IndexOfKind(fvkCustom);
    Integer index = 0;
    if (Find(condition->GetValue(), condition->GetDisplayValue(), index)) return index;
    // An equality whose value is not listed maps to the all entry. Any of these lookups gives -1
    // when the list lacks that kind.
    return IndexOfKind(fvkAll);
}

const TqzFilterValueItem& TqzFilterValueList::Items(Integer index) const {
    // Unlike TqzFilterCriteriaItemList::Items, an out-of-range index here raises EListError.
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return FItems[std::size_t(index)];
}

Integer TqzFilterValueList::IndexOfKind(TqzFilterValueItemKind kind) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Kind == kind) return Integer(i);
    return -1;
}
